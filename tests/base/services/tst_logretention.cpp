#include "base/admin/AppDatabase.h"
#include "base/services/Configuration.h"
#include "base/services/LogRetention.h"
#include "base/services/LogStamp.h"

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

    std::unique_ptr<TempAppDir> m_dir;
    std::unique_ptr<VelkorPalisor::Configuration> m_configuration;
    std::unique_ptr<LogRetention> m_retention;
    QDateTime m_now;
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
    Clock::setSource([this] { return m_now; });
    m_configuration = std::make_unique<VelkorPalisor::Configuration>();
    m_retention = std::make_unique<LogRetention>();
}

void TestLogRetention::cleanup()
{
    m_retention.reset();
    m_configuration.reset();
    Clock::setSource({});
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
    for (const Log &log : logs())
        insert(log.table, LogStamp::format(log.format, m_now.addDays(-40)), QStringLiteral("old"));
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
        QCOMPARE(texts(log.table), runs ? QStringList() : QStringList{"old"});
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

QTEST_GUILESS_MAIN(TestLogRetention)
#include "tst_logretention.moc"
