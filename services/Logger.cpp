#include "services/Logger.h"

#include "services/Clock.h"

#include <QFile>
#include <QMetaEnum>
#include <QSaveFile>
#include <QTextStream>
#include <QtDebug>

Logger *theLogger = nullptr;

namespace {

constexpr int ReadBackLines = 1000;

// Keeps one entry on one line: a line break inside a field would otherwise let a
// device or workspace name forge further log lines.
QString oneLine(const QString &text)
{
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString flat = text;
    flat.replace(QLatin1String("\r\n"), QLatin1String(" "));
    flat.replace(QLatin1Char('\r'), QLatin1Char(' '));
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return flat;
}

} // namespace

Logger::Logger(const QString &fileName, int ipcMode, const QString &serverName, QObject *parent)
    : QObject(parent), fileName(fileName), ipcMode(ipcMode)
{
    // Forwarding between processes (ipcMode 0 and 1) is not offered yet: the station
    // runs with 2, and no server is created under serverName.
    Q_UNUSED(serverName)
    theLogger = this;
    qRegisterMetaType<Logger::EventType>("Logger::EventType");
    if (fileName.isEmpty()) {
        loggerMode = SQLDB;
        return;
    }
    loggerMode = TxtFile;
    openFile(true);
}

Logger::~Logger()
{
    delete file;
    if (theLogger == this)
        theLogger = nullptr;
}

QString Logger::eventTypeText(EventType eventType)
{
    return QString::fromLatin1(QMetaEnum::fromType<EventType>().valueToKey(eventType));
}

void Logger::write(Logger::EventType eventType, const QString &source, const QString &message)
{
    if (!enabled)
        return;
    // Telemetry samples belong to the telemetry collector of the database mode; a
    // text log has none and drops them.
    if (eventType == TelemetryData)
        return;
    if (loggerMode == TxtFile)
        writeLine(eventType, source, message);
}

void Logger::writeLine(EventType eventType, const QString &source, const QString &message)
{
    if (!file)
        return;
    if (!file->isOpen() && !openFile(true)) {
        entryLost();
        return;
    }
    if (maxFileSize != 0 && file->size() > qint64(maxFileSize)) {
        rotate();
        if (!file->isOpen()) {
            entryLost();
            return;
        }
    }

    QByteArray bytes;
    if (lineUnfinished)
        bytes += '\n';
    if (lostEntries > 0)
        bytes += formatLine(SystemError, QStringLiteral("Log"),
                            QStringLiteral("%1 entries could not be written to this file before this line")
                                .arg(lostEntries));
    bytes += formatLine(eventType, source, message);
    // The file is unbuffered: a line is in the file when write() says so, and a line
    // that failed is not written later behind the reader's back.
    const qint64 written = file->write(bytes);
    if (written != bytes.size()) {
        lineUnfinished = lineUnfinished || written > 0;
        entryLost();
        return;
    }
    if (lostEntries > 0)
        qWarning().noquote() << QStringLiteral("The text log %1 is written again; %2 entries were lost")
                                    .arg(fileName)
                                    .arg(lostEntries);
    lostEntries = 0;
    lineUnfinished = false;
}

QByteArray Logger::formatLine(EventType eventType, const QString &source, const QString &message) const
{
    QString line;
    if (withTimestamp)
        line = Clock::now().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + QLatin1Char(';');
    line += eventTypeText(eventType) + QLatin1Char(';') + oneLine(source) + QLatin1Char(';') + oneLine(message)
            + QLatin1Char('\n');
    return line.toUtf8();
}

// Reported once per outage and never through the log itself, which cannot take it.
// The file is closed and forgotten, so the next entry opens whatever the name then
// leads to.
void Logger::entryLost()
{
    if (lostEntries++ == 0)
        qWarning().noquote() << QStringLiteral("The text log %1 cannot be written (%2): its entries are lost "
                                               "until it can")
                                    .arg(fileName, file->errorString());
    file->close();
    file->setFileName(fileName);
}

// Keeps one backup generation. The backup is written whole through QSaveFile, so
// an older backup is replaced only by a complete copy, and the live log is emptied
// only once its copy is safe; when the copy fails the log goes on in the same file.
void Logger::rotate()
{
    file->flush();
    file->close();

    bool backedUp = false;
    QFile live(fileName);
    if (live.open(QIODevice::ReadOnly)) {
        QSaveFile backup(fileName + QLatin1String(".bak"));
        if (backup.open(QIODevice::WriteOnly)) {
            backup.write(live.readAll());
            backedUp = live.error() == QFileDevice::NoError && backup.commit();
        }
    }
    openFile(!backedUp);
}

bool Logger::openFile(bool append)
{
    if (!file)
        file = new QFile(fileName);
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered
                                     | (append ? QIODevice::Append : QIODevice::Truncate);
    return file->open(mode);
}

void Logger::clear()
{
    if (loggerMode != TxtFile || !file)
        return;
    file->flush();
    file->close();
    file->remove();
    openFile(false);
}

QStringList Logger::readLog() const
{
    QStringList lines;
    if (loggerMode != TxtFile)
        return lines;
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    QTextStream stream(&in);
    stream.setCodec("UTF-8");
    QString line;
    while (stream.readLineInto(&line)) {
        lines.append(line);
        if (lines.size() > ReadBackLines)
            lines.removeFirst();
    }
    return lines;
}
