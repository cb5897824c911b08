#include "TestSupport.h"
#include "WaitLimits.h"
#include "base/alarmlog/AlarmLogQuery.h"
#include "base/alarmlog/StoredAlarmRows.h"
#include "base/database/AppDatabase.h"
#include "base/database/ConnectionThread.h"

#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <memory>

// The stored rows of the alarm log panel, read by its two reader threads from a
// real database: a place far into a window sorted by a text, asked for as soon as
// the window is counted (a drag of the scroll bar), comes with the rows the query
// gives there, and every answer comes on the window's thread, which reads nothing.
class TestStoredAlarmRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void aDragAfterTheCountLandsOnItsRows_data();
    void aDragAfterTheCountLandsOnItsRows();
    void aPageGivenUpNeverAnswers();
    void aSortedCountGivenUpStopsMidStatement();
    void aNewRowsPlaceIsFoundFromTheAnchors_data();
    void aNewRowsPlaceIsFoundFromTheAnchors();
    void answersForAContextGoneAreDropped();

private:
    std::unique_ptr<TempAppDir> m_dir;
};

namespace {

constexpr int pageRows = 100;
// Three days, the last two of them the window: more rows than a window sorted in
// memory takes, so that a text order reads its own index.
const AlarmLogFilter window{QDate(2024, 3, 2), QDate(2024, 3, 3)};

// Statements of the alarm log the window's connection runs, counted by the
// database engine.
int traced(unsigned, void *count, void *, void *text)
{
    if (QByteArray(static_cast<const char *>(text)).contains("logAlarm"))
        ++*static_cast<std::atomic<int> *>(count);
    return 0;
}

// Counts of the alarm log a reader's connection runs.
int tracedCount(unsigned, void *count, void *, void *text)
{
    if (QByteArray(static_cast<const char *>(text)).contains("SELECT count(*) FROM logAlarm"))
        ++*static_cast<std::atomic<int> *>(count);
    return 0;
}

QVector<qint64> keysOf(const QVector<AlarmLogRow> &rows)
{
    QVector<qint64> keys;
    for (const AlarmLogRow &row : rows)
        keys << row.key;
    return keys;
}

} // namespace

void TestStoredAlarmRows::initTestCase()
{
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installDatabase());
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
    QSqlQuery query;
    QSqlDatabase::database().transaction();
    // Sites and infos missing on some rows, which sort as empty texts.
    QVERIFY2(query.exec(QStringLiteral(
                 "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 29999) "
                 "INSERT INTO logAlarm (datetime, site, source, reason, info) SELECT "
                 "printf('%02d.03.2024 %02d:%02d:%02d ', 1 + i / 10000, i % 10000 / 3600, i % 3600 / 60, i % 60), "
                 "CASE WHEN i % 13 = 0 THEN NULL ELSE 'Site ' || (i % 41) END, 'Energ' || (i % 32), "
                 "'Fence1 Alarm', CASE WHEN i % 7 = 0 THEN NULL ELSE 'Critical' END FROM n")),
             qPrintable(query.lastError().text()));
    QVERIFY(QSqlDatabase::database().commit());
}

void TestStoredAlarmRows::cleanupTestCase()
{
    AppDatabase::close();
    m_dir.reset();
}

void TestStoredAlarmRows::aDragAfterTheCountLandsOnItsRows_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("direction");
    QTest::newRow("by Site") << int(AlarmLogModel::SiteColumn) << Qt::AscendingOrder;
    QTest::newRow("by Site, descending") << int(AlarmLogModel::SiteColumn) << Qt::DescendingOrder;
    QTest::newRow("by Info") << int(AlarmLogModel::InfoColumn) << Qt::AscendingOrder;
    QTest::newRow("newest first") << int(AlarmLogModel::KeyColumn) << Qt::DescendingOrder;
}

// Places on a page's border, inside a page and in the last page, each asked for
// without a neighbour read (a drag), once the count has come: the rows there, as
// the query counts them off; the count is the window's.
void TestStoredAlarmRows::aDragAfterTheCountLandsOnItsRows()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, direction);
    const AlarmLogOrder order{column, direction};
    const AlarmLogQuery oracle(window, order);
    const int total = oracle.count();
    QVERIFY(total > 15000);

    std::atomic<int> statements{0};
    sqlite3 *windowConnection = ConnectionThread::engine(QSqlDatabase::database());
    QVERIFY(windowConnection);
    ConnectionThread pageReader(QStringLiteral("test page reader"));
    ConnectionThread countReader(QStringLiteral("test count reader"));
    StoredAlarmRows stored(window, order, pageReader, countReader);
    QThread *const windowThread = QThread::currentThread();
    bool elsewhere = false;
    const auto onWindowThread = [&] { elsewhere = elsewhere || QThread::currentThread() != windowThread; };

    sqlite3_trace_v2(windowConnection, SQLITE_TRACE_STMT, &traced, &statements);
    int counted = -2;
    int firstRows = -1;
    stored.read(
        pageRows, this,
        [&](QVector<AlarmLogRow> rows, qint64) {
            onWindowThread();
            firstRows = rows.size();
        },
        [&](int count) {
            onWindowThread();
            counted = count;
        });
    QTRY_COMPARE_WITH_TIMEOUT(counted, total, WaitLimit::databaseReadMs);
    QCOMPARE(firstRows, pageRows);

    const QVector<int> places{total / 2, total / 2 + 37, pageRows * 41, total - 30};
    QVector<QVector<AlarmLogRow>> answers(places.size());
    int answered = 0;
    for (int asked = 0; asked < places.size(); ++asked) {
        stored.rowsLater(places.at(asked), std::min(pageRows, total - places.at(asked)), nullptr, nullptr, this,
                         ConnectionThread::abandonFlag(), [&, asked](QVector<AlarmLogRow> rows) {
                             onWindowThread();
                             answers[asked] = std::move(rows);
                             ++answered;
                         });
    }
    QTRY_COMPARE_WITH_TIMEOUT(answered, places.size(), WaitLimit::databaseReadMs);
    sqlite3_trace_v2(windowConnection, 0, nullptr, nullptr);
    QCOMPARE(statements.load(), 0);
    QVERIFY(!elsewhere);
    for (int asked = 0; asked < places.size(); ++asked) {
        const int place = places.at(asked);
        QCOMPARE(keysOf(answers.at(asked)), keysOf(oracle.rowsAt(place, pageRows)));
    }
}

// A page whose reading is given up (the view dragged on) never answers, and the
// page asked for after it does.
void TestStoredAlarmRows::aPageGivenUpNeverAnswers()
{
    const AlarmLogOrder order{AlarmLogModel::SiteColumn, Qt::AscendingOrder};
    ConnectionThread pageReader(QStringLiteral("test page reader"));
    ConnectionThread countReader(QStringLiteral("test count reader"));
    StoredAlarmRows stored(window, order, pageReader, countReader);
    bool olderAnswered = false;
    QVector<AlarmLogRow> newer;
    const AlarmLogAbandon older = ConnectionThread::abandonFlag();
    stored.rowsLater(12000, pageRows, nullptr, nullptr, this, older,
                     [&](QVector<AlarmLogRow>) { olderAnswered = true; });
    *older = true;
    stored.rowsLater(200, pageRows, nullptr, nullptr, this, ConnectionThread::abandonFlag(),
                     [&](QVector<AlarmLogRow> rows) { newer = std::move(rows); });
    QTRY_VERIFY_WITH_TIMEOUT(!newer.isEmpty(), WaitLimit::databaseReadMs);
    // The answers come in the order asked: the older one would have come first.
    QVERIFY(!olderAnswered);
    QCOMPARE(keysOf(newer), keysOf(AlarmLogQuery(window, order).rowsAt(200, pageRows)));
}

// The count of a text order, one statement that sorts the window, stops within it
// when its reading is given up: no row of it is walked.
void TestStoredAlarmRows::aSortedCountGivenUpStopsMidStatement()
{
    int walked = -2;
    int visited = 0;
    QSemaphore done;
    {
        ConnectionThread reader(QStringLiteral("test count reader"));
        const ConnectionThread::Abandon abandon = ConnectionThread::abandonFlag();
        reader.post(
            [&, abandon](const QString &connection) {
                // Given up as the count starts: only the statement itself can see it.
                *abandon = true;
                const AlarmLogQuery query(window, AlarmLogOrder{AlarmLogModel::SiteColumn, Qt::AscendingOrder}, -1,
                                          connection);
                walked = query.walkSorted([](int) { return true; }, [&](int, const AlarmLogRow &) {
                    ++visited;
                    return true;
                });
                done.release();
            },
            abandon);
        done.acquire();
    }
    QCOMPARE(walked, -1);
    QCOMPARE(visited, 0);
}

void TestStoredAlarmRows::aNewRowsPlaceIsFoundFromTheAnchors_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("direction");
    QTest::addColumn<QString>("value");
    const int site = AlarmLogModel::SiteColumn;
    const int info = AlarmLogModel::InfoColumn;
    QTest::newRow("a site's rows, ascending") << site << Qt::AscendingOrder << "Site 20";
    QTest::newRow("a site's rows, descending") << site << Qt::DescendingOrder << "Site 20";
    QTest::newRow("between two sites") << site << Qt::AscendingOrder << "Site 20x";
    QTest::newRow("before every site") << site << Qt::AscendingOrder << "A";
    QTest::newRow("after every site") << site << Qt::AscendingOrder << "Zone";
    QTest::newRow("after every site, descending") << site << Qt::DescendingOrder << "Zone";
    QTest::newRow("no site") << site << Qt::AscendingOrder << "";
    QTest::newRow("no info, descending") << info << Qt::DescendingOrder << "";
    QTest::newRow("an info's rows") << info << Qt::AscendingOrder << "Critical";
}

// A new row under a text order whose place no page in memory tells is placed by
// the reader once the window is counted: among the anchors the count noted and at
// most a page past one, where counting the rows before it took a step into the
// table per row (a minute and a half at ten million rows, holding every page).
void TestStoredAlarmRows::aNewRowsPlaceIsFoundFromTheAnchors()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, direction);
    QFETCH(QString, value);
    const AlarmLogOrder order{column, direction};
    AlarmLogRow added{0, QStringLiteral("03.03.2024 10:00:00 "), QStringLiteral("Site 3"), QStringLiteral("Energ3"),
                      QStringLiteral("Fence1 Alarm"), QStringLiteral("Critical"), 1};
    (column == AlarmLogModel::SiteColumn ? added.site : added.info) = value;
    const int expected = AlarmLogQuery(window, order, AlarmLogQuery::newestKey()).countPreceding(added);
    QVERIFY(expected >= 0);

    // Before the readers, whose connections it is traced from until they close.
    std::atomic<int> counts{0};
    ConnectionThread pageReader(QStringLiteral("test page reader"));
    ConnectionThread countReader(QStringLiteral("test count reader"));
    countReader.post([&counts](const QString &connection) {
        sqlite3_trace_v2(ConnectionThread::engine(QSqlDatabase::database(connection, false)), SQLITE_TRACE_STMT,
                         &tracedCount, &counts);
    });
    StoredAlarmRows stored(window, order, pageReader, countReader);
    int counted = -2;
    stored.read(pageRows, this, [](QVector<AlarmLogRow>, qint64) {}, [&](int count) { counted = count; });
    QTRY_VERIFY_WITH_TIMEOUT(counted > 0, WaitLimit::databaseReadMs);

    int place = -2;
    stored.precedingLater(added, this, [&](int preceding) { place = preceding; });
    QTRY_VERIFY_WITH_TIMEOUT(place != -2, WaitLimit::databaseReadMs);
    QCOMPARE(place, expected);
    QCOMPARE(counts.load(), 0);
}

// A second view of the log, or a print's model, may go while the readers it asked,
// which are not its own, read on: the answers that come after it are dropped
// (delivered to it, they would run on freed memory), and the readers serve others.
void TestStoredAlarmRows::answersForAContextGoneAreDropped()
{
    const AlarmLogOrder order{AlarmLogModel::SiteColumn, Qt::AscendingOrder};
    ConnectionThread pageReader(QStringLiteral("test page reader"));
    ConnectionThread countReader(QStringLiteral("test count reader"));
    StoredAlarmRows stored(window, order, pageReader, countReader);
    // Every job of the gone context runs after it went.
    QSemaphore going;
    pageReader.post([&going](const QString &) { going.acquire(); });
    int answers = 0;
    auto *gone = new QObject;
    stored.read(pageRows, gone, [&](QVector<AlarmLogRow>, qint64) { ++answers; }, [&](int) { ++answers; });
    stored.rowsLater(pageRows * 3, pageRows, nullptr, nullptr, gone, ConnectionThread::abandonFlag(),
                     [&](QVector<AlarmLogRow>) { ++answers; });
    stored.precedingLater(AlarmLogRow{0, QString(), QStringLiteral("Site 20"), QString(), QString(), QString(), 0}, gone, [&](int) { ++answers; });
    delete gone;
    going.release();

    // Both readers are through with the gone context's jobs once they read for this one.
    int counted = -2;
    stored.read(pageRows, this, [](QVector<AlarmLogRow>, qint64) {}, [&](int count) { counted = count; });
    QTRY_VERIFY_WITH_TIMEOUT(counted > 0, WaitLimit::databaseReadMs);
    QSemaphore through;
    countReader.post([&through](const QString &) { through.release(); });
    through.acquire();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(answers, 0);
}

QTEST_MAIN(TestStoredAlarmRows)
#include "tst_storedalarmrows.moc"
