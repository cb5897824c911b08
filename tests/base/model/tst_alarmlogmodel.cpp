#include "base/model/AlarmLogModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

constexpr int pageRows = 10;
constexpr int storedCount = 35;
const QDate day(2024, 3, 3);
const QStringList sites{"North", "Depot", "South gate", "Gate", "East"};

AlarmLogRow storedRow(int key)
{
    const QString stamp = QDateTime(day, QTime(8, 0).addSecs(key)).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss "));
    return {key, stamp, sites.at(key % sites.size()), QStringLiteral("Energ%1").arg(key), QStringLiteral("Fence1 Alarm"),
            QStringLiteral("Critical"), 0};
}

// A row arriving now, not stored yet: newer than every stored one.
AlarmLogRow newRow(int number, const QString &site)
{
    const QString stamp =
        QDateTime(day, QTime(9, 0).addSecs(number)).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss "));
    return {0, stamp, site, QStringLiteral("new%1").arg(number), QStringLiteral("Fence1 Alarm"),
            QStringLiteral("Critical"), quint64(number + 1)};
}

// The answers of one reading, held until the test lets them through, as a reader
// whose thread is slow would hold them.
struct HeldAnswers
{
    std::function<void(QVector<AlarmLogRow>)> firstRows;
    std::function<void(int)> counted;
    QVector<AlarmLogRow> first;
    int count = 0;

    // The places of new rows asked for, each answered when given.
    std::vector<std::function<void()>> places;

    void giveFirstRows() { firstRows(first); }
    void giveCount() { counted(count); }
    void givePlaces()
    {
        const auto asked = std::move(places);
        places.clear();
        for (const auto &answer : asked)
            answer();
    }
};

// The stored rows as a list in memory, in the model's order.
class ListedRows : public AlarmLogPages
{
public:
    ListedRows(QVector<AlarmLogRow> rows, const AlarmLogOrder &order, std::vector<std::shared_ptr<HeldAnswers>> &held)
        : m_rows(std::move(rows))
        , m_order(order)
        , m_held(held)
    {
        std::stable_sort(m_rows.begin(), m_rows.end(), precedes());
    }

    void read(int rows, QObject *, std::function<void(QVector<AlarmLogRow>)> firstRows,
              std::function<void(int)> counted) override
    {
        auto answers = std::make_shared<HeldAnswers>();
        answers->firstRows = std::move(firstRows);
        answers->counted = std::move(counted);
        answers->first = at(0, rows);
        answers->count = m_rows.size();
        m_held.push_back(answers);
        m_answers = answers;
    }
    QVector<AlarmLogRow> after(const AlarmLogRow &row, int count) const override
    {
        const auto next = std::upper_bound(m_rows.cbegin(), m_rows.cend(), row, precedes());
        return at(int(next - m_rows.cbegin()), count);
    }
    QVector<AlarmLogRow> before(const AlarmLogRow &row, int count) const override
    {
        const int end = int(std::lower_bound(m_rows.cbegin(), m_rows.cend(), row, precedes()) - m_rows.cbegin());
        const int start = std::max(0, end - count);
        return at(start, end - start);
    }
    QVector<AlarmLogRow> at(int offset, int count) const override { return m_rows.mid(offset, count); }
    void precedingLater(const AlarmLogRow &row, QObject *, std::function<void(int)> counted) override
    {
        const int place = int(std::count_if(m_rows.cbegin(), m_rows.cend(),
                                            [&](const AlarmLogRow &stored) { return precedes()(stored, row); }));
        m_answers->places.push_back([place, counted] { counted(place); });
    }

private:
    std::function<bool(const AlarmLogRow &, const AlarmLogRow &)> precedes() const
    {
        const AlarmLogOrder order = m_order;
        return [order](const AlarmLogRow &a, const AlarmLogRow &b) { return order.precedes(a, b); };
    }

    QVector<AlarmLogRow> m_rows;
    AlarmLogOrder m_order;
    std::vector<std::shared_ptr<HeldAnswers>> &m_held;
    std::shared_ptr<HeldAnswers> m_answers;
};

// The model's rows, top first, by source.
QStringList shownSources(const AlarmLogModel &model)
{
    QStringList sources;
    for (int row = 0; row < model.rowCount(); ++row)
        sources << model.index(row, AlarmLogModel::SourceColumn).data().toString();
    return sources;
}

// The sources of `rows` as the model shows them in `order`.
QStringList sourcesInOrder(QVector<AlarmLogRow> rows, const AlarmLogOrder &order)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const AlarmLogRow &a, const AlarmLogRow &b) { return order.precedes(a, b); });
    QStringList sources;
    for (const AlarmLogRow &row : qAsConst(rows))
        sources << row.source;
    return sources;
}

// A model over the stored rows whose reader holds every reading's answers until
// the test gives them; checked on every change.
class HeldLog
{
public:
    HeldLog()
    {
        for (int key = 1; key <= storedCount; ++key)
            m_stored << storedRow(key);
        m_model.setReader([this](const AlarmLogFilter &,
                                 const AlarmLogOrder &by) { return std::make_unique<ListedRows>(m_stored, by, m_held); },
                          pageRows);
    }

    struct Parts
    {
        const QVector<AlarmLogRow> &stored;
        std::vector<std::shared_ptr<HeldAnswers>> &held;
        AlarmLogModel &model;
    };
    Parts parts() { return {m_stored, m_held, m_model}; }

private:
    QVector<AlarmLogRow> m_stored;
    std::vector<std::shared_ptr<HeldAnswers>> m_held;
    AlarmLogModel m_model;
    QAbstractItemModelTester m_tester{&m_model, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

} // namespace

class TestAlarmLogModel : public QObject
{
    Q_OBJECT

private slots:
    void newRowsShowWhileTheLogIsRead_data();
    void newRowsShowWhileTheLogIsRead();
    void anEarlierReadingIsIgnored();
    void rowsWaitForTheirPlace_data();
    void rowsWaitForTheirPlace();
};

void TestAlarmLogModel::newRowsShowWhileTheLogIsRead_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<bool>("countFirst");

    const int up = Qt::AscendingOrder, down = Qt::DescendingOrder;
    QTest::newRow("newest first, first page first") << 0 << down << false;
    QTest::newRow("newest first, count first") << 0 << down << true;
    QTest::newRow("oldest first, first page first") << int(AlarmLogModel::DateTimeColumn) << up << false;
    QTest::newRow("oldest first, count first") << int(AlarmLogModel::DateTimeColumn) << up << true;
    QTest::newRow("by site, first page first") << int(AlarmLogModel::SiteColumn) << up << false;
    QTest::newRow("by site, count first") << int(AlarmLogModel::SiteColumn) << up << true;
    QTest::newRow("by site, last first") << int(AlarmLogModel::SiteColumn) << down << false;
}

// The model answers at once, showing the rows that arrive, while its reading is
// held; once the reading's answers come, in either order, it shows every stored
// row and every new row once, in the order.
void TestAlarmLogModel::newRowsShowWhileTheLogIsRead()
{
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(bool, countFirst);

    HeldLog log;
    auto [stored, held, model] = log.parts();
    model.sort(column, Qt::SortOrder(order));
    QSignalSpy reading(&model, &AlarmLogModel::readingChanged);
    model.setFilter(AlarmLogFilter{day, day});
    QCOMPARE(held.size(), size_t(1));
    QVERIFY(model.isReading());
    QCOMPARE(reading.count(), 1);
    QCOMPARE(model.rowCount(), 0);

    // Rows of sites before, among and after the stored ones.
    const QVector<AlarmLogRow> arriving{newRow(1, "Depot"), newRow(2, "Zulu"), newRow(3, "Alpha")};
    model.addNewRows(arriving.mid(0, 2));
    QCOMPARE(model.rowCount(), 2);

    if (countFirst) {
        held.front()->giveCount();
        QVERIFY(model.isReading());
        QCOMPARE(model.rowCount(), 2);
    }
    held.front()->giveFirstRows();
    QVERIFY(!model.isReading());
    QCOMPARE(model.isCounting(), !countFirst);
    if (!countFirst) {
        QCOMPARE(model.rowCount(), pageRows + 2);
        model.addNewRows(arriving.mid(2));
        QCOMPARE(model.rowCount(), pageRows + 3);
        held.front()->giveCount();
        QVERIFY(!model.isCounting());
    } else {
        model.addNewRows(arriving.mid(2));
    }
    QCOMPARE(reading.count(), countFirst ? 2 : 3);
    // A row among stored rows not in memory shows when the database places it.
    held.front()->givePlaces();

    QCOMPARE(shownSources(model), sourcesInOrder(stored + arriving, {column, Qt::SortOrder(order)}));
}

// A reading overtaken by another (a filter changed, a header clicked) before its
// answers came: they change nothing.
void TestAlarmLogModel::anEarlierReadingIsIgnored()
{
    HeldLog log;
    auto [stored, held, model] = log.parts();
    model.setFilter(AlarmLogFilter{day, day});
    model.sort(AlarmLogModel::SiteColumn, Qt::AscendingOrder);
    QCOMPARE(held.size(), size_t(2));

    held.front()->giveFirstRows();
    held.front()->giveCount();
    QVERIFY(model.isReading());
    QCOMPARE(model.rowCount(), 0);
    held.back()->giveFirstRows();
    held.back()->giveCount();
    QVERIFY(!model.isReading() && !model.isCounting());
    QCOMPARE(model.rowCount(), storedCount);
    // Sorted by site, not in the time order the first reading gave.
    QCOMPARE(model.index(0, AlarmLogModel::SiteColumn).data().toString(), QStringLiteral("Depot"));
    QCOMPARE(model.index(storedCount - 1, AlarmLogModel::SiteColumn).data().toString(), QStringLiteral("South gate"));
}

void TestAlarmLogModel::rowsWaitForTheirPlace_data()
{
    QTest::addColumn<bool>("readAgain");
    QTest::newRow("places given") << false;
    QTest::newRow("read again before the places came") << true;
}

// Under a text order, a new row whose place lies among stored rows not in memory
// waits, off the view, for the database to count the rows before it: one count per
// value, however many rows share it. The rows then show in their places, each
// once, with the keys given them meanwhile; a reading that overtakes the counts
// places them itself, and the late answers change nothing.
void TestAlarmLogModel::rowsWaitForTheirPlace()
{
    QFETCH(bool, readAgain);
    HeldLog log;
    auto [stored, held, model] = log.parts();
    model.sort(AlarmLogModel::SiteColumn, Qt::AscendingOrder);
    model.setFilter(AlarmLogFilter{day, day});
    held.front()->giveFirstRows();
    held.front()->giveCount();
    QCOMPARE(model.rowCount(), storedCount);

    // "Fox" and "Gate" fall among the middle pages, never read; "Alpha" goes first.
    const QVector<AlarmLogRow> arriving{newRow(1, "Gate"), newRow(2, "Fox"), newRow(3, "Alpha"), newRow(4, "Gate")};
    model.addNewRows(arriving.mid(0, 3));
    model.addNewRows(arriving.mid(3));
    QCOMPARE(model.rowCount(), storedCount + 1);
    QCOMPARE(held.front()->places.size(), size_t(2));
    model.markStored({{100, {}, {}, {}, {}, {}, arriving.at(0).serial}});

    if (readAgain) {
        // The new reading holds what the table holds; the late answers add nothing.
        model.reload();
        held.back()->giveFirstRows();
        held.back()->giveCount();
        held.front()->givePlaces();
        QCOMPARE(model.rowCount(), storedCount);
        QVERIFY(held.back()->places.empty());
        return;
    }
    held.front()->givePlaces();
    const QStringList expected = sourcesInOrder(stored + arriving, {AlarmLogModel::SiteColumn, Qt::AscendingOrder});
    QCOMPARE(shownSources(model), expected);
    QVERIFY(model.index(expected.indexOf("new1"), 0).data(AlarmLogModel::StoredRole).toBool());
    QVERIFY(!model.index(expected.indexOf("new4"), 0).data(AlarmLogModel::StoredRole).toBool());
}

QTEST_MAIN(TestAlarmLogModel)
#include "tst_alarmlogmodel.moc"
