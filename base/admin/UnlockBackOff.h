#pragma once

#include "base/database/LaterTables.h"

#include <QSqlDatabase>
#include <QString>

// How long the lock's login is held back after refused attempts: none after none,
// then 1 s doubling up to a minute, until an attempt succeeds. The count and the
// time of the last refusal are kept in the application database, one row for each
// system account the station runs under: a station killed and started again goes
// on waiting where it stopped instead of starting again at 1 s. Every refusal
// counts, whatever name was typed, so that trying one name after another gains
// nothing. While the station runs the wait is measured on the monotonic clock; a
// start measures what is left of it on the wall clock, never longer than the wait
// itself (a clock set back does not lock the operator out).
class UnlockBackOff
{
public:
    // The table, which a database from before it gets at a start that may write it
    // (AppDatabase), or else at its first refusal.
    static constexpr const char *TableStatement = LaterTables::UnlockBackOff;

    // Reads the row of `account` (the station's system account when empty).
    explicit UnlockBackOff(const QString &account = QString(),
                           const QString &connectionName = QLatin1String(QSqlDatabase::defaultConnection));

    // The wait after `failures` refused attempts in a row.
    static int waitMs(int failures);

    int failures() const { return m_failures; }
    // How long the next attempt is still held back; 0 when it may be made now.
    qint64 remainingMs() const;
    void countRefusal();
    // An attempt succeeded: the next refusal waits 1 s again.
    void clear();

private:
    void store();

    QString m_account;
    QString m_connectionName;
    int m_failures = 0;
    // On the monotonic clock.
    qint64 m_nextAttemptMs = 0;
};
