#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "gui/siteviews/LiveTreeView.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QtTest>

#include <memory>

// The live tree view repaints only the cells a change names that it shows: a row
// whose data changes is still repainted, a change of rows scrolled away or under a
// collapsed parent repaints nothing, a change of some columns repaints only those.
class tst_LiveTreeView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void repaintsWhatItShows_data();
    void repaintsWhatItShows();

private:
    // Everything the viewport repaints until the sentinel's cell has been repainted.
    QRegion repaintedWith(const std::function<void()> &change);

    TreeModel m_model;
    Node *m_shown = nullptr;     // expanded, its first rows on screen
    Node *m_collapsed = nullptr; // its rows laid out nowhere
    std::unique_ptr<LiveTreeView> m_view;
};

namespace {

constexpr int kColumns = 12;
constexpr int kRows = 60;

// Collects the regions the viewport paints.
class PaintLog : public QObject
{
public:
    QRegion painted;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted |= static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

Node *site(const QString &name, Node *root)
{
    auto *node = new Node(name, root);
    node->columns = QVector<QVariant>(kColumns, QString());
    node->setData(0, name);
    for (int i = 0; i < kRows; ++i) {
        auto *row = new Node(QStringLiteral("Energ%1").arg(i), node);
        row->type = NodeType::DeviceState;
        row->columns = QVector<QVariant>(kColumns, QStringLiteral("00:00:0%1").arg(i % 10));
        row->setData(0, row->caption);
    }
    return node;
}

} // namespace

void tst_LiveTreeView::initTestCase()
{
    auto *root = new Node(QStringLiteral("Name"));
    root->columns = QVector<QVariant>(kColumns, QStringLiteral("Column"));
    m_shown = site(QStringLiteral("North"), root);
    m_collapsed = site(QStringLiteral("South"), root);
    m_model.setRootNode(root);
    m_view = std::make_unique<LiveTreeView>();
    m_view->setUniformRowHeights(true);
    m_view->setModel(&m_model);
    m_view->resize(900, 300);
    m_view->expand(m_model.indexFromNode(m_shown));
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    // The first whole paint, now, so that none comes during a case.
    m_view->viewport()->repaint();
}

QRegion tst_LiveTreeView::repaintedWith(const std::function<void()> &change)
{
    PaintLog log;
    // The first paint after showing or scrolling paints everything.
    QCoreApplication::processEvents();
    m_view->viewport()->installEventFilter(&log);
    change();
    const QModelIndex sentinel = m_model.index(0, 1, m_model.indexFromNode(m_shown));
    emit m_model.dataChanged(sentinel, sentinel);
    const QRect sentinelRect = m_view->visualRect(sentinel);
    [&] { QTRY_VERIFY(log.painted.contains(sentinelRect.center())); }();
    m_view->viewport()->removeEventFilter(&log);
    return log.painted - QRegion(sentinelRect);
}

void tst_LiveTreeView::repaintsWhatItShows_data()
{
    QTest::addColumn<bool>("underShown");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("firstColumn");
    QTest::addColumn<int>("lastColumn");
    QTest::addColumn<bool>("repainted");

    QTest::newRow("shown rows, whole") << true << 2 << 4 << 0 << kColumns - 1 << true;
    QTest::newRow("shown rows, the duration columns") << true << 0 << kRows - 1 << 7 << 9 << true;
    QTest::newRow("rows scrolled away") << true << kRows - 10 << kRows - 1 << 0 << kColumns - 1 << false;
    QTest::newRow("rows of a collapsed parent") << false << 0 << kRows - 1 << 0 << kColumns - 1 << false;
}

void tst_LiveTreeView::repaintsWhatItShows()
{
    QFETCH(bool, underShown);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, firstColumn);
    QFETCH(int, lastColumn);
    QFETCH(bool, repainted);

    const QModelIndex parent = m_model.indexFromNode(underShown ? m_shown : m_collapsed);
    const QModelIndex topLeft = m_model.index(first, firstColumn, parent);
    const QModelIndex bottomRight = m_model.index(last, lastColumn, parent);
    const QRegion painted = repaintedWith([&] { emit m_model.dataChanged(topLeft, bottomRight); });
    QCOMPARE(!painted.isEmpty(), repainted);
    if (!repainted)
        return;
    // Every changed cell on screen is repainted, and nothing left or right of them.
    const QRect shown = m_view->viewport()->rect();
    QRect cells;
    for (int row = first; row <= last; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const QRect cell = m_view->visualRect(m_model.index(row, column, parent)) & shown;
            if (cell.isEmpty())
                continue;
            QVERIFY2(painted.contains(cell.center()),
                     qPrintable(QStringLiteral("row %1 column %2").arg(row).arg(column)));
            cells |= cell;
        }
    }
    QVERIFY(!cells.isEmpty());
    if (firstColumn > 0)
        QVERIFY(painted.boundingRect().left() >= cells.left());
    QVERIFY(painted.boundingRect().right() <= cells.right());
}

QTEST_MAIN(tst_LiveTreeView)
#include "tst_livetreeview.moc"
