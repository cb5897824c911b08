#include "base/database/AppDatabase.h"
#include "base/diagnostics/Clock.h"
#include "base/diagnostics/Logger.h"
#include "base/logtables/LogRetention.h"
#include "base/logtables/LogStamp.h"
#include "base/logtables/RetentionWitness.h"
#include "base/settings/Configuration.h"

#include "TestSupport.h"
#include "WaitLimits.h"

#include <QSet>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <limits>
#include <memory>
#include <optional>

// The daily clean-up of the three log tables against a real application database,
// driven by the station's clocks (wall, boot with its boot id, monotonic): when it
// runs, which rows go in each stamp format, the key counter, the settings' last
// clean-up date, the audit line, and, over many nights, what clocks set wrong,
// sleeps, stops, restarts and a machine switched off do to it.
class TestLogRetention : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dueRule_data();
    void dueRule();
    void expiredRowsGoInEachStampFormat_data();
    void expiredRowsGoInEachStampFormat();
    void everyLogKeepsADay_data();
    void everyLogKeepsADay();
    void keysStartedAgainAreNotTakenForOld_data();
    void keysStartedAgainAreNotTakenForOld();
    void rowsGoOnceTheirMarkIsOldEnough_data();
    void rowsGoOnceTheirMarkIsOldEnough();
    void aFailedCleanUpIsTriedAgainWithinTheHour_data();
    void aFailedCleanUpIsTriedAgainWithinTheHour();
    void upgradeWaitsUntilWitnessed();
    void raisedDaysKeptWithTheClockAheadBlameTheClock();
    void timeAsleepCounts();
    void untrueRecordIsNoWitness_data();
    void untrueRecordIsNoWitness();
    void countsStopAtTheBounds_data();
    void countsStopAtTheBounds();
    void nights_data();
    void nights();

private:
    struct Log
    {
        LogRetention::Log log;
        QString table;
        LogStamp::Format format;
        QString subject;
        QString message;
    };
    // What happens to the station at a true time of a run of nights.
    struct Event
    {
        // FakedClocks: restarted under a clock tool that shows it the wall clock
        // `secs` ahead and, in place of the boot clock, that time since 1970;
        // FakedAllClocks: the same, the monotonic clock too. ClockTool: restarted
        // under a clock tool that shows it the wall and boot clocks `secs` ahead (0:
        // without it), the monotonic clock as it is.
        enum Kind { SetWallOffset, Sleep, Stop, SwitchOff, FakedClocks, FakedAllClocks, ClockTool };
        qint64 atSecs; // true seconds since the start
        Kind kind;
        qint64 secs;   // the wall clock's offset from the true time, or how long
    };
    // One row the run stored: when, truly, whether the wall clock then showed the
    // true time, and how long the machine had been off before.
    struct StoredRow
    {
        qint64 trueSecs;
        bool trulyStamped;
        qint64 offSecsBefore;
    };

    static QList<Log> logs();
    static void addLogColumns();
    // One row stamped `stamp` in `table`, its text in the last column.
    static void insert(const QString &table, const QString &stamp, const QString &text);
    static QStringList texts(const QString &table);
    static int keyOfNewRow(const QString &table);
    // Every log kept `days` days, last cleaned on `lastClear`.
    void keepDays(int days, const QDate &lastClear);
    // A retention that saw the rows stored so far `days` days (and an hour) before
    // `at`, with every clock running alike since: at `at` it may remove them.
    void startWitnessed(const QDateTime &at, int days);
    // One tick of the scheduler, and the pass it started, if any, to its end.
    void tick();
    // Every clock on by `secs`; the monotonic one stands still while the machine sleeps.
    void pass(qint64 secs, bool asleep = false);
    // The lines of the text log, which ends here.
    QStringList endTextLog();

    // The runs of nights.
    void storeRow(const QString &id);
    void checkRows(int keep, bool lateCheck);
    void switchOff(qint64 secs);

    std::unique_ptr<TempAppDir> m_dir;
    std::unique_ptr<VelkorPalisor::Configuration> m_configuration;
    std::unique_ptr<LogRetention> m_retention;
    std::unique_ptr<Logger> m_textLog;
    QDateTime m_now;
    qint64 m_bootMs = 0;
    // How far a clock tool shows the boot clock ahead.
    qint64 m_bootShownAheadMs = 0;
    qint64 m_monotonicMs = 0;
    QByteArray m_bootId;
    // The run's true time and what it stored.
    QDateTime m_trueStart;
    qint64 m_trueSecs = 0;
    qint64 m_offSecs = 0;
    QHash<QString, StoredRow> m_stored;
};

QList<TestLogRetention::Log> TestLogRetention::logs()
{
    return {{LogRetention::AlarmLogTable, "logAlarm", LogStamp::DayFirst, "AlarmLog", "Clear log alarm"},
            {LogRetention::UserActionLogTable, "logUserAction", LogStamp::DayFirst, "UserActionLog",
             "Clear user action log"},
            {LogRetention::VoltageLogTable, "logVoltage", LogStamp::YearFirst, "VoltageLog", "Clear log voltage"}};
}

void TestLogRetention::addLogColumns()
{
    QTest::addColumn<int>("log");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("message");
}

void TestLogRetention::init()
{
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installDatabase());
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
    // Forty nights of rows need no power-cut safety.
    QVERIFY(QSqlQuery().exec(QStringLiteral("PRAGMA synchronous = OFF")));
    m_now = QDateTime(QDate(2026, 12, 14), QTime(0, 0, 0));
    m_bootMs = 5000;
    m_bootShownAheadMs = 0;
    m_monotonicMs = 1000;
    m_bootId = "first boot";
    m_stored.clear();
    m_offSecs = 0;
    Clock::setSource([this] { return m_now; });
    Clock::setBootSource([this] { return m_bootMs + m_bootShownAheadMs; });
    Clock::setMonotonicSource([this] { return m_monotonicMs; });
    Clock::setBootIdSource([this] { return m_bootId; });
    m_textLog = std::make_unique<Logger>(m_dir->file(QStringLiteral("Log.txt")));
    m_textLog->setEnabled(true);
    m_configuration = std::make_unique<VelkorPalisor::Configuration>();
}

void TestLogRetention::cleanup()
{
    m_retention.reset();
    m_configuration.reset();
    m_textLog.reset();
    Clock::setSource({});
    Clock::setBootSource({});
    Clock::setMonotonicSource({});
    Clock::setBootIdSource({});
    AppDatabase::close();
    m_dir.reset();
}

void TestLogRetention::insert(const QString &table, const QString &stamp, const QString &text)
{
    const QString column = table == QLatin1String("logVoltage") ? QStringLiteral("orn") : QStringLiteral("info");
    QSqlQuery query;
    query.prepare(QStringLiteral("INSERT INTO %1 (datetime, %2) VALUES (?, ?)").arg(table, column));
    query.addBindValue(stamp);
    query.addBindValue(text);
    QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
}

QStringList TestLogRetention::texts(const QString &table)
{
    const QString column = table == QLatin1String("logVoltage") ? QStringLiteral("orn") : QStringLiteral("info");
    QStringList result;
    QSqlQuery query(QStringLiteral("SELECT %1 FROM %2 ORDER BY \"key\"").arg(column, table));
    while (query.next())
        result << query.value(0).toString();
    return result;
}

int TestLogRetention::keyOfNewRow(const QString &table)
{
    insert(table, QStringLiteral("new"), QStringLiteral("new"));
    QSqlQuery query(QStringLiteral("SELECT MAX(\"key\") FROM %1").arg(table));
    return query.next() ? query.value(0).toInt() : -1;
}

void TestLogRetention::keepDays(int days, const QDate &lastClear)
{
    VelkorPalisor::Configuration &c = *m_configuration;
    c.alKeepDays = c.ulKeepDays = c.vlKeepDays = days;
    c.alLastClear = c.ulLastClear = c.vlLastClear = lastClear;
}

void TestLogRetention::startWitnessed(const QDateTime &at, int days)
{
    const qint64 before = (qint64(days) * 24 + 1) * 3600;
    m_now = at.addSecs(-before);
    // Not due then: the first pass only records the rows.
    keepDays(days, m_now.date());
    m_retention = std::make_unique<LogRetention>();
    tick();
    pass(before);
}

void TestLogRetention::tick()
{
    QSignalSpy finished(m_retention.get(), &LogRetention::passFinished);
    m_retention->afterTimer();
    if (m_retention->isCleaning())
        QVERIFY(finished.wait(WaitLimit::databaseReadMs));
}

void TestLogRetention::pass(qint64 secs, bool asleep)
{
    m_now = m_now.addSecs(secs);
    m_bootMs += secs * 1000;
    if (!asleep)
        m_monotonicMs += secs * 1000;
}

QStringList TestLogRetention::endTextLog()
{
    m_textLog.reset();
    QFile file(m_dir->file(QStringLiteral("Log.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestLogRetention::dueRule_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<int>("lastClearDaysAgo"); // -1: no valid date stored
    QTest::addColumn<bool>("runs");
    QTest::newRow("23:59:59, 29 days ago") << QTime(23, 59, 59) << 29 << false;
    QTest::newRow("00:00:00, 29 days ago") << QTime(0, 0, 0) << 29 << false;
    QTest::newRow("00:00:00, 30 days ago") << QTime(0, 0, 0) << 30 << true;
    QTest::newRow("00:00:59, 30 days ago") << QTime(0, 0, 59) << 30 << true;
    // A midnight the station did not see is made up at its next tick.
    QTest::newRow("14:00:00, 30 days ago") << QTime(14, 0, 0) << 30 << true;
    QTest::newRow("00:00:00, no date") << QTime(0, 0, 0) << -1 << true;
    // Written by a clock that was ahead: due, never put off for a month.
    QTest::newRow("00:00:00, 40 days ahead") << QTime(0, 0, 0) << -40 << true;
    QTest::newRow("00:00:30, cleaned today") << QTime(0, 0, 30) << 0 << false;
}

void TestLogRetention::dueRule()
{
    QFETCH(QTime, time);
    QFETCH(int, lastClearDaysAgo);
    QFETCH(bool, runs);
    const QDateTime at(QDate(2026, 12, 14), time);
    for (const Log &log : logs()) {
        insert(log.table, LogStamp::format(log.format, at.addDays(-40)), QStringLiteral("old"));
        insert(log.table, LogStamp::format(log.format, at.addDays(-1)), QStringLiteral("recent"));
    }
    startWitnessed(at, 30);
    const QDate before = lastClearDaysAgo == -1 ? QDate() : m_now.date().addDays(-lastClearDaysAgo);
    keepDays(30, before);
    QSignalSpy audit(m_retention.get(), &LogRetention::writeUserActionLog);
    QSignalSpy cleared(m_retention.get(), &LogRetention::cleared);

    tick();

    const QDate expected = runs ? m_now.date() : before;
    const VelkorPalisor::Configuration &c = *m_configuration;
    QCOMPARE(c.alLastClear, expected);
    QCOMPARE(c.ulLastClear, expected);
    QCOMPARE(c.vlLastClear, expected);
    QCOMPARE(audit.size(), runs ? 3 : 0);
    QCOMPARE(cleared.size(), runs ? 3 : 0);
    for (const Log &log : logs())
        QCOMPARE(texts(log.table), runs ? QStringList{"recent"} : QStringList({"old", "recent"}));
}

void TestLogRetention::expiredRowsGoInEachStampFormat_data()
{
    addLogColumns();
    for (const Log &log : logs())
        QTest::newRow(qPrintable(log.table)) << int(log.log) << log.table << int(log.format) << log.subject
                                             << log.message;
}

void TestLogRetention::expiredRowsGoInEachStampFormat()
{
    QFETCH(int, log);
    QFETCH(QString, table);
    QFETCH(int, format);
    QFETCH(QString, subject);
    QFETCH(QString, message);
    const auto stampFormat = LogStamp::Format(format);
    const QDateTime at = m_now;
    // Older than 31 days goes; the edge is at 31 days before now, to the second.
    insert(table, LogStamp::format(stampFormat, at.addDays(-40)), QStringLiteral("40 days"));
    insert(table, LogStamp::format(stampFormat, at.addDays(-31).addSecs(-1)), QStringLiteral("31 days and 1 s"));
    insert(table, LogStamp::format(stampFormat, at.addDays(-31).addSecs(1)), QStringLiteral("31 days less 1 s"));
    insert(table, LogStamp::format(stampFormat, at.addDays(-20)), QStringLiteral("20 days"));
    insert(table, QStringLiteral("no date"), QStringLiteral("undated"));
    insert(table, QString(), QStringLiteral("empty stamp"));
    startWitnessed(at, 30);
    // Only the log under test is due.
    keepDays(30, m_now.date().addDays(-1));
    VelkorPalisor::Configuration &c = *m_configuration;
    QDate *lastClear[] = {&c.alLastClear, &c.ulLastClear, &c.vlLastClear};
    *lastClear[log] = m_now.date().addDays(-30);
    QSignalSpy audit(m_retention.get(), &LogRetention::writeUserActionLog);
    QSignalSpy cleared(m_retention.get(), &LogRetention::cleared);

    tick();

    QCOMPARE(texts(table), QStringList({"31 days less 1 s", "20 days", "undated", "empty stamp"}));
    QCOMPARE(audit.size(), 1);
    // The line says how many rows of which table went.
    QCOMPARE(audit.first(), QVariantList({subject, QStringLiteral("%1: rows removed from %2: 2").arg(message, table)}));
    QCOMPARE(cleared.size(), 1);
    QCOMPARE(cleared.first().first().value<LogRetention::Log>(), LogRetention::Log(log));
    QCOMPARE(*lastClear[log], m_now.date());

    // Emptied by the operator, the table numbers its rows from 1 again.
    QCOMPARE(LogRetention::deleteExpired(LogRetention::Log(log), 0), 4);
    QCOMPARE(texts(table), QStringList());
    QCOMPARE(keyOfNewRow(table), 1);
}

void TestLogRetention::everyLogKeepsADay_data()
{
    QTest::addColumn<int>("keepDays");
    QTest::newRow("0 days") << 0;
    QTest::newRow("negative days") << -5;
}

// Whatever the settings say (a stored 0, a hand-edited negative value), every log keeps
// a day: the clean-up takes the older rows once a day and never empties a log, the
// audit with the line that shortened its keeping included.
void TestLogRetention::everyLogKeepsADay()
{
    QFETCH(int, keepDays);
    for (const Log &log : logs()) {
        insert(log.table, LogStamp::format(log.format, m_now.addDays(-3)), QStringLiteral("three days ago"));
        insert(log.table, LogStamp::format(log.format, m_now.addSecs(-1)), QStringLiteral("before midnight"));
    }
    startWitnessed(m_now, 1);
    this->keepDays(keepDays, m_now.date().addDays(-1));
    QSignalSpy audit(m_retention.get(), &LogRetention::writeUserActionLog);

    tick();
    for (const Log &log : logs())
        insert(log.table, LogStamp::format(log.format, m_now), QStringLiteral("after the clean-up"));
    for (int second = 1; second < 120; ++second) {
        pass(1);
        tick();
    }

    QStringList lines;
    for (const QList<QVariant> &line : qAsConst(audit))
        lines << line.at(0).toString() + '|' + line.at(1).toString();
    QCOMPARE(lines, QStringList({"AlarmLog|Clear log alarm: rows removed from logAlarm: 1",
                                 "UserActionLog|Clear user action log: rows removed from logUserAction: 1",
                                 "VoltageLog|Clear log voltage: rows removed from logVoltage: 1"}));
    for (const Log &log : logs())
        QCOMPARE(texts(log.table), QStringList({"before midnight", "after the clean-up"}));
}

void TestLogRetention::keysStartedAgainAreNotTakenForOld_data()
{
    QTest::addColumn<bool>("behindItsBack");
    QTest::newRow("emptied by the operator") << false;
    QTest::newRow("emptied by another program while the station was stopped") << true;
}

// The logs are emptied and their keys start again at 1: with the wall clock then set
// a year ahead, the new rows under keys the station once recorded as old are still a
// day young, and stay.
void TestLogRetention::keysStartedAgainAreNotTakenForOld()
{
    QFETCH(bool, behindItsBack);
    for (const Log &log : logs()) {
        for (int row = 0; row < 5; ++row)
            insert(log.table, LogStamp::format(log.format, m_now), QStringLiteral("before"));
    }
    startWitnessed(m_now, 1);
    if (behindItsBack)
        m_retention.reset();
    for (const Log &log : logs()) {
        if (!behindItsBack) {
            QCOMPARE(LogRetention::deleteExpired(log.log, 0), 5);
            continue;
        }
        QVERIFY(QSqlQuery().exec(QStringLiteral("DELETE FROM %1").arg(log.table)));
        QVERIFY(QSqlQuery().exec(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = '%1'").arg(log.table)));
        // Fewer rows than the record held, as the station next sees them.
        for (int row = 0; row < 3; ++row)
            insert(log.table, LogStamp::format(log.format, m_now), QStringLiteral("new"));
    }
    if (behindItsBack) {
        keepDays(1, m_now.date());
        m_retention = std::make_unique<LogRetention>();
        tick();
    }
    // More rows than the record once held, so that the keys pass its marks.
    for (const Log &log : logs()) {
        while (texts(log.table).size() < 7)
            insert(log.table, LogStamp::format(log.format, m_now), QStringLiteral("new"));
    }
    m_now = m_now.addYears(1);
    keepDays(1, QDate());

    tick();

    const QStringList sevenNew = QVector<QString>(7, QStringLiteral("new")).toList();
    for (const Log &log : logs())
        QCOMPARE(texts(log.table), sevenNew);
}

void TestLogRetention::rowsGoOnceTheirMarkIsOldEnough_data()
{
    QTest::addColumn<qint64>("countedSecs");
    QTest::addColumn<bool>("removed");
    QTest::newRow("counted the days kept less an hour") << qint64(30 * 24 * 3600 - 3600) << false;
    QTest::newRow("counted the days kept less a second") << qint64(30 * 24 * 3600 - 1) << false;
    QTest::newRow("counted the days kept") << qint64(30 * 24 * 3600) << true;
}

// Rows the wall clock calls old go when the mark covering them is as old as the days
// kept by the station's count, not an hour sooner.
void TestLogRetention::rowsGoOnceTheirMarkIsOldEnough()
{
    QFETCH(qint64, countedSecs);
    QFETCH(bool, removed);
    for (const Log &log : logs())
        insert(log.table, LogStamp::format(log.format, m_now), QStringLiteral("stored"));
    keepDays(30, m_now.date());
    m_retention = std::make_unique<LogRetention>();
    tick();
    pass(countedSecs);
    m_now = m_now.addDays(40);
    keepDays(30, m_now.date().addDays(-30));

    tick();

    for (const Log &log : logs())
        QCOMPARE(texts(log.table), removed ? QStringList() : QStringList{"stored"});
}

void TestLogRetention::aFailedCleanUpIsTriedAgainWithinTheHour_data()
{
    QTest::addColumn<bool>("indexBuild");
    QTest::addColumn<int>("failingMinutes");
    QTest::addColumn<QString>("cause");
    QTest::newRow("refused by the database") << false << 30 << "the database refused it (busy elsewhere)";
    // At the first start on a database of an earlier version.
    QTest::newRow("held by the index build")
        << true << 1
        << "the station is busy building the indexes of its logs (a database kept from an earlier version), which "
           "holds the database for a while";
}

// A clean-up the database refuses leaves the date of the last one as it was, says so
// once with its cause where the operator reads it, and is tried again within the hour
// until it succeeds.
void TestLogRetention::aFailedCleanUpIsTriedAgainWithinTheHour()
{
    QFETCH(bool, indexBuild);
    QFETCH(int, failingMinutes);
    QFETCH(QString, cause);
    insert(QStringLiteral("logAlarm"), LogStamp::dayFirst(m_now.addDays(-40)), QStringLiteral("old"));
    startWitnessed(m_now, 30);
    const QDate lastClear = m_now.date().addDays(-30);
    keepDays(30, m_now.date());
    m_configuration->alLastClear = lastClear;
    const QString holder = QStringLiteral("index builder of the test");
    {
        QSqlDatabase builder = QSqlDatabase::cloneDatabase(QSqlDatabase::database(), holder);
        QVERIFY(builder.open());
    }
    auto hold = std::make_unique<QSqlQuery>(QSqlDatabase::database(holder));
    if (indexBuild) {
        // An index the database lacks, being built: its write holds the database.
        QVERIFY(QSqlQuery().exec(QStringLiteral("DROP INDEX logAlarm_stamp")));
        QVERIFY(hold->exec(QStringLiteral("BEGIN IMMEDIATE")));
    } else {
        QVERIFY(QSqlQuery().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON logAlarm "
                                                "BEGIN SELECT RAISE(ABORT, 'busy elsewhere'); END")));
    }
    QSignalSpy audit(m_retention.get(), &LogRetention::writeUserActionLog);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Clean-up of logAlarm failed:")));

    for (int minute = 0; minute < failingMinutes; ++minute) {
        tick();
        pass(60);
    }
    QCOMPARE(m_configuration->alLastClear, lastClear);
    QCOMPARE(audit.size(), 1);
    QCOMPARE(audit.first().at(1).toString(),
             QStringLiteral("Clear log alarm: failed, %1; tried again within the hour").arg(cause));
    QVERIFY2(m_retention->waitSummary().startsWith(QLatin1String("Clean-up of the alarm log failed; tried again at ")),
             qPrintable(m_retention->waitSummary()));
    QVERIFY2(m_retention->waitReason().startsWith(QStringLiteral("Clean-up of the alarm log failed, %1; it is tried "
                                                                 "again at ")
                                                      .arg(cause)),
             qPrintable(m_retention->waitReason()));
    QCOMPARE(texts(QStringLiteral("logAlarm")), QStringList{"old"});

    if (indexBuild) {
        // Built: the clean-up runs at the next tick.
        QVERIFY(hold->exec(QStringLiteral("COMMIT")));
        m_retention->retryFailed();
        tick();
        QCOMPARE(m_configuration->alLastClear, m_now.date());
    } else {
        QVERIFY(QSqlQuery().exec(QStringLiteral("DROP TRIGGER refuse")));
    }
    for (int minute = 0; minute < 60 && m_configuration->alLastClear == lastClear; ++minute) {
        tick();
        pass(60);
    }
    hold.reset();
    QSqlDatabase::removeDatabase(holder);
    QCOMPARE(m_configuration->alLastClear, m_now.date());
    QCOMPARE(texts(QStringLiteral("logAlarm")), QStringList());
    QCOMPARE(audit.last().at(1).toString(), QStringLiteral("Clear log alarm: rows removed from logAlarm: 1"));
    QCOMPARE(m_retention->waitSummary(), QString());
}

// A database from before the record, opened with the clock 45 days ahead and left so
// for two days: no row goes, and the wait is said once, in the operator's words, the
// status bar's part short; once the station has counted the days kept, the rows old
// by both go and the wait is over.
void TestLogRetention::upgradeWaitsUntilWitnessed()
{
    QVERIFY(QSqlQuery().exec(QStringLiteral("DROP TABLE retentionClock")));
    QVERIFY(QSqlQuery().exec(QStringLiteral("DROP TABLE retentionMarks")));
    const QDateTime trueStart(QDate(2026, 12, 14), QTime(23, 58, 0));
    for (const Log &log : logs()) {
        insert(log.table, LogStamp::format(log.format, trueStart.addDays(-40)), QStringLiteral("40 days"));
        insert(log.table, LogStamp::format(log.format, trueStart.addDays(-20)), QStringLiteral("20 days"));
    }
    m_now = trueStart.addDays(45);
    keepDays(30, trueStart.date().addDays(-30));
    m_retention = std::make_unique<LogRetention>();
    QSignalSpy audit(m_retention.get(), &LogRetention::writeUserActionLog);
    QSignalSpy waits(m_retention.get(), &LogRetention::waitChanged);

    for (int hour = 0; hour < 48; ++hour) {
        tick();
        pass(3600);
    }
    QCOMPARE(audit.size(), 0);
    QCOMPARE(waits.size(), 1);
    const QString summary = m_retention->waitSummary();
    const QString reason = m_retention->waitReason();
    QCOMPARE(waits.first(), QVariantList({summary, reason}));
    QCOMPARE(summary, QStringLiteral("Clean-up of 3 logs waits until 2027-02-27 23:58"));
    QVERIFY2(reason.startsWith(QLatin1String("Clean-up of the alarm log, the user-action log and the voltage log "
                                             "waits until 2027-02-27 23:58: this database records when the station "
                                             "stored its rows only since")),
             qPrintable(reason));
    for (const Log &log : logs())
        QCOMPARE(texts(log.table), QStringList({"40 days", "20 days"}));

    // Set right; the count goes on, and the date said follows the clock at its next
    // tick, long before the next pass.
    m_now = m_now.addDays(-45);
    for (const Log &log : logs())
        insert(log.table, LogStamp::format(log.format, m_now), QStringLiteral("new"));
    tick();
    QCOMPARE(waits.size(), 2);
    QCOMPARE(m_retention->waitSummary(), QStringLiteral("Clean-up of 3 logs waits until 2027-01-13 23:58"));
    QVERIFY2(m_retention->waitReason().contains(QLatin1String("waits until 2027-01-13 23:58: this database records")),
             qPrintable(m_retention->waitReason()));
    pass(24 * 3600);
    for (int day = 3; day < 31; ++day) {
        tick();
        pass(24 * 3600);
    }
    tick();
    QCOMPARE(audit.size(), 3);
    QCOMPARE(m_retention->waitSummary(), QString());
    QCOMPARE(waits.size(), 3);
    for (const Log &log : logs())
        QCOMPARE(texts(log.table), QStringList({"new"}));
    const QStringList said = endTextLog().filter(QStringLiteral("waits until"));
    QCOMPARE(said.size(), 2);
    QVERIFY2(said.first().startsWith(QLatin1String("SystemError;LogRetention;")), qPrintable(said.first()));
    QVERIFY2(said.last().contains(QLatin1String("2027-01-13 23:58")), qPrintable(said.last()));
}

// The days kept raised from one to thirty while the clock is 35 days ahead: the rows
// the clock calls old wait, and the reason said is the clock, not an upgrade; set
// back to one day, the wait is measured again at the next tick.
void TestLogRetention::raisedDaysKeptWithTheClockAheadBlameTheClock()
{
    keepDays(1, m_now.date());
    m_retention = std::make_unique<LogRetention>();
    for (int halfDay = 0; halfDay < 80; ++halfDay) {
        for (const Log &log : logs())
            insert(log.table, LogStamp::format(log.format, m_now), QStringLiteral("stored"));
        tick();
        pass(12 * 3600);
    }
    const int before = texts(QStringLiteral("logAlarm")).size();
    m_now = m_now.addDays(35);
    VelkorPalisor::Configuration &c = *m_configuration;
    c.alKeepDays = c.ulKeepDays = c.vlKeepDays = 30;

    tick();

    QCOMPARE(texts(QStringLiteral("logAlarm")).size(), before);
    const QString reason = m_retention->waitReason();
    QVERIFY2(reason.contains(QLatin1String("the clock may be set ahead")), qPrintable(reason));
    QVERIFY2(!reason.contains(QLatin1String("first ran on it")), qPrintable(reason));
    const QString summary = m_retention->waitSummary();
    QVERIFY2(summary.startsWith(QLatin1String("Clean-up of 3 logs waits until ")), qPrintable(summary));

    c.alKeepDays = c.ulKeepDays = c.vlKeepDays = 1;
    tick();
    QVERIFY(texts(QStringLiteral("logAlarm")).size() < before);
    QVERIFY2(m_retention->waitSummary() != summary, qPrintable(m_retention->waitSummary()));
}
// The machine suspended longer than the days kept: the station counts the time
// asleep as it passed, and the rows it stored before go at the first tick after the wake.
void TestLogRetention::timeAsleepCounts()
{
    const QDateTime at = m_now;
    for (const Log &log : logs())
        insert(log.table, LogStamp::format(log.format, at), QStringLiteral("before the sleep"));
    m_retention = std::make_unique<LogRetention>();
    keepDays(30, at.date());
    tick();
    pass((31 * 24 + 1) * 3600, true);
    keepDays(30, at.date().addDays(-1));

    tick();

    for (const Log &log : logs())
        QCOMPARE(texts(log.table), QStringList());
}

void TestLogRetention::untrueRecordIsNoWitness_data()
{
    QTest::addColumn<QStringList>("damage");
    QTest::addColumn<bool>("untrue");
    const auto clock = [](const char *set) {
        return QStringList{QStringLiteral("UPDATE retentionClock SET %1").arg(QLatin1String(set))};
    };
    const auto mark = [](const char *values) {
        return QStringList{QStringLiteral("INSERT INTO retentionMarks VALUES (%1)").arg(QLatin1String(values))};
    };
    QTest::newRow("whole") << QStringList() << false;
    // The tables as the version before this one made them.
    QTest::newRow("clock of the version before")
        << QStringList{"DROP TABLE retentionClock",
                       "CREATE TABLE retentionClock (id INTEGER PRIMARY KEY CHECK (id = 1), bootId TEXT NOT NULL, "
                       "bootMs INTEGER NOT NULL, counted INTEGER NOT NULL)",
                       "INSERT INTO retentionClock VALUES (1, 'first boot', 7205000, 7200000)"}
        << false;
    QTest::newRow("count a real past the bounds") << clock("counted = 1e300") << true;
    QTest::newRow("count at the lowest bound") << clock("counted = -9223372036854775808") << true;
    QTest::newRow("count at the highest bound") << clock("counted = 9223372036854775807") << true;
    QTest::newRow("count negative") << clock("counted = -1") << true;
    QTest::newRow("count past thirty years") << clock("counted = 946080000001") << true;
    QTest::newRow("count not whole") << clock("counted = 5.5") << true;
    QTest::newRow("count a text") << clock("counted = 'a day'") << true;
    QTest::newRow("count a blob") << clock("counted = x'0102'") << true;
    QTest::newRow("boot clock at the lowest bound") << clock("bootMs = -9223372036854775808") << true;
    QTest::newRow("boot clock a text") << clock("bootMs = 'soon'") << true;
    QTest::newRow("monotonic clock negative") << clock("monotonicMs = -1") << true;
    QTest::newRow("boot id a blob") << clock("bootId = x'00'") << true;
    QTest::newRow("mark at the lowest bound") << mark("'logAlarm', -9223372036854775808, 1000000") << true;
    QTest::newRow("mark a real past the bounds") << mark("'logVoltage', -1e300, 1000000") << true;
    QTest::newRow("mark ahead of the count") << mark("'logUserAction', 86400000, 3") << true;
    QTest::newRow("mark of a negative key") << QStringList{"UPDATE retentionMarks SET highestKey = -1"} << true;
    QTest::newRow("mark of a text key") << QStringList{"UPDATE retentionMarks SET highestKey = 'all'"} << true;
    QTest::newRow("mark of a blob log") << mark("x'41', 0, 1") << true;
    QTest::newRow("clock of another hand")
        << QStringList{"DROP TABLE retentionClock",
                       "CREATE TABLE retentionClock (id INTEGER PRIMARY KEY, started TEXT, counted INTEGER)",
                       "INSERT INTO retentionClock VALUES (1, 'first boot', 9223372036854775807)"}
        << true;
    QTest::newRow("marks of another hand")
        << QStringList{"DROP TABLE retentionMarks", "CREATE TABLE retentionMarks (log, counted, highestKey, note)",
                       "INSERT INTO retentionMarks VALUES ('logAlarm', -5, 1000000, 'all')"}
        << true;
}

// Whatever the record holds, no row younger than the days kept goes, however far
// ahead the wall clock: a record that cannot be true is begun again, said once in the
// text log and where the wait is told, and the database waits as an upgraded one does.
void TestLogRetention::untrueRecordIsNoWitness()
{
    QFETCH(QStringList, damage);
    QFETCH(bool, untrue);
    for (const Log &log : logs())
        insert(log.table, LogStamp::format(log.format, m_now), QStringLiteral("young"));
    keepDays(30, m_now.date());
    m_retention = std::make_unique<LogRetention>();
    tick();
    pass(2 * 3600);
    tick();
    m_retention.reset();
    for (const QString &statement : qAsConst(damage)) {
        QSqlQuery query;
        QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
    }
    pass(60);
    m_now = m_now.addDays(40);
    keepDays(30, m_now.date().addDays(-30));
    m_retention = std::make_unique<LogRetention>();

    for (int hour = 0; hour < 3; ++hour) {
        tick();
        pass(3600);
    }
    const QString reason = m_retention->waitReason();
    // Two hours old or begun again, the record is younger than the days kept.
    QVERIFY2(reason.contains(QLatin1String("was begun again at this start")) == untrue, qPrintable(reason));
    QVERIFY2(reason.contains(QLatin1String("first ran on it")) != untrue, qPrintable(reason));
    // Restarted, it finds the record it began whole.
    m_retention = std::make_unique<LogRetention>();
    tick();

    for (const Log &log : logs())
        QCOMPARE(texts(log.table), QStringList{"young"});
    const QStringList said = endTextLog().filter(QStringLiteral("rows of its logs could not be true"));
    QCOMPARE(said.size(), untrue ? 1 : 0);
}

void TestLogRetention::countsStopAtTheBounds_data()
{
    QTest::addColumn<qint64>("a");
    QTest::addColumn<qint64>("b");
    QTest::addColumn<qint64>("sum");
    QTest::addColumn<qint64>("difference");
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    constexpr qint64 least = std::numeric_limits<qint64>::min();
    constexpr qint64 thirtyDays = qint64(30) * 24 * 3600 * 1000;
    QTest::newRow("within") << qint64(5) << qint64(3) << qint64(8) << qint64(2);
    QTest::newRow("a count at the top, less the days kept") << most << thirtyDays << most << most - thirtyDays;
    QTest::newRow("a count at the bottom, less the days kept") << least << thirtyDays << least + thirtyDays << least;
    QTest::newRow("the top less the bottom") << most << least << qint64(-1) << most;
    QTest::newRow("the bottom less the top") << least << most << qint64(-1) << least;
}

// Whatever a count holds, sums and differences of counts stop at the bounds: a
// count at the top less the days kept never comes out as a mark long ago.
void TestLogRetention::countsStopAtTheBounds()
{
    QFETCH(qint64, a);
    QFETCH(qint64, b);
    QFETCH(qint64, sum);
    QFETCH(qint64, difference);
    QCOMPARE(RetentionWitness::plus(a, b), sum);
    QCOMPARE(RetentionWitness::minus(a, b), difference);
}

namespace {

constexpr qint64 hour = 3600;
constexpr qint64 day = 24 * hour;
// The runs of nights store a row and tick this often: the real tick's every second
// would find nothing more to do.
constexpr qint64 tickEvery = 12 * hour;

// `kind` for `secs`, every `every` seconds from `first` on, up to `until`, as triples.
QList<qint64> repeated(qint64 first, qint64 every, qint64 kind, qint64 secs, qint64 until)
{
    QList<qint64> events;
    for (qint64 at = first; at < until; at += every)
        events << at << kind << secs;
    return events;
}

} // namespace

void TestLogRetention::nights_data()
{
    QTest::addColumn<int>("keep");
    QTest::addColumn<int>("days");
    QTest::addColumn<qint64>("startOffset"); // the wall clock's offset from the true time at the start
    QTest::addColumn<QList<qint64>>("events"); // triples: true second, Event::Kind, seconds
    QTest::addColumn<bool>("upgrade"); // sixty days of rows stored before the record began
    QTest::addColumn<bool>("cleansDaily");
    using E = Event;
    // The station starts at 23:58; the clocks are left wrong from day 3 on, 10:00.
    const qint64 wrongFrom = 2 * 60 + 2 * day + 10 * hour;
    struct Step
    {
        const char *name;
        qint64 secs;
        int keep;
    };
    // A year ahead or 45 days ahead against the days an installation keeps; the
    // smaller steps against a day kept, where they reach past it.
    const Step steps[] = {{"23 hours", 23 * hour, 1}, {"25 hours", 25 * hour, 1}, {"2 days", 2 * day, 1},
                          {"45 days", 45 * day, 30}, {"1 year", 365 * day, 30}};
    for (const Step &step : steps) {
        for (const int left : {1, 3, 30}) {
            // A day kept: on until rows stamped right are due again. Thirty: the rows of
            // the three days before the step are all younger than that.
            const int days = step.keep == 1 ? left + 10 : left + 8;
            QTest::addRow("%s ahead, left %d days", step.name, left)
                << step.keep << days << qint64(0)
                << QList<qint64>{wrongFrom, E::SetWallOffset, step.secs, wrongFrom + left * day, E::SetWallOffset, 0}
                << false << false;
        }
    }
    QTest::newRow("set back 2 days, right 4 hours later")
        << 1 << 12 << qint64(0)
        << QList<qint64>{wrongFrom, E::SetWallOffset, -2 * day, wrongFrom + 4 * hour, E::SetWallOffset, 0} << false
        << false;
    QTest::newRow("started 45 days ahead, right 12 hours later")
        << 30 << 70 << 45 * day << QList<qint64>{12 * hour, E::SetWallOffset, 0} << false << false;
    QTest::newRow("started 2 days slow, right an hour later")
        << 1 << 12 << -2 * day << QList<qint64>{hour, E::SetWallOffset, 0} << false << false;
    QTest::newRow("asleep 2 days") << 1 << 12 << qint64(0) << QList<qint64>{wrongFrom, E::Sleep, 2 * day} << false
                                   << false;
    // The time asleep counts: suspended every night, the station cleans every day and
    // keeps no row longer than a day past its due.
    QTest::newRow("suspended nightly") << 1 << 90 << qint64(0)
                                       << repeated(22 * hour, day, E::Sleep, 8 * hour, 90 * day) << false << true;
    QTest::newRow("restarted every 12 hours")
        << 1 << 90 << qint64(0) << repeated(6 * hour, 12 * hour, E::Stop, 60, 90 * day) << false << true;
    QTest::newRow("restarted every 20 hours")
        << 1 << 90 << qint64(0) << repeated(6 * hour, 20 * hour, E::Stop, 60, 90 * day) << false << true;
    QTest::newRow("stopped 5 minutes daily")
        << 1 << 90 << qint64(0) << repeated(3 * hour, day, E::Stop, 5 * 60, 90 * day) << false << true;
    QTest::newRow("switched off nightly")
        << 1 << 90 << qint64(0) << repeated(22 * hour, day, E::SwitchOff, 8 * hour, 90 * day) << false << true;
    QTest::newRow("switched off nightly, 30 days kept")
        << 30 << 90 << qint64(0) << repeated(22 * hour, day, E::SwitchOff, 8 * hour, 90 * day) << false << false;
    // Stopped twenty hours a day on a machine that stays up: the time stopped counts.
    QTest::newRow("run 4 hours a day, machine up")
        << 1 << 90 << qint64(0) << repeated(2 * hour, day, E::Stop, 20 * hour, 90 * day) << false << true;
    QTest::newRow("run 4 hours a day, machine up, 30 days kept")
        << 30 << 90 << qint64(0) << repeated(2 * hour, day, E::Stop, 20 * hour, 90 * day) << false << false;
    QTest::newRow("restarted under a clock tool 45 days ahead, left so")
        << 30 << 12 << qint64(0) << QList<qint64>{wrongFrom, E::FakedClocks, 45 * day} << false << false;
    QTest::newRow("restarted under a clock tool 45 days ahead, every clock faked, left so")
        << 30 << 12 << qint64(0) << QList<qint64>{wrongFrom, E::FakedAllClocks, 45 * day} << false << false;
    // A boot clock shown ahead at one start and not at the next counts nothing.
    const qint64 toolFrom = 20 * day + 10 * hour;
    QTest::newRow("a clock tool 15 days ahead, on and off at restarts")
        << 30 << 50 << qint64(0)
        << QList<qint64>{toolFrom,           E::ClockTool, 15 * day, toolFrom + 120, E::ClockTool, 0,
                         toolFrom + 240,     E::ClockTool, 15 * day, toolFrom + 360, E::ClockTool, 0}
        << false << false;
    QTest::newRow("upgrade, 45 days ahead for 2 days")
        << 30 << 70 << 45 * day << QList<qint64>{2 * day, E::SetWallOffset, 0} << true << false;
}

void TestLogRetention::storeRow(const QString &id)
{
    const bool truly = m_now == m_trueStart.addSecs(m_trueSecs);
    for (const Log &log : logs())
        insert(log.table, LogStamp::format(log.format, m_now), id);
    m_stored.insert(id, {m_trueSecs, truly, m_offSecs});
}

// Against the true time: no row younger than the days kept is ever gone; and where
// the clock has been right since (lateCheck), no row stamped truly is kept longer
// than the clean-up's cadence past its due (from when the record of it began), plus
// the time the machine was off meanwhile.
void TestLogRetention::checkRows(int keep, bool lateCheck)
{
    // The run ticks every twelve hours, and a tick may find a mark an hour old.
    const qint64 slack = tickEvery + 2 * hour;
    const qint64 cadence = std::max(keep, LogRetention::MinimumKeepDays) * day;
    for (const Log &log : logs()) {
        const QStringList kept = texts(log.table);
        const QSet<QString> present(kept.cbegin(), kept.cend());
        for (auto row = m_stored.cbegin(); row != m_stored.cend(); ++row) {
            const qint64 age = m_trueSecs - row->trueSecs;
            const qint64 due = std::max((keep + 1) * day, keep * day - row->trueSecs);
            const bool early = age < keep * day && !present.contains(row.key());
            const bool late = lateCheck && row->trulyStamped && present.contains(row.key())
                              && age > due + cadence + slack + (m_offSecs - row->offSecsBefore);
            if (early || late) {
                QFAIL(qPrintable(QStringLiteral("%1 %2, row %3, true age %4 h, true time %5")
                                     .arg(early ? QStringLiteral("removed early:") : QStringLiteral("kept too long:"),
                                          log.table, row.key())
                                     .arg(age / 3600)
                                     .arg(m_trueStart.addSecs(m_trueSecs).toString(Qt::ISODate))));
            }
        }
    }
}

void TestLogRetention::switchOff(qint64 secs)
{
    m_retention.reset();
    m_trueSecs += secs;
    m_offSecs += secs;
    m_now = m_now.addSecs(secs);
    m_bootId = "boot after " + QByteArray::number(m_trueSecs);
    m_bootMs = 5000;
    m_monotonicMs = 1000;
}

// Rows stored and ticked every twelve hours, checked at each true midnight,
// with the clock set wrong, the machine asleep or off, the station stopped as each
// row says.
void TestLogRetention::nights()
{
    QFETCH(int, keep);
    QFETCH(int, days);
    QFETCH(qint64, startOffset);
    QFETCH(QList<qint64>, events);
    QFETCH(bool, upgrade);
    QFETCH(bool, cleansDaily);
    m_trueStart = QDateTime(QDate(2026, 12, 1), QTime(23, 58, 0));
    m_trueSecs = 0;
    if (upgrade) {
        QVERIFY(QSqlQuery().exec(QStringLiteral("DROP TABLE retentionClock")));
        QVERIFY(QSqlQuery().exec(QStringLiteral("DROP TABLE retentionMarks")));
        for (int daysAgo = 60; daysAgo >= 1; --daysAgo) {
            m_now = m_trueStart.addSecs(-daysAgo * day);
            m_trueSecs = -daysAgo * day;
            storeRow(QStringLiteral("before %1").arg(daysAgo));
        }
        m_trueSecs = 0;
    }
    m_now = m_trueStart.addSecs(startOffset);
    keepDays(keep, m_trueStart.date().addDays(-keep));
    int cleanUps = 0;
    const auto startStation = [&] {
        m_retention = std::make_unique<LogRetention>();
        connect(m_retention.get(), &LogRetention::writeUserActionLog, this,
                [&cleanUps](const QString &subject) { cleanUps += subject == QLatin1String("AlarmLog"); });
    };
    startStation();

    qint64 offset = startOffset;
    // Since when the wall clock has been right; none while it is wrong.
    std::optional<qint64> rightSince;
    if (startOffset == 0)
        rightSince = -days * day;
    qint64 lastRow = -1;
    qint64 lastTick = -1;
    int nextEvent = 0;
    const qint64 end = days * day;
    const qint64 lateAfter = (keep + 1 + std::max(keep, 1)) * day;
    while (m_trueSecs < end) {
        if (nextEvent < events.size() && events.at(nextEvent) <= m_trueSecs) {
            const auto kind = Event::Kind(events.at(nextEvent + 1));
            const qint64 secs = events.at(nextEvent + 2);
            nextEvent += 3;
            if (kind == Event::SetWallOffset) {
                m_now = m_now.addSecs(secs - offset);
                offset = secs;
                rightSince.reset();
                if (secs == 0)
                    rightSince = m_trueSecs;
            } else if (kind == Event::FakedClocks || kind == Event::FakedAllClocks) {
                m_retention.reset();
                m_now = m_now.addSecs(secs - offset);
                offset = secs;
                rightSince.reset();
                m_bootMs = m_now.toMSecsSinceEpoch();
                if (kind == Event::FakedAllClocks)
                    m_monotonicMs = m_bootMs;
                startStation();
            } else if (kind == Event::ClockTool) {
                m_retention.reset();
                m_now = m_now.addSecs(secs - offset);
                offset = secs;
                m_bootShownAheadMs = secs * 1000;
                rightSince.reset();
                if (secs == 0)
                    rightSince = m_trueSecs;
                startStation();
            } else if (kind == Event::SwitchOff) {
                switchOff(secs);
                startStation();
            } else {
                if (kind == Event::Stop)
                    m_retention.reset();
                m_trueSecs += secs;
                pass(secs, kind == Event::Sleep);
                if (kind == Event::Stop)
                    startStation();
            }
            continue;
        }
        // On the grid, and at once after a start, a wake or a step of the clock.
        if (m_trueSecs != lastTick) {
            if (m_trueSecs % tickEvery == 0 && m_trueSecs != lastRow) {
                lastRow = m_trueSecs;
                storeRow(QStringLiteral("stored at %1 h").arg(m_trueSecs / hour));
            }
            tick();
            lastTick = m_trueSecs;
        }
        if (m_trueSecs % day == 0)
            checkRows(keep, rightSince && m_trueSecs >= *rightSince + lateAfter);
        if (QTest::currentTestFailed())
            return;
        qint64 step = tickEvery - m_trueSecs % tickEvery;
        if (nextEvent < events.size())
            step = std::min(step, events.at(nextEvent) - m_trueSecs);
        m_trueSecs += step;
        pass(step);
    }
    checkRows(keep, rightSince && m_trueSecs >= *rightSince + lateAfter);
    if (cleansDaily)
        QVERIFY2(cleanUps >= days - 2, qPrintable(QStringLiteral("%1 clean-ups in %2 days").arg(cleanUps).arg(days)));
}

QTEST_GUILESS_MAIN(TestLogRetention)
#include "tst_logretention.moc"
