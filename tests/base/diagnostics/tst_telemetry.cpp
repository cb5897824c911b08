/*
 * Drives the Telemetry collector through its public calls and its saving slots, with a fixed
 * clock, a temporary folder and a SQLite connection of its own, and compares the results with
 * values worked out by hand. Samples go in as a source such as "1A/3" and a JSON message. They are
 * folded into one record for each day, type and device, and leave through the Telemetry table, the
 * text file or JSON. Every test relies on init() having set the clock, the connection and the
 * working directory first, and on cleanup() undoing them. Tests that need a second day move the
 * clock between samples, since a record takes its date from the clock.
 */
#include "base/diagnostics/Clock.h"
#include "base/diagnostics/Telemetry.h"

#include "TestSupport.h"
#include "WaitLimits.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <cmath>

namespace {

// The last day of a month, so that adding one day also crosses into February: the row after
// midnight reads 2024-02-01.
const QDate Day(2024, 1, 31);

QDateTime at(const QDate &day, int hour = 12, int minute = 0, int second = 0)
{
    return QDateTime(day, QTime(hour, minute, second));
}

// The battery value is written with six significant digits, the default of QString::arg. Values
// such as 12.375 arrive exactly, while longer fractions would be rounded before the collector sees
// them.
QString sample(double battery, int output1, int output2)
{
    return QStringLiteral("{\"battery\": %1, \"output1\": %2, \"output2\": %3}").arg(battery).arg(output1).arg(output2);
}

// The record of the two-sample example: 31 January 2024, type 26, device 3.
TelemetryRecord exampleRecord()
{
    // Worked by hand from the samples (12.5, 7000, 6500) and (13.5, 7001, 6400); tests that
    // compare with this record must feed exactly these two. The mean of output1 is 7000.5 and is
    // kept as 7000. The site is left as the record's default.
    TelemetryRecord record;
    record.date = Day;
    record.eqType = 26;
    record.devNo = 3;
    record.battery_min = 12.5;
    record.battery_max = 13.5;
    record.battery_avg = 13.0;
    record.output1_min = 7000;
    record.output1_max = 7001;
    record.output1_avg = 7000;
    record.output2_min = 6400;
    record.output2_max = 6500;
    record.output2_avg = 6450;
    record.count = 2;
    return record;
}

} // namespace

// QtTest calls the private slots by itself: init() and cleanup() run around each test and around
// each row of a test that has a matching _data slot. No rows, records or clock settings are meant
// to pass from one test to the next, so tests can be run singly or in another order.
class TestTelemetry : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sampleIntake_data();
    void sampleIntake();
    void twoSamplesMakeTheDaysSummary();
    void averagesStayExactOverThousandSamples();
    void samplesOfAnotherDayOpenANewRecord();
    void damagedCountsFoldWithoutOverflow();
    void recordOfNoSamplesWidensTheRange();

    void savingInsertsThenUpdatesTheDaysRow();
    void savingAfterMidnightWritesYesterdayOnce();
    void failedSavingKeepsRecordsAndTable();
    void restartedCollectorContinuesTheDay();
    void clearRecordsEmptiesMemoryAndTable();
    void dbToJsonRange_data();
    void dbToJsonRange();
    void insertAveragesStoresTheDay();

    void csvLineOfARecord();
    void csvLineParsing_data();
    void csvLineParsing();
    void jsonForm();
    void debugForm();
    void csvSavingSortsAndCountsNothingTwice();
    void csvKeepsOtherDaysAndUnreadableLines();
    void csvToJsonRange_data();
    void csvToJsonRange();

private:
    // Finds the connection by the name init() registered, so it reaches the same database as m_db.
    // The name must match the one used in init() and cleanup().
    QSqlDatabase database() const { return QSqlDatabase::database(QStringLiteral("telemetry-test")); }
    // Rows of the table as "day eqType devNo count battery_avg output1_avg output2_avg".
    QStringList tableRows() const;
    // Runs one saving slot at once. The default writes the table; the text file tests pass
    // "savingToCSV".
    void save(Telemetry &collector, const char *slot = "savingToSQLite");

    // Owned by the test object: created in init(), deleted in cleanup(), and null between tests.
    TempAppDir *m_dir = nullptr;
    // Collectors are given the address of this handle, so they must be gone before cleanup()
    // resets it. Each test keeps its collectors as local variables for that reason.
    QSqlDatabase m_db;
    QString m_previousCurrentDir;
};

void TestTelemetry::init()
{
    // Set before any collector exists, so that even the first sample is dated Day. A test that
    // needs another day replaces the source later.
    Clock::setSource([] { return at(Day); });
    m_dir = new TempAppDir;
    QVERIFY(m_dir->isValid());
    QVERIFY(m_dir->installLogDatabase());
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("telemetry-test"));
    m_db.setDatabaseName(m_dir->file(QStringLiteral("AppLog.db")));
    QVERIFY(m_db.open());
    // The text file lies in the working directory.
    m_previousCurrentDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TestTelemetry::cleanup()
{
    // The working directory must leave the temporary folder before that folder is deleted.
    // Otherwise the process would stand in a directory that no longer exists, and the next init()
    // would have no valid path to remember.
    QDir::setCurrent(m_previousCurrentDir);
    m_db.close();
    // removeDatabase() warns that the connection is still in use as long as a handle refers to it,
    // so the member is replaced by an empty handle first.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("telemetry-test"));
    delete m_dir;
    m_dir = nullptr;
    // Takes away what a test installed. Without this, the 10 ms saving interval of the restart
    // test, or a clock moved to another day, would reach the tests that follow.
    Clock::setSource({});
    Intervals::setCurrent(Intervals());
}

QStringList TestTelemetry::tableRows() const
{
    QStringList rows;
    QSqlQuery query(database());
    // A failing query returns its error text as the only row, so the comparison in the calling
    // test fails and shows the reason. Sorting by day and then device makes the expected lists
    // independent of the order of insertion.
    if (!query.exec(QStringLiteral("SELECT * FROM Telemetry ORDER BY logDateTime, devNo")))
        return {query.lastError().text()};
    while (query.next()) {
        const QSqlRecord row = query.record();
        QStringList fields;
        // Fields are picked by name, not by column position. Numbers take their shortest text, so
        // an average of 13.0 appears as "13" in the expected rows.
        for (const char *name : {"logDateTime", "eqType", "devNo", "count", "battery_avg", "output1_avg", "output2_avg"})
            fields << row.value(QLatin1String(name)).toString();
        rows << fields.join(QLatin1Char(' '));
    }
    return rows;
}

void TestTelemetry::save(Telemetry &collector, const char *slot)
{
    // The slot is looked up by name at run time, and a misspelled name makes this check fail. A
    // failed check leaves only this helper: the calling test runs on, although it is already
    // marked as failed.
    QVERIFY(QMetaObject::invokeMethod(&collector, slot));
}

// A malformed source drops the sample, while an unreadable message does not: it counts as a sample
// whose missing values are 0. In the rows with kept set to false the remaining columns are only
// fillers and are not compared.
void TestTelemetry::sampleIntake_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<int>("eqType");
    QTest::addColumn<int>("devNo");
    QTest::addColumn<double>("battery");
    QTest::addColumn<int>("output1");
    QTest::addColumn<int>("output2");

    const QString full = sample(12.5, 7000, 6500);
    // The type is read as hexadecimal, so 1A is 1 * 16 + 10 = 26, while the device number is
    // decimal.
    QTest::newRow("hex type, decimal device") << "1A/3" << full << true << 26 << 3 << 12.5 << 7000 << 6500;
    QTest::newRow("no slash drops") << "1A3" << full << false << 0 << 0 << 0.0 << 0 << 0;
    QTest::newRow("two slashes drop") << "1A/3/4" << full << false << 0 << 0 << 0.0 << 0 << 0;
    QTest::newRow("non-numbers read as 0") << "zz/x" << full << true << 0 << 0 << 12.5 << 7000 << 6500;
    QTest::newRow("message not JSON") << "1/2" << "battery=12" << true << 1 << 2 << 0.0 << 0 << 0;
    QTest::newRow("JSON array is no object") << "1/2" << "[1,2,3]" << true << 1 << 2 << 0.0 << 0 << 0;
    QTest::newRow("missing members") << "1/2" << "{\"battery\": 11.25}" << true << 1 << 2 << 11.25 << 0 << 0;
    // A JSON number with a fraction is not truncated to 70 but read as 0. The text file differs
    // here: csvLineParsing expects 7000.9 to become 7000.
    QTest::newRow("fractional output") << "1/2" << "{\"battery\": 1, \"output1\": 70.5, \"output2\": 3}" << true << 1
                                       << 2 << 1.0 << 0 << 3;
    QTest::newRow("values of another kind") << "1/2" << "{\"battery\": \"12\", \"output1\": true, \"output2\": null}"
                                            << true << 1 << 2 << 0.0 << 0 << 0;
    // 1e12 is beyond the largest int, 2147483647, and reads as 0 rather than being clamped. The
    // negative output2 beside it is kept as it is.
    QTest::newRow("output past int") << "1/2" << "{\"battery\": 1, \"output1\": 1e12, \"output2\": -4}" << true << 1
                                     << 2 << 1.0 << 0 << -4;
}

void TestTelemetry::sampleIntake()
{
    QFETCH(QString, source);
    QFETCH(QString, message);
    QFETCH(bool, kept);

    // Collectors built with false are saved by the tests themselves through save(). The restart
    // test passes true and relies on timed saving and on reading the day back.
    Telemetry collector(false, &m_db);
    collector.addSample(source, message);
    QCOMPARE(collector.heldRecords().size(), kept ? 1 : 0);
    if (!kept)
        return;
    const TelemetryRecord &record = collector.heldRecords().first();
    // After a single sample the average equals the value read, so comparing the averages is enough
    // to check the parsing.
    QTEST(record.eqType, "eqType");
    QTEST(record.devNo, "devNo");
    QTEST(record.battery_avg, "battery");
    QTEST(record.output1_avg, "output1");
    QTEST(record.output2_avg, "output2");
    QCOMPARE(record.date, Day);
    QCOMPARE(record.count, 1);
    // A sample gives the record an empty site that is not null, whereas a record parsed from a
    // text line has a null one; see csvLineOfARecord.
    QVERIFY(!record.site.isNull());
    QVERIFY(record.site.isEmpty());
}

void TestTelemetry::twoSamplesMakeTheDaysSummary()
{
    Telemetry collector(false, &m_db);
    collector.addSample("1A/3", sample(12.5, 7000, 6500));
    {
        // After one sample the minimum, maximum and average all equal that sample. This shows that
        // the range starts from the first value and not from 0, which would give a minimum of 0.
        const TelemetryRecord &first = collector.heldRecords().first();
        QCOMPARE(first.count, 1);
        QCOMPARE(first.battery_min, 12.5);
        QCOMPARE(first.battery_max, 12.5);
        QCOMPARE(first.battery_avg, 12.5);
        QCOMPARE(first.output1_min, 7000);
        QCOMPARE(first.output1_max, 7000);
        QCOMPARE(first.output2_min, 6500);
        QCOMPARE(first.output2_max, 6500);
    }
    // The second sample raises output1 but lowers output2, so both ends of the range are tested.
    // The averages become 26 / 2 = 13 for the battery and 12900 / 2 = 6450 for output2.
    collector.addSample("1A/3", sample(13.5, 7001, 6400));
    QCOMPARE(collector.heldRecords().size(), 1);
    const TelemetryRecord &summary = collector.heldRecords().first();
    const TelemetryRecord expected = exampleRecord();
    QCOMPARE(summary.count, 2);
    QCOMPARE(summary.battery_min, expected.battery_min);
    QCOMPARE(summary.battery_max, expected.battery_max);
    QCOMPARE(summary.battery_avg, expected.battery_avg);
    QCOMPARE(summary.output1_min, expected.output1_min);
    QCOMPARE(summary.output1_max, expected.output1_max);
    QCOMPARE(summary.output1_avg, 7000);   // 7000.5 truncated
    QCOMPARE(summary.output2_min, expected.output2_min);
    QCOMPARE(summary.output2_max, expected.output2_max);
    QCOMPARE(summary.output2_avg, expected.output2_avg);
}

// A running integer average truncates at every sample and sinks toward the
// minimum; the summary keeps the exact sums instead.
void TestTelemetry::averagesStayExactOverThousandSamples()
{
    Telemetry collector(false, &m_db);
    double batterySum = 0;
    qint64 output1Sum = 0;
    qint64 output2Sum = 0;
    const int samples = 1000;
    for (int i = 0; i < samples; ++i) {
        // Cycles through 17 values from 11.0 to 12.6, each short enough to survive the six digits
        // that sample() writes.
        const double battery = 11.0 + (i % 17) * 0.1;
        // Scatters the values between 6500 and 7502, so that they neither rise steadily nor repeat
        // in a short cycle.
        const int output1 = 6500 + (i * 37) % 1003;
        const int output2 = 7000 + (i % 2);   // alternating: the mean is 7000.5
        batterySum += battery;
        output1Sum += output1;
        output2Sum += output2;
        collector.addSample("1A/3", sample(battery, output1, output2));
    }
    const TelemetryRecord &summary = collector.heldRecords().first();
    QCOMPARE(summary.count, samples);
    // The outputs are positive, so rounding down here gives the same result as truncating toward
    // zero.
    QCOMPARE(summary.output1_avg, int(std::floor(double(output1Sum) / samples)));
    QCOMPARE(summary.output2_avg, 7000);
    // Checks the test's own input: 500 * 7000 + 500 * 7001 = 7000500, a mean of 7000.5, which the
    // summary must show as 7000.
    QCOMPARE(output2Sum, qint64(7000500));
    // Binary sums of tenths are not exact and each value has passed through text, so the battery
    // average is compared within a tolerance.
    QVERIFY2(std::abs(summary.battery_avg - batterySum / samples) < 1e-9, qPrintable(QString::number(summary.battery_avg)));
}

void TestTelemetry::samplesOfAnotherDayOpenANewRecord()
{
    Telemetry collector(false, &m_db);
    collector.addSample("1A/3", sample(12.5, 7000, 6500));
    collector.addSample("1A/4", sample(12.5, 7000, 6500));
    collector.addSample("1B/3", sample(12.5, 7000, 6500));
    // One second past midnight is enough for a new record. With 1A/3, 1A/4 and 1B/3 on the first
    // day, the repeated 1A/3 makes the fourth, so day, type and device each separate records.
    Clock::setSource([] { return at(Day.addDays(1), 0, 0, 1); });
    collector.addSample("1A/3", sample(12.5, 7000, 6500));
    QCOMPARE(collector.heldRecords().size(), 4);
    for (const TelemetryRecord &record : collector.heldRecords())
        QCOMPARE(record.count, 1);
}

// Counts come from the text file as written there; a damaged file must not
// overflow the sums or the count.
void TestTelemetry::damagedCountsFoldWithoutOverflow()
{
    Telemetry collector(false, &m_db);
    // The fields are date, type, device, then minimum, maximum and average of battery, output1 and
    // output2, and last the count. Average times count is about 4.6e18 for output1, so three such
    // lines come to about 1.4e19, more than the 9.2e18 a signed 64-bit sum can hold.
    const QString huge = QStringLiteral("2024-01-31;1;1;1;1;1;2147483647;2147483647;2147483647;-5;-5;-5;2147483647");
    for (int i = 0; i < 3; ++i)
        collector.addRecord(*TelemetryRecord::fromCsvLine(huge));
    // With a negative count the whole line is left out, its range included: the minimum of output1
    // does not fall to 7. A count of 0 is treated differently, as the next test shows.
    collector.addRecord(*TelemetryRecord::fromCsvLine("2024-01-31;1;1;1;1;1;7;7;7;7;7;7;-3"));
    const TelemetryRecord &summary = collector.heldRecords().first();
    // Three counts of 2147483647 stop at the largest int instead of wrapping round to a negative
    // number.
    QCOMPARE(summary.count, std::numeric_limits<int>::max());
    QCOMPARE(summary.output1_min, std::numeric_limits<int>::max());   // the record of no samples adds nothing
    // Only the signs are checked, since the exact averages of such sums do not matter; a sum that
    // wrapped round could flip them.
    QVERIFY(summary.output1_avg > 0);
    QVERIFY(summary.output2_avg < 0);
}

// A line of the text file with count 0 holds values seen that day: they widen the
// day's range but weigh nothing in its averages.
void TestTelemetry::recordOfNoSamplesWidensTheRange()
{
    Telemetry collector(false, &m_db);
    collector.addRecord(exampleRecord());
    // The battery fields are minimum 9, maximum 9 and average 9.5, and the expected new minimum is
    // 9.5: for a line without samples, the average is the value that widens the range. The count
    // stays 2 and the averages remain those of the example.
    collector.addRecord(*TelemetryRecord::fromCsvLine("2024-01-31;26;3;9;9;9.5;6000;6000;6000;7000;7000;7000;0"));
    const TelemetryRecord &summary = collector.heldRecords().first();
    QCOMPARE(collector.heldRecords().size(), 1);
    QCOMPARE(summary.count, 2);
    QCOMPARE(summary.battery_min, 9.5);
    QCOMPARE(summary.battery_max, 13.5);
    QCOMPARE(summary.battery_avg, 13.0);
    QCOMPARE(summary.output1_min, 6000);
    QCOMPARE(summary.output1_avg, 7000);
    QCOMPARE(summary.output2_max, 7000);
    QCOMPARE(summary.output2_avg, 6450);
}

void TestTelemetry::savingInsertsThenUpdatesTheDaysRow()
{
    Telemetry collector(false, &m_db);
    collector.addSample("1A/3", sample(12.5, 7000, 6500));
    save(collector);
    QCOMPARE(tableRows(), QStringList{"2024-01-31 26 3 1 12.5 7000 6500"});
    collector.addSample("1A/3", sample(13.5, 7001, 6400));
    collector.addSample("2/1", sample(10, 100, 200));
    save(collector);
    // Type 26 device 3 still has one row, now with count 2 and the average of both samples, so the
    // second saving replaced the values instead of adding to them. The row of device 1 comes first
    // because rows of one day are sorted by device.
    QCOMPARE(tableRows(), (QStringList{"2024-01-31 2 1 1 10 100 200", "2024-01-31 26 3 2 13 7000 6450"}));
    // Today's records stay for the next saving.
    QCOMPARE(collector.heldRecords().size(), 2);
}

void TestTelemetry::savingAfterMidnightWritesYesterdayOnce()
{
    // The two samples lie two seconds apart on either side of midnight, with no saving between
    // them, so one saving has to write both days.
    Clock::setSource([] { return at(Day, 23, 59, 59); });
    Telemetry collector(false, &m_db);
    collector.addSample("1/1", sample(12, 100, 200));
    Clock::setSource([] { return at(Day.addDays(1), 0, 0, 1); });
    collector.addSample("1/2", sample(12, 100, 200));
    save(collector);
    QCOMPARE(tableRows(), (QStringList{"2024-01-31 1 1 1 12 100 200", "2024-02-01 1 2 1 12 100 200"}));
    // Yesterday's record leaves memory once it is stored, so later savings have only the new day
    // to write.
    QCOMPARE(collector.heldRecords().size(), 1);
    QCOMPARE(collector.heldRecords().first().date, Day.addDays(1));
}

void TestTelemetry::failedSavingKeepsRecordsAndTable()
{
    Telemetry collector(false, &m_db);
    collector.addSample("1/1", sample(12, 100, 200));
    save(collector);
    QSqlQuery query(database());
    // The trigger refuses only device 99. The update of device 1 therefore succeeds first, and the
    // test can tell a rolled back transaction from one that stopped halfway.
    QVERIFY2(query.exec("CREATE TRIGGER refuse BEFORE INSERT ON Telemetry WHEN NEW.devNo = 99 "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
             qPrintable(query.lastError().text()));
    collector.addSample("1/1", sample(14, 300, 400));
    collector.addSample("1/99", sample(12, 100, 200));
    save(collector);   // device 1 is written first, then device 99 fails: all rolled back
    // The table still shows count 1 while memory holds count 2: a failed saving must lose neither
    // the stored row nor the samples gathered since.
    QCOMPARE(tableRows(), QStringList{"2024-01-31 1 1 1 12 100 200"});
    QCOMPARE(collector.heldRecords().size(), 2);
    QCOMPARE(collector.heldRecords().first().count, 2);

    QVERIFY(query.exec("DROP TRIGGER refuse"));
    // The same records are saved again without new samples. Device 1 now gets (12 + 14) / 2 = 13
    // with count 2, which shows that nothing was lost or counted twice by the failed attempt.
    save(collector);
    QCOMPARE(tableRows(), (QStringList{"2024-01-31 1 1 2 13 200 300", "2024-01-31 1 99 1 12 100 200"}));
}

void TestTelemetry::restartedCollectorContinuesTheDay()
{
    Intervals quick;
    // Short enough that the timed saving happens while the test waits. It is set before either
    // collector is built.
    quick.telemetrySaveMs = 10;
    Intervals::setCurrent(quick);
    {
        // The block ends this collector's life before the next one starts, as a restart would;
        // what the second one knows can then come only from the table.
        Telemetry collector(true, &m_db);
        collector.addSample("1A/3", sample(12.25, 7000, 6500));
        collector.addSample("1A/3", sample(12.5, 7002, 6500));
        // Nothing calls save() here, so the row is polled until the timer has written it. The
        // battery values are sums of powers of two, which makes 12.375 exact and the text
        // comparison reliable.
        QTRY_COMPARE_WITH_TIMEOUT(tableRows(), QStringList{"2024-01-31 26 3 2 12.375 7001 6500"},
                                  WaitLimit::databaseReadMs);
    }
    Telemetry restarted(true, &m_db);
    QCOMPARE(restarted.heldRecords().size(), 1);
    QCOMPARE(restarted.heldRecords().first().count, 2);
    QCOMPARE(restarted.heldRecords().first().battery_avg, 12.375);
    restarted.addSample("1A/3", sample(13.375, 7004, 6500));
    const TelemetryRecord &summary = restarted.heldRecords().first();
    QCOMPARE(summary.count, 3);
    // The stored average is weighted by its count: (12.375 * 2 + 13.375) / 3 = 12.7083..., and for
    // output1 (7001 * 2 + 7004) / 3 = 7002. Treating the stored row as one sample would give
    // 12.875.
    QCOMPARE(summary.battery_avg, 12.708333333333334);
    QCOMPARE(summary.battery_min, 12.25);
    QCOMPARE(summary.output1_avg, 7002);
    // Field 3, counted from 0, is the count. While the table has no row, value(0) gives an empty
    // string, so the polling goes on instead of failing on an index.
    QTRY_COMPARE_WITH_TIMEOUT(tableRows().value(0).section(QLatin1Char(' '), 3, 3), QStringLiteral("3"),
                              WaitLimit::databaseReadMs);
}

void TestTelemetry::clearRecordsEmptiesMemoryAndTable()
{
    Telemetry collector(false, &m_db);
    collector.addSample("1/1", sample(12, 100, 200));
    save(collector);
    QCOMPARE(tableRows().size(), 1);
    collector.clearRecords();
    QVERIFY(collector.heldRecords().isEmpty());
    QCOMPARE(tableRows(), QStringList());
}

// Both ends of the range belong to it, and a range turned round gives an empty result rather than
// being swapped.
void TestTelemetry::dbToJsonRange_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("dates");

    QTest::newRow("one day") << Day << Day << QStringList{"2024-01-31"};
    QTest::newRow("both days") << Day.addDays(-1) << Day << QStringList{"2024-01-30", "2024-01-31"};
    QTest::newRow("from after to") << Day << Day.addDays(-1) << QStringList();
    QTest::newRow("no rows in range") << Day.addDays(1) << Day.addDays(9) << QStringList();
}

void TestTelemetry::dbToJsonRange()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, dates);

    // The day before gets one sample and Day gets the two of the example. Both records stay in
    // memory until the single saving below writes them.
    Clock::setSource([] { return at(Day.addDays(-1)); });
    Telemetry collector(false, &m_db);
    collector.addSample("1/1", sample(12, 100, 200));
    Clock::setSource([] { return at(Day); });
    collector.addSample("1A/3", sample(12.5, 7000, 6500));
    collector.addSample("1A/3", sample(13.5, 7001, 6400));
    save(collector);

    const QJsonArray read = collector.dbToJson(from, to);
    QStringList readDates;
    for (const QJsonValue &value : read)
        readDates << value.toObject().value("date").toString();
    // The order in which dbToJson returns the rows is not part of what is tested, so the dates are
    // sorted before the comparison.
    readDates.sort();
    QCOMPARE(readDates, dates);
    for (const QJsonValue &value : read) {
        if (value.toObject().value("date") == "2024-01-31")
            QCOMPARE(value.toObject(), TelemetryRecord::toJson(exampleRecord()));
    }
}

void TestTelemetry::insertAveragesStoresTheDay()
{
    Telemetry collector(false, &m_db);
    collector.insertAverages(exampleRecord());
    // The row is stored with count 1 although the example record has count 2: insertAverages
    // writes the day's averages as a single entry, and the second call leaves that count at 1.
    QCOMPARE(tableRows(), QStringList{"2024-01-31 26 3 1 13 7000 6450"});
    // A day and device already stored: its row takes the new averages, no second row.
    TelemetryRecord later = exampleRecord();
    later.battery_avg = 12.25;
    later.output1_avg = 6900;
    later.output2_avg = 6300;
    collector.insertAverages(later);
    QCOMPARE(tableRows(), QStringList{"2024-01-31 26 3 1 12.25 6900 6300"});
}

void TestTelemetry::csvLineOfARecord()
{
    QString line;
    QTextStream out(&line);
    TelemetryRecord::writeCsv(out, exampleRecord());
    out.flush();
    // Battery values always carry three decimals and outputs none, and the line ends with the
    // count and a newline.
    QCOMPARE(line, QStringLiteral("2024-01-31;26;3;12.500;13.500;13.000;7000;7001;7000;6400;6500;6450;2\n"));

    // The newline has to go before parsing, since it belongs to the line's end and not to the
    // count field. The line has no field for the site, which is why it comes back null.
    const auto back = TelemetryRecord::fromCsvLine(line.trimmed());
    QVERIFY(back.has_value());
    QVERIFY(back->site.isNull());
    QVERIFY(back->sameKey(exampleRecord()));
    QCOMPARE(TelemetryRecord::toJson(*back), TelemetryRecord::toJson(exampleRecord()));
    QCOMPARE(back->count, 2);
}

void TestTelemetry::csvLineParsing_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("output1_min");
    QTest::addColumn<double>("battery_min");

    // Exactly thirteen fields are required. The row with fourteen has only a trailing semicolon
    // more, which already counts as an extra, empty field.
    QTest::newRow("twelve fields") << "2024-01-31;26;3;12.5;13.5;13;7000;7001;7000;6400;6500;6450" << false << QDate()
                                   << 0 << 0.0;
    QTest::newRow("fourteen fields") << "2024-01-31;26;3;12.5;13.5;13;7000;7001;7000;6400;6500;6450;2;"
                                     << false << QDate() << 0 << 0.0;
    QTest::newRow("outputs truncated") << "2024-01-31;26;3;12.5;13.5;13;7000.9;7001;7000;6400;6500;6450;2" << true
                                       << Day << 7000 << 12.5;
    QTest::newRow("negative truncated toward zero") << "2024-01-31;1;1;1;1;1;-5.7;0;0;0;0;0;1" << true << Day << -5
                                                    << 1.0;
    QTest::newRow("output past int reads 0") << "2024-01-31;1;1;1;1;1;1e20;0;0;0;0;0;1" << true << Day << 0 << 1.0;
    QTest::newRow("not a number reads 0") << "2024-01-31;1;1;x;1;1;y;0;0;0;0;0;1" << true << Day << 0 << 0.0;
    // An unreadable date does not reject the line: the record is returned with a null date and its
    // other fields filled, so callers cannot take a returned record as proof of a valid date.
    QTest::newRow("bad date is null") << "31.01.2024;1;1;1;1;1;5;0;0;0;0;0;1" << true << QDate() << 5 << 1.0;
}

void TestTelemetry::csvLineParsing()
{
    QFETCH(QString, line);
    QFETCH(bool, valid);

    // The expected message must be announced before the call that prints it. If it then fails to
    // appear, QtTest fails the test, so the message itself is checked too.
    if (!valid)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Invalid number of fields in line:"));
    const auto record = TelemetryRecord::fromCsvLine(line);
    QCOMPARE(record.has_value(), valid);
    if (!valid)
        return;
    QTEST(record->date, "date");
    QTEST(record->output1_min, "output1_min");
    QTEST(record->battery_min, "battery_min");
}

void TestTelemetry::jsonForm()
{
    TelemetryRecord record = exampleRecord();
    record.site = QStringLiteral("North");
    // More digits than the JSON form keeps: six significant digits turn this into 12.3457, while
    // 13.5 and 13 get no trailing zeros.
    record.battery_min = 12.3456789;
    const QJsonObject json = TelemetryRecord::toJson(record);
    // The site and the count are left out of the JSON although the record has both. The names come
    // sorted because QJsonObject keeps its keys in order.
    QCOMPARE(json.keys(), (QStringList{"battery_avg", "battery_max", "battery_min", "date", "devNo", "eqType",
                                       "output1_avg", "output1_max", "output1_min", "output2_avg", "output2_max",
                                       "output2_min"}));
    for (const QJsonValue &value : json)
        QVERIFY(value.isString());
    QCOMPARE(json.value("date").toString(), QStringLiteral("2024-01-31"));
    QCOMPARE(json.value("battery_min").toString(), QStringLiteral("12.3457"));
    QCOMPARE(json.value("battery_max").toString(), QStringLiteral("13.5"));
    QCOMPARE(json.value("battery_avg").toString(), QStringLiteral("13"));
    QCOMPARE(json.value("output2_avg").toString(), QStringLiteral("6450"));
}

void TestTelemetry::debugForm()
{
    QString text;
    // The temporary QDebug finishes writing when this statement ends, so the text is complete on
    // the next line. The space at its end comes from QDebug's automatic spacing.
    QDebug(&text) << exampleRecord();
    QCOMPARE(text, QStringLiteral("Record(2024-01-31, eqType: 26, devNo: 3, count: 2) "));
}

void TestTelemetry::csvSavingSortsAndCountsNothingTwice()
{
    Clock::setSource([] { return at(Day.addDays(-1)); });
    Telemetry collector(false, &m_db);
    collector.loadCsv();
    // Samples arrive for device 9 on the day before, then for devices 5 and 2, so the order of
    // arrival differs from the sorted order expected in the file.
    collector.addSample("1/9", sample(12, 100, 200));
    Clock::setSource([] { return at(Day); });
    collector.addSample("1/5", sample(12.5, 7000, 6500));
    collector.addSample("1/2", sample(12.5, 7000, 6500));
    collector.addSample("1/5", sample(13.5, 7001, 6400));
    save(collector, "savingToCSV");
    collector.addSample("1/2", sample(13.5, 7000, 6500));
    save(collector, "savingToCSV");
    // Saved a third time with nothing new. If a saving added the records in memory to those
    // already in the file, the counts of device 2 and device 5 would rise above 2.
    save(collector, "savingToCSV");

    QFile file(Telemetry::CsvFileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()),
             QStringLiteral("2024-01-30;1;9;12.000;12.000;12.000;100;100;100;200;200;200;1\n"
                            "2024-01-31;1;2;12.500;13.500;13.000;7000;7000;7000;6500;6500;6500;2\n"
                            "2024-01-31;1;5;12.500;13.500;13.000;7000;7001;7000;6400;6500;6450;2\n"));

    Telemetry reloaded(false, &m_db);
    reloaded.loadCsv();
    QCOMPARE(reloaded.heldRecords().size(), 3);
    for (const TelemetryRecord &record : reloaded.heldRecords())
        QCOMPARE(record.count, record.devNo == 9 ? 1 : 2);
    // Reloading and saving again leaves the file as it was.
    save(reloaded, "savingToCSV");
    // As the next test shows, a saving drops earlier days from memory, yet all three records are
    // still found here, so csvToJson does not depend on the held records alone.
    QCOMPARE(reloaded.csvToJson(Day.addDays(-1), Day).size(), 3);
}

void TestTelemetry::csvKeepsOtherDaysAndUnreadableLines()
{
    {
        // The inner block closes the file, and so writes it out, before the collector loads it.
        QFile file(Telemetry::CsvFileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("2024-01-01;1;1;12.000;12.000;12.000;100;100;100;200;200;200;4\n"
                   "damaged;line\n");
    }
    // Each announcement covers one message. The damaged line is met three times, once by loadCsv
    // and once by each of the two savings, which shows that a saving reads the file again before
    // writing it.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Invalid number of fields in line:"));
    Telemetry collector(false, &m_db);
    collector.loadCsv();
    QCOMPARE(collector.heldRecords().size(), 1);
    collector.addSample("1/1", sample(12, 100, 200));
    // The old day leaves memory with the first saving; the file keeps it.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Invalid number of fields in line:"));
    save(collector, "savingToCSV");
    QCOMPARE(collector.heldRecords().size(), 1);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Invalid number of fields in line:"));
    save(collector, "savingToCSV");

    QFile file(Telemetry::CsvFileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The damaged line is kept word for word, ahead of the sorted records, and the old day keeps
    // its count of 4 after two savings.
    QCOMPARE(QString::fromUtf8(file.readAll()),
             QStringLiteral("damaged;line\n"
                            "2024-01-01;1;1;12.000;12.000;12.000;100;100;100;200;200;200;4\n"
                            "2024-01-31;1;1;12.000;12.000;12.000;100;100;100;200;200;200;1\n"));
}

void TestTelemetry::csvToJsonRange_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("devices");

    QTest::newRow("from after to") << Day << Day.addDays(-1) << QStringList();
    QTest::newRow("one day") << Day << Day << QStringList{"2", "5"};
    // The devices are expected in the order of the file and the test does not sort them, unlike
    // the dates in dbToJsonRange.
    QTest::newRow("both days, file order") << Day.addDays(-1) << Day << QStringList{"9", "2", "5"};
}

void TestTelemetry::csvToJsonRange()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, devices);

    {
        QFile file(Telemetry::CsvFileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("2024-01-30;1;9;12.000;12.000;12.000;100;100;100;200;200;200;1\n"
                   "2024-01-31;1;2;12.500;13.500;13.000;7000;7000;7000;6500;6500;6500;2\n"
                   "2024-01-31;1;5;12.500;13.500;13.000;7000;7001;7000;6400;6500;6450;2\n");
    }
    Telemetry collector(false, &m_db);
    // The range covers both days in the file, so the empty result comes only from loadCsv not
    // having been called; csvToJson does not load the file by itself.
    QVERIFY(collector.csvToJson(Day.addDays(-9), Day).isEmpty());   // not loaded yet
    collector.loadCsv();
    QStringList read;
    for (const QJsonValue &value : collector.csvToJson(from, to))
        read << value.toObject().value("devNo").toString();
    QCOMPARE(read, devices);
}

// Supplies main() with an application object but no GUI, so the tests run without a display while
// timers, which the timed saving needs, still work.
QTEST_GUILESS_MAIN(TestTelemetry)
#include "tst_telemetry.moc"
