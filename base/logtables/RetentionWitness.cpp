#include "base/logtables/RetentionWitness.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <initializer_list>

namespace {

// Runs `statement` with `values` bound; false with the reason in `problem`.
bool run(QSqlQuery &query, const QString &statement, std::initializer_list<QVariant> values, QSqlError &problem)
{
    if (query.prepare(statement)) {
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (query.exec())
            return true;
    }
    problem = query.lastError();
    return false;
}

// The first column of the first row of a query, or `none` when it answers NULL or fails.
qint64 single(QSqlDatabase &db, const QString &statement, std::initializer_list<QVariant> values, qint64 none)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    QSqlError problem;
    if (!run(query, statement, values, problem) || !query.next() || query.isNull(0))
        return none;
    return query.value(0).toLongLong();
}

// No machine has run thirty years since its boot; a boot clock reading more is
// the wall clock in its place.
bool mayBeUptime(qint64 bootMs)
{
    constexpr qint64 thirtyYearsMs = qint64(30) * 365 * 24 * 3600 * 1000;
    return bootMs < thirtyYearsMs;
}

} // namespace

bool RetentionWitness::count(QSqlDatabase &db, const QByteArray &bootId, qint64 bootMs, QSqlError &problem)
{
    if (!m_loaded && !loadCount(db, bootId, bootMs, problem))
        return false;
    // Another boot under the same process cannot happen; a boot clock that went
    // back (a test's) counts nothing.
    m_counted = m_countedAtLoad + std::max<qint64>(0, bootMs - m_bootMsAtLoad);
    QSqlQuery query(db);
    return run(query,
               QStringLiteral("INSERT OR REPLACE INTO retentionClock (id, bootId, bootMs, counted) "
                              "VALUES (1, ?, ?, ?)"),
               {QString::fromLatin1(m_bootId), bootMs, m_counted}, problem);
}

bool RetentionWitness::loadCount(QSqlDatabase &db, const QByteArray &bootId, qint64 bootMs, QSqlError &problem)
{
    // A database from before the record has its tables made here, unless its
    // opening already made them.
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!run(query, QLatin1String(ClockTableStatement), {}, problem)
        || !run(query, QLatin1String(MarksTableStatement), {}, problem)
        || !run(query, QStringLiteral("SELECT bootId, bootMs, counted FROM retentionClock WHERE id = 1"), {}, problem))
        return false;
    m_countedAtLoad = 0;
    if (query.next()) {
        const qint64 savedBootMs = query.value(1).toLongLong();
        m_countedAtLoad = query.value(2).toLongLong();
        // Within one boot the time stopped counts as well, as the boot clock tells it;
        // after another boot nobody can tell how long the machine was off. A step
        // between a boot clock and a reading that cannot be one (a clock tool in
        // front of the station showing it the time since 1970 instead) counts nothing.
        const bool sameBoot = !bootId.isEmpty() && query.value(0).toByteArray() == bootId && bootMs >= savedBootMs
                              && mayBeUptime(bootMs) == mayBeUptime(savedBootMs);
        if (sameBoot)
            m_countedAtLoad += bootMs - savedBootMs;
    }
    m_bootId = bootId;
    m_bootMsAtLoad = bootMs;
    m_loaded = true;
    return true;
}

bool RetentionWitness::mark(QSqlDatabase &db, const QString &table, qint64 keepMs, QSqlError &problem)
{
    const qint64 highestKey =
        single(db, QStringLiteral("SELECT ifnull(max(\"key\"), 0) FROM %1").arg(table), {}, NotMarked);
    if (highestKey == NotMarked) {
        problem = QSqlError(QStringLiteral("the highest key of %1 cannot be read").arg(table));
        return false;
    }
    const qint64 lastMarked =
        single(db, QStringLiteral("SELECT max(counted) FROM retentionMarks WHERE log = ?"), {table}, NotMarked);
    const qint64 lastKey = single(db, QStringLiteral("SELECT max(highestKey) FROM retentionMarks WHERE log = ?"),
                                  {table}, NotMarked);
    QSqlQuery query(db);
    // Keys started again lower behind the station's back: which rows under them are
    // new nobody can tell, so the record of the log starts afresh.
    const bool restarted = highestKey < lastKey;
    if (restarted && !run(query, QStringLiteral("DELETE FROM retentionMarks WHERE log = ?"), {table}, problem))
        return false;
    const bool tookRows = lastMarked == NotMarked || restarted || highestKey > lastKey;
    if (tookRows && (lastMarked == NotMarked || restarted || m_counted - lastMarked >= MarkEveryMs)
        && !run(query,
                QStringLiteral("INSERT OR REPLACE INTO retentionMarks (log, counted, highestKey) VALUES (?, ?, ?)"),
                {table, m_counted, highestKey}, problem))
        return false;
    return run(query,
               QStringLiteral("DELETE FROM retentionMarks WHERE log = ? AND counted < (SELECT max(counted) FROM "
                              "retentionMarks WHERE log = ? AND counted <= ?)"),
               {table, table, m_counted - keepMs}, problem);
}

qint64 RetentionWitness::keyStoredBy(QSqlDatabase &db, const QString &table, qint64 countedAt)
{
    return single(db, QStringLiteral("SELECT max(highestKey) FROM retentionMarks WHERE log = ? AND counted <= ?"),
                  {table, countedAt}, NotMarked);
}

qint64 RetentionWitness::firstMarkAbove(QSqlDatabase &db, const QString &table, qint64 key)
{
    return single(db, QStringLiteral("SELECT min(counted) FROM retentionMarks WHERE log = ? AND highestKey > ?"),
                  {table, key}, NotMarked);
}

bool RetentionWitness::forgetKeysAbove(QSqlDatabase &db, const QString &table)
{
    QSqlQuery query(db);
    QSqlError problem;
    return run(query,
               QStringLiteral("UPDATE retentionMarks SET highestKey = (SELECT ifnull(max(\"key\"), 0) FROM %1) "
                              "WHERE log = ? AND highestKey > (SELECT ifnull(max(\"key\"), 0) FROM %1)")
                   .arg(table),
               {table}, problem);
}
