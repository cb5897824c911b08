#include "gui/siteviews/TreeExpansion.h"

#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>

// The tree expanded a slice per turn ends as QTreeView::expandAll left it, its first
// rows expanded at once; a newer start abandons the older expansion.
class tst_TreeExpansion : public QObject
{
    Q_OBJECT

private slots:
    void endsFullyExpanded_data();
    void endsFullyExpanded();
    void newerStartOvertakesOlder();
};

namespace {

// `units` top-level rows "u<n>", each with three sensors "u<n>/s<m>" of two points.
void fill(QStandardItemModel &model, int units)
{
    for (int unit = 0; unit < units; ++unit) {
        auto *unitItem = new QStandardItem(QStringLiteral("u%1").arg(unit));
        for (int sensor = 0; sensor < 3; ++sensor) {
            auto *sensorItem = new QStandardItem(QStringLiteral("u%1/s%2").arg(unit).arg(sensor));
            for (int point = 0; point < 2; ++point)
                sensorItem->appendRow(new QStandardItem(QStringLiteral("point")));
            unitItem->appendRow(sensorItem);
        }
        model.appendRow(unitItem);
    }
}

// The rows with children that the view leaves collapsed, by their text.
QStringList collapsed(const QTreeView &view, const QModelIndex &parent = {})
{
    QStringList rows;
    const QAbstractItemModel *model = view.model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (!model->hasChildren(index))
            continue;
        if (!view.isExpanded(index))
            rows << index.data().toString();
        rows << collapsed(view, index);
    }
    return rows;
}

} // namespace

void tst_TreeExpansion::endsFullyExpanded_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("sliceMs");

    QTest::newRow("no rows") << 0 << 0;
    QTest::newRow("one slice") << 20 << 1000;
    QTest::newRow("a unit per turn") << 20 << 0;
}

void tst_TreeExpansion::endsFullyExpanded()
{
    QFETCH(int, units);
    QFETCH(int, sliceMs);

    QStandardItemModel model;
    fill(model, units);
    QTreeView view;
    view.setModel(&model);
    auto *expansion = new TreeExpansion(&view, sliceMs);
    QSignalSpy finished(expansion, &TreeExpansion::finished);
    expansion->start();
    if (units > 0) {
        // The top of the tree shows expanded at once.
        QVERIFY(view.isExpanded(model.index(0, 0)));
        QVERIFY(view.isExpanded(model.index(0, 0, model.index(0, 0))));
    }
    if (sliceMs == 0 && units > 1) {
        QVERIFY(expansion->isRunning());
        QVERIFY(!view.isExpanded(model.index(units - 1, 0)));
    }
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(!expansion->isRunning());
    QCOMPARE(collapsed(view), QStringList());
}

void tst_TreeExpansion::newerStartOvertakesOlder()
{
    QStandardItemModel model;
    fill(model, 30);
    QSortFilterProxyModel filter;
    filter.setRecursiveFilteringEnabled(true);
    filter.setSourceModel(&model);
    QTreeView view;
    view.setModel(&filter);
    auto *expansion = new TreeExpansion(&view, 0);
    QSignalSpy finished(expansion, &TreeExpansion::finished);
    expansion->start();
    QVERIFY(expansion->isRunning());

    // Units 1 and 10 to 19 remain, the rows the older expansion held gone or moved.
    filter.setFilterRegularExpression(QStringLiteral("^u1"));
    expansion->start();
    // The operator closes the first unit, which the newer expansion has passed and
    // the older one had still to come to: it stays closed.
    QVERIFY(expansion->isRunning());
    view.collapse(filter.index(0, 0));
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(filter.rowCount(), 11);
    QCOMPARE(collapsed(view), QStringList({"u1"}));
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(collapsed(view), QStringList({"u1"}));

    // Every unit back: the ones the filter hid are expanded only once asked again.
    filter.setFilterRegularExpression(QString());
    QVERIFY(!collapsed(view).isEmpty());
    expansion->start();
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(collapsed(view), QStringList());
}

QTEST_MAIN(tst_TreeExpansion)
#include "tst_treeexpansion.moc"
