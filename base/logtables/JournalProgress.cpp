#include "base/logtables/JournalProgress.h"

#include "base/files/RegularFile.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Bytes of the journal a mark holds: a few rows, time stamps included, which no
// other journal repeats at the same place.
constexpr qint64 tailBytes = 1024;

QByteArray tailOf(RegularFile &file, qint64 offset)
{
    const qint64 from = qMax<qint64>(0, offset - tailBytes);
    QByteArray tail(int(offset - from), Qt::Uninitialized);
    return file.readAt(from, tail.data(), tail.size()) == tail.size() ? tail : QByteArray();
}

} // namespace

JournalProgress::JournalProgress(const QString &journal)
    : m_journal(QFileInfo(journal).fileName())
{
}

bool JournalProgress::record(QSqlDatabase &db, RegularFile &file, qint64 offset, QString &problem) const
{
    if (offset <= 0) {
        forget(db);
        return true;
    }
    const QByteArray tail = tailOf(file, offset);
    if (tail.isEmpty()) {
        problem = file.errorString();
        return false;
    }
    QSqlQuery query(db);
    const QString insert =
        QStringLiteral("INSERT OR REPLACE INTO journalProgress (journal, done, tail) VALUES (?, ?, ?)");
    // The table stands in every database a start could write. One that could not (a
    // database read-only then, or locked by another writer) has it made here, in the
    // transaction of the first mark: the statement runs only when the table is missing.
    bool recorded = query.prepare(insert);
    if (!recorded) {
        QSqlQuery create(db);
        if (!create.exec(QLatin1String(TableStatement))) {
            problem = create.lastError().text();
            return false;
        }
        recorded = query.prepare(insert);
    }
    if (recorded) {
        query.addBindValue(m_journal);
        query.addBindValue(offset);
        query.addBindValue(tail);
    }
    if (!recorded || !query.exec()) {
        problem = query.lastError().text();
        return false;
    }
    return true;
}

qint64 JournalProgress::resumeAt(QSqlDatabase &db, RegularFile &file) const
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Without the table no mark was ever written: the query fails, and all is to do.
    if (!query.prepare(QStringLiteral("SELECT done, tail FROM journalProgress WHERE journal = ?")))
        return 0;
    query.addBindValue(m_journal);
    if (!query.exec() || !query.next())
        return 0;
    const qint64 done = query.value(0).toLongLong();
    const QByteArray tail = query.value(1).toByteArray();
    const qint64 size = file.size();
    if (done <= 0 || done > size || tail.isEmpty() || tailOf(file, done) != tail)
        return 0;
    return done;
}

void JournalProgress::forget(QSqlDatabase &db) const
{
    // A mark that stays fits no later journal: it costs nothing but its row.
    QSqlQuery query(db);
    if (query.prepare(QStringLiteral("DELETE FROM journalProgress WHERE journal = ?"))) {
        query.addBindValue(m_journal);
        query.exec();
    }
}
