#include "MessageCapture.h"
#include "TestSupport.h"
#include "WaitLimits.h"
#include "base/admin/UnlockBackOff.h"
#include "base/database/AppDatabase.h"
#include "base/diagnostics/Clock.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

// The lock's refused log-ins hold the next attempt back at once and reach the
// database on a thread of their own: a write lock that another connection holds
// (an index being built) neither holds the window nor loses the count, which waits,
// is said, and is stored once the lock goes, for the next start to go on with.
class TestUnlockBackOff : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void theCountWaitsForAnotherWriter_data();
    void theCountWaitsForAnotherWriter();

private:
    std::unique_ptr<TempAppDir> m_dir;
};

namespace {

const QString account = QStringLiteral("operator");
const QString holder = QStringLiteral("holder");

bool saidOnce(const MessageCapture &capture, const QString &text)
{
    return capture.messages().filter(text).size() == 1;
}

} // namespace

void TestUnlockBackOff::init()
{
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installDatabase());
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
    Intervals intervals;
    intervals.logRetryMs = 20;
    Intervals::setCurrent(intervals);
}

void TestUnlockBackOff::cleanup()
{
    if (QSqlDatabase::contains(holder)) {
        QSqlDatabase::database(holder, false).close();
        QSqlDatabase::removeDatabase(holder);
    }
    Intervals::setCurrent(Intervals());
    AppDatabase::close();
    m_dir.reset();
}

void TestUnlockBackOff::theCountWaitsForAnotherWriter_data()
{
    QTest::addColumn<int>("storedBefore");
    QTest::addColumn<int>("refusals");
    QTest::addColumn<bool>("unlocked");
    QTest::addColumn<int>("counted");

    QTest::newRow("a refusal") << 0 << 1 << false << 1;
    // Each changes the count while an earlier one waits: the latest is stored.
    QTest::newRow("refusals in a row") << 0 << 3 << false << 3;
    QTest::newRow("a refusal after a restart") << 2 << 1 << false << 3;
    QTest::newRow("an unlock") << 3 << 0 << true << 0;
}

void TestUnlockBackOff::theCountWaitsForAnotherWriter()
{
    QFETCH(int, storedBefore);
    QFETCH(int, refusals);
    QFETCH(bool, unlocked);
    QFETCH(int, counted);

    if (storedBefore > 0) {
        QSqlQuery row;
        QVERIFY(row.prepare(QStringLiteral("INSERT INTO unlockBackOff (account, failures, lastRefused) "
                                           "VALUES (?, ?, ?)")));
        row.addBindValue(account);
        row.addBindValue(storedBefore);
        row.addBindValue(Clock::msecsSinceEpoch());
        QVERIFY(row.exec());
    }
    UnlockBackOff backOff(account);
    QCOMPARE(backOff.failures(), storedBefore);
    QSignalSpy stored(&backOff, &UnlockBackOff::stored);

    // Another connection holds the write lock for as long as the test wants.
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holder);
    other.setDatabaseName(m_dir->file(QStringLiteral("velkor.db")));
    QVERIFY(other.open());
    QSqlQuery lock(other);
    QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));

    MessageCapture capture;
    for (int refusal = 0; refusal < refusals; ++refusal)
        backOff.countRefusal();
    if (unlocked)
        backOff.clear();
    // In force at once, whatever the database does.
    QCOMPARE(backOff.failures(), counted);
    QCOMPARE(backOff.remainingMs() > 0, counted > 0);
    QVERIFY(backOff.isWaitingToBeStored());

    // The write met the lock on its own thread, was refused and said so; the count waits.
    QTRY_VERIFY_WITH_TIMEOUT(saidOnce(capture, QStringLiteral("could not be stored")), WaitLimit::databaseReadMs);
    QVERIFY(backOff.isWaitingToBeStored());
    QCOMPARE(stored.count(), 0);

    QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
    QTRY_COMPARE_WITH_TIMEOUT(stored.count(), 1, WaitLimit::databaseReadMs);
    QVERIFY(!backOff.isWaitingToBeStored());
    QVERIFY(saidOnce(capture, QStringLiteral("could not be stored")));
    QVERIFY(saidOnce(capture, QStringLiteral("that waited are stored")));

    // A start after this one goes on with the count.
    const UnlockBackOff restarted(account);
    QCOMPARE(restarted.failures(), counted);
    QCOMPARE(restarted.remainingMs() > 0, counted > 0);
}

QTEST_GUILESS_MAIN(TestUnlockBackOff)
#include "tst_unlockbackoff.moc"
