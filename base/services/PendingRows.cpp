/*
 * Keeps rows the database has not taken in a file beside it, one JSON array per line, so that they
 * outlast the program. At the start readKept() hands back what an earlier run left; after that the
 * caller reports through update() how many rows were stored and how many wait, and finish() says
 * what becomes of the rest. The rows themselves stay with the caller and are fetched by index
 * through `rowAt`. The file holds the first m_kept of the waiting rows, so the caller must store
 * them from the front and add new ones at the end.
 */
#include "base/services/PendingRows.h"

#include "base/services/Diagnostics.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QUrl>

#include <unistd.h>

namespace {

const QString logSource = QStringLiteral("Database");

// The file of the application database (default connection), from its name as
// given to the driver: a path, or a URI when opened with options; empty when no
// database is open.
QString databaseFile()
{
    // The `false` keeps this lookup from opening the connection as a side effect.
    const QSqlDatabase db = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
    if (!db.isOpen())
        return QString();
    const QString name = db.databaseName();
    if (!name.startsWith(QLatin1String("file:")))
        return name;
    // toLocalFile() leaves out the URI's query, so the options do not end up in the file name.
    return QUrl(name).toLocalFile();
}

// Compact JSON escapes line breaks inside strings, so a row never spans two lines; readKept()
// relies on this when it reads line by line.
QByteArray rowLine(const QVariantList &row)
{
    return QJsonDocument(QJsonArray::fromVariantList(row)).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

PendingRows::PendingRows(const QString &table, const QString &what, QObject *parent)
    : QObject(parent)
    , m_table(table)
    , m_what(what)
{
    const QString database = databaseFile();
    if (!database.isEmpty())
        m_fileName = database + QLatin1Char('.') + table + QStringLiteral(".pending");
}

// Reading leaves the file as it is. Its rows go only when update() reports them stored, so a run
// that ends before that finds them again at the next start.
QVector<QVariantList> PendingRows::readKept()
{
    QVector<QVariantList> rows;
    if (m_fileName.isEmpty())
        return rows;
    QFile file(m_fileName);
    if (!file.exists())
        return rows;
    if (!file.open(QIODevice::ReadOnly)) {
        reportWarning(logSource, QStringLiteral("%1 cannot be read (%2): the %3 it keeps are not stored yet")
                                     .arg(m_fileName, file.errorString(), m_what));
        return rows;
    }
    int unreadable = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !document.isArray()) {
            ++unreadable;
            continue;
        }
        rows.append(document.array().toVariantList());
    }
    if (unreadable > 0)
        reportWarning(logSource, QStringLiteral("%1 holds %2 unreadable lines; they are skipped")
                                     .arg(m_fileName)
                                     .arg(unreadable));
    if (!rows.isEmpty())
        reportWarning(logSource, QStringLiteral("%1 %2 of an earlier run wait in %3 and are stored now")
                                     .arg(rows.size())
                                     .arg(m_what, m_fileName));
    // The rows read count as both kept and waiting, so the next update() neither appends them
    // again nor announces them as newly refused.
    m_kept = rows.size();
    m_waiting = m_kept;
    return rows;
}

// `waiting` is the count after the `stored` rows have left the front, and `rowAt` must already use
// the new indexes. With 5 kept, 2 stored and 4 waiting, m_kept falls to 3, the file is rewritten
// with rows 0 to 2, then row 3 is appended and m_kept becomes 4.
void PendingRows::update(int stored, int waiting, const RowAt &rowAt)
{
    if (stored > 0 && m_kept > 0) {
        // More rows may be stored than the file held, as some may have waited in memory only: 2
        // kept and 5 stored gives 0.
        m_kept = qMax(0, m_kept - stored);
        // The file must not offer stored rows again: it keeps only those still waiting.
        if (m_kept == 0) {
            if (!m_fileName.isEmpty() && QFile::exists(m_fileName) && !QFile::remove(m_fileName))
                rewrite(0, rowAt);
        } else if (!rewrite(m_kept, rowAt)) {
            m_kept = 0;
        }
    }
    if (m_kept < waiting && append(m_kept, waiting, rowAt))
        m_kept = waiting;

    // Warnings come only when the count leaves or reaches zero, so a long refusal is not reported
    // at each call; the signal follows every change of the count.
    const int before = m_waiting;
    m_waiting = waiting;
    if (before == 0 && waiting > 0) {
        reportWarning(logSource, QStringLiteral("The database does not take the %1; they are shown and kept in %2 "
                                                "until it does")
                                     .arg(m_what, m_kept >= waiting ? m_fileName : QStringLiteral("memory")));
    } else if (before > 0 && waiting == 0) {
        reportWarning(logSource, QStringLiteral("The %1 that waited are stored").arg(m_what));
    }
    if (before != waiting)
        emit waitingChanged(waiting);
}

void PendingRows::finish(int waiting)
{
    if (waiting == 0)
        return;
    // Rows beyond m_kept exist in memory only and end with the program: with 10 waiting and 7
    // kept, the last branch reports 3 lost.
    if (m_kept >= waiting) {
        reportWarning(logSource, QStringLiteral("%1 %2 could not be stored; they are kept in %3 and stored at the "
                                                "next start")
                                     .arg(waiting)
                                     .arg(m_what, m_fileName));
    } else if (m_fileName.isEmpty()) {
        reportWarning(logSource, QStringLiteral("%1 %2 could not be stored, and no database file was open to keep "
                                                "them beside: they are lost")
                                     .arg(waiting)
                                     .arg(m_what));
    } else {
        reportWarning(logSource, QStringLiteral("%1 %2 could not be stored nor kept in %3: %4 of them are lost")
                                     .arg(waiting)
                                     .arg(m_what, m_fileName)
                                     .arg(waiting - m_kept));
    }
}

// Adds rows `from` up to but not including `to`, and returns true only once they are synced.
bool PendingRows::append(int from, int to, const RowAt &rowAt)
{
    // Without a database file there is nowhere beside it: the rows wait in memory.
    if (m_fileName.isEmpty())
        return false;
    QByteArray bytes;
    for (int index = from; index < to; ++index)
        bytes += rowLine(rowAt(index));
    QFile file(m_fileName);
    // Synced before the rows count as kept: they must outlive a power cut as a
    // committed row would.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size()
                         && file.flush() && ::fsync(file.handle()) == 0;
    if (!written) {
        // Said once per run of failures; the next append that succeeds clears the flag.
        if (!m_fileFailing)
            reportWarning(logSource, QStringLiteral("%1 cannot take the %2 waiting for the database (%3): they are "
                                                    "kept in memory only")
                                         .arg(m_fileName, m_what, file.errorString()));
        m_fileFailing = true;
        // A part of the rows may have reached the file: it is made whole again at
        // the next rewrite, so no row is kept twice.
        file.close();
        // Cuts the file back to the first `from` rows, those that counted as kept before this
        // attempt.
        if (file.size() > 0)
            rewrite(from, rowAt);
        return false;
    }
    m_fileFailing = false;
    return true;
}

bool PendingRows::rewrite(int count, const RowAt &rowAt)
{
    if (m_fileName.isEmpty())
        return count == 0;
    // QSaveFile writes to a temporary file and replaces the old one at commit(), so a failure
    // midway leaves the former rows in place.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (int index = 0; index < count; ++index)
        file.write(rowLine(rowAt(index)));
    // The writes above need no check of their own: commit() returns false if one of them failed.
    return file.commit();
}
