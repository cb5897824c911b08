#include "AlarmRowsFill.h"
#include "DatabaseCheck.h"
#include "LongestStep.h"
#include "TestSupport.h"
#include "WaitLimits.h"
#include "base/alarmlog/AlarmLogStore.h"
#include "base/database/AppDatabase.h"
#include "base/database/DatabaseFileWatch.h"
#include "base/database/DatabaseRescue.h"
#include "base/diagnostics/Clock.h"
#include "base/logtables/PendingRows.h"
#include "gui/app/StationShutdown.h"

#include <QFile>
#include <QLabel>
#include <QSqlDatabase>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <algorithm>
#include <memory>

// The end of the station after Exit: its windows go at once, the event loop ends
// once the logs' journals have stopped storing an earlier run's rows, a wait is
// said with what it waits for, and no row is lost or stored twice.
namespace {

constexpr int earlierRows = 12000;

QByteArray earlierRunLines()
{
    QByteArray lines;
    for (int index = 0; index < earlierRows; ++index)
        lines += R"(["02.03.2024 10:00:00 ","North","earlier )" + QByteArray::number(index)
                 + R"(","Fence1 Alarm","Critical"])" "\n";
    return lines;
}

QStringList storedSources()
{
    QSqlQuery query;
    query.exec(QStringLiteral("SELECT source FROM logAlarm ORDER BY \"key\""));
    QStringList sources;
    while (query.next())
        sources << query.value(0).toString();
    return sources;
}

} // namespace

class TestStationShutdown : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void exitWithoutPendingWorkEndsAtOnceAndSaysNothing();
    void exitDuringAReplaySaysWhatItWaitsForAndKeepsEveryRow();
    void exitRightAfterTheDatabaseIsDeletedEndsOnceItsCopyIsWhole();

private:
    QString alarmJournal() const { return m_dir->file(QStringLiteral("velkor.db.logAlarm.pending")); }

    std::unique_ptr<TempAppDir> m_dir;
};

void TestStationShutdown::initTestCase()
{
    Clock::setSource([] { return QDateTime(QDate(2024, 3, 3), QTime(9, 5, 7)); });
}

void TestStationShutdown::cleanupTestCase()
{
    Clock::setSource({});
}

void TestStationShutdown::init()
{
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installDatabase());
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
}

void TestStationShutdown::cleanup()
{
    AppDatabase::close();
    m_dir.reset();
}

void TestStationShutdown::exitWithoutPendingWorkEndsAtOnceAndSaysNothing()
{
    QWidget window;
    QWidget panel;
    window.show();
    panel.show();
    AlarmLogStore alarms;
    QVERIFY(!alarms.pendingRows()->isReplaying());
    QList<int> exitCodes;
    StationShutdown shutdown(&window, {alarms.pendingRows()}, [&exitCodes](int code) { exitCodes << code; });
    shutdown.setNoticeDelay(0);

    shutdown.begin(3);
    QCOMPARE(exitCodes, QList<int>{3});
    QVERIFY(!window.isVisible());
    QVERIFY(!panel.isVisible());
    QVERIFY(!shutdown.notice());
    QCOMPARE(shutdown.waitingFor(), QString());
    shutdown.begin(4);
    QCOMPARE(exitCodes, QList<int>{3});
}

void TestStationShutdown::exitDuringAReplaySaysWhatItWaitsForAndKeepsEveryRow()
{
    {
        QFile journal(alarmJournal());
        const QByteArray lines = earlierRunLines();
        QVERIFY(journal.open(QIODevice::WriteOnly) && journal.write(lines) == lines.size());
    }
    // Another program writing to the database holds the replay at its first batch
    // until the station has gone: the exit stops a replay that has stored nothing.
    auto blocker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("blocker"));
    blocker.setDatabaseName(m_dir->file(QStringLiteral("velkor.db")));
    QVERIFY(blocker.open());
    QVERIFY(QSqlQuery(blocker).exec(QStringLiteral("BEGIN IMMEDIATE")));
    QWidget window;
    window.show();
    QList<int> exitCodes;
    {
        AlarmLogStore alarms;
        QVERIFY(alarms.pendingRows()->isReplaying());
        // Rows of this run while the earlier ones are being stored.
        alarms.append(QStringLiteral("North"), QStringLiteral("this run 0"), QStringLiteral("Fence1 Alarm"),
                      QStringLiteral("Critical"));
        alarms.flush();
        StationShutdown shutdown(&window, {alarms.pendingRows()}, [&exitCodes](int code) { exitCodes << code; });
        shutdown.setNoticeDelay(0);

        // The replay's end can reach this thread only through its event loop.
        shutdown.begin(0);
        QVERIFY(!window.isVisible());
        QVERIFY(exitCodes.isEmpty());
        const QString expected = QStringLiteral("Closing: storing the alarm log rows kept from an earlier run...");
        QCOMPARE(shutdown.waitingFor(), expected);
        QVERIFY(shutdown.notice() && shutdown.notice()->isVisible());
        const QList<QLabel *> labels = shutdown.notice()->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [&](QLabel *label) { return label->text() == expected; }));

        QTRY_COMPARE_WITH_TIMEOUT(exitCodes, QList<int>{0}, 120000);
        QVERIFY(!shutdown.notice()->isVisible());
        QCOMPARE(shutdown.waitingFor(), QString());
        // A row that comes while the window goes, the database free again, still
        // queues behind the earlier run's rows the replay left.
        QVERIFY(QSqlQuery(blocker).exec(QStringLiteral("ROLLBACK")));
        alarms.append(QStringLiteral("North"), QStringLiteral("this run 1"), QStringLiteral("Fence1 Alarm"),
                      QStringLiteral("Critical"));
        alarms.flush();
    }
    blocker.close();
    blocker = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("blocker"));
    QCOMPARE(storedSources(), QStringList());

    // The next start stores what was left, after what the first stored, once each.
    {
        AlarmLogStore alarms;
        QTRY_VERIFY_WITH_TIMEOUT(!alarms.pendingRows()->isReplaying(), 300000);
    }
    QStringList expected;
    for (int index = 0; index < earlierRows; ++index)
        expected << QStringLiteral("earlier %1").arg(index);
    expected << QStringLiteral("this run 0") << QStringLiteral("this run 1");
    QCOMPARE(storedSources(), expected);
    QVERIFY(!QFile::exists(alarmJournal()));
}

// The database deleted just before Exit: the exit finds it, lets the copy of what
// the station holds end whole, says how far it is, and the window's thread answers
// meanwhile, the copy running on a thread of its own.
void TestStationShutdown::exitRightAfterTheDatabaseIsDeletedEndsOnceItsCopyIsWhole()
{
    // Some tens of megabytes: the copy takes several steps.
    const int rows = 300000;
    QCOMPARE(AlarmRowsFill::storeOneDay(rows), QString());
    const QString path = m_dir->file(QStringLiteral("velkor.db"));
    DatabaseFileWatch *watch = DatabaseFileWatch::of(QSqlDatabase::database());
    QVERIFY(watch);
    QVERIFY(QFile::remove(path));

    QWidget window;
    window.show();
    QList<int> exitCodes;
    StationShutdown shutdown(&window, {}, [&exitCodes](int code) { exitCodes << code; }, watch);
    shutdown.setNoticeDelay(0);
    QSignalSpy progress(watch, &DatabaseFileWatch::rescueProgress);
    QStringList said;
    connect(watch, &DatabaseFileWatch::rescueProgress, this, [&] { said << shutdown.waitingFor(); });
    shutdown.begin(0);
    QVERIFY(watch->isLost() && watch->isRescuing());
    QVERIFY(exitCodes.isEmpty());
    QVERIFY(shutdown.notice() && shutdown.notice()->isVisible());
    const QString copy = watch->copyPath();
    QVERIFY2(shutdown.waitingFor().startsWith(QStringLiteral("Closing: copying the deleted database to %1 (").arg(copy)),
             qPrintable(shutdown.waitingFor()));
    const qint64 longest = longestStepMs([] {}, [&] { return !exitCodes.isEmpty(); }, WaitLimit::databaseReadMs);
    QCOMPARE(exitCodes, QList<int>{0});
    QVERIFY2(longest < 100, qPrintable(QStringLiteral("the window's thread waited %1 ms").arg(longest)));
    // Its progress was said as it went, up to the whole file.
    QVERIFY(progress.size() > 1);
    QCOMPARE(progress.last().at(0).toInt(), progress.last().at(1).toInt());
    QVERIFY2(said.first().contains(QRegularExpression(QStringLiteral("\\((\\d|[1-9]\\d)%\\)\\.\\.\\.$"))),
             qPrintable(said.first()));
    QVERIFY(!shutdown.notice()->isVisible());
    AppDatabase::close();
    QCOMPARE(DatabaseRescue::copiesBeside(path), QStringList{copy});
    QStringList sources;
    QCOMPARE(DatabaseCheck::quickCheck(copy, &sources), QStringLiteral("ok"));
    QCOMPARE(sources.size(), rows);
}

QTEST_MAIN(TestStationShutdown)
#include "tst_stationshutdown.moc"
