#include "base/logtables/RetentionWitness.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <initializer_list>
#include <limits>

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
    return bootMs < RetentionWitness::ThirtyYearsMs;
}

// Each column of `table` as "name type notnull pk".
QStringList shapeOf(QSqlDatabase &db, const QString &table)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    QStringList columns;
    if (!query.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        return columns;
    while (query.next()) {
        columns << QStringLiteral("%1 %2 %3 %4")
                       .arg(query.value(1).toString(), query.value(2).toString(), query.value(3).toString(),
                            query.value(5).toString());
    }
    return columns;
}

QString translate(const char *text)
{
    return QCoreApplication::translate("RetentionWitness", text);
}

} // namespace

qint64 RetentionWitness::plus(qint64 a, qint64 b)
{
    qint64 sum;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

qint64 RetentionWitness::minus(qint64 a, qint64 b)
{
    qint64 difference;
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return difference;
}

QString RetentionWitness::takeBegunAgain()
{
    QString said;
    said.swap(m_begunAgain);
    return said;
}

bool RetentionWitness::count(QSqlDatabase &db, const Reading &now, QSqlError &problem)
{
    if (!m_loaded && !loadCount(db, now, problem))
        return false;
    // Another boot under the same process cannot happen; a boot clock that went
    // back (a test's) counts nothing.
    m_counted = plus(m_countedAtLoad, std::max<qint64>(0, minus(now.bootMs, m_atLoad.bootMs)));
    QSqlQuery query(db);
    return run(query,
               QStringLiteral("INSERT OR REPLACE INTO retentionClock (id, bootId, bootMs, counted, monotonicMs) "
                              "VALUES (1, ?, ?, ?, ?)"),
               {QString::fromLatin1(m_atLoad.bootId), now.bootMs, m_counted, now.monotonicMs}, problem);
}

bool RetentionWitness::loadCount(QSqlDatabase &db, const Reading &now, QSqlError &problem)
{
    m_begunAgain.clear();
    if (!makeTables(db, problem))
        return false;
    // Only what the station itself could have written is taken: anything else
    // (another storage class, a value past the bounds of its column's meaning)
    // makes the whole record no witness.
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!run(query,
             QStringLiteral("SELECT bootId, bootMs, counted, monotonicMs, typeof(bootId) = 'text' "
                            "AND typeof(bootMs) = 'integer' AND bootMs >= 0 AND typeof(counted) = 'integer' "
                            "AND counted BETWEEN 0 AND ? AND (monotonicMs IS NULL OR (typeof(monotonicMs) = "
                            "'integer' AND monotonicMs >= 0)) FROM retentionClock WHERE id = 1"),
             {ThirtyYearsMs}, problem))
        return false;
    const bool found = query.next();
    const bool whole = !found || query.value(4).toInt() == 1;
    const QByteArray savedBootId = found ? query.value(0).toByteArray() : QByteArray();
    const qint64 savedBootMs = found ? query.value(1).toLongLong() : 0;
    const qint64 savedCount = found && whole ? query.value(2).toLongLong() : 0;
    const qint64 savedMonotonicMs = found && !query.isNull(3) ? query.value(3).toLongLong() : NotMarked;
    query.finish();
    if (!whole)
        m_begunAgain = translate("it held a count of the station's time that cannot be true");
    if (!checkValues(db, savedCount, problem))
        return false;
    m_countedAtLoad = m_begunAgain.isEmpty() ? savedCount : 0;
    // Within one boot the time stopped counts as well, as the boot clock tells it, but
    // never more than the monotonic clock beside it saw pass: a boot clock shown ahead
    // at one start (a clock tool, switched on) and not at the next would otherwise be
    // counted at each such start. After another boot nobody can tell how long the
    // machine was off. A step between a boot clock and a reading that cannot be one (a
    // clock tool in front of the station showing it the time since 1970 instead)
    // counts nothing.
    const bool sameBoot = found && m_begunAgain.isEmpty() && !now.bootId.isEmpty() && savedBootId == now.bootId
                          && now.bootMs >= savedBootMs && mayBeUptime(now.bootMs) == mayBeUptime(savedBootMs);
    if (sameBoot && savedMonotonicMs != NotMarked) {
        const qint64 carried = std::min(now.bootMs - savedBootMs,
                                        std::max<qint64>(0, minus(now.monotonicMs, savedMonotonicMs)));
        m_countedAtLoad = plus(m_countedAtLoad, carried);
    }
    m_atLoad = now;
    m_loaded = true;
    return true;
}

bool RetentionWitness::makeTables(QSqlDatabase &db, QSqlError &problem)
{
    // A database from before the record has its tables made here, unless its
    // opening already made them; the version before this one lacked the monotonic
    // clock's reading.
    QSqlQuery query(db);
    if (!run(query, QLatin1String(ClockTableStatement), {}, problem)
        || !run(query, QLatin1String(MarksTableStatement), {}, problem))
        return false;
    const QStringList clockShape{"id INTEGER 0 1", "bootId TEXT 1 0", "bootMs INTEGER 1 0", "counted INTEGER 1 0",
                                 "monotonicMs INTEGER 0 0"};
    const QStringList marksShape{"log TEXT 1 1", "counted INTEGER 1 2", "highestKey INTEGER 1 0"};
    QStringList clock = shapeOf(db, QStringLiteral("retentionClock"));
    if (clock == clockShape.mid(0, 4)) {
        if (!run(query, QStringLiteral("ALTER TABLE retentionClock ADD COLUMN monotonicMs INTEGER"), {}, problem))
            return false;
        clock = clockShape;
    }
    if (clock == clockShape && shapeOf(db, QStringLiteral("retentionMarks")) == marksShape)
        return true;
    m_begunAgain = translate("its tables were not of the station's making");
    return run(query, QStringLiteral("DROP TABLE retentionClock"), {}, problem)
           && run(query, QStringLiteral("DROP TABLE retentionMarks"), {}, problem)
           && run(query, QLatin1String(ClockTableStatement), {}, problem)
           && run(query, QLatin1String(MarksTableStatement), {}, problem);
}

bool RetentionWitness::checkValues(QSqlDatabase &db, qint64 savedCount, QSqlError &problem)
{
    // A mark is made with the count of its moment, which the count saved then
    // covers; keys are never negative.
    const qint64 untrue = single(db,
                                 QStringLiteral("SELECT count(*) FROM retentionMarks WHERE NOT (typeof(log) = 'text' "
                                                "AND typeof(counted) = 'integer' AND typeof(highestKey) = 'integer' "
                                                "AND counted BETWEEN 0 AND ? AND highestKey >= 0)"),
                                 {savedCount}, NotMarked);
    if (untrue == 0 && m_begunAgain.isEmpty())
        return true;
    if (m_begunAgain.isEmpty())
        m_begunAgain = translate("it held a mark of when rows were stored that cannot be true");
    QSqlQuery query(db);
    return run(query, QStringLiteral("DELETE FROM retentionMarks"), {}, problem)
           && run(query, QStringLiteral("DELETE FROM retentionClock"), {}, problem);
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
    if (tookRows && (lastMarked == NotMarked || restarted || minus(m_counted, lastMarked) >= MarkEveryMs)
        && !run(query,
                QStringLiteral("INSERT OR REPLACE INTO retentionMarks (log, counted, highestKey) VALUES (?, ?, ?)"),
                {table, m_counted, highestKey}, problem))
        return false;
    return run(query,
               QStringLiteral("DELETE FROM retentionMarks WHERE log = ? AND counted < (SELECT max(counted) FROM "
                              "retentionMarks WHERE log = ? AND counted <= ?)"),
               {table, table, minus(m_counted, keepMs)}, problem);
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
