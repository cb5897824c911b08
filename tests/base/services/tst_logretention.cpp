#include "base/admin/AppDatabase.h"
#include "base/services/Configuration.h"
#include "base/services/LogRetention.h"
#include "base/services/LogStamp.h"
#include "base/services/Logger.h"

#include "TestSupport.h"

#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

// The midnight clean-up of the three log tables against a real application database,
// driven by the station's clock: when it runs, which rows go in each stamp format,
// the key counter, the settings' last clean-up date and the audit line.
class TestLogRetention : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void midnightRule_data();
    void midnightRule();
    void expiredRowsGoInEachStampFormat_data();
    void expiredRowsGoInEachStampFormat();
    void everyLogKeepsADay_data();
    void everyLogKeepsADay();
    void clockSetAheadKeepsHistory_data();
    void clockSetAheadKeepsHistory();
    void clockSetBackOverMidnightCleansOnce_data();
    void clockSetBackOverMidnightCleansOnce();

private:
    struct Log
    {
        LogRetention::Log log;
        QString table;
        LogStamp::Format format;
        QString subject;
        QString message;
    };
    static QList<Log> logs();
    static void addLogColumns();
    // One row stamped `stamp` in `table`, its text in the last column.
    static void insert(const QString &table, const QString &stamp, const QString &text);
    static QStringList texts(const QString &table);
    static int keyOfNewRow(const QString &table);
    // Every log kept 30 days, last cleaned on `lastClear`.
    void keepThirtyDays(const QDate &lastClear);
    // Moves the wall clock to `wall` and the monotonic clock on by `countedSecs`.
    void moveClocks(const QDateTime &wall, qint64 countedSecs);
    // Ticks through the minute 00:00 of the wall clock's next day, both clocks moving.
    void runThroughMidnight();
    // The lines of the text log, which ends here.
    QStringList endTextLog();

    std::unique_ptr<TempAppDir> m_dir;
    std::unique_ptr<VelkorPalisor::Configuration> m_configuration;
    std::unique_ptr<LogRetention> m_retention;
    std::unique_ptr<Logger> m_textLog;
    QDateTime m_now;
    qint64 m_monotonicMs = 0;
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
    m_now = QDateTime(QDate(2026, 12, 14), QTime(0, 0, 0));
    m_monotonicMs = 0;
    Clock::setSource([this] { return m_now; });
    Clock::setMonotonicSource([this] { return m_monotonicMs; });
    m_textLog = std::make_unique<Logger>(m_dir->file(QStringLiteral("Log.txt")));
    m_textLog->setEnabled(true);
    m_configuration = std::make_unique<VelkorPalisor::Configuration>();
    m_retention = std::make_unique<LogRetention>();
}

void TestLogRetention::cleanup()
{
    m_retention.reset();
    m_configuration.reset();
    m_textLog.reset();
    Clock::setSource({});
    Clock::setMonotonicSource({});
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

void TestLogRetention::midnightRule_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<int>("lastClearDaysAgo"); // -1: no valid date stored
    QTest::addColumn<bool>("runs");
    QTest::newRow("23:59:59") << QTime(23, 59, 59) << 40 << false;
    QTest::newRow("00:01:00") << QTime(0, 1, 0) << 40 << false;
    QTest::newRow("00:00:00, 29 days ago") << QTime(0, 0, 0) << 29 << false;
    QTest::newRow("00:00:00, 30 days ago") << QTime(0, 0, 0) << 30 << true;
    QTest::newRow("00:00:59, 30 days ago") << QTime(0, 0, 59) << 30 << true;
    QTest::newRow("00:00:00, no date") << QTime(0, 0, 0) << -1 << true;
    QTest::newRow("00:00:00, cleaned today") << QTime(0, 0, 30) << 0 << false;
}

void TestLogRetention::midnightRule()
{
    QFETCH(QTime, time);
    QFETCH(int, lastClearDaysAgo);
    QFETCH(bool, runs);
    m_now = QDateTime(QDate(2026, 12, 14), time);
    const QDate before = lastClearDaysAgo < 0 ? QDate() : m_now.date().addDays(-lastClearDaysAgo);
    VelkorPalisor::Configuration &c = *m_configuration;
    c.alKeepDays = c.ulKeepDays = c.vlKeepDays = 30;
    c.alLastClear = c.ulLastClear = c.vlLastClear = before;
    for (const Log &log : logs()) {
        insert(log.table, LogStamp::format(log.format, m_now.addDays(-40)), QStringLiteral("old"));
        insert(log.table, LogStamp::format(log.format, m_now.addDays(-1)), QStringLiteral("recent"));
    }
    QSignalSpy audit(m_retention.get(), &LogRetention::writeUserActionLog);
    QSignalSpy cleared(m_retention.get(), &LogRetention::cleared);

    m_retention->afterTimer();

    const QDate expected = runs ? m_now.date() : before;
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
    // Only the log under test is due.
    VelkorPalisor::Configuration &c = *m_configuration;
    c.alKeepDays = c.ulKeepDays = c.vlKeepDays = 30;
    c.alLastClear = c.ulLastClear = c.vlLastClear = m_now.date().addDays(-1);
    QDate *lastClear[] = {&c.alLastClear, &c.ulLastClear, &c.vlLastClear};
    *lastClear[log] = m_now.date().addDays(-30);

    // Older than 31 days goes; the edge is at 31 days before now, to the second.
    insert(table, LogStamp::format(stampFormat, m_now.addDays(-40)), QStringLiteral("40 days"));
    insert(table, LogStamp::format(stampFormat, m_now.addDays(-31).addSecs(-1)), QStringLiteral("31 days and 1 s"));
    insert(table, LogStamp::format(stampFormat, m_now.addDays(-31).addSecs(1)), QStringLiteral("31 days less 1 s"));
    insert(table, LogStamp::format(stampFormat, m_now.addDays(-20)), QStringLiteral("20 days"));
    insert(table, QStringLiteral("no date"), QStringLiteral("undated"));
    insert(table, QString(), QStringLiteral("empty stamp"));
    QSignalSpy audit(m_retention.get(), &LogRetention::writeUserActionLog);
    QSignalSpy cleared(m_retention.get(), &LogRetention::cleared);

    m_retention->afterTimer();

    QCOMPARE(texts(table), QStringList({"31 days less 1 s", "20 days", "undated", "empty stamp"}));
    QCOMPARE(audit.size(), 1);
    // The line says how many rows of which table went.
    QCOMPARE(audit.first(), QVariantList({subject, QStringLiteral("%1: rows removed from %2: 2").arg(message, table)}));
    QCOMPARE(cleared.size(), 1);
    QCOMPARE(cleared.first().first().value<LogRetention::Log>(), LogRetention::Log(log));
    QCOMPARE(*lastClear[log], m_now.date());

    // Emptied, the table numbers its rows from 1 again.
    m_retention->clearLog(LogRetention::Log(log), 0);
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
// a day: the midnight clean-up takes the older rows once in the minute 00:00 and never
// empties a log, the audit with the line that shortened its keeping included.
void TestLogRetention::everyLogKeepsADay()
{
    QFETCH(int, keepDays);
    VelkorPalisor::Configuration &c = *m_configuration;
    c.alKeepDays = c.ulKeepDays = c.vlKeepDays = keepDays;
    c.alLastClear = c.ulLastClear = c.vlLastClear = m_now.date().addDays(-1);
    for (const Log &log : logs()) {
        insert(log.table, LogStamp::format(log.format, m_now.addDays(-3)), QStringLiteral("three days ago"));
        insert(log.table, LogStamp::format(log.format, m_now.addSecs(-1)), QStringLiteral("before midnight"));
    }
    QSignalSpy audit(m_retention.get(), &LogRetention::writeUserActionLog);

    m_retention->afterTimer();
    for (const Log &log : logs())
        insert(log.table, LogStamp::format(log.format, m_now), QStringLiteral("after the clean-up"));
    for (int second = 1; second < 60; ++second) {
        m_now = m_now.addSecs(1);
        m_retention->afterTimer();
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

void TestLogRetention::keepThirtyDays(const QDate &lastClear)
{
    VelkorPalisor::Configuration &c = *m_configuration;
    c.alKeepDays = c.ulKeepDays = c.vlKeepDays = 30;
    c.alLastClear = c.ulLastClear = c.vlLastClear = lastClear;
}

void TestLogRetention::moveClocks(const QDateTime &wall, qint64 countedSecs)
{
    m_now = wall;
    m_monotonicMs += countedSecs * 1000;
}

void TestLogRetention::runThroughMidnight()
{
    const QDateTime midnight(m_now.date().addDays(1), QTime(0, 0, 0));
    moveClocks(midnight.addSecs(-1), m_now.secsTo(midnight) - 1);
    for (int tick = 0; tick < 62; ++tick) {
        m_retention->afterTimer();
        moveClocks(m_now.addSecs(1), 1);
    }
}

QStringList TestLogRetention::endTextLog()
{
    m_textLog.reset();
    QFile file(m_dir->file(QStringLiteral("Log.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestLogRetention::clockSetAheadKeepsHistory_data()
{
    QTest::addColumn<int>("aheadHours");
    QTest::addColumn<bool>("rowsAfterTheStep");
    QTest::addColumn<bool>("cleans");
    // Rows stored after the step carry its time, so the newest row no longer shows
    // the step; the monotonic clock still does.
    QTest::newRow("45 days ahead") << 45 * 24 << false << false;
    QTest::newRow("45 days ahead, rows stored after the step") << 45 * 24 << true << false;
    QTest::newRow("a year ahead, rows stored after the step") << 365 * 24 << true << false;
    QTest::newRow("20 hours ahead") << 20 << true << true;
}

// The station runs from noon; its clock is set ahead, and it runs through the next
// midnight by that clock. A step of more than a day deletes nothing and is said once
// per log in the text log; setting the clock right brings the clean-up back at the
// next true midnight, which takes only what is old by the true time.
void TestLogRetention::clockSetAheadKeepsHistory()
{
    QFETCH(int, aheadHours);
    QFETCH(bool, rowsAfterTheStep);
    QFETCH(bool, cleans);
    const QDateTime start(QDate(2026, 12, 14), QTime(12, 0, 0));
    m_now = start;
    m_retention = std::make_unique<LogRetention>();
    keepThirtyDays(start.date().addDays(-29)); // due at every midnight from tonight
    for (const Log &log : logs()) {
        insert(log.table, LogStamp::format(log.format, start.addDays(-40)), QStringLiteral("40 days"));
        insert(log.table, LogStamp::format(log.format, start.addDays(-5)), QStringLiteral("5 days"));
        insert(log.table, LogStamp::format(log.format, start.addSecs(-3600)), QStringLiteral("an hour"));
    }
    QSignalSpy audit(m_retention.get(), &LogRetention::writeUserActionLog);

    moveClocks(start.addSecs(3600 + qint64(aheadHours) * 3600), 3600);
    if (rowsAfterTheStep) {
        for (const Log &log : logs())
            insert(log.table, LogStamp::format(log.format, m_now), QStringLiteral("after the step"));
    }
    runThroughMidnight();

    const QStringList stored = QStringList{"40 days", "5 days", "an hour"}
                               + (rowsAfterTheStep ? QStringList{"after the step"} : QStringList());
    const QStringList kept = QStringList(stored.mid(1)); // all but "40 days"
    for (const Log &log : logs())
        QCOMPARE(texts(log.table), cleans ? kept : stored);
    QCOMPARE(audit.size(), cleans ? 3 : 0);
    QCOMPARE(m_configuration->alLastClear, cleans ? m_now.date() : start.date().addDays(-29));
    if (cleans)
        return;

    // The clock set right: the true midnight cleans as it would have.
    moveClocks(start.addSecs(2 * 3600), 0);
    runThroughMidnight();
    for (const Log &log : logs())
        QCOMPARE(texts(log.table), kept);
    QCOMPARE(audit.size(), 3);
    QCOMPARE(m_configuration->vlLastClear, start.date().addDays(1));

    const QStringList skipped = endTextLog().filter(QStringLiteral("skipped"));
    QCOMPARE(skipped.size(), 3);
    for (const Log &log : logs()) {
        QCOMPARE(skipped.filter(QStringLiteral("Clean-up of %1 skipped").arg(log.table)).size(), 1);
    }
    for (const QString &line : skipped)
        QVERIFY2(line.startsWith(QLatin1String("SystemError;LogRetention;")), qPrintable(line));
}

void TestLogRetention::clockSetBackOverMidnightCleansOnce_data()
{
    QTest::addColumn<int>("backSecs");
    QTest::newRow("a minute back") << 60;
    QTest::newRow("a day back") << 24 * 3600;
    QTest::newRow("a month back") << 31 * 24 * 3600;
}

// The clean-up ran at midnight; the clock is set back over that midnight (or further)
// and runs through the next one: no second clean-up, and nothing said as skipped.
void TestLogRetention::clockSetBackOverMidnightCleansOnce()
{
    QFETCH(int, backSecs);
    const QDateTime start(QDate(2026, 12, 14), QTime(23, 0, 0));
    m_now = start;
    m_retention = std::make_unique<LogRetention>();
    keepThirtyDays(start.date().addDays(-29));
    for (const Log &log : logs()) {
        insert(log.table, LogStamp::format(log.format, start.addDays(-40)), QStringLiteral("40 days"));
        insert(log.table, LogStamp::format(log.format, start.addDays(-30)), QStringLiteral("30 days"));
        insert(log.table, LogStamp::format(log.format, start), QStringLiteral("an hour"));
    }
    QSignalSpy audit(m_retention.get(), &LogRetention::writeUserActionLog);
    runThroughMidnight();
    QCOMPARE(audit.size(), 3);

    const QDateTime cleaned(start.date().addDays(1), QTime(0, 0, 0));
    moveClocks(cleaned.addSecs(-backSecs), 0);
    runThroughMidnight();

    QCOMPARE(audit.size(), 3);
    for (const Log &log : logs())
        QCOMPARE(texts(log.table), QStringList({"30 days", "an hour"}));
    QCOMPARE(m_configuration->ulLastClear, start.date().addDays(1));
    QCOMPARE(endTextLog().filter(QStringLiteral("skipped")), QStringList());
}

QTEST_GUILESS_MAIN(TestLogRetention)
#include "tst_logretention.moc"
