#include "TestSupport.h"
#include "WaitLimits.h"
#include "base/alarmlog/AlarmLogModel.h"
#include "base/alarmlog/AlarmLogReportCount.h"
#include "base/alarmlog/AlarmLogReportRows.h"
#include "base/database/AppDatabase.h"
#include "base/database/ConnectionThread.h"

#include <QSqlError>
#include <QSemaphore>
#include <QSqlQuery>
#include <QtTest>

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <memory>

namespace {

// Statements of the alarm log the window's connection runs.
int traced(unsigned, void *count, void *, void *text)
{
    if (QByteArray(static_cast<const char *>(text)).contains("logAlarm"))
        ++*static_cast<std::atomic<int> *>(count);
    return 0;
}

} // namespace

// The printed alarm log's rows: every row the filter passes at the moment the
// print is asked for, read from the database piece by piece while it prints.
class TestAlarmLogReportRows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowsStoredDuringThePrintAreNotPrinted_data();
    void rowsStoredDuringThePrintAreNotPrinted();
    void anyRecordReadsAsInOrder();
    void piecesBySiteAreTheDatabasesOrder();
    void recordsAtHandWaitForNoRead();

private:
    // Stores rows "src<first>" to "src<first + count - 1>", one second apart on
    // `day`, oldest first, in one transaction.
    static void storeRows(const QDate &day, int first, int count);
    // The sources the report answers for records 0 to count-1, in their order.
    static QStringList printedSources(AlarmLogReportRows &rows);
    // The rows of a print asked for now, counted as the panel counts them; `meanwhile`
    // runs while they are counted.
    static std::unique_ptr<AlarmLogReportRows> printRows(const AlarmLogFilter &filter, const AlarmLogOrder &sort,
                                                         const std::function<void()> &meanwhile = {});
    // A plain count of the rows stored up to `upToKey` whose day lies in `filter`'s window.
    static int plainCount(const AlarmLogFilter &filter, qint64 upToKey);

    std::unique_ptr<TempAppDir> m_dir;
};

void TestAlarmLogReportRows::init()
{
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installDatabase());
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
}

void TestAlarmLogReportRows::cleanup()
{
    AppDatabase::close();
    m_dir.reset();
}

void TestAlarmLogReportRows::storeRows(const QDate &day, int first, int count)
{
    QSqlDatabase db = QSqlDatabase::database();
    QVERIFY(db.transaction());
    QSqlQuery query;
    query.prepare(QStringLiteral("INSERT INTO logAlarm (datetime, site, source, reason, info) VALUES (?, ?, ?, ?, ?)"));
    for (int i = 0; i < count; ++i) {
        const QDateTime stamp(day, QTime(0, 0).addSecs(first + i));
        query.addBindValue(stamp.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss ")));
        query.addBindValue(QStringLiteral("North"));
        query.addBindValue(QStringLiteral("src%1").arg(first + i, 5, 10, QLatin1Char('0')));
        query.addBindValue(QStringLiteral("Fence1 Alarm"));
        query.addBindValue(QStringLiteral("Critical"));
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    }
    QVERIFY(db.commit());
}

QStringList TestAlarmLogReportRows::printedSources(AlarmLogReportRows &rows)
{
    QStringList sources;
    for (int record = 0; record < rows.recordCount(); ++record) {
        QVariant value;
        rows.answer(record, QStringLiteral("source"), value);
        sources << value.toString();
    }
    return sources;
}

std::unique_ptr<AlarmLogReportRows> TestAlarmLogReportRows::printRows(const AlarmLogFilter &filter,
                                                                     const AlarmLogOrder &sort,
                                                                     const std::function<void()> &meanwhile)
{
    AlarmLogReportCount count(filter, sort);
    QSignalSpy counted(&count, &AlarmLogReportCount::counted);
    if (meanwhile)
        meanwhile();
    if (!counted.wait(WaitLimit::databaseReadMs))
        return nullptr;
    return std::make_unique<AlarmLogReportRows>(count.query(), counted.first().first().toInt());
}

int TestAlarmLogReportRows::plainCount(const AlarmLogFilter &filter, qint64 upToKey)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT count(*) FROM logAlarm WHERE \"key\" <= ? AND "
                                 "substr(datetime, 7, 4) || substr(datetime, 4, 2) || substr(datetime, 1, 2) "
                                 "BETWEEN ? AND ?"));
    query.addBindValue(upToKey);
    query.addBindValue(filter.dateFrom.toString(QStringLiteral("yyyyMMdd")));
    query.addBindValue(filter.dateTo.toString(QStringLiteral("yyyyMMdd")));
    if (!query.exec() || !query.next())
        return -1;
    return query.value(0).toInt();
}

void TestAlarmLogReportRows::rowsStoredDuringThePrintAreNotPrinted_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("stored"); // rows stored before the print

    const int byKey = AlarmLogModel::KeyColumn, byTime = AlarmLogModel::DateTimeColumn;
    const int byInfo = AlarmLogModel::InfoColumn;
    // Newest first, the rows stored meanwhile would come first; oldest first, last.
    QTest::newRow("newest first, one piece") << byKey << int(Qt::DescendingOrder) << 30;
    QTest::newRow("newest first, several pieces")
        << byKey << int(Qt::DescendingOrder) << AlarmLogReportRows::pieceRows * 2 + 7;
    QTest::newRow("oldest first, several pieces")
        << byTime << int(Qt::AscendingOrder) << AlarmLogReportRows::pieceRows + 3;
    QTest::newRow("by info, several pieces") << byInfo << int(Qt::DescendingOrder) << AlarmLogReportRows::pieceRows + 3;
}

// The print reads the rows stored up to the newest key at its start: rows the
// station stores while it lays the pages out (its event loop runs meanwhile) are
// neither printed nor push the rows of the moment off the end of the count.
void TestAlarmLogReportRows::rowsStoredDuringThePrintAreNotPrinted()
{
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(int, stored);
    const QDate day(2024, 3, 3);
    // Rows outside the window, before and after it.
    storeRows(day.addDays(-2), 0, 25);
    storeRows(day.addDays(1), 0, 15);
    storeRows(day, 0, stored);

    AlarmLogFilter filter;
    filter.dateFrom = day.addDays(-1);
    filter.dateTo = day;
    const AlarmLogOrder sort{column, Qt::SortOrder(order)};
    const auto before = printRows(filter, sort);
    QVERIFY(before);
    const QStringList expected = printedSources(*before);
    QCOMPARE(expected.size(), stored);

    // Stored while the rows are counted, and again while the first pages are laid
    // out, before the first piece is read: newer rows in the window, placed among
    // the others by the order.
    const qint64 newestAtStart = AlarmLogQuery::newestKey();
    const auto rows = printRows(filter, sort, [&] { storeRows(day, stored, 40); });
    QVERIFY(rows);
    storeRows(day, stored + 40, 40);
    QCOMPARE(rows->recordCount(), plainCount(filter, newestAtStart));
    QCOMPARE(rows->recordCount(), stored);
    QCOMPARE(printedSources(*rows), expected);
}

// A page is laid out again wherever it lies (the preview jumps to the end, a print
// starts from the first page after the count): a record read out of order, on
// either side of a piece's edge, is the record read in order, in every order.
void TestAlarmLogReportRows::anyRecordReadsAsInOrder()
{
    const QDate day(2024, 3, 3);
    const int stored = AlarmLogReportRows::pieceRows * 3 + 11;
    storeRows(day, 0, stored);
    AlarmLogFilter filter;
    filter.dateFrom = day;
    filter.dateTo = day;
    const int piece = AlarmLogReportRows::pieceRows;
    const QVector<int> jumps{stored - 1, 0, 2 * piece, 2 * piece - 1, piece, stored - 1, piece - 1, 3 * piece, 1};
    for (const AlarmLogOrder &sort : {AlarmLogOrder{AlarmLogModel::KeyColumn, Qt::DescendingOrder},
                                      AlarmLogOrder{AlarmLogModel::DateTimeColumn, Qt::AscendingOrder},
                                      AlarmLogOrder{AlarmLogModel::InfoColumn, Qt::DescendingOrder},
                                      AlarmLogOrder{AlarmLogModel::SourceColumn, Qt::AscendingOrder}}) {
        const auto inOrder = printRows(filter, sort);
        QVERIFY(inOrder);
        const QStringList expected = printedSources(*inOrder);
        QCOMPARE(expected.size(), stored);
        QCOMPARE(QSet<QString>(expected.begin(), expected.end()).size(), stored);
        // Out of order before and after the pieces were read in order.
        const auto jumping = printRows(filter, sort);
        QVERIFY(jumping);
        for (int pass = 0; pass < 2; ++pass) {
            for (int record : jumps) {
                QVariant value;
                jumping->answer(record, QStringLiteral("source"), value);
                QCOMPARE(value.toString(), expected.at(record));
            }
            QCOMPARE(printedSources(*jumping), expected);
        }
    }
}

// A print sorted by Site over several pieces, its sites repeating across the
// pieces' edges: every record is the row the database's own ORDER BY puts there,
// each piece read on the print's reader, none on the window's thread.
void TestAlarmLogReportRows::piecesBySiteAreTheDatabasesOrder()
{
    const QDate day(2024, 3, 3);
    const int stored = AlarmLogReportRows::pieceRows * 4 + 17;
    storeRows(day, 0, stored);
    QSqlQuery sites;
    QVERIFY(sites.exec(QStringLiteral("UPDATE logAlarm SET site = CASE WHEN \"key\" % 9 = 0 THEN NULL "
                                      "ELSE 'Site ' || (\"key\" % 7) END")));
    AlarmLogFilter filter;
    filter.dateFrom = filter.dateTo = day;
    QStringList expected;
    QSqlQuery ordered;
    QVERIFY(ordered.exec(QStringLiteral("SELECT source FROM logAlarm ORDER BY ifnull(site, '') DESC, \"key\" DESC")));
    while (ordered.next())
        expected << ordered.value(0).toString();
    QCOMPARE(expected.size(), stored);

    const auto print = printRows(filter, AlarmLogOrder{AlarmLogModel::SiteColumn, Qt::DescendingOrder});
    QVERIFY(print);
    std::atomic<int> statements{0};
    sqlite3 *windowConnection = ConnectionThread::engine(QSqlDatabase::database());
    sqlite3_trace_v2(windowConnection, SQLITE_TRACE_STMT, &traced, &statements);
    const QStringList printed = printedSources(*print);
    sqlite3_trace_v2(windowConnection, 0, nullptr, nullptr);
    QCOMPARE(printed, expected);
    QCOMPARE(statements.load(), 0);
}

// A report asks whether a sheet's first and last records are at hand before it
// lays the sheet out: a piece the reader has not finished is not at hand (and is
// being read), a record said at hand is answered from a piece already read, and
// the piece after the one laid out is read ahead meanwhile.
void TestAlarmLogReportRows::recordsAtHandWaitForNoRead()
{
    const int piece = AlarmLogReportRows::pieceRows;
    const int count = piece * 3 + 7;
    // Each release lets the reader finish one piece.
    QSemaphore released;
    std::atomic<int> finished{0};
    const auto rowOf = [](int record) {
        AlarmLogRow row;
        row.key = record + 1;
        row.source = QString::number(record);
        return row;
    };
    AlarmLogReportRows rows(
        [&](const QString &, const AlarmLogRow *after, int first, int size) {
            released.acquire();
            const int from = after ? int(after->key) : first;
            QVector<AlarmLogRow> read;
            for (int record = from; record < std::min(from + size, count); ++record)
                read.append(rowOf(record));
            ++finished;
            return read;
        },
        count);
    // The reader goes with the rows: none of its pieces may be left held.
    const auto releaseAll = qScopeGuard([&released] { released.release(100); });

    QVERIFY(!rows.isAtHand(0));
    QVERIFY(!rows.isAtHand(0));
    released.release();
    QTRY_VERIFY_WITH_TIMEOUT(rows.isAtHand(0), WaitLimit::databaseReadMs);
    QCOMPARE(finished.load(), 1);
    QCOMPARE(rows.rowAt(0)->source, QStringLiteral("0"));
    // The next piece is asked for once the first is laid out, and held.
    QVERIFY(rows.isAtHand(piece - 1));
    QVERIFY(!rows.isAtHand(piece));
    for (int next = 1; next * piece < count; ++next) {
        released.release();
        QTRY_VERIFY_WITH_TIMEOUT(rows.isAtHand(next * piece), WaitLimit::databaseReadMs);
        QCOMPARE(finished.load(), next + 1);
    }
    QVERIFY(rows.isAtHand(count - 1));
    // Read again from the start, as a print's second pass reads: in order, every row.
    released.release(100);
    for (int record = 0; record < count; ++record)
        QCOMPARE(rows.rowAt(record)->source, QString::number(record));
    QVERIFY(rows.isAtHand(count));
}

QTEST_MAIN(TestAlarmLogReportRows)
#include "tst_alarmlogreportrows.moc"
