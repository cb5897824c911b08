#include "base/admin/AppDatabase.h"
#include "base/diagnostics/Clock.h"
#include "base/diagnostics/Logger.h"
#include "base/logtables/LogRetention.h"
#include "base/logtables/LogStamp.h"
#include "base/settings/Configuration.h"

#include "TestSupport.h"

#include <QSet>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

// The daily clean-up of the three log tables against a real application database,
// driven by the station's three clocks (wall, boot, monotonic): when it runs, which
// rows go in each stamp format, the key counter, the settings' last clean-up date,
// the audit line, and what a clock set wrong, a sleep or a stop does to it.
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
    void waitIsSaidOnceAndMadeUp();
    void fortyNights_data();
    void fortyNights();

private:
    struct Log
    {
        LogRetention::Log log;
        QString table;
        LogStamp::Format format;
        QString subject;
        QString message;
    };
    // What happens to the station at a true time of the forty nights' run.
    struct Event
    {
        enum Kind { SetWallOffset, Sleep, Stop };
        qint64 atSecs; // true seconds since the start
        Kind kind;
        qint64 secs;   // the wall clock's offset from the true time, or how long
    };
    // One row the run stored: when, truly, and whether the wall clock then showed the true time.
    struct StoredRow
    {
        qint64 trueSecs;
        bool trulyStamped;
    };

    static QList<Log> logs();
    static void addLogColumns();
    // One row stamped `stamp` in `table`, its text in the last column.
    static void insert(const QString &table, const QString &stamp, const QString &text);
    static QStringList texts(const QString &table);
    static int keyOfNewRow(const QString &table);
    // Every log kept `days` days, last cleaned on `lastClear`.
    void keepDays(int days, const QDate &lastClear);
    // A retention made a day before `at` and run since with the clocks alike: at `at`
    // it may clean.
    void startTrusted(QDateTime at);
    // Every clock on by `secs`; the monotonic one stands still while the machine sleeps.
    void pass(qint64 secs, bool asleep = false);
    // The lines of the text log, which ends here.
    QStringList endTextLog();

    // The forty nights' run.
    void storeRow(const QString &id);
    void checkRows(int keep, bool lateCheck);

    std::unique_ptr<TempAppDir> m_dir;
    std::unique_ptr<VelkorPalisor::Configuration> m_configuration;
    std::unique_ptr<LogRetention> m_retention;
    std::unique_ptr<Logger> m_textLog;
    QDateTime m_now;
    qint64 m_bootMs = 0;
    qint64 m_monotonicMs = 0;
    // The run's true time and what it stored.
    QDateTime m_trueStart;
    qint64 m_trueSecs = 0;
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
    m_monotonicMs = 1000;
    m_stored.clear();
    Clock::setSource([this] { return m_now; });
    Clock::setBootSource([this] { return m_bootMs; });
    Clock::setMonotonicSource([this] { return m_monotonicMs; });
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

void TestLogRetention::startTrusted(QDateTime at)
{
    m_now = at.addDays(-1);
    m_retention = std::make_unique<LogRetention>();
    m_now = at;
    m_bootMs += 24 * 3600 * 1000;
    m_monotonicMs += 24 * 3600 * 1000;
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
    startTrusted(QDateTime(QDate(2026, 12, 14), time));
    const QDate before = lastClearDaysAgo == -1 ? QDate() : m_now.date().addDays(-lastClearDaysAgo);
    keepDays(30, before);
    for (const Log &log : logs()) {
        insert(log.table, LogStamp::format(log.format, m_now.addDays(-40)), QStringLiteral("old"));
        insert(log.table, LogStamp::format(log.format, m_now.addDays(-1)), QStringLiteral("recent"));
    }
    QSignalSpy audit(m_retention.get(), &LogRetention::writeUserActionLog);
    QSignalSpy cleared(m_retention.get(), &LogRetention::cleared);

    m_retention->afterTimer();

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
    startTrusted(m_now);
    // Only the log under test is due.
    keepDays(30, m_now.date().addDays(-1));
    VelkorPalisor::Configuration &c = *m_configuration;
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
// a day: the clean-up takes the older rows once a day and never empties a log, the
// audit with the line that shortened its keeping included.
void TestLogRetention::everyLogKeepsADay()
{
    QFETCH(int, keepDays);
    startTrusted(m_now);
    this->keepDays(keepDays, m_now.date().addDays(-1));
    for (const Log &log : logs()) {
        insert(log.table, LogStamp::format(log.format, m_now.addDays(-3)), QStringLiteral("three days ago"));
        insert(log.table, LogStamp::format(log.format, m_now.addSecs(-1)), QStringLiteral("before midnight"));
    }
    QSignalSpy audit(m_retention.get(), &LogRetention::writeUserActionLog);

    m_retention->afterTimer();
    for (const Log &log : logs())
        insert(log.table, LogStamp::format(log.format, m_now), QStringLiteral("after the clean-up"));
    for (int second = 1; second < 120; ++second) {
        pass(1);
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

// Started with the clock 45 days ahead just before midnight, and a row stamped at once
// by it: the midnight deletes nothing; the wait is said once in the text log and on
// waitChanged, with its cause; set right, the clock is watched a day more, and the
// clean-up then runs at once, not at the next midnight, and the wait is over.
void TestLogRetention::waitIsSaidOnceAndMadeUp()
{
    const QDateTime trueStart(QDate(2026, 12, 14), QTime(23, 58, 0));
    m_now = trueStart.addDays(45);
    keepDays(30, trueStart.date().addDays(-30));
    for (const Log &log : logs()) {
        insert(log.table, LogStamp::format(log.format, trueStart.addDays(-40)), QStringLiteral("40 days"));
        insert(log.table, LogStamp::format(log.format, trueStart.addDays(-20)), QStringLiteral("20 days"));
    }
    m_retention = std::make_unique<LogRetention>();
    for (const Log &log : logs())
        insert(log.table, LogStamp::format(log.format, m_now), QStringLiteral("stamped ahead"));
    QSignalSpy audit(m_retention.get(), &LogRetention::writeUserActionLog);
    QSignalSpy waits(m_retention.get(), &LogRetention::waitChanged);

    for (int minute = 0; minute < 60; ++minute) {
        m_retention->afterTimer();
        pass(60);
    }
    QCOMPARE(audit.size(), 0);
    QCOMPARE(waits.size(), 1);
    const QString reason = m_retention->waitReason();
    QCOMPARE(waits.first().first().toString(), reason);
    QVERIFY2(reason.contains(QLatin1String("logAlarm, logUserAction, logVoltage waits until 2027-01-29 23:58"))
                 && reason.contains(QLatin1String("the station started at 2027-01-28T23:58:00")),
             qPrintable(reason));

    // Set right an hour after the start.
    m_now = trueStart.addSecs(3600);
    m_retention->afterTimer();
    QCOMPARE(waits.size(), 2);
    QVERIFY2(m_retention->waitReason().contains(QLatin1String("the clock was set from 2027-01-29T00:58:00 to "
                                                                "2026-12-15T00:58:00")),
             qPrintable(m_retention->waitReason()));
    for (int hour = 0; hour < 23; ++hour) {
        pass(3600);
        m_retention->afterTimer();
    }
    QCOMPARE(audit.size(), 0);
    pass(3600);
    m_retention->afterTimer();
    QCOMPARE(audit.size(), 3);
    QCOMPARE(m_retention->waitReason(), QString());
    QCOMPARE(waits.size(), 3);
    for (const Log &log : logs())
        QCOMPARE(texts(log.table), QStringList({"20 days", "stamped ahead"}));

    const QStringList said = endTextLog().filter(QStringLiteral("waits until"));
    QCOMPARE(said.size(), 2);
    for (const QString &line : said)
        QVERIFY2(line.startsWith(QLatin1String("SystemError;LogRetention;")), qPrintable(line));
}

void TestLogRetention::fortyNights_data()
{
    QTest::addColumn<qint64>("startOffset"); // the wall clock's offset from the true time at the start
    QTest::addColumn<QList<qint64>>("events"); // triples: true second, Event::Kind, seconds
    const qint64 hour = 3600;
    const qint64 day = 24 * hour;
    // The station starts at 23:58 of the first day; day 3 begins 3 days after that midnight.
    const qint64 day3 = 2 * 60 + 2 * day;
    using E = Event;
    QTest::newRow("set back 2 days, right 4 hours later")
        << qint64(0) << QList<qint64>{day3 + 10 * hour, E::SetWallOffset, -2 * day, day3 + 14 * hour, E::SetWallOffset, 0};
    QTest::newRow("set 23 hours ahead, right 12 hours later")
        << qint64(0) << QList<qint64>{day3 + 10 * hour, E::SetWallOffset, 23 * hour, day3 + 22 * hour, E::SetWallOffset, 0};
    QTest::newRow("set 25 hours ahead, right 12 hours later")
        << qint64(0) << QList<qint64>{day3 + 10 * hour, E::SetWallOffset, 25 * hour, day3 + 22 * hour, E::SetWallOffset, 0};
    QTest::newRow("set 2 days ahead, right 12 hours later")
        << qint64(0) << QList<qint64>{day3 + 10 * hour, E::SetWallOffset, 2 * day, day3 + 22 * hour, E::SetWallOffset, 0};
    QTest::newRow("stopped over midnight")
        << qint64(0) << QList<qint64>{day3 + day - 15, E::Stop, 100};
    QTest::newRow("asleep 10 hours over midnight")
        << qint64(0) << QList<qint64>{day3 + 20 * hour, E::Sleep, 10 * hour};
    QTest::newRow("asleep 2 days") << qint64(0) << QList<qint64>{day3 + 20 * hour, E::Sleep, 2 * day};
    QTest::newRow("started 45 days ahead, right 12 hours later")
        << 45 * day << QList<qint64>{12 * hour, E::SetWallOffset, 0};
    QTest::newRow("started 2 days slow, right an hour later")
        << -2 * day << QList<qint64>{hour, E::SetWallOffset, 0};
}

void TestLogRetention::storeRow(const QString &id)
{
    const bool truly = m_now == m_trueStart.addSecs(m_trueSecs);
    for (const Log &log : logs())
        insert(log.table, LogStamp::format(log.format, m_now), id);
    m_stored.insert(id, {m_trueSecs, truly});
}

// Against the true time: no row younger than the days kept is ever gone (none stamped
// truly younger than the rule's cut-off of a day more); and once the station has run a
// day on a clock it has seen run (lateCheck), no row stamped truly is older than the
// days kept and two.
void TestLogRetention::checkRows(int keep, bool lateCheck)
{
    const qint64 day = 24 * 3600;
    for (const Log &log : logs()) {
        const QStringList kept = texts(log.table);
        const QSet<QString> present(kept.cbegin(), kept.cend());
        for (auto row = m_stored.cbegin(); row != m_stored.cend(); ++row) {
            const qint64 age = m_trueSecs - row->trueSecs;
            const qint64 mustStay = row->trulyStamped ? (keep + 1) * day : keep * day;
            const bool early = age < mustStay && !present.contains(row.key());
            const bool late = lateCheck && row->trulyStamped && age > (keep + 2) * day && present.contains(row.key());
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

// Sixty rows a log, one a day, then forty nights of one new row a day, ticked every
// ten minutes, keeping a day (cleaned every night, a day's rows past the cut-off).
void TestLogRetention::fortyNights()
{
    QFETCH(qint64, startOffset);
    QFETCH(QList<qint64>, events);
    const int keep = 1;
    const qint64 day = 24 * 3600;
    const qint64 tick = 600;
    m_trueStart = QDateTime(QDate(2026, 12, 1), QTime(23, 58, 0));
    m_trueSecs = 0;
    for (int daysAgo = 60; daysAgo >= 1; --daysAgo) {
        m_now = m_trueStart.addSecs(-daysAgo * day);
        m_trueSecs = -daysAgo * day;
        storeRow(QStringLiteral("before %1").arg(daysAgo));
    }
    m_trueSecs = 0;
    m_now = m_trueStart.addSecs(startOffset);
    keepDays(keep, m_trueStart.date().addDays(-1));
    m_retention = std::make_unique<LogRetention>();
    // The login's row, stamped by the clock of the start.
    storeRow(QStringLiteral("start"));

    qint64 disturbed = 0;
    qint64 offset = startOffset;
    int nextEvent = 0;
    const qint64 end = 40 * day;
    while (m_trueSecs < end) {
        m_retention->afterTimer();
        if (m_trueSecs % 3600 == 0)
            checkRows(keep, m_trueSecs >= disturbed + day + tick);
        if (QTest::currentTestFailed())
            return;
        qint64 step = tick - m_trueSecs % tick;
        if (nextEvent < events.size() && events.at(nextEvent) <= m_trueSecs) {
            const auto kind = Event::Kind(events.at(nextEvent + 1));
            const qint64 secs = events.at(nextEvent + 2);
            nextEvent += 3;
            if (kind == Event::SetWallOffset) {
                m_now = m_now.addSecs(secs - offset);
                offset = secs;
                disturbed = m_trueSecs;
                continue;
            }
            // Stopped or asleep: no tick until it is over.
            m_trueSecs += secs;
            pass(secs, kind == Event::Sleep);
            if (kind == Event::Sleep)
                disturbed = m_trueSecs;
            continue;
        }
        if (nextEvent < events.size())
            step = std::min(step, events.at(nextEvent) - m_trueSecs);
        // One new row a day, at noon (the start is at 23:58).
        const qint64 firstNoon = 12 * 3600 + 2 * 60;
        const qint64 noon = firstNoon + (m_trueSecs >= firstNoon ? (m_trueSecs - firstNoon) / day + 1 : 0) * day;
        if (m_trueSecs < noon && m_trueSecs + step >= noon) {
            pass(noon - m_trueSecs);
            m_trueSecs = noon;
            storeRow(QStringLiteral("day %1").arg(noon / day));
            continue;
        }
        m_trueSecs += step;
        pass(step);
    }
    checkRows(keep, true);
}

QTEST_GUILESS_MAIN(TestLogRetention)
#include "tst_logretention.moc"
