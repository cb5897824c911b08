#pragma once

#include "base/database/LaterTables.h"

#include <QByteArray>
#include <QString>

class QSqlDatabase;
class QSqlError;

// The station's own record of when it stored the rows of its logs, kept in the
// database the rows are in, so that a row's age never rests on the wall clock alone.
//
// The station counts time on the boot clock, which runs through suspend; a restart
// within one boot goes on from the count it saved, the time it was stopped included
// as far as the monotonic clock beside it saw it pass, while a new boot adds to the
// saved count only what the station saw itself run (the count is saved at every
// pass, at least once a minute). A wrong wall clock, however long left, changes
// nothing here; nor does a clock tool that shows the station another boot clock from
// one start to the next.
//
// At each pass every log gets a mark, at most one an hour: its highest key with the
// count of that moment. Every row up to that key was stored no later than then, so a
// row is at least `days` old, by the station's own count, when its key is at most the
// key of a mark made `days` earlier. A clean-up that lets the key counter start again
// lower lowers the marks with it (forgetKeysAbove), so that new rows under old keys are
// never taken for old ones; keys found lower than the marks otherwise start the log's
// record afresh.
//
// A record that cannot be true (tables of another shape, a count or a mark out of
// the range the station could have written) is no witness: it is begun again, and the
// database waits as one from before the record does.
//
// Every member runs on the clean-up's connection; the caller holds the transaction.
class RetentionWitness
{
public:
    static constexpr const char *ClockTableStatement = LaterTables::RetentionClock;
    static constexpr const char *MarksTableStatement = LaterTables::RetentionMarks;
    // A new mark for a log that took rows comes no sooner than this after its last.
    static constexpr qint64 MarkEveryMs = 60 * 60 * 1000;
    // No machine has run thirty years since its boot, and no station has counted as
    // long: a boot clock reading more is the wall clock in its place, a count as high
    // a damaged one.
    static constexpr qint64 ThirtyYearsMs = qint64(30) * 365 * 24 * 3600 * 1000;
    static constexpr qint64 NotMarked = -1;

    struct Reading
    {
        QByteArray bootId;
        qint64 bootMs = 0;
        qint64 monotonicMs = 0;
    };

    // Counts on to `now` and saves the count. False, with the reason in `problem`,
    // when the database did not take it; the caller then rolls back and calls forget().
    bool count(QSqlDatabase &db, const Reading &now, QSqlError &problem);
    // Milliseconds the station has counted, as of the last count().
    qint64 counted() const { return m_counted; }
    // Reads the record again at the next count(): what the last one wrote was undone.
    void forget() { m_loaded = false; }
    // Why the record found was begun again, in the operator's words, once after the
    // count() that found it; empty when it was whole or there was none.
    QString takeBegunAgain();

    // Marks `table`'s highest key now, unless it took no row or was marked less than an
    // hour ago, and forgets the marks older than the newest one that is `keepMs` old:
    // no clean-up needs them.
    bool mark(QSqlDatabase &db, const QString &table, qint64 keepMs, QSqlError &problem);
    // The highest key of `table` whose row was stored at the count `countedAt` or
    // before; NotMarked when no mark is that old.
    static qint64 keyStoredBy(QSqlDatabase &db, const QString &table, qint64 countedAt);
    // The count of the first mark covering a key above `key`; NotMarked when none does.
    static qint64 firstMarkAbove(QSqlDatabase &db, const QString &table, qint64 key);
    // Lowers the marks of `table` to its highest key, after its key counter restarted there.
    static bool forgetKeysAbove(QSqlDatabase &db, const QString &table);

    // Sums and differences of counts that stop at the 64-bit bounds instead of wrapping.
    static qint64 plus(qint64 a, qint64 b);
    static qint64 minus(qint64 a, qint64 b);

private:
    bool loadCount(QSqlDatabase &db, const Reading &now, QSqlError &problem);
    // Makes the tables, or makes them again when they are of another shape.
    bool makeTables(QSqlDatabase &db, QSqlError &problem);
    // Empties the record when what it holds cannot be true.
    bool checkValues(QSqlDatabase &db, qint64 savedCount, QSqlError &problem);

    bool m_loaded = false;
    Reading m_atLoad;
    qint64 m_countedAtLoad = 0;
    qint64 m_counted = 0;
    QString m_begunAgain;
};
