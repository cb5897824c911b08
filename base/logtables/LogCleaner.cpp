#include "base/logtables/LogCleaner.h"

#include "base/database/AppDatabase.h"
#include "base/diagnostics/ThreadHandOver.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtDebug>

#include <algorithm>

namespace {

constexpr qint64 msecsPerDay = qint64(24) * 60 * 60 * 1000;
// A batch holds the database's lock about this long: the station's own writes,
// which wait for it, stay well within a tenth of a second.
constexpr qint64 batchTargetMs = 20;
// Small at first: the pages of a cold cache come from the disk.
constexpr int firstBatchRows = 50;
constexpr int fewestBatchRows = 50;
constexpr int mostBatchRows = 20000;
// A write of the station holds the lock for a moment: the cleaner tries again.
constexpr int busyRetryMs = 50;
constexpr int busyTries = 40;

qint64 keepMs(const LogCleaner::Log &log)
{
    return qint64(log.keepDays) * msecsPerDay;
}

} // namespace

LogCleaner::LogCleaner(QObject *parent)
    : QObject(parent)
    , m_batchRows(firstBatchRows)
{
}

LogCleaner::~LogCleaner() = default;

void LogCleaner::run(const Reading &now, const QVector<Log> &logs)
{
    // Made at the first pass, on the database the station has open by then.
    if (!m_thread)
        m_thread = std::make_unique<ConnectionThread>(QStringLiteral("log clean-up"), ConnectionThread::Access::Writes);
    m_running = true;
    m_thread->post([this, now, logs](const QString &connection) {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        Outcomes outcomes;
        for (const Log &log : logs) {
            if (!log.due)
                continue;
            Outcome outcome;
            outcome.table = log.table;
            outcomes.append(outcome);
        }
        QString begunAgain;
        if (db.isOpen()) {
            // A commit that waits for the disk holds the lock the station's own
            // writes wait for. What a pass writes, a power cut may undo without harm
            // (a count or a mark lost makes rows wait longer, rows not deleted go at the
            // next pass), and the write-ahead log keeps the file whole without it.
            QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
            begunAgain = pass(db, now, logs, outcomes);
        } else {
            for (Outcome &outcome : outcomes)
                outcome.problem = tr("the database is not open");
        }
        postTo(this, [this, outcomes, begunAgain] {
            m_running = false;
            emit finished(outcomes, begunAgain);
        });
    });
}

QString LogCleaner::pass(QSqlDatabase &db, const Reading &now, const QVector<Log> &logs, Outcomes &outcomes)
{
    QSqlError problem;
    if (!countAndMark(db, now, logs, problem)) {
        // What the pass wrote was rolled back: the record is read again at the next.
        m_witness.forget();
        for (Outcome &outcome : outcomes)
            fail(db, QStringLiteral("the record of when rows were stored was not kept"), problem, outcome);
        return QString();
    }
    int next = 0;
    for (const Log &log : logs) {
        if (!log.due)
            continue;
        if (m_thread->isClosing())
            break;
        clean(db, now, log, outcomes[next++]);
    }
    return m_witness.takeBegunAgain();
}

bool LogCleaner::countAndMark(QSqlDatabase &db, const Reading &now, const QVector<Log> &logs, QSqlError &problem)
{
    return inTransaction(
        db,
        [&](QSqlError &failure) {
            if (!m_witness.count(db, now.clocks, failure))
                return false;
            for (const Log &log : logs) {
                if (!m_witness.mark(db, log.table, keepMs(log), failure))
                    return false;
            }
            return true;
        },
        problem);
}

void LogCleaner::fail(QSqlDatabase &db, const QString &what, const QSqlError &problem, Outcome &outcome)
{
    if (m_thread->isClosing())
        return;
    qWarning().noquote() << "Clean-up of" << outcome.table << "failed:" << what + ':' << problem.text();
    outcome.problem = operatorCause(problem, db);
}

void LogCleaner::clean(QSqlDatabase &db, const Reading &now, const Log &log, Outcome &outcome)
{
    const qint64 counted = m_witness.counted();
    const qint64 witnessed =
        RetentionWitness::keyStoredBy(db, log.table, RetentionWitness::minus(counted, keepMs(log)));
    // A row goes when it is more than `days` + 1 days old by the wall clock.
    const QString cutOff = LogStamp::yearFirst(now.wall.addDays(-(qint64(log.keepDays) + 1)));
    QSqlError problem;
    if (witnessed != RetentionWitness::NotMarked
        && !deleteUpTo(db, log, witnessed, cutOff, outcome.removed, problem)) {
        fail(db, QStringLiteral("rows not removed"), problem, outcome);
        return;
    }
    // The AUTOINCREMENT counter restarts after the highest key left, at 1 when empty,
    // and the marks come down with it.
    const bool reset = inTransaction(
        db,
        [&](QSqlError &failure) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"));
            query.addBindValue(log.table);
            const bool done = query.exec() && RetentionWitness::forgetKeysAbove(db, log.table);
            failure = query.lastError();
            return done;
        },
        problem);
    if (!reset) {
        fail(db, QStringLiteral("key counter not reset"), problem, outcome);
        return;
    }
    // Rows the wall clock calls old that are left: by the stamp index where there is
    // one (the key's own index is kept out of the choice).
    const QString stamp = LogStamp::yearFirstSql(log.stampFormat);
    QSqlQuery held(db);
    held.setForwardOnly(true);
    held.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2 < ? AND julianday(%2) IS NOT NULL AND +\"key\" > ? LIMIT 1")
                     .arg(log.table, stamp));
    held.addBindValue(cutOff);
    held.addBindValue(std::max<qint64>(witnessed, 0));
    if (!held.exec()) {
        fail(db, QStringLiteral("rows held back not read"), held.lastError(), outcome);
        return;
    }
    outcome.failed = false;
    outcome.heldBack = held.next();
    if (outcome.heldBack) {
        const qint64 firstMark = RetentionWitness::firstMarkAbove(db, log.table, std::max<qint64>(witnessed, 0));
        const qint64 dueAt = RetentionWitness::plus(firstMark == RetentionWitness::NotMarked ? counted : firstMark,
                                                    keepMs(log));
        outcome.heldForMs = std::max<qint64>(0, RetentionWitness::minus(dueAt, counted));
        outcome.recordTooYoung = counted < keepMs(log);
    }
}

QString LogCleaner::operatorCause(const QSqlError &problem, const QSqlDatabase &db)
{
    if (ConnectionThread::isBusy(problem)) {
        // The indexes a database of an earlier version lacks are built at the start,
        // each holding the database for tens of seconds.
        if (!AppDatabase::laterChanges(db.connectionName()).isEmpty())
            return tr("the station is busy building the indexes of its logs (a database kept from an earlier "
                      "version), which holds the database for a while");
        return tr("the database was busy: another program, or a long task of the station, held it");
    }
    const QString said = problem.databaseText().isEmpty() ? problem.text() : problem.databaseText();
    return tr("the database refused it (%1)").arg(said);
}

bool LogCleaner::deleteUpTo(QSqlDatabase &db, const Log &log, qint64 lastKey, const QString &cutOff, qint64 &removed,
                            QSqlError &problem)
{
    const QString stamp = LogStamp::yearFirstSql(log.stampFormat);
    QSqlQuery end(db);
    end.setForwardOnly(true);
    end.prepare(QStringLiteral("SELECT \"key\" FROM %1 WHERE \"key\" > ? AND \"key\" <= ? ORDER BY \"key\" LIMIT 1 "
                               "OFFSET ?")
                    .arg(log.table));
    // Compared as text in the year-first form; julianday() is NULL for a stamp that
    // is no date, which therefore stays.
    QSqlQuery erase(db);
    erase.prepare(QStringLiteral("DELETE FROM %1 WHERE \"key\" > ? AND \"key\" <= ? AND %2 < ? "
                                 "AND julianday(%2) IS NOT NULL")
                      .arg(log.table, stamp));
    qint64 after = 0;
    while (after < lastKey) {
        if (m_thread->isClosing())
            return false;
        QElapsedTimer took;
        took.start();
        qint64 batchEnd = lastKey;
        const bool done = inTransaction(
            db,
            [&](QSqlError &failure) {
                end.addBindValue(after);
                end.addBindValue(lastKey);
                end.addBindValue(m_batchRows - 1);
                if (!end.exec()) {
                    failure = end.lastError();
                    return false;
                }
                batchEnd = end.next() ? end.value(0).toLongLong() : lastKey;
                end.finish();
                erase.addBindValue(after);
                erase.addBindValue(batchEnd);
                erase.addBindValue(cutOff);
                if (!erase.exec()) {
                    failure = erase.lastError();
                    return false;
                }
                removed += erase.numRowsAffected();
                return true;
            },
            problem);
        if (!done)
            return false;
        after = batchEnd;
        const qint64 elapsed = took.elapsed();
        m_batchRows = elapsed > batchTargetMs ? std::max(fewestBatchRows, m_batchRows / 2)
                      : elapsed < batchTargetMs / 2 ? std::min(mostBatchRows, m_batchRows * 2)
                                                    : m_batchRows;
        // The station's writes waiting for the lock get it now.
        QThread::msleep(std::max<qint64>(1, elapsed));
    }
    return true;
}

bool LogCleaner::inTransaction(QSqlDatabase &db, const std::function<bool(QSqlError &problem)> &work,
                               QSqlError &problem)
{
    for (int attempt = 0; attempt < busyTries && !m_thread->isClosing(); ++attempt) {
        problem = QSqlError();
        if (db.transaction()) {
            if (work(problem) && db.commit())
                return true;
            if (!problem.isValid())
                problem = db.lastError();
            db.rollback();
        } else {
            problem = db.lastError();
        }
        if (!ConnectionThread::isBusy(problem))
            return false;
        QThread::msleep(busyRetryMs);
    }
    return false;
}
