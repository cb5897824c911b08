#include "base/admin/UnlockBackOff.h"

#include "base/diagnostics/Clock.h"
#include "base/diagnostics/Diagnostics.h"

#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <future>
#include <limits>
#include <memory>

#include <unistd.h>

namespace {

const QString logSource = QStringLiteral("Database");

const char *const storeStatement =
    "INSERT OR REPLACE INTO unlockBackOff (account, failures, lastRefused) VALUES (?, ?, ?)";

bool run(QSqlQuery &query, QString &problem)
{
    if (query.exec())
        return true;
    problem = query.lastError().text();
    return false;
}

} // namespace

UnlockBackOff::UnlockBackOff(const QString &account, QObject *parent)
    : QObject(parent)
    , m_account(account.isEmpty() ? QString::number(::geteuid()) : account)
    , m_writer(QStringLiteral("unlock back-off writer"), ConnectionThread::Access::Writes)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &UnlockBackOff::store);
    // One row by its key, read without a lock: a writer elsewhere does not hold it.
    QSqlQuery query(QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false));
    query.setForwardOnly(true);
    // Without the table no attempt was ever refused.
    if (!query.prepare(QStringLiteral("SELECT failures, lastRefused FROM unlockBackOff WHERE account = ?")))
        return;
    query.addBindValue(m_account);
    if (!query.exec() || !query.next())
        return;
    m_failures = std::max(0, query.value(0).toInt());
    m_lastRefusedMs = query.value(1).toLongLong();
    const qint64 wait = waitMs(m_failures);
    const qint64 left = m_lastRefusedMs + wait - Clock::msecsSinceEpoch();
    m_nextAttemptMs = Clock::monotonicMsecs() + std::clamp<qint64>(left, 0, wait);
}

UnlockBackOff::~UnlockBackOff()
{
    if (!isWaitingToBeStored())
        return;
    // The count goes with the station as the logs' rows do: stored before the
    // writer's thread ends (which drops what is still queued), so that a restart
    // at once still holds the lock's login back.
    auto done = std::make_shared<std::promise<bool>>();
    std::future<bool> written = done->get_future();
    const Row row{m_account, m_failures, m_lastRefusedMs, m_change};
    m_writer.post([row, done](const QString &connection) {
        QString problem;
        done->set_value(write(row, connection, problem));
    });
    if (!written.get()) {
        reportWarning(logSource, QStringLiteral("The refused log-ins at the lock (%1) could not be stored: the next "
                                                "start may not hold the lock's login back for them")
                                     .arg(m_failures));
    }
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
    m_lastRefusedMs = Clock::msecsSinceEpoch();
    ++m_change;
    store();
}

void UnlockBackOff::clear()
{
    if (m_failures == 0)
        return;
    m_failures = 0;
    ++m_change;
    store();
}

void UnlockBackOff::store()
{
    m_retry.stop();
    if (m_writing || !isWaitingToBeStored())
        return;
    m_writing = true;
    const Row row{m_account, m_failures, m_lastRefusedMs, m_change};
    const QPointer<QObject> self(this);
    m_writer.post([row, self](const QString &connection) {
        QString problem;
        const bool written = write(row, connection, problem);
        ConnectionThread::answer(self, [self, row, written, problem] {
            static_cast<UnlockBackOff *>(self.data())->answered(row.change, written, problem);
        });
    });
}

bool UnlockBackOff::write(const Row &row, const QString &connection, QString &problem)
{
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (!db.isOpen()) {
        problem = db.lastError().text();
        return false;
    }
    QSqlQuery query(db);
    // A refusal counted must survive a power cut, as a log row does.
    query.exec(QStringLiteral("PRAGMA synchronous = FULL"));
    if (row.failures == 0) {
        // Without the table there is nothing to clear.
        if (!query.prepare(QStringLiteral("DELETE FROM unlockBackOff WHERE account = ?")))
            return true;
        query.addBindValue(row.account);
        return run(query, problem);
    }
    // The table stands in every database a start could write; one that could not
    // (read-only then, or locked by another writer) has it made here.
    if (!query.prepare(QLatin1String(storeStatement))
        && !(QSqlQuery(db).exec(QLatin1String(TableStatement)) && query.prepare(QLatin1String(storeStatement)))) {
        problem = query.lastError().text();
        return false;
    }
    query.addBindValue(row.account);
    query.addBindValue(row.failures);
    query.addBindValue(row.lastRefused);
    return run(query, problem);
}

// A count the database did not take still holds the login back, in this process;
// it is offered again after a pause, or at once when it changed meanwhile.
void UnlockBackOff::answered(quint64 change, bool written, const QString &problem)
{
    m_writing = false;
    if (written) {
        m_storedChange = change;
    } else if (!m_refused) {
        m_refused = true;
        reportWarning(logSource, QStringLiteral("The refused log-ins at the lock could not be stored (%1): they hold "
                                                "the lock's login back in memory and are stored when the database "
                                                "takes them")
                                     .arg(problem));
    }
    if (isWaitingToBeStored()) {
        if (written)
            store();
        else
            m_retry.start(Intervals::current().logRetryMs);
        return;
    }
    if (m_refused) {
        m_refused = false;
        reportWarning(logSource, QStringLiteral("The refused log-ins at the lock that waited are stored"));
    }
    emit stored();
}
