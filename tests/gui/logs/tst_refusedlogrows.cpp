#include "MessageCapture.h"
#include "TestSupport.h"
#include "WaitLimits.h"
#include "base/alarmlog/AlarmLogModel.h"
#include "base/database/AppDatabase.h"
#include "base/diagnostics/Clock.h"
#include "base/logtables/PendingRows.h"
#include "base/logtables/VoltageLog.h"
#include "base/useractionlog/UserActionLog.h"
#include "gui/logs/AlarmLogWidget.h"
#include "gui/logs/LogStorageStatus.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QFont>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTableView>
#include <QtTest>

#include <algorithm>
#include <memory>

// The application database refuses writes while alarms come in as a burst: every
// write refused, or given a wrong schema; or it is locked by another process's
// write transaction for longer than the rows wait in memory. Every row of the three
// logs is shown at once (the alarm panel marks it as not stored; the status bar says
// the log is not being stored, or, for the lock, that the rows wait for it), kept
// on disk beside the database, and stored once the database takes it again: later
// in the same run, or at the next start when the station ends before that.
namespace {

enum Fault { Refusing, Locked, WrongSchema };
const QString otherConnection = QStringLiteral("other");
const char *const tables[] = {"logAlarm", "logUserAction", "logVoltage"};
constexpr int burst = 25;

bool exec(QSqlQuery &query, const QString &statement)
{
    if (query.exec(statement))
        return true;
    qWarning().noquote() << query.lastError().text() << statement;
    return false;
}

int storedCount(const char *table)
{
    QSqlQuery query(QSqlDatabase::database(otherConnection));
    if (!exec(query, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))) || !query.next())
        return -1;
    return query.value(0).toInt();
}

int keptLines(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().count('\n');
}

// The station's three logs and its status-bar word on them, as the main window wires them.
struct Logs
{
    Logs()
    {
        status.watch(alarms.pendingRows());
        status.watch(actions.pendingRows());
        status.watch(voltages.pendingRows());
    }

    QList<PendingRows *> pending() { return {alarms.pendingRows(), actions.pendingRows(), voltages.pendingRows()}; }
    int waiting()
    {
        int total = 0;
        for (PendingRows *rows : pending())
            total += rows->waiting();
        return total;
    }
    bool replaying()
    {
        const QList<PendingRows *> all = pending();
        return std::any_of(all.begin(), all.end(), [](PendingRows *rows) { return rows->isReplaying(); });
    }

    AlarmLogWidget alarms;
    UserActionLog actions;
    VoltageLog voltages;
    LogStorageStatus status;
};

} // namespace

class TestRefusedLogRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void rowsWaitShownAndKept_data();
    void rowsWaitShownAndKept();
    void damagedJournalLinesAreShownSetAside();

private:
    void setFault(Fault fault, bool on);

    std::unique_ptr<TempAppDir> m_dir;
};

void TestRefusedLogRows::initTestCase()
{
    Clock::setSource([] { return QDateTime(QDate(2024, 3, 3), QTime(9, 5, 7)); });
    Intervals quick;
    quick.logRetryMs = 20;
    quick.logLockWaitMs = 300;
    Intervals::setCurrent(quick);
}

void TestRefusedLogRows::cleanupTestCase()
{
    Clock::setSource({});
    Intervals::setCurrent(Intervals());
}

void TestRefusedLogRows::init()
{
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installDatabase());
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
    // Another program on the same file: it takes the lock and changes the schema.
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db")), otherConnection), QString());
}

void TestRefusedLogRows::cleanup()
{
    AppDatabase::close();
    AppDatabase::close(otherConnection);
    m_dir.reset();
}

void TestRefusedLogRows::setFault(Fault fault, bool on)
{
    QSqlQuery station(QSqlDatabase::database());
    QSqlQuery other(QSqlDatabase::database(otherConnection));
    switch (fault) {
    case Refusing:
        for (const char *table : tables) {
            const QString name = QLatin1String(table);
            QVERIFY(exec(station, on ? QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE INSERT ON %1 "
                                                      "BEGIN SELECT RAISE(ABORT, 'the disk refuses'); END")
                                           .arg(name)
                                     : QStringLiteral("DROP TRIGGER refuse_%1").arg(name)));
        }
        break;
    case Locked:
        if (on) {
            QVERIFY(exec(other, QStringLiteral("BEGIN IMMEDIATE")));
            QVERIFY(exec(other, QStringLiteral("INSERT INTO logVoltage (datetime, voltage, sector, energizer_no, orn) "
                                               "VALUES ('2024-03-03 09:00:00', 1, 0, 1, 'lock holder')")));
        } else {
            QVERIFY(exec(other, QStringLiteral("ROLLBACK")));
        }
        break;
    case WrongSchema:
        for (const char *table : tables) {
            const QString name = QLatin1String(table);
            if (on) {
                QVERIFY(exec(other, QStringLiteral("ALTER TABLE %1 RENAME TO %1Aside").arg(name)));
                QVERIFY(exec(other, QStringLiteral("CREATE TABLE %1 (unrelated INTEGER)").arg(name)));
            } else {
                QVERIFY(exec(other, QStringLiteral("DROP TABLE %1").arg(name)));
                QVERIFY(exec(other, QStringLiteral("ALTER TABLE %1Aside RENAME TO %1").arg(name)));
            }
        }
        break;
    }
}

void TestRefusedLogRows::rowsWaitShownAndKept_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("restart");

    QTest::newRow("refusing, stored in the same run") << int(Refusing) << false;
    QTest::newRow("refusing, stored at the next start") << int(Refusing) << true;
    QTest::newRow("locked, stored in the same run") << int(Locked) << false;
    QTest::newRow("locked, stored at the next start") << int(Locked) << true;
    QTest::newRow("wrong schema, stored in the same run") << int(WrongSchema) << false;
    QTest::newRow("wrong schema, stored at the next start") << int(WrongSchema) << true;
}

void TestRefusedLogRows::rowsWaitShownAndKept()
{
    QFETCH(int, fault);
    QFETCH(bool, restart);
    MessageCapture messages;
    auto logs = std::make_unique<Logs>();
    QAbstractItemModelTester tester(logs->alarms.tableModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QList<QString> keptFiles = {logs->alarms.pendingRows()->fileName(), logs->actions.pendingRows()->fileName(),
                                      logs->voltages.pendingRows()->fileName()};
    QVERIFY(logs->status.isHidden());

    setFault(Fault(fault), true);
    for (int i = 0; i < burst; ++i) {
        logs->alarms.addRecord(QStringLiteral("North"), QStringLiteral("Energ%1").arg(i),
                               QStringLiteral("Fence1 Alarm"), QStringLiteral("Status is Critical"));
        logs->actions.addRecord(QStringLiteral("Command"), QStringLiteral("ClrAlms Energ%1").arg(i));
        logs->voltages.writeVoltageLog(QStringLiteral("127.0.0.1"), nullptr);
    }
    QTRY_COMPARE(logs->waiting(), 3 * burst);

    // Shown at once, newest on top, each marked as not stored.
    const AlarmLogModel *model = logs->alarms.tableModel();
    QCOMPARE(model->rowCount(), burst);
    QCOMPARE(logs->alarms.tableModel()->rowCount(), burst);
    QCOMPARE(model->index(0, AlarmLogModel::SourceColumn).data().toString(), QStringLiteral("Energ%1").arg(burst - 1));
    for (int row = 0; row < burst; ++row) {
        QCOMPARE(model->index(row, AlarmLogModel::DateTimeColumn).data(AlarmLogModel::StoredRole).toBool(), false);
        QVERIFY(model->index(row, AlarmLogModel::InfoColumn).data(Qt::FontRole).value<QFont>().italic());
    }
    QCOMPARE(logs->actions.model()->rowCount(), burst);
    QVERIFY(!logs->status.isHidden());
    // A lock held by another writer is a wait, said without the fault's colour.
    const QString said = fault == Locked ? QStringLiteral("wait for the database, busy with other work")
                                         : QStringLiteral("not being stored");
    QTRY_VERIFY2(logs->status.text().contains(said), qPrintable(logs->status.text()));
    QCOMPARE(logs->status.styleSheet().isEmpty(), fault == Locked);
    // Kept on disk, every row once.
    for (const QString &file : keptFiles)
        QTRY_COMPARE_WITH_TIMEOUT(keptLines(file), burst, WaitLimit::databaseReadMs);

    if (restart) {
        // The station ends while the database still refuses: nothing goes silently.
        logs.reset();
        const QStringList said = messages.messages().filter(QStringLiteral("stored at the next start"));
        QCOMPARE(said.size(), 3);
        for (const QString &file : keptFiles)
            QCOMPARE(keptLines(file), burst);
        setFault(Fault(fault), false);
        logs = std::make_unique<Logs>();
    } else {
        setFault(Fault(fault), false);
    }

    QTRY_VERIFY_WITH_TIMEOUT(!logs->replaying(), WaitLimit::replayMs);
    QTRY_COMPARE_WITH_TIMEOUT(logs->waiting(), 0, WaitLimit::replayMs);
    for (const char *table : tables)
        QCOMPARE(storedCount(table), burst);
    for (const QString &file : keptFiles)
        QVERIFY2(!QFile::exists(file), qPrintable(file));
    QVERIFY(logs->status.isHidden());
    model = logs->alarms.tableModel();
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), burst, WaitLimit::databaseReadMs);
    for (int row = 0; row < burst; ++row) {
        QCOMPARE(model->index(row, AlarmLogModel::DateTimeColumn).data(AlarmLogModel::StoredRole).toBool(), true);
        QVERIFY(model->index(row, AlarmLogModel::KeyColumn).data().toLongLong() > 0);
    }
    // Stored oldest first, with the time they happened.
    QSqlQuery query(QSqlDatabase::database(otherConnection));
    QVERIFY(exec(query, QStringLiteral("SELECT datetime, source FROM logAlarm ORDER BY \"key\"")) && query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("03.03.2024 09:05:07 "));
    QCOMPARE(query.value(1).toString(), QStringLiteral("Energ0"));
}

// A journal line that holds no row is set aside at the start: the status bar says
// how many and, in its tooltip, where they went; the rows around it are shown.
void TestRefusedLogRows::damagedJournalLinesAreShownSetAside()
{
    const QString journal = m_dir->file(QStringLiteral("velkor.db.logAlarm.pending"));
    {
        QFile file(journal);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"(["02.03.2024 10:00:00 ","North","Energ1","Fence1 Alarm","Critical"])" "\n"
                   "[\"only\",\"two\"]\n");
    }
    MessageCapture messages;
    Logs logs;
    QTRY_VERIFY_WITH_TIMEOUT(!logs.replaying(), WaitLimit::replayMs);
    QVERIFY(!logs.status.isHidden());
    QVERIFY2(logs.status.text().contains(QStringLiteral("1 damaged log line")),
             qPrintable(logs.status.text()));
    QVERIFY2(logs.status.toolTip().contains(journal + QStringLiteral(".damaged")), qPrintable(logs.status.toolTip()));
    QTRY_COMPARE_WITH_TIMEOUT(logs.alarms.tableModel()->rowCount(), 1, WaitLimit::replayMs);
    QCOMPARE(logs.alarms.tableModel()->index(0, AlarmLogModel::SourceColumn).data().toString(), QStringLiteral("Energ1"));
    QCOMPARE(storedCount("logAlarm"), 1);
}

QTEST_MAIN(TestRefusedLogRows)
#include "tst_refusedlogrows.moc"
