#include "base/diagnostics/Logger.h"

#include "base/diagnostics/Clock.h"
#include "base/diagnostics/LogServer.h"
#include "base/diagnostics/LogStore.h"
#include "base/diagnostics/Message.h"
#include "base/diagnostics/Telemetry.h"
#include "base/files/AppPaths.h"

#include <QDebug>
#include <QFile>
#include <QLocalSocket>
#include <QMetaEnum>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QtDebug>

#include <cerrno>
#include <cstdio>
#include <cstring>

Logger *theLogger = nullptr;

namespace {

constexpr int ReadBackLines = 1000;
// Each log opens the database under a name of its own: a shared name would let a
// second log replace the first one's connection, and the first one's end close the
// second's.
const QString DatabaseConnectionPrefix = QStringLiteral("LOGGER");
const QByteArray ClearLogCommand = QByteArrayLiteral("clearLog");
const QByteArray ClearTelemetryCommand = QByteArrayLiteral("clearTelemetry");
constexpr int CommandPayload = 2;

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
    theLogger = this;
    if (ipcMode == Server) {
        server = new LogServer(this);
        connect(server, &LogServer::messageReceived, this, &Logger::carryOut);
        server->listenAs(serverName);
    } else if (ipcMode == Client) {
        socket = new QLocalSocket(this);
        socket->connectToServer(serverName, QIODevice::ReadWrite);
        connect(socket, &QLocalSocket::readyRead, this, &Logger::readyRead);
    }
    qRegisterMetaType<Logger::EventType>("Logger::EventType");
    if (fileName.isEmpty()) {
        loggerMode = SQLDB;
        started();
        // A client forwards its samples; the server's collector keeps them.
        telemetry = new Telemetry(ipcMode != Client, &db, this);
        return;
    }
    loggerMode = TxtFile;
    openFile(true);
}

Logger::~Logger()
{
    // A client's last entries are on their way when the process ends.
    if (socket && socket->bytesToWrite() > 0)
        socket->waitForBytesWritten(1000);
    delete file;
    if (loggerMode == SQLDB) {
        delete telemetry;
        delete store;
        db.close();
        const QString connection = db.connectionName();
        db = QSqlDatabase();
        if (!connection.isEmpty())
            QSqlDatabase::removeDatabase(connection);
    }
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
    if (ipcMode == Client) {
        Message entry;
        entry.payload = eventTypeText(eventType) + QLatin1Char('+') + source;
        entry.body = message.toUtf8();
        transmit(socket, entry);
        return;
    }
    // Telemetry samples belong to the telemetry collector of the database mode; a
    // text log has none and drops them.
    if (eventType == TelemetryData) {
        if (telemetry)
            telemetry->addSample(source, message);
        return;
    }
    if (loggerMode == SQLDB) {
        if (store)
            store->insert(eventType, oneLine(source), oneLine(message));
        return;
    }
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
    if (maxFileSize != 0 && file->size() > qMax(qint64(maxFileSize), rotationRetrySize)) {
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
                                    .arg(fileName, QString::number(lostEntries));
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

// Keeps one backup generation by renaming the live file over the backup, an atomic
// step that needs no room on the disk: the log's lines are never copied, so no
// rotation can leave a cut-off backup or an emptied live log. When the rename fails,
// the log goes on in the live file, says so once, and tries again only once the
// file has grown by a sixteenth of its limit.
void Logger::rotate()
{
    file->close();
    const QString backup = fileName + QLatin1String(".bak");
    if (std::rename(QFile::encodeName(fileName).constData(), QFile::encodeName(backup).constData()) == 0) {
        rotationRetrySize = 0;
        if (rotationFailed)
            qWarning().noquote() << QStringLiteral("The text log %1 is rotated again").arg(fileName);
        rotationFailed = false;
        openFile(true);
        return;
    }
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    openFile(true);
    rotationRetrySize = file->size() + qMax<qint64>(maxFileSize / 16, 1);
    if (rotationFailed)
        return;
    rotationFailed = true;
    const QString message =
        QStringLiteral("The text log cannot be moved to %1 (%2): it goes on growing past its limit").arg(backup, reason);
    qWarning().noquote() << QStringLiteral("Log: ") + message;
    if (file->isOpen())
        writeLine(SystemError, QStringLiteral("Log"), message);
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
    if (ipcMode == Client) {
        sendCommand(ClearLogCommand);
        return;
    }
    if (loggerMode == SQLDB) {
        if (store)
            store->clear();
        write(Event, QStringLiteral("QX5PlusTM"), QStringLiteral("Log was cleared"));
        return;
    }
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
        return store ? store->readAll() : lines;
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

void Logger::started()
{
    // Opened once: a second connection under the same name would replace the first.
    if (loggerMode != SQLDB || db.isValid())
        return;
    const QString path = AppPaths::file(QStringLiteral("/AppLog.db"));
    const QString connection =
        DatabaseConnectionPrefix + QLatin1Char('-') + QString::number(quintptr(this), 16);
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    // SQLite would create an empty file in place of a missing one, without the
    // tables the log needs; the database is installed with the program instead.
    if (!QFile::exists(path)) {
        qWarning() << "Log: the log database is missing:" << path;
        return;
    }
    if (!db.open()) {
        qWarning() << "Log: cannot open the log database:" << db.lastError().text();
        return;
    }
    // A committed entry must survive a power cut.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = FULL"));
    store = new LogStore(&db);
}

int Logger::logCount() const
{
    return store ? store->count() : 0;
}

QJsonArray Logger::logToJson() const
{
    return store ? store->toJson() : QJsonArray();
}

QStringList Logger::logPage(int page) const
{
    return store ? store->page(page) : QStringList();
}

QJsonArray Logger::telemetryToJson(const QDate &from, const QDate &to) const
{
    return telemetry ? telemetry->dbToJson(from, to) : QJsonArray();
}

void Logger::clearTelemetry()
{
    if (ipcMode == Client)
        sendCommand(ClearTelemetryCommand);
    else if (telemetry)
        telemetry->clearRecords();
}

const QLocalServer *Logger::forwardingServer() const
{
    return server;
}

void Logger::write(Message *message)
{
    if (socket && message)
        transmit(socket, *message);
}

void Logger::readyRead()
{
    if (socket)
        socket->readAll();
}

void Logger::sendCommand(const QByteArray &command)
{
    Message message;
    message.payload = CommandPayload;
    message.body = command;
    transmit(socket, message);
}

void Logger::transmit(QLocalSocket *socket, const Message &message)
{
    if (!socket || !socket->isOpen())
        return;
    socket->write(message.toBytes());
    socket->flush();
}

// A forwarded entry is written as if this log had been called itself, so its own
// switch, mode and telemetry apply.
void Logger::carryOut(const Message &message)
{
    const QStringList entry = message.payload.toString().split(QLatin1Char('+'));
    if (entry.size() == 2) {
        bool known = false;
        int eventType = QMetaEnum::fromType<EventType>().keyToValue(entry.at(0).toLatin1().constData(), &known);
        if (!known)
            eventType = -1;
        const int textEnd = message.body.indexOf('\0');
        const QString text = QString::fromUtf8(textEnd < 0 ? message.body : message.body.left(textEnd));
        write(EventType(eventType), entry.at(1), text);
        return;
    }
    if (message.payload.toInt() != CommandPayload)
        return;
    if (message.body == ClearTelemetryCommand)
        clearTelemetry();
    else if (message.body == ClearLogCommand)
        clear();
}
