#include "base/database/AppDatabase.h"
#include "base/diagnostics/Clock.h"
#include "base/logtables/LogStamp.h"
#include "base/useractionlog/UserActionLog.h"

#include "AuditRows.h"
#include "TestSupport.h"
#include "WaitLimits.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

// The audit log's storage against a real application database: stamps, user,
// batches stored in one transaction, rows kept when a write fails, and the clean-up.
class TestUserActionLog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowCarriesStampUserAndSubject();
    void listIsOneSubmissionInListOrder();
    void emptyListStoresPendingRows();
    void burstIsStoredCompletely();
    void failedBatchStaysPendingWhole();
    void clearAllRestartsKeys();
    void submitNeverWaitsForAClear();
    void clearKeepsRecentRows_data();
    void clearKeepsRecentRows();
    void clearDuringTheIndexBuildSaysSo();

private:
    struct Row
    {
        int key;
        QString stamp, user, subject, info;
    };
    static QList<Row> storedRows();
    static void exec(const QString &statement);

    std::unique_ptr<TempAppDir> m_dir;
    std::unique_ptr<UserActionLog> m_log;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    QDateTime m_now = QDateTime(QDate(2026, 12, 14), QTime(8, 0, 1));
};

void TestUserActionLog::init()
{
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installDatabase());
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
    Clock::setSource([this] { return m_now; });
    m_log = std::make_unique<UserActionLog>();
    m_log->setUserName(QStringLiteral("Installer"));
    m_tester = std::make_unique<QAbstractItemModelTester>(m_log->model(),
                                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestUserActionLog::cleanup()
{
    m_tester.reset();
    m_log.reset();
    Clock::setSource({});
    AppDatabase::close();
    m_dir.reset();
}

QList<TestUserActionLog::Row> TestUserActionLog::storedRows()
{
    QList<Row> rows;
    QSqlQuery query(QStringLiteral("SELECT \"key\", datetime, \"user\", subject, info FROM logUserAction ORDER BY \"key\""));
    while (query.next()) {
        rows.append({query.value(0).toInt(), query.value(1).toString(), query.value(2).toString(),
                     query.value(3).toString(), query.value(4).toString()});
    }
    return rows;
}

void TestUserActionLog::exec(const QString &statement)
{
    QSqlQuery query;
    QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
}

void TestUserActionLog::rowCarriesStampUserAndSubject()
{
    m_log->addRecord(QStringLiteral("Application"), QStringLiteral("Application start"));
    m_now = m_now.addSecs(75);
    m_log->addRecord(QStringLiteral("Workplace"), QStringLiteral("Opening file north.xml"));
    // Handed to the writer's thread: reported stored only by the event loop, once
    // their commit has returned.
    QSignalSpy stored(m_log.get(), &UserActionLog::stored);
    QCOMPARE(m_log->pendingCount(), 2);
    QCOMPARE(stored.count(), 0);
    QVERIFY(AuditRows::waitUntilStored(*m_log));

    const QList<Row> rows = storedRows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).stamp, QStringLiteral("14.12.2026 08:00:01 "));
    QCOMPARE(rows.at(0).stamp.size(), 20);
    QCOMPARE(rows.at(0).user, QStringLiteral("Installer"));
    QCOMPARE(rows.at(0).subject, QStringLiteral("Application"));
    QCOMPARE(rows.at(0).info, QStringLiteral("Application start"));
    QCOMPARE(rows.at(1).stamp, QStringLiteral("14.12.2026 08:01:16 "));
    // Newest first in the model, nothing pending.
    const AlarmLogModel *model = m_log->model();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->index(0, UserActionLog::InfoColumn).data().toString(), QStringLiteral("Opening file north.xml"));
    QCOMPARE(m_log->pendingCount(), 0);
    QCOMPARE(model->headerData(UserActionLog::DateTimeColumn, Qt::Horizontal).toString(), QStringLiteral("Date/Time"));
    QCOMPARE(model->headerData(UserActionLog::InfoColumn, Qt::Horizontal).toString(), QStringLiteral("Info"));
}

void TestUserActionLog::listIsOneSubmissionInListOrder()
{
    m_log->addRecord(QStringLiteral("Application"), QStringLiteral("Application start"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_log->model()->isReading() && !m_log->model()->isCounting(), WaitLimit::databaseReadMs);
    // A burst is one insertion into the view, the table not read again.
    QSignalSpy reads(m_log->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(m_log->model(), &QAbstractItemModel::rowsInserted);
    m_log->addRecordList({{QStringLiteral("ConfirmAlarm"), QStringLiteral("Alarm Energ1 is confirmed")},
                          {QStringLiteral("ConfirmAlarm"), QStringLiteral("Alarm Energ2 is confirmed")},
                          {QStringLiteral("ConfirmAlarm"), QStringLiteral("Alarm Energ3 is confirmed")}});
    QCOMPARE(reads.count(), 0);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(m_log->model()->rowCount(), 4);
    QVERIFY(AuditRows::waitUntilStored(*m_log));
    const QList<Row> rows = storedRows();
    QCOMPARE(rows.size(), 4);
    for (int i = 1; i <= 3; ++i) {
        QCOMPARE(rows.at(i).key, rows.at(0).key + i);
        QCOMPARE(rows.at(i).user, QStringLiteral("Installer"));
        QCOMPARE(rows.at(i).info, QStringLiteral("Alarm Energ%1 is confirmed").arg(i));
    }
}

void TestUserActionLog::emptyListStoresPendingRows()
{
    m_log->addRecord(QStringLiteral("UserControl"), QStringLiteral("first"), false);
    m_log->addRecord(QStringLiteral("UserControl"), QStringLiteral("second"), false);
    // Shown, not stored.
    QCOMPARE(m_log->model()->rowCount(), 2);
    QCOMPARE(m_log->pendingCount(), 2);
    QVERIFY(storedRows().isEmpty());

    m_log->addRecordList({});
    QVERIFY(AuditRows::waitUntilStored(*m_log));
    const QList<Row> rows = storedRows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).info, QStringLiteral("first"));
    QCOMPARE(rows.at(1).info, QStringLiteral("second"));
    QCOMPARE(m_log->pendingCount(), 0);
    QCOMPARE(m_log->model()->rowCount(), 2);
}

void TestUserActionLog::burstIsStoredCompletely()
{
    ActionMsgList burst;
    for (int i = 0; i < 1000; ++i)
        burst.append({QStringLiteral("ConfirmAlarm"), QStringLiteral("Alarm %1 is confirmed").arg(i)});
    m_log->addRecordList(burst);
    QVERIFY(AuditRows::waitUntilStored(*m_log));
    const QList<Row> rows = storedRows();
    QCOMPARE(rows.size(), 1000);
    for (int i = 0; i < 1000; ++i) {
        QCOMPARE(rows.at(i).key, i + 1);
        QCOMPARE(rows.at(i).info, burst.at(i).second);
    }
}

void TestUserActionLog::failedBatchStaysPendingWhole()
{
    // A write refused by the database in the middle of a batch: nothing of the
    // batch is stored, every row stays shown and is stored at the next attempt,
    // which a new row does not bring forward.
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON logUserAction WHEN NEW.info = 'refused' "
                        "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("user action log rows not stored: disk trouble")));
    m_log->addRecordList({{QStringLiteral("ConfirmAlarm"), QStringLiteral("kept 1")},
                          {QStringLiteral("ConfirmAlarm"), QStringLiteral("refused")},
                          {QStringLiteral("ConfirmAlarm"), QStringLiteral("kept 2")}});
    // Refused on the writer's thread: kept on disk once the answer comes.
    QSignalSpy changed(m_log->pendingRows(), &PendingRows::changed);
    QVERIFY(changed.wait(WaitLimit::databaseReadMs));
    QVERIFY(storedRows().isEmpty());
    QCOMPARE(m_log->pendingCount(), 3);
    QCOMPARE(m_log->model()->rowCount(), 3);
    // A sort reads the log again: the rows the database has not taken stay shown.
    m_log->model()->sort(UserActionLog::UserColumn, Qt::AscendingOrder);
    QTRY_VERIFY_WITH_TIMEOUT(!m_log->model()->isReading() && !m_log->model()->isCounting(), WaitLimit::databaseReadMs);
    QCOMPARE(m_log->model()->rowCount(), 3);

    exec(QStringLiteral("DROP TRIGGER refuse"));
    m_log->addRecord(QStringLiteral("Application"), QStringLiteral("later"));
    QCOMPARE(m_log->model()->rowCount(), 4);
    const auto storedInfos = [] {
        QStringList infos;
        for (const Row &row : storedRows())
            infos << row.info;
        return infos;
    };
    QTRY_COMPARE(storedInfos(), QStringList({"kept 1", "refused", "kept 2", "later"}));
    // The writer's thread answers after its commit.
    QTRY_COMPARE(m_log->pendingCount(), 0);
}

void TestUserActionLog::clearAllRestartsKeys()
{
    for (int i = 0; i < 5; ++i)
        m_log->addRecord(QStringLiteral("Application"), QStringLiteral("row %1").arg(i));
    QVERIFY(AuditRows::waitUntilStored(*m_log));
    // Handed to the writer's thread, not committed yet: the clean-up comes after it.
    m_log->addRecord(QStringLiteral("Application"), QStringLiteral("handed"));
    m_log->addRecord(QStringLiteral("UserControl"), QStringLiteral("pending"), false);

    QSignalSpy cleared(m_log.get(), &UserActionLog::cleared);
    m_log->clearLog(0);
    QVERIFY(m_log->isClearing());
    // Off the window's thread: the log shows its rows until the answer comes.
    QCOMPARE(m_log->model()->rowCount(), 7);
    QVERIFY(cleared.wait(WaitLimit::databaseReadMs));
    QCOMPARE(cleared.at(0).at(0).toBool(), true);
    QVERIFY(AuditRows::waitUntilStored(*m_log));
    const QList<Row> rows = storedRows();
    // The pending row is no stored row to clean: it is kept and stored first.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).key, 1);
    QCOMPARE(rows.at(0).info, QStringLiteral("pending"));
    QCOMPARE(rows.at(1).subject, QStringLiteral("UserActionLog"));
    QCOMPARE(rows.at(1).info, QStringLiteral("Clear user action log"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_log->model()->isReading() && !m_log->model()->isCounting(), WaitLimit::databaseReadMs);
    QCOMPARE(m_log->model()->rowCount(), 2);
}

// The lock hands its row over and goes on: a clean-up under way is not waited for,
// and the row is stored after it.
void TestUserActionLog::submitNeverWaitsForAClear()
{
    for (int i = 0; i < 5; ++i)
        m_log->addRecord(QStringLiteral("Application"), QStringLiteral("row %1").arg(i));
    QVERIFY(AuditRows::waitUntilStored(*m_log));
    QSignalSpy cleared(m_log.get(), &UserActionLog::cleared);
    m_log->clearLog(0);
    m_log->addRecord(QStringLiteral("Lock"), QStringLiteral("Station locked"), false);
    m_log->submit();
    QVERIFY(m_log->isClearing());
    QVERIFY(cleared.isEmpty());
    QVERIFY(AuditRows::waitUntilStored(*m_log));
    QCOMPARE(cleared.size(), 1);
    QStringList infos;
    for (const Row &row : storedRows())
        infos << row.info;
    QCOMPARE(infos, QStringList({"Station locked", "Clear user action log"}));
}

void TestUserActionLog::clearKeepsRecentRows_data()
{
    QTest::addColumn<int>("daysAgo");
    QTest::addColumn<bool>("kept");
    QTest::newRow("20 days") << 20 << true;
    QTest::newRow("31 days") << 31 << true;
    QTest::newRow("32 days") << 32 << false;
    QTest::newRow("40 days") << 40 << false;
}

void TestUserActionLog::clearKeepsRecentRows()
{
    QFETCH(int, daysAgo);
    QFETCH(bool, kept);
    // A few hours either side of the edge: the age is whole days plus one.
    const QDateTime stamped = m_now.addDays(-daysAgo).addSecs(kept ? 6 * 3600 : -6 * 3600);
    exec(QStringLiteral("INSERT INTO logUserAction (datetime, \"user\", subject, info) VALUES ('%1', 'Operator', "
                        "'Application', 'old')")
             .arg(LogStamp::dayFirst(stamped)));
    exec(QStringLiteral("INSERT INTO logUserAction (datetime, \"user\", subject, info) VALUES ('no date', "
                        "'Operator', 'Application', 'undated')"));
    m_log->clearLog(30);
    QVERIFY(AuditRows::waitUntilStored(*m_log));
    QStringList infos;
    for (const Row &row : storedRows())
        infos << row.info;
    QStringList expected{"undated", "Clear user action log"};
    if (kept)
        expected.prepend(QStringLiteral("old"));
    QCOMPARE(infos, expected);
}

// At the first start on a database of an earlier version, the indexes it lacks are
// built, each holding the database for a while: a Clear then fails, and says why in
// the operator's words, on record and to the dialog.
void TestUserActionLog::clearDuringTheIndexBuildSaysSo()
{
    const Intervals before = Intervals::current();
    Intervals quick = before;
    quick.logLockWaitMs = 300;
    Intervals::setCurrent(quick);
    m_tester.reset();
    m_log = std::make_unique<UserActionLog>();
    m_log->setUserName(QStringLiteral("Installer"));
    exec(QStringLiteral("DROP INDEX logAlarm_stamp"));
    const QString holder = QStringLiteral("index builder of the test");
    {
        QSqlDatabase builder = QSqlDatabase::cloneDatabase(QSqlDatabase::database(), holder);
        QVERIFY(builder.open());
    }
    auto build = std::make_unique<QSqlQuery>(QSqlDatabase::database(holder));
    QVERIFY(build->exec(QStringLiteral("BEGIN IMMEDIATE")));
    QSignalSpy cleared(m_log.get(), &UserActionLog::cleared);

    m_log->clearLog(0);
    const bool answered = cleared.wait(WaitLimit::databaseReadMs);
    QVERIFY(build->exec(QStringLiteral("COMMIT")));
    build.reset();
    QSqlDatabase::removeDatabase(holder);
    Intervals::setCurrent(before);

    QVERIFY(answered);
    const QString cause = QStringLiteral("the station is busy building the indexes of its logs (a database kept "
                                         "from an earlier version), which holds the database for a while");
    QCOMPARE(cleared.first(), QVariantList({false, cause}));
    QVERIFY(AuditRows::waitUntilStored(*m_log));
    const QList<Row> rows = storedRows();
    QVERIFY(!rows.isEmpty());
    QCOMPARE(rows.last().info, QStringLiteral("Clear user action log: failed, %1").arg(cause));
}

QTEST_GUILESS_MAIN(TestUserActionLog)
#include "tst_useractionlog.moc"
