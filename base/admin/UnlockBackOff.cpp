#include "base/admin/UnlockBackOff.h"

#include "base/diagnostics/Clock.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QtDebug>

#include <algorithm>
#include <limits>

#include <unistd.h>

namespace {

const char *const storeStatement =
    "INSERT OR REPLACE INTO unlockBackOff (account, failures, lastRefused) VALUES (?, ?, ?)";

void warnNotStored(const QSqlQuery &query)
{
    qWarning().noquote() << "The refused log-ins at the lock could not be stored:" << query.lastError().text();
}

} // namespace

UnlockBackOff::UnlockBackOff(const QString &account, const QString &connectionName)
    : m_account(account.isEmpty() ? QString::number(::geteuid()) : account)
    , m_connectionName(connectionName)
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    // Without the table no attempt was ever refused.
    if (!query.prepare(QStringLiteral("SELECT failures, lastRefused FROM unlockBackOff WHERE account = ?")))
        return;
    query.addBindValue(m_account);
    if (!query.exec() || !query.next())
        return;
    m_failures = std::max(0, query.value(0).toInt());
    const qint64 wait = waitMs(m_failures);
    const qint64 left = query.value(1).toLongLong() + wait - Clock::msecsSinceEpoch();
    m_nextAttemptMs = Clock::monotonicMsecs() + std::clamp<qint64>(left, 0, wait);
}

int UnlockBackOff::waitMs(int failures)
{
    constexpr int firstWaitMs = 1000;
    constexpr int longestWaitMs = 60000;
    if (failures <= 0)
        return 0;
    return failures > 7 ? longestWaitMs : std::min(longestWaitMs, firstWaitMs << (failures - 1));
}

qint64 UnlockBackOff::remainingMs() const
{
    return m_failures == 0 ? 0 : std::max<qint64>(0, m_nextAttemptMs - Clock::monotonicMsecs());
}

void UnlockBackOff::countRefusal()
{
    if (m_failures < std::numeric_limits<int>::max())
        ++m_failures;
    m_nextAttemptMs = Clock::monotonicMsecs() + waitMs(m_failures);
    store();
}

void UnlockBackOff::clear()
{
    if (m_failures == 0)
        return;
    m_failures = 0;
    store();
}

// A row that cannot be written leaves the wait counted in the process alone: the
// lock's login still waits, and the warning says why a restart would not.
void UnlockBackOff::store()
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery query(db);
    if (m_failures == 0) {
        // Without the table there is nothing to clear.
        if (query.prepare(QStringLiteral("DELETE FROM unlockBackOff WHERE account = ?"))) {
            query.addBindValue(m_account);
            if (!query.exec())
                warnNotStored(query);
        }
        return;
    }
    // The table stands in every database a start could write; one that could not
    // (read-only then, or locked by another writer) has it made here.
    if (!query.prepare(QLatin1String(storeStatement))
        && !(QSqlQuery(db).exec(QLatin1String(TableStatement)) && query.prepare(QLatin1String(storeStatement)))) {
        warnNotStored(query);
        return;
    }
    query.addBindValue(m_account);
    query.addBindValue(m_failures);
    query.addBindValue(Clock::msecsSinceEpoch());
    if (!query.exec())
        warnNotStored(query);
}
