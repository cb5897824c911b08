#include "base/alarmlog/AlarmLogFilter.h"
#include "base/alarmlog/AlarmLogModel.h"
#include "base/alarmlog/AlarmLogQuery.h"
#include "base/alarmlog/AlarmLogReportRows.h"
#include "base/database/AppDatabase.h"

#include "TestSupport.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <optional>

// The alarm log asked of a real application database: the stored rule against the
// rule that judges new rows, pages that continue from a row in every order and
// reach every row (empty and missing texts too), and the print held to the rows of
// its start.
class TestAlarmLogQuery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void oneRuleForNewAndStoredRows_data();
    void oneRuleForNewAndStoredRows();
    void generatedStampsAreJudgedAlike();
    void pagesReachEveryRowInEveryOrder_data();
    void pagesReachEveryRowInEveryOrder();
    void rowsWithoutAStampLieBelowEveryStamp_data();
    void rowsWithoutAStampLieBelowEveryStamp();
    void placeOfANewRowIsCounted_data();
    void placeOfANewRowIsCounted();
    void printHoldsTheRowsOfItsStart();
    void aReadingOfAnEmptyTableHoldsNoLaterRow();

private:
    std::unique_ptr<TempAppDir> m_dir;
};

namespace {

const QString insertRow =
    QStringLiteral("INSERT INTO logAlarm (datetime, site, source, reason, info) VALUES (?, ?, ?, ?, ?)");

// A text, or SQL NULL for a null string (as a zone on/off row stores no info).
QVariant textOrNull(const QString &text)
{
    return text.isNull() ? QVariant(QVariant::String) : QVariant(text);
}

bool store(const QVector<AlarmLogRow> &rows)
{
    QSqlDatabase db = QSqlDatabase::database();
    db.transaction();
    QSqlQuery query;
    query.prepare(insertRow);
    for (const AlarmLogRow &row : rows) {
        for (const QString &text : {row.datetime, row.site, row.source, row.reason, row.info})
            query.addBindValue(textOrNull(text));
        if (!query.exec()) {
            qWarning().noquote() << query.lastError().text();
            return false;
        }
    }
    return db.commit();
}

bool clearTable()
{
    return QSqlQuery().exec(QStringLiteral("DELETE FROM logAlarm"));
}

QVector<AlarmLogRow> everyRow()
{
    QVector<AlarmLogRow> rows;
    QSqlQuery query;
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT \"key\", datetime, site, source, reason, info FROM logAlarm")))
        return rows;
    while (query.next()) {
        rows.append({query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString(),
                     query.value(3).toString(), query.value(4).toString(), query.value(5).toString(), 0});
    }
    return rows;
}

// The keys of the rows the new rows' rule passes, in the order, worked out here.
QVector<qint64> expectedKeys(const AlarmLogFilter &filter, const AlarmLogOrder &order)
{
    QVector<AlarmLogRow> rows = everyRow();
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const AlarmLogRow &row) { return !filter.accepts(row); }),
               rows.end());
    std::sort(rows.begin(), rows.end(), [&](const AlarmLogRow &a, const AlarmLogRow &b) { return order.precedes(a, b); });
    QVector<qint64> keys;
    for (const AlarmLogRow &row : qAsConst(rows))
        keys << row.key;
    return keys;
}

QVector<qint64> keysOf(const QVector<AlarmLogRow> &rows)
{
    QVector<qint64> keys;
    for (const AlarmLogRow &row : rows)
        keys << row.key;
    return keys;
}

// The windows both rules are asked about; a day of the year 10000 lies after every
// stamp, whose year has four digits.
QVector<AlarmLogFilter> windows()
{
    return {{QDate(2024, 3, 1), QDate(2024, 3, 2)},
            {QDate(2000, 1, 1), QDate(9999, 12, 31)},
            {QDate(9999, 12, 31), QDate(9999, 12, 31)},
            {QDate(2000, 1, 1), QDate(10000, 1, 1)},
            {QDate(10000, 1, 1), QDate(10000, 1, 2)},
            {QDate(), QDate(10000, 1, 1)},
            {QDate(), QDate(2024, 3, 2)},
            {QDate(), QDate()}};
}

const QString valid = QStringLiteral("02.03.2024 10:00:00 ");

} // namespace

void TestAlarmLogQuery::initTestCase()
{
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installDatabase());
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
}

void TestAlarmLogQuery::cleanupTestCase()
{
    AppDatabase::close();
    m_dir.reset();
}

void TestAlarmLogQuery::oneRuleForNewAndStoredRows_data()
{
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<bool>("hasDate");

    QTest::newRow("as written") << valid << true;
    QTest::newRow("without the final blank") << valid.trimmed() << true;
    QTest::newRow("tab and line ends after") << valid.trimmed() + "\t\r\n " << true;
    QTest::newRow("blank before") << " " + valid << false;
    QTest::newRow("tab before") << "\t" + valid << false;
    QTest::newRow("no-break blank after") << valid.trimmed() + QChar(0x00a0) << false;
    QTest::newRow("ideographic blank before") << QChar(0x3000) + valid << false;
    QTest::newRow("no-break blank inside") << QString(valid).replace(10, 1, QChar(0x00a0)) << false;
    QTest::newRow("plus in the day") << "+2.03.2024 10:00:00 " << false;
    QTest::newRow("plus in the year") << "02.03.+024 10:00:00 " << false;
    QTest::newRow("plus in the seconds") << "02.03.2024 10:00:+0 " << false;
    QTest::newRow("emoji after") << valid.trimmed() + QString::fromUcs4(U"\U0001F600") << false;
    QTest::newRow("emoji before") << QString::fromUcs4(U"\U0001F600") + valid << false;
    QTest::newRow("mathematical digit") << "02.03.2024 10:00:0" + QString::fromUcs4(U"\U0001D7E2") << false;
    QTest::newRow("arabic-indic digit") << QString(valid).replace(0, 1, QChar(0x0660)) << false;
    QTest::newRow("letter after") << valid.trimmed() + "x" << false;
    QTest::newRow("30 February") << "30.02.2024 10:00:00 " << false;
    QTest::newRow("29 February of a leap year") << "29.02.2024 10:00:00 " << true;
    QTest::newRow("29 February of 2023") << "29.02.2023 10:00:00 " << false;
    QTest::newRow("29 February of 1900") << "29.02.1900 10:00:00 " << false;
    QTest::newRow("29 February of 2000") << "29.02.2000 10:00:00 " << true;
    QTest::newRow("31 April") << "31.04.2024 10:00:00 " << false;
    QTest::newRow("day 0") << "00.03.2024 10:00:00 " << false;
    QTest::newRow("month 0") << "02.00.2024 10:00:00 " << false;
    QTest::newRow("hour 24") << "02.03.2024 24:00:00 " << false;
    QTest::newRow("second 60") << "02.03.2024 10:00:60 " << false;
    QTest::newRow("year 0") << "02.03.0000 10:00:00 " << false;
    QTest::newRow("year 1") << "01.01.0001 00:00:00 " << true;
    QTest::newRow("last day of 9999") << "31.12.9999 23:59:59 " << true;
    QTest::newRow("short") << "02.03.2024 10:00" << false;
    QTest::newRow("empty") << QString("") << false;
    QTest::newRow("none") << QString() << false;
}

// A row the new rows' rule shows is one the database gives, and the other way
// round, for every window (a last day of 31.12.9999, no first day, none at all).
void TestAlarmLogQuery::oneRuleForNewAndStoredRows()
{
    QFETCH(QString, stamp);
    QFETCH(bool, hasDate);
    QVERIFY(clearTable());
    const AlarmLogRow row{0, stamp, "North", "Energ1", "Fence1 Alarm", "Critical", 0};
    QVERIFY(store({row}));
    QCOMPARE(AlarmLogFilter::stampDay(stamp).isValid(), hasDate);
    for (const AlarmLogFilter &window : windows()) {
        const bool live = window.accepts(row);
        const int stored = AlarmLogQuery(window, AlarmLogOrder()).count();
        QVERIFY2(stored == (live ? 1 : 0), qPrintable(QStringLiteral("%1 to %2: new %3, stored %4")
                                                         .arg(window.dateFrom.toString(), window.dateTo.toString())
                                                         .arg(live)
                                                         .arg(stored)));
    }
}

// Stamps made by changing a character or two of a valid one: both rules agree on
// each, in every window (counted whole and in pieces), and the time order pages through them (the stamps without
// a date too, shown when the window has no first day) without losing or repeating one.
void TestAlarmLogQuery::generatedStampsAreJudgedAlike()
{
    QVERIFY(clearTable());
    const QVector<QString> pieces{" ",  "\t", "+", "-", "0", "9", "3", "1", ".", ":", "x",
                                  QString(QChar(0x00a0)), QString(QChar(0x2003)), QString(QChar(0xfffd)),
                                  QString::fromUcs4(U"\U0001D7E2"), QString::fromUcs4(U"\U0001F600"), ""};
    QRandomGenerator random(71);
    QVector<AlarmLogRow> rows;
    for (int i = 0; i < 1500; ++i) {
        QString stamp = QDateTime(QDate(2024, 2, 28), QTime(23, 0)).addSecs(i * 97).toString("dd.MM.yyyy hh:mm:ss ");
        const int changes = i % 3;
        for (int change = 0; change < changes; ++change) {
            const int at = int(random.bounded(stamp.size() + 1));
            const QString &piece = pieces.at(int(random.bounded(pieces.size())));
            if (random.bounded(2) == 0 && at < stamp.size())
                stamp.replace(at, 1, piece);
            else
                stamp.insert(at, piece);
        }
        rows.append({0, stamp, "North", QStringLiteral("src%1").arg(i), i % 7 == 0 ? "Zone On" : "Fence1",
                     i % 5 == 0 ? QString() : "Critical", 0});
    }
    QVERIFY(store(rows));
    for (const AlarmLogFilter &window : windows()) {
        for (const Qt::SortOrder direction : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            const AlarmLogOrder order{AlarmLogModel::DateTimeColumn, direction};
            const QVector<qint64> expected = expectedKeys(window, order);
            AlarmLogQuery query(window, order);
            QCOMPARE(query.count(), expected.size());
            // Counted a piece of the window at a time, each row in one piece.
            QCOMPARE(query.count([] { return true; }), expected.size());
            QVector<AlarmLogRow> read;
            for (QVector<AlarmLogRow> page = query.rows(nullptr, 13); !page.isEmpty();
                 page = query.rows(&read.last(), 13)) {
                read += page;
                QVERIFY2(read.size() <= expected.size(),
                         qPrintable(QStringLiteral("%1 to %2, %3: after %4 (%5)")
                                        .arg(window.dateFrom.toString(), window.dateTo.toString())
                                        .arg(direction)
                                        .arg(page.first().key)
                                        .arg(page.first().datetime)));
            }
            QCOMPARE(keysOf(read), expected);
        }
    }
    // A count given up after its first day.
    int asked = 0;
    QCOMPARE(AlarmLogQuery(windows().first(), AlarmLogOrder()).count([&asked] { return asked++ < 1; }), -1);
    QCOMPARE(asked, 2);
}

void TestAlarmLogQuery::pagesReachEveryRowInEveryOrder_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("wide"); // more rows than a window sorted in memory takes
    for (const bool wide : {false, true}) {
        for (int column = AlarmLogModel::KeyColumn; column <= AlarmLogModel::InfoColumn; ++column)
            QTest::addRow("column %d, %s window", column, wide ? "wide" : "narrow") << column << wide;
    }
}

// Forward from the top, backward from the end, and from a place counted off: the
// same rows as the new rows' rule sorted here, once each, empty and missing texts
// sorting as empty; and every page after the first is a range of an index.
void TestAlarmLogQuery::pagesReachEveryRowInEveryOrder()
{
    QFETCH(int, column);
    QFETCH(bool, wide);
    static bool filled = false;
    if (!filled) {
        QVERIFY(clearTable());
        QVector<AlarmLogRow> rows;
        // 22,000 rows over three days, the first two of them narrow windows.
        const QStringList sites{"North", "South gate", "", "Depot", QString::fromUtf8("S\u00fcd")};
        const QStringList reasons{"Fence1 Alarm", "Zone On", "Zone Off", "Link lost", "Gate"};
        for (int i = 0; i < 22000; ++i) {
            const bool zone = i % 5 == 1 || i % 5 == 2;
            const QDateTime at = QDateTime(QDate(2024, 3, 1), QTime(0, 0)).addSecs(i < 300 ? i * 100 : 86400 * 2 + i);
            rows.append({0, at.toString("dd.MM.yyyy hh:mm:ss "), i % 11 == 0 ? QString() : sites.at(i % 5),
                         QStringLiteral("Energ%1").arg(i % 40), reasons.at(i % 5),
                         zone ? (i % 3 ? QString() : QString("")) : QStringList{"OK", "Warning", "Critical"}.at(i % 3),
                         0});
        }
        QVERIFY(store(rows));
        filled = true;
    }
    const AlarmLogFilter filter =
        wide ? AlarmLogFilter{QDate(2024, 3, 1), QDate(2024, 3, 3)} : AlarmLogFilter{QDate(2024, 3, 1), QDate(2024, 3, 1)};
    for (const Qt::SortOrder direction : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        const AlarmLogOrder order{column, direction};
        const QVector<qint64> expected = expectedKeys(filter, order);
        QVERIFY(expected.size() > (wide ? 20000 : 200));
        const AlarmLogQuery query(filter, order);
        QCOMPARE(query.count(), expected.size());
        const int pageRows = wide ? 997 : 23;

        QVector<AlarmLogRow> forward;
        for (QVector<AlarmLogRow> page = query.rows(nullptr, pageRows); !page.isEmpty();
             page = query.rows(&forward.last(), pageRows)) {
            forward += page;
            QVERIFY(forward.size() <= expected.size());
        }
        QCOMPARE(keysOf(forward), expected);

        QVector<AlarmLogRow> backward = query.rowsFromEnd(0, pageRows);
        for (QVector<AlarmLogRow> page = query.rowsBefore(backward.first(), pageRows); !page.isEmpty();
             page = query.rowsBefore(backward.first(), pageRows)) {
            backward = page + backward;
            QVERIFY(backward.size() <= expected.size());
        }
        QCOMPARE(keysOf(backward), expected);

        const int middle = expected.size() / 2;
        QCOMPARE(keysOf(query.rowsAt(middle, pageRows)), expected.mid(middle, pageRows));

        // The sorted walk, which counts a text order and notes where its pages start,
        // meets the pages row for row, and a page goes on from the key and value it
        // gives as from the row itself.
        QVector<qint64> walked;
        std::optional<AlarmLogRow> atMiddle;
        const int rowsWalked = query.walkSorted([](int) { return true; }, [&](int index, const AlarmLogRow &row) {
            walked << row.key;
            if (index == middle)
                atMiddle = row;
            return true;
        });
        QCOMPARE(rowsWalked, expected.size());
        QCOMPARE(walked, expected);
        QVERIFY(atMiddle);
        QCOMPARE(keysOf(query.rows(&*atMiddle, pageRows)), expected.mid(middle + 1, pageRows));
        QCOMPARE(keysOf(query.rowsBefore(*atMiddle, pageRows)), expected.mid(middle - pageRows, pageRows));
        QCOMPARE(keysOf(query.rowsFromEnd(middle, pageRows)), expected.mid(expected.size() - middle - pageRows, pageRows));

        // Through an index, never a scan of the table; a wide window in the order's
        // own index, so without sorting.
        for (const QString &step : query.plan(&forward.at(middle))) {
            QVERIFY2(step.startsWith("SEARCH logAlarm USING INDEX") || step.contains("TEMP B-TREE"), qPrintable(step));
            QVERIFY2(!(wide && step.contains("TEMP B-TREE")), qPrintable(step));
        }
    }
}

void TestAlarmLogQuery::placeOfANewRowIsCounted_data()
{
    QTest::addColumn<int>("column");
    for (int column = AlarmLogModel::DateTimeColumn; column <= AlarmLogModel::InfoColumn; ++column)
        QTest::addRow("column %d", column) << column;
}

void TestAlarmLogQuery::rowsWithoutAStampLieBelowEveryStamp_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QDate>("lastDay");
    QTest::addColumn<int>("shown");
    for (const int column : {int(AlarmLogModel::KeyColumn), int(AlarmLogModel::DateTimeColumn)}) {
        QTest::addRow("column %d, a last day", column) << column << QDate(2024, 3, 2) << 60;
        // No date passes: the rows without one only.
        QTest::addRow("column %d, no last day", column) << column << QDate() << 26;
    }
}

// A stamp another program left NULL has no date: a window without a first day
// shows the row, in time order below every stamp (a text that reads year first
// below "-- " too), where the rows of the database and the rows judged here put
// it alike, and every page reaches it, forward and backward.
void TestAlarmLogQuery::rowsWithoutAStampLieBelowEveryStamp()
{
    QFETCH(int, column);
    QFETCH(QDate, lastDay);
    QFETCH(int, shown);
    QVERIFY(clearTable());
    QVector<AlarmLogRow> rows;
    for (int i = 0; i < 60; ++i) {
        QString stamp = QDateTime(QDate(2024, 3, 1), QTime(10, 0)).addSecs(i * 600).toString("dd.MM.yyyy hh:mm:ss ");
        if (i % 4 == 0)
            stamp = QString();
        else if (i % 7 == 1)
            stamp = QStringLiteral("123456!"); // read year first: "!-45-12 ", below "-- "
        else if (i % 11 == 2)
            stamp = QStringLiteral("");
        rows.append({0, stamp, "North", QStringLiteral("Energ%1").arg(i), "Fence1 Alarm", "Critical", 0});
    }
    QVERIFY(store(rows));
    const AlarmLogFilter filter{QDate(), lastDay};
    const AlarmLogRow added{0, "01.03.2024 12:00:00 ", "North", "new", "Fence1 Alarm", "Critical", 1};
    for (const Qt::SortOrder direction : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        const AlarmLogOrder order{column, direction};
        const QVector<qint64> expected = expectedKeys(filter, order);
        QCOMPARE(expected.size(), shown);
        const AlarmLogQuery query(filter, order, AlarmLogQuery::newestKey());
        QCOMPARE(keysOf(query.rowsAt(0, 100)), expected);

        QVector<AlarmLogRow> forward;
        for (QVector<AlarmLogRow> page = query.rows(nullptr, 7); !page.isEmpty();
             page = query.rows(&forward.last(), 7)) {
            forward += page;
            QVERIFY(forward.size() <= expected.size());
        }
        QCOMPARE(keysOf(forward), expected);

        QVector<AlarmLogRow> backward = query.rowsFromEnd(0, 7);
        for (QVector<AlarmLogRow> page = query.rowsBefore(backward.first(), 7); !page.isEmpty();
             page = query.rowsBefore(backward.first(), 7)) {
            backward = page + backward;
            QVERIFY(backward.size() <= expected.size());
        }
        QCOMPARE(keysOf(backward), expected);

        int walked = 0;
        QCOMPARE(query.walk(&forward.at(10), [](int) { return true; },
                            [&](int, const AlarmLogRow &row) {
                                return 11 + walked < expected.size() && row.key == expected.at(11 + walked++);
                            }),
                 expected.size() - 11);

        const int preceding = int(std::count_if(forward.cbegin(), forward.cend(),
                                                [&](const AlarmLogRow &row) { return order.precedes(row, added); }));
        QCOMPARE(query.countPreceding(added), preceding);
    }
}

// A row stored after the query (or not stored yet) goes where the rows read with it
// put it: after the rows of its value when the order ascends, before them when it
// descends.
void TestAlarmLogQuery::placeOfANewRowIsCounted()
{
    QFETCH(int, column);
    QVERIFY(clearTable());
    QVector<AlarmLogRow> rows;
    for (int i = 0; i < 300; ++i) {
        rows.append({0, QDateTime(QDate(2024, 3, 1), QTime(0, 0)).addSecs(i * 60).toString("dd.MM.yyyy hh:mm:ss "),
                     QStringLiteral("Site%1").arg(i % 4), QStringLiteral("Energ%1").arg(i % 6), "Fence1 Alarm",
                     i % 2 ? QString() : QStringLiteral("Critical %1").arg(i % 3), 0});
    }
    QVERIFY(store(rows));
    const AlarmLogFilter filter{QDate(2024, 3, 1), QDate(2024, 3, 1)};
    const AlarmLogRow added{0, "01.03.2024 02:00:00 ", "Site2", "Energ3", "Fence1 Alarm", QString(), 1};
    for (const Qt::SortOrder direction : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        const AlarmLogOrder order{column, direction};
        const AlarmLogQuery query(filter, order, AlarmLogQuery::newestKey());
        QVector<AlarmLogRow> all = query.rowsAt(0, 1000);
        const int expected =
            int(std::count_if(all.cbegin(), all.cend(), [&](const AlarmLogRow &row) { return order.precedes(row, added); }));
        QCOMPARE(query.countPreceding(added), expected);
    }
}

// A reading that starts on an empty table holds no row: the rows stored after it
// began come to the panel as new rows, never once more among the stored ones.
void TestAlarmLogQuery::aReadingOfAnEmptyTableHoldsNoLaterRow()
{
    QVERIFY(clearTable());
    const qint64 newest = AlarmLogQuery::newestKey();
    QCOMPARE(newest, qint64(0));
    QVERIFY(store({{0, valid, "North", "later", "Fence1 Alarm", "Critical", 0}}));
    const AlarmLogFilter filter{QDate(2024, 3, 1), QDate(2024, 3, 2)};
    const AlarmLogQuery held(filter, AlarmLogOrder(), newest);
    QCOMPARE(held.count(), 0);
    QVERIFY(held.rows(nullptr, 10).isEmpty());
    QCOMPARE(AlarmLogQuery(filter, AlarmLogOrder()).count(), 1);
}

// A print counts the rows when it starts and reads them a piece at a time: rows
// stored meanwhile, the newest under the default order, are not among them.
void TestAlarmLogQuery::printHoldsTheRowsOfItsStart()
{
    QVERIFY(clearTable());
    QVector<AlarmLogRow> rows;
    for (int i = 0; i < 1200; ++i)
        rows.append({0, valid, "North", QStringLiteral("old%1").arg(i), "Fence1 Alarm", "Critical", 0});
    QVERIFY(store(rows));
    const AlarmLogFilter filter{QDate(2024, 3, 1), QDate(2024, 3, 2)};
    AlarmLogReportRows print(AlarmLogQuery(filter, {}, AlarmLogQuery::newestKey()), AlarmLogQuery(filter, {}).count());
    QCOMPARE(print.recordCount(), 1200);
    QVERIFY(store({{0, valid, "North", "new", "Fence1 Alarm", "Critical", 0}}));

    QStringList sources;
    for (int record = 0; record < print.recordCount(); ++record) {
        QVariant source;
        print.answer(record, "source", source);
        sources << source.toString();
    }
    QCOMPARE(sources.first(), QStringLiteral("old1199"));
    QCOMPARE(sources.last(), QStringLiteral("old0"));
    QVERIFY(!sources.contains("new"));
    QCOMPARE(QSet<QString>(sources.cbegin(), sources.cend()).size(), 1200);
}

QTEST_GUILESS_MAIN(TestAlarmLogQuery)
#include "tst_alarmlogquery.moc"
