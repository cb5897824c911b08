#include "base/database/AppDatabase.h"
#include "base/logtables/VoltageLog.h"
#include "base/model/Node.h"
#include "base/sdk/EnergizerEncoder.h"

#include "TestSupport.h"
#include "WaitLimits.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

// The voltage log against a real application database: which readings the sampling
// cycle keeps, marker rows, one transaction per tick, and the summaries and chart
// samples read back per site.
class TestVoltageLog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readingsLandInTheirWindows();
    void aTickOfManySitesIsOneTransaction();
    void aRowWithoutARecordGivesNoSample();
    void aWallClockStepNeitherStopsNorDoublesSampling_data();
    void aWallClockStepNeitherStopsNorDoublesSampling();
    void summaries_data();
    void summaries();
    void chartSamplesCarryTheSitesMarkers();

private:
    struct Row
    {
        QString stamp;
        double voltage;
        int sector;
        int energizer;
        QString site;
    };
    static QList<Row> storedRows();
    static void insert(const QString &stamp, double voltage, int sector, int energizer, const QString &site);
    // An energizer state row at `address` of a site, reading the given voltages.
    Node *energizer(int address, double battery, double output1, double output2);
    // Both clocks `seconds` past the start; the wall clock set off by `wallStep` more.
    void setClocks(int seconds, int wallStep = 0);

    std::unique_ptr<TempAppDir> m_dir;
    std::unique_ptr<Node> m_site;
    const QDateTime m_start = QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0));
    QDateTime m_now = m_start;
    qint64 m_monotonicMs = 0;
};

void TestVoltageLog::init()
{
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installDatabase());
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
    setClocks(0);
    Clock::setSource([this] { return m_now; });
    Clock::setMonotonicSource([this] { return m_monotonicMs; });
    m_site = std::make_unique<Node>(QStringLiteral("North"));
}

void TestVoltageLog::cleanup()
{
    m_site.reset();
    Clock::setSource({});
    Clock::setMonotonicSource({});
    AppDatabase::close();
    m_dir.reset();
}

void TestVoltageLog::setClocks(int seconds, int wallStep)
{
    // The monotonic clock starts far from zero, as the system's does.
    m_monotonicMs = (1000000 + qint64(seconds)) * 1000;
    m_now = m_start.addSecs(seconds + wallStep);
}

Node *TestVoltageLog::energizer(int address, double battery, double output1, double output2)
{
    while (m_site->childCount() < address)
        new Node(QStringLiteral("Energ%1").arg(m_site->childCount() + 1), m_site.get());
    Node *node = m_site->child(address - 1);
    setEnergizerParam(&node->deviceData, Velkor::BatteryVoltage, battery, RecordLayout::Station);
    setEnergizerParam(&node->deviceData, Velkor::FenceOutputVoltage_1, output1, RecordLayout::Station);
    setEnergizerParam(&node->deviceData, Velkor::FenceOutputVoltage_2, output2, RecordLayout::Station);
    return node;
}

QList<TestVoltageLog::Row> TestVoltageLog::storedRows()
{
    QList<Row> rows;
    QSqlQuery query(QStringLiteral(
        "SELECT datetime, voltage, sector, energizer_no, orn FROM logVoltage ORDER BY \"key\""));
    while (query.next()) {
        rows.append({query.value(0).toString(), query.value(1).toDouble(), query.value(2).toInt(),
                     query.value(3).toInt(), query.value(4).toString()});
    }
    return rows;
}

void TestVoltageLog::insert(const QString &stamp, double voltage, int sector, int energizer, const QString &site)
{
    QSqlQuery query;
    query.prepare(QStringLiteral(
        "INSERT INTO logVoltage (datetime, voltage, sector, energizer_no, orn) VALUES (?, ?, ?, ?, ?)"));
    for (const QVariant &value : {QVariant(stamp), QVariant(voltage), QVariant(sector), QVariant(energizer),
                                  QVariant(site)})
        query.addBindValue(value);
    QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
}

void TestVoltageLog::readingsLandInTheirWindows()
{
    VoltageLog log;
    Node *node = energizer(3, 13.5, 7400, 6100);
    const double battery = node->energizerParam(Velkor::BatteryVoltage).toDouble();
    const double output1 = node->energizerParam(Velkor::FenceOutputVoltage_1).toDouble();
    const double output2 = node->energizerParam(Velkor::FenceOutputVoltage_2).toDouble();
    QVERIFY(battery > 0 && output1 > 0 && output2 > 0);

    // A marker goes in whatever the cycle.
    setClocks(10);
    log.writeVoltageLog(QStringLiteral("127.0.0.5"), nullptr);
    for (int second : {100, 230, 240, 270, 300, 470, 531}) {
        setClocks(second);
        log.writeVoltageLog(QStringLiteral("127.0.0.5"), node);
    }
    QVERIFY(log.flush());

    // 100 s is too early; 230 and 240 s are in the window; 270 s is late, is written
    // and starts the next cycle, so 300 s (30 s in) is dropped, 470 s (200 s in) and
    // 531 s (261 s in, starting the next) are written.
    QStringList stamps;
    const QList<Row> rows = storedRows();
    for (const Row &row : rows)
        stamps << row.stamp.mid(11);
    QCOMPARE(stamps, QStringList({"10:00:10", "10:03:50", "10:03:50", "10:03:50", "10:04:00", "10:04:00", "10:04:00",
                                  "10:04:30", "10:04:30", "10:04:30", "10:07:50", "10:07:50", "10:07:50", "10:08:51",
                                  "10:08:51", "10:08:51"}));
    QCOMPARE(rows.first().energizer, 0);
    QCOMPARE(rows.first().voltage, 0.0);
    QCOMPARE(rows.first().sector, 0);
    QCOMPARE(rows.first().site, QStringLiteral("127.0.0.5"));
    QCOMPARE(rows.at(0).stamp, QStringLiteral("2026-12-14 10:00:10"));
    for (int sample = 1; sample < rows.size(); sample += 3) {
        QCOMPARE(rows.at(sample).sector, -1);
        QCOMPARE(rows.at(sample).voltage, battery);
        QCOMPARE(rows.at(sample + 1).sector, 0);
        QCOMPARE(rows.at(sample + 1).voltage, output1);
        QCOMPARE(rows.at(sample + 2).sector, 1);
        QCOMPARE(rows.at(sample + 2).voltage, output2);
        for (int offset = 0; offset < 3; ++offset)
            QCOMPARE(rows.at(sample + offset).energizer, 3);
    }
}

void TestVoltageLog::aTickOfManySitesIsOneTransaction()
{
    constexpr int sites = 100;
    constexpr int energizers = 32;
    VoltageLog log;
    setClocks(230);
    QSqlQuery query;
    QVERIFY(query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
    query.finish();
    for (int address = 1; address <= energizers; ++address)
        energizer(address, 12, 7000, 7000);
    for (int site = 0; site < sites; ++site) {
        for (int address = 1; address <= energizers; ++address)
            log.writeVoltageLog(QStringLiteral("127.0.%1.1").arg(site), m_site->child(address - 1));
    }
    // Nothing is written before the tick's turn has ended.
    QCOMPARE(storedRows().size(), 0);
    QCOMPARE(log.pendingCount(), sites * energizers * 3);
    QTRY_COMPARE_WITH_TIMEOUT(log.pendingCount(), 0, WaitLimit::databaseReadMs);
    QCOMPARE(storedRows().size(), sites * energizers * 3);
    // One commit writes each changed page once; a commit per row would write a
    // frame for the table and each index, several for every row.
    QVERIFY(query.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")) && query.next());
    const int walFrames = query.value(1).toInt();
    QVERIFY2(walFrames > 0 && walFrames < sites * energizers * 3 / 10, qPrintable(QString::number(walFrames)));
}

// The reading is the record a row held before the one arriving: before its first
// record (at the link's start, or after a lost link cleared it) there is none, and
// no 0 V is written for it.
void TestVoltageLog::aRowWithoutARecordGivesNoSample()
{
    VoltageLog log;
    setClocks(230);
    auto *fresh = new Node(QStringLiteral("Energ1"), m_site.get());
    log.writeVoltageLog(QStringLiteral("127.0.0.5"), fresh);
    fresh->deviceData.assign(32, 0); // cleared by a lost link
    log.writeVoltageLog(QStringLiteral("127.0.0.5"), fresh);
    QVERIFY(log.flush());
    QCOMPARE(storedRows().size(), 0);

    log.writeVoltageLog(QStringLiteral("127.0.0.5"), energizer(1, 13.5, 7400, 6100));
    QVERIFY(log.flush());
    const QList<Row> rows = storedRows();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.first().voltage, 13.5);
}

void TestVoltageLog::aWallClockStepNeitherStopsNorDoublesSampling_data()
{
    QTest::addColumn<int>("wallStep");
    QTest::newRow("no step") << 0;
    QTest::newRow("six hours back") << -6 * 3600;
    QTest::newRow("thirty seconds back") << -30;
    QTest::newRow("six hours forward") << 6 * 3600;
    QTest::newRow("a day back, past midnight") << -24 * 3600;
}

// An energizer reports every 5 s for 20 minutes; after 2 minutes the system time is
// set. The readings kept are those the windows keep without a step, each stamped
// with the wall clock's time when it came.
void TestVoltageLog::aWallClockStepNeitherStopsNorDoublesSampling()
{
    QFETCH(int, wallStep);
    constexpr int stepAt = 120;
    constexpr int end = 1200;
    VoltageLog log;
    Node *node = energizer(1, 12, 7000, 6000);
    for (int second = 5; second <= end; second += 5) {
        setClocks(second, second >= stepAt ? wallStep : 0);
        log.writeVoltageLog(QStringLiteral("127.0.0.5"), node);
    }
    QVERIFY(log.flush());

    // A window keeps the readings 200 to 260 s into its cycle; the first one later
    // is kept too and starts the next cycle.
    QStringList expected;
    for (int cycleStart = 0; cycleStart + 200 <= end; cycleStart += 265) {
        for (int second = cycleStart + 200; second <= cycleStart + 265 && second <= end; second += 5) {
            const QString stamp = m_start.addSecs(second + wallStep).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            expected << stamp << stamp << stamp;
        }
    }
    QStringList stamps;
    for (const Row &row : storedRows())
        stamps << row.stamp;
    QCOMPARE(stamps, expected);
}

void TestVoltageLog::summaries_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    // energizer, sector, maximum, minimum, average
    QTest::addColumn<QList<QVariantList>>("expected");
    const QDate first(2026, 12, 1);
    QTest::newRow("battery, both days") << int(VoltageLog::Battery) << first << first.addDays(1)
                                        << QList<QVariantList>{{2, -1, 13.46, 11.0, 12.23}, {5, -1, 9.6, 9.6, 9.6}};
    QTest::newRow("battery, one day") << int(VoltageLog::Battery) << first << first
                                      << QList<QVariantList>{{2, -1, 13.46, 11.0, 12.23}};
    QTest::newRow("battery, second day only") << int(VoltageLog::Battery) << first.addDays(1) << first.addDays(1)
                                              << QList<QVariantList>{{5, -1, 9.6, 9.6, 9.6}};
    QTest::newRow("outputs") << int(VoltageLog::Outputs) << first << first.addDays(1)
                             << QList<QVariantList>{{2, 0, 7500.0, 7399.2, 7449.6}, {2, 1, 5000.0, 5000.0, 5000.0}};
    QTest::newRow("no day of samples") << int(VoltageLog::Outputs) << first.addDays(3) << first.addDays(5)
                                       << QList<QVariantList>{};
}

void TestVoltageLog::summaries()
{
    QFETCH(int, kind);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QList<QVariantList>, expected);
    const QString north = QStringLiteral("127.0.0.5");
    insert("2026-12-01 00:00:00", 13.46, -1, 2, north);
    insert("2026-12-01 23:59:59", 11.0, -1, 2, north);
    insert("2026-12-01 12:00:00", 12.23, -1, 2, north);
    insert("2026-12-02 08:00:00", 9.6, -1, 5, north);
    insert("2026-12-01 08:00:00", 7500, 0, 2, north);
    insert("2026-12-01 08:00:00", 7399.2, 0, 2, north);
    insert("2026-12-02 08:00:00", 5000, 1, 2, north);
    // Markers of the site and samples of another site, and of the day after the
    // range, count nowhere.
    insert("2026-12-01 09:00:00", 0, 0, 0, north);
    insert("2026-12-01 10:00:00", 99, -1, 2, QStringLiteral("127.0.0.6"));
    insert("2026-12-01 10:00:00", 1, 0, 2, QStringLiteral("127.0.0.6"));
    insert("2026-12-03 00:00:00", 1, -1, 2, north);
    insert("2026-12-03 00:00:00", 1, 0, 2, north);

    const auto summaries = VoltageLog::summaries(north, from, to, VoltageLog::Kind(kind));
    QList<QVariantList> actual;
    for (const VoltageLog::Summary &summary : summaries) {
        actual << QVariantList{summary.energizer, summary.sector, summary.maximum, summary.minimum,
                               qRound(summary.average * 100) / 100.0};
    }
    // Averages compared to the hundredth: 12.23 is (13.46 + 11 + 12.23) / 3.
    QList<QVariantList> rounded;
    for (QVariantList row : expected) {
        row[4] = qRound(row.at(4).toDouble() * 100) / 100.0;
        rounded << row;
    }
    QCOMPARE(actual, rounded);
}

void TestVoltageLog::chartSamplesCarryTheSitesMarkers()
{
    const QString north = QStringLiteral("127.0.0.5");
    insert("2026-12-01 08:00:00", 7000, 0, 2, north);
    insert("2026-12-01 09:00:00", 0, 0, 0, north);
    insert("2026-12-01 10:00:00", 7100, 0, 2, north);
    insert("2026-12-01 10:00:00", 12, -1, 2, north);
    insert("2026-12-01 10:00:00", 6000, 1, 2, north);
    insert("2026-12-01 10:00:00", 6000, 0, 3, north);
    insert("2026-12-01 09:30:00", 0, 0, 0, QStringLiteral("127.0.0.6"));
    insert("2026-12-02 00:00:00", 7200, 0, 2, north);

    const QVector<QPointF> points = VoltageLog::samples(north, QDate(2026, 12, 1), QDate(2026, 12, 1), 2, 0);
    const auto at = [](const char *stamp) {
        return double(QDateTime::fromString(QLatin1String(stamp), QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                          .toMSecsSinceEpoch());
    };
    QCOMPARE(points, QVector<QPointF>({{at("2026-12-01 08:00:00"), 7000},
                                       {at("2026-12-01 09:00:00"), 0},
                                       {at("2026-12-01 10:00:00"), 7100}}));
}

QTEST_GUILESS_MAIN(TestVoltageLog)
#include "tst_voltagelog.moc"
