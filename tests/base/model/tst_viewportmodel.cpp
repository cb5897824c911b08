/*
 * Checks that ViewportModel shows the rows of a source model from its top row on, at most a span
 * of them. A table of changes, stored as functions, drives the main test: each is run on the
 * source or the viewport, and the outcome is compared with the expected top, the row count and the
 * source's own texts. FollowedRows keeps a second copy fed by signals, so a right answer with a
 * wrong signal fails too; it has to be made after the set-up and before the change. The last test
 * marks source rows with a role to play rows that are loaded late.
 */
#include "base/model/ViewportModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

#include <functional>

namespace {

// A source of `rows` rows, row i reading "r<i>" in its first column.
void fill(QStandardItemModel &source, int rows)
{
    // clear() drops the columns too, so their count is set again. With a viewport attached this is
    // seen as a reset to nothing, then rows arriving one by one.
    source.clear();
    source.setColumnCount(2);
    for (int row = 0; row < rows; ++row)
        source.appendRow({new QStandardItem(QStringLiteral("r%1").arg(row)), new QStandardItem(QStringLiteral("x"))});
}

// The items have no owner until the list is inserted into a model, which takes them over, so each
// list may be inserted once. The "n" tells them from fill()'s "r" rows.
QList<QStandardItem *> newRow(int number)
{
    return {new QStandardItem(QStringLiteral("n%1").arg(number)), new QStandardItem(QStringLiteral("x"))};
}

// An invalid index yields an empty string, so a range past the end shows up as blank texts in the
// comparison.
QStringList texts(const QAbstractItemModel &model, int first, int count)
{
    QStringList rows;
    for (int row = first; row < first + count; ++row)
        rows << model.index(row, 0).data().toString();
    return rows;
}

// What a view that takes only the viewport's signals would show: a row left stale
// by a missing dataChanged shows here.
class FollowedRows
{
public:
    // The first read takes in all that happened before; later changes reach the copy through the
    // connected signals alone.
    explicit FollowedRows(const QAbstractItemModel &model)
        : m_model(model)
    {
        // Neither a reset nor a layout change says which row went where, so both reread
        // everything.
        const auto reread = [this] { rows = texts(m_model, 0, m_model.rowCount()); };
        reread();
        QObject::connect(&model, &QAbstractItemModel::modelReset, &m_context, reread);
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, &m_context, reread);
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &m_context,
                         [this](const QModelIndex &, int first, int last) {
                             // Ascending order puts each row at its final place: for rows 2 to 3,
                             // the insert at 2 comes before the one at 3.
                             for (int row = first; row <= last; ++row)
                                 rows.insert(row, m_model.index(row, 0).data().toString());
                         });
        // The signal's last row is inclusive while erase() stops before its end, hence the + 1:
        // rows 0 to 2 erase three.
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &m_context,
                         [this](const QModelIndex &, int first, int last) { rows.erase(rows.begin() + first, rows.begin() + last + 1); });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &m_context,
                         [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                             for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                                 rows[row] = m_model.index(row, 0).data().toString();
                         });
    }

    QStringList rows;

private:
    const QAbstractItemModel &m_model;
    // Receiver of the connections. Declared last and so destroyed first, it cuts them before the
    // rows they write to are gone.
    QObject m_context;
};

using Change = std::function<void(QStandardItemModel &source, ViewportModel &viewport)>;

} // namespace

// Lets a Change travel through a test table's QVariant; the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(Change)

class TestViewportModel : public QObject
{
    Q_OBJECT

private slots:
    void showsTheSourceRowsFromItsTop_data();
    void showsTheSourceRowsFromItsTop();
    void forwardsCaptionsAndSorting();
    void keepsItsRowsUntilTheNewOnesAreHeld();
};

void TestViewportModel::showsTheSourceRowsFromItsTop_data()
{
    QTest::addColumn<int>("sourceRows");
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("count");

    // Ten rows shown from row 40 of a source of 100 rows, from the first of a shorter one.
    QTest::newRow("rows inserted above") << 100 << Change([](auto &source, auto &) {
        // The top is a row number and does not follow its content: after two inserts at 0, row 40
        // holds r38.
        source.insertRow(0, newRow(1));
        source.insertRow(0, newRow(2));
    }) << 40 << 102;
    QTest::newRow("rows inserted among those shown")
        << 100 << Change([](auto &source, auto &) { source.insertRow(45, newRow(1)); }) << 40 << 101;
    QTest::newRow("rows inserted below") << 100 << Change([](auto &source, auto &) { source.insertRow(80, newRow(1)); })
                                         << 40 << 101;
    QTest::newRow("rows removed above") << 100 << Change([](auto &source, auto &) { source.removeRows(0, 5); }) << 40
                                        << 95;
    // Rows 42 to 44 go, so r50 to r52 move up to fill the ten.
    QTest::newRow("rows removed among those shown")
        << 100 << Change([](auto &source, auto &) { source.removeRows(42, 3); }) << 40 << 97;
    // Rows 0 to 34 are left, so top 40 falls back to the last row, 34, and one row is shown.
    QTest::newRow("rows removed from the top on")
        << 100 << Change([](auto &source, auto &) { source.removeRows(35, 65); }) << 34 << 35;
    // The source is empty for a moment, which takes the top to 0; it stays there while five rows
    // are appended.
    QTest::newRow("reset to fewer rows") << 100 << Change([](auto &source, auto &) { fill(source, 5); }) << 0 << 5;
    QTest::newRow("a source shorter than the span grows")
        << 4 << Change([](auto &source, auto &) { source.appendRow(newRow(1)); }) << 0 << 5;
    QTest::newRow("a source shorter than the span shrinks")
        << 4 << Change([](auto &source, auto &) { source.removeRows(1, 2); }) << 0 << 2;
    QTest::newRow("a row's data changed") << 100 << Change([](auto &source, auto &) {
        source.setData(source.index(41, 0), QStringLiteral("changed"));
    }) << 40 << 100;
    // The order is by text, so r9 comes between r90 and r89, and row 40 ends up holding r62.
    QTest::newRow("the source sorted") << 100 << Change([](auto &source, auto &) { source.sort(0, Qt::DescendingOrder); })
                                       << 40 << 100;
    QTest::newRow("the top moved") << 100 << Change([](auto &, auto &viewport) { viewport.setTop(70); }) << 70 << 100;
    QTest::newRow("the top moved past the end")
        << 100 << Change([](auto &, auto &viewport) { viewport.setTop(500); }) << 99 << 100;
    QTest::newRow("the span shrunk") << 100 << Change([](auto &, auto &viewport) { viewport.setSpan(4); }) << 40 << 100;
    QTest::newRow("the span grown") << 100 << Change([](auto &, auto &viewport) { viewport.setSpan(25); }) << 40 << 100;
}

// Whatever the source or the owner changes, the viewport shows the source's rows
// from its top, at most a span of them, and says so in its signals.
void TestViewportModel::showsTheSourceRowsFromItsTop()
{
    QFETCH(int, sourceRows);
    QFETCH(Change, change);
    QFETCH(int, top);
    QFETCH(int, count);
    QStandardItemModel source;
    fill(source, sourceRows);
    ViewportModel viewport;
    // Attached while the viewport is still empty, so that the set-up steps are checked for model
    // consistency as well.
    QAbstractItemModelTester tester(&viewport, QAbstractItemModelTester::FailureReportingMode::QtTest);
    viewport.setSourceModel(&source);
    viewport.setSpan(10);
    viewport.setTop(sourceRows > 40 ? 40 : 0);
    FollowedRows followed(viewport);
    QSignalSpy counted(&viewport, &ViewportModel::sourceRowCountChanged);

    change(source, viewport);
    QCOMPARE(viewport.top(), top);
    QCOMPARE(viewport.sourceRowCount(), count);
    // The signal is due exactly when the count differs from the start; this holds because no case
    // changes the rows and ends at the same number.
    QCOMPARE(counted.isEmpty(), count == sourceRows);
    if (!counted.isEmpty())
        QCOMPARE(counted.last().at(0).toInt(), count);
    // Near the end fewer than a span remain: top 99 of 100 rows gives min(10, 1) = 1.
    const int shown = std::min(viewport.span(), count - top);
    QCOMPARE(viewport.rowCount(), shown);
    QCOMPARE(texts(viewport, 0, shown), texts(source, top, shown));
    QCOMPARE(followed.rows, texts(source, top, shown));
}

void TestViewportModel::forwardsCaptionsAndSorting()
{
    QStandardItemModel source;
    fill(source, 30);
    ViewportModel viewport;
    viewport.setSourceModel(&source);
    viewport.setSpan(5);
    viewport.setTop(20);
    qRegisterMetaType<Qt::Orientation>();
    QSignalSpy captions(&viewport, &QAbstractItemModel::headerDataChanged);
    QVERIFY(viewport.setHeaderData(1, Qt::Horizontal, QStringLiteral("Site")));
    QCOMPARE(source.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Site"));
    QCOMPARE(viewport.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Site"));
    QCOMPARE(captions.count(), 1);
    // Rows are numbered as the source's.
    QCOMPARE(viewport.headerData(0, Qt::Vertical).toInt(), 21);
    // Sorting passes through to the source and goes by text, so r9 leads, ahead of r29. The top
    // stays at 20.
    viewport.sort(0, Qt::DescendingOrder);
    QCOMPARE(source.index(0, 0).data().toString(), QStringLiteral("r9"));
    QCOMPARE(viewport.index(0, 0).data().toString(), source.index(20, 0).data().toString());
    QCOMPARE(viewport.mapToSource(viewport.index(2, 1)), source.index(22, 1));
}

// A source that reads its rows later: a top moved onto rows it does not hold yet
// keeps the rows shown, never empty ones, until the last of the new rows comes; a
// top onto held rows moves at once.
void TestViewportModel::keepsItsRowsUntilTheNewOnesAreHeld()
{
    // Rows 0 to 49 get this role set to true; on the others it is unset, which reads as not held.
    constexpr int held = Qt::UserRole + 1;
    QStandardItemModel source;
    fill(source, 100);
    for (int row = 0; row < 50; ++row)
        source.setData(source.index(row, 0), true, held);
    ViewportModel viewport;
    QAbstractItemModelTester tester(&viewport, QAbstractItemModelTester::FailureReportingMode::QtTest);
    viewport.setSourceModel(&source);
    viewport.setHeldRole(held);
    viewport.setSpan(10);
    viewport.setTop(20);
    QCOMPARE(viewport.top(), 20);
    FollowedRows followed(viewport);
    QSignalSpy moved(&viewport, &ViewportModel::topChanged);

    viewport.setTop(70);
    QCOMPARE(viewport.top(), 20);
    QCOMPARE(viewport.wantedTop(), 70);
    QCOMPARE(followed.rows, texts(source, 20, 10));
    // Rows 70 to 78 are nine of the ten wanted, so the old rows must still stand.
    for (int row = 70; row < 79; ++row)
        source.setData(source.index(row, 0), true, held);
    QCOMPARE(followed.rows, texts(source, 20, 10));
    QVERIFY(moved.isEmpty());
    // No event loop runs here: the move happens within setData(), through the source's
    // dataChanged.
    source.setData(source.index(79, 0), true, held);
    QCOMPARE(viewport.top(), 70);
    QCOMPARE(followed.rows, texts(source, 70, 10));
    QCOMPARE(moved.count(), 1);

    // Back onto held rows, and onto rows not held and away again before they come.
    viewport.setTop(30);
    QCOMPARE(viewport.top(), 30);
    // Rows 85 to 94 are not held, so this move waits; the next call replaces it, and row 85 coming
    // later must not revive it.
    viewport.setTop(85);
    viewport.setTop(40);
    QCOMPARE(viewport.top(), 40);
    source.setData(source.index(85, 0), true, held);
    QCOMPARE(viewport.top(), 40);
    QCOMPARE(followed.rows, texts(source, 40, 10));
}

QTEST_MAIN(TestViewportModel)
#include "tst_viewportmodel.moc"
