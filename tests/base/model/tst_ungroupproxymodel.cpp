/*
 * Exercises a proxy that turns a two-level source, groups with child rows below them, into one
 * flat list of the child rows. A fresh tree with two sites is built before every test, which then
 * edits the source and checks what the proxy announces and where its rows end up. The expected
 * numbers follow one rule: a flat row is the row count of the groups before it plus the row within
 * its own group. Model testers watch the source and the proxy in the background, so an
 * inconsistent signal sequence can fail a test even where no assertion looks at it.
 */
#include "SiteFixture.h"
#include "base/comms/DataCenter.h"
#include "base/model/AlarmStatesProxyModel.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/model/UngroupProxyModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <QtTest>
#include <memory>

namespace {

constexpr int columns = 12;
// Rows per site. The literal rows in the tests depend on it: the first site covers flat rows 0 to
// 62 and the second 63 to 125, 126 in all.
constexpr int devices = 63;

using Tester = QAbstractItemModelTester;
// Makes a tester's finding count as a failure of the running test function instead of a mere log
// message.
constexpr auto reporting = QAbstractItemModelTester::FailureReportingMode::QtTest;

// Gives a site's state node and its rows the energizer state model's twelve columns.
void giveStateColumns(Node *state, const QString &workspace)
{
    // Sizes the site's own row first, so that column 0 exists when the caption is stored into it.
    state->columns = QVector<QVariant>(columns, QString());
    state->setData(0, state->caption);
    for (Node *row : state->children) {
        // The list must hold exactly `columns` values, since it replaces the row's whole data. The
        // workspace sits in column 10, on the device row itself, so it travels with a device that
        // moves to another site.
        row->columns = {row->caption, 0, 0, QVariant(), 0, QVariant(), 0, QString(), 0, QString(), workspace,
                        QStringLiteral("127.0.0.1")};
    }
}

// First and last row of a recorded row insertion or removal. Argument 0 of those signals is the
// parent, so the range is in arguments 1 and 2. The spy must hold more than `call` records, as
// at() does not accept a missing one.
QPair<int, int> range(const QSignalSpy &spy, int call = 0)
{
    return {spy.at(call).at(1).toInt(), spy.at(call).at(2).toInt()};
}

} // namespace

class TestUngroupProxyModel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after every test function. All of them run on one
    // object, so whatever a test leaves in the members would reach the next one.
    void init();
    void cleanup();

    void flattensTheGroups();
    void topLevelRowsAndRowsPastTheEndMapToNothing();
    void headerWithoutRows();
    void emptySiteInsertionAnnouncesNothing();
    void siteInsertedWithItsRowsReachesTheViews();
    void childInsertionsAreOffset();
    void removals();
    void detachOfASite();
    void refreshIsOneRangedChange();
    void deviceMovedBetweenSites();
    void sitesReordered();
    void deviceMovedBelowADeviceResets();
    void sourceResetRecounts();
    void layoutChangeKeepsPersistentRows();
    void replacingAndLosingTheSource();
    void fullStackStaysInStep();

private:
    // The returned pointer stays valid until cleanup(): the vector holds the sites by pointer, so
    // its growth does not move them.
    TestSite *addSite(const QString &name, int rows, const QString &workspace = QStringLiteral("Main"));
    QString flatCaption(int row) const;

    std::unique_ptr<DataCenter> m_center;
    std::unique_ptr<TreeModel> m_model;
    std::unique_ptr<UngroupProxyModel> m_proxy;
    std::unique_ptr<Tester> m_modelTester;
    std::unique_ptr<Tester> m_proxyTester;
    // In order of creation, not of position in the model: North is 0, South is 1, and sites added
    // by a test follow. A move in the model changes nothing here.
    std::vector<std::unique_ptr<TestSite>> m_sites;
    Node m_workspace{QStringLiteral("Workspace")};
    Node m_scratch{QStringLiteral("scratch")};
};

void TestUngroupProxyModel::init()
{
    m_center = std::make_unique<DataCenter>();
    m_model = std::make_unique<TreeModel>();
    auto *root = new Node(QStringLiteral("Name"));
    // The root's columns supply the header texts, which headerWithoutRows() reads back through the
    // proxy.
    root->columns = QVector<QVariant>(columns, QStringLiteral("header"));
    m_model->setRootNode(root);
    m_modelTester = std::make_unique<Tester>(m_model.get(), reporting);
    m_proxy = std::make_unique<UngroupProxyModel>();
    // The source is set while the tree is still empty, so both sites reach the proxy through
    // insertion signals and not through an initial count.
    m_proxy->setSourceModel(m_model.get());
    m_proxyTester = std::make_unique<Tester>(m_proxy.get(), reporting);
    m_model->insertNode(nullptr, 0, addSite(QStringLiteral("North"), devices)->state);
    m_model->insertNode(nullptr, 1, addSite(QStringLiteral("South"), devices)->state);
}

void TestUngroupProxyModel::cleanup()
{
    // Observers go before what they observe: the testers before the models, the proxy before its
    // source. Otherwise the proxy would still react to the loss of its source during teardown.
    m_proxyTester.reset();
    m_modelTester.reset();
    m_proxy.reset();
    m_model.reset();
    m_center.reset();
    m_sites.clear();
    // The workspace node is a plain member that outlives the single test, so its children have to
    // be dropped by hand.
    m_workspace.clearChildren();
}

// A site built off the model: its state node hangs under no parent until inserted.
TestSite *TestUngroupProxyModel::addSite(const QString &name, int rows, const QString &workspace)
{
    m_sites.push_back(std::make_unique<TestSite>(*m_center, m_workspace, m_scratch, name, rows));
    TestSite *site = m_sites.back().get();
    site->state->setParent(nullptr);
    giveStateColumns(site->state, workspace);
    return site;
}

// Names a flat row as "group/child" by mapping it back to the source, so a check on it covers the
// row's group as well as the row. Flat row 63 gives "South/Energ1" after init().
QString TestUngroupProxyModel::flatCaption(int row) const
{
    const QModelIndex source = m_proxy->mapToSource(m_proxy->index(row, 0));
    return source.parent().data().toString() + QLatin1Char('/') + source.data().toString();
}

void TestUngroupProxyModel::flattensTheGroups()
{
    QCOMPARE(m_proxy->rowCount(), 126);
    QCOMPARE(m_proxy->columnCount(), columns);
    QCOMPARE(flatCaption(0), QStringLiteral("North/Energ1"));
    QCOMPARE(flatCaption(63), QStringLiteral("South/Energ1"));
    // row() counts from 1, matching the captions: row(6) is Energ6, the sixth child, so its flat
    // row is 63 + 5 = 68.
    const QModelIndex southRow6 = m_model->indexFromNode(m_sites[1]->row(6)).siblingAtColumn(4);
    QCOMPARE(m_proxy->mapFromSource(southRow6), m_proxy->index(68, 4));
    QCOMPARE(m_proxy->mapToSource(m_proxy->index(68, 4)), southRow6);
    // The proxy's indexes carry no pointer; the row number alone has to be enough to find the
    // source row.
    QVERIFY(!m_proxy->index(0, 0).internalPointer());
    QVERIFY(!m_proxy->parent(m_proxy->index(3, 0)).isValid());
    QCOMPARE(m_proxy->rowCount(m_proxy->index(3, 0)), 0);
    QVERIFY(!m_proxy->hasChildren(m_proxy->index(3, 0)));
}

void TestUngroupProxyModel::topLevelRowsAndRowsPastTheEndMapToNothing()
{
    // A site row has no counterpart in the flat list, although it is a valid source index.
    QVERIFY(!m_proxy->mapFromSource(m_model->index(1, 0)).isValid());
    QVERIFY(!m_proxy->mapFromSource(QModelIndex()).isValid());
    QVERIFY(!m_proxy->index(126, 0).isValid());
    // An index of another model is not mistaken for a source index.
    QStandardItemModel other(200, 1);
    QVERIFY(!m_proxy->mapFromSource(other.index(5, 0)).isValid());
}

void TestUngroupProxyModel::headerWithoutRows()
{
    // Takes both sites out but leaves the root, so the columns and their headers survive without
    // any rows.
    m_model->detachAll();
    QCOMPARE(m_proxy->rowCount(), 0);
    QCOMPARE(m_proxy->headerData(3, Qt::Horizontal).toString(), QStringLiteral("header"));
    for (const auto &site : m_sites)
        delete site->state; // detached nodes stay with whoever detached them
}

void TestUngroupProxyModel::emptySiteInsertionAnnouncesNothing()
{
    QSignalSpy inserting(m_proxy.get(), &QAbstractItemModel::rowsAboutToBeInserted);
    TestSite *east = addSite(QStringLiteral("East"), 0);
    // East lands between North and South but adds no flat row, so an insertion signal here would
    // have no valid range to report.
    m_model->insertNode(nullptr, 1, east->state);
    QCOMPARE(inserting.count(), 0);
    QCOMPARE(m_proxy->rowCount(), 126);
    // Rows that arrive later are announced under the new group.
    Node *row = new Node(QStringLiteral("Energ1"));
    row->type = NodeType::DeviceState;
    m_model->insertNode(east->state, 0, row);
    QCOMPARE(inserting.count(), 1);
    // East's first row comes right after North's 63 rows, at 63, and pushes South's start to 64.
    // This holds only if the proxy took note of the empty group when it arrived.
    QCOMPARE(range(inserting), qMakePair(63, 63));
    QCOMPARE(flatCaption(63), QStringLiteral("East/Energ1"));
    QCOMPARE(flatCaption(64), QStringLiteral("South/Energ1"));
}

void TestUngroupProxyModel::siteInsertedWithItsRowsReachesTheViews()
{
    QTableView view;
    view.setModel(m_proxy.get());
    QSignalSpy inserted(m_proxy.get(), &QAbstractItemModel::rowsInserted);
    m_model->insertNode(nullptr, 1, addSite(QStringLiteral("East"), devices)->state);
    QCOMPARE(inserted.count(), 1);
    // One signal covers the whole site: 63 rows starting after North, 63 to 125. South's first row
    // moves from 63 to 126 and its last from 125 to 188.
    QCOMPARE(range(inserted), qMakePair(63, 125));
    QCOMPARE(m_proxy->rowCount(), 189);
    QCOMPARE(view.model()->rowCount(), 189);
    QCOMPARE(flatCaption(63), QStringLiteral("East/Energ1"));
    QCOMPARE(flatCaption(126), QStringLiteral("South/Energ1"));
    QCOMPARE(flatCaption(188), QStringLiteral("South/Energ63"));
}

void TestUngroupProxyModel::childInsertionsAreOffset()
{
    QSignalSpy inserting(m_proxy.get(), &QAbstractItemModel::rowsAboutToBeInserted);
    const QModelIndex south = m_model->index(1, 0);
    QVERIFY(m_model->insertRows(3, 1, south));
    QVERIFY(m_model->insertRows(3, 3, south));
    QCOMPARE(inserting.count(), 2);
    // Source row 3 below South is flat row 63 + 3 = 66. The second call inserts three rows at the
    // same place, hence 66 to 68.
    QCOMPARE(range(inserting, 0), qMakePair(66, 66));
    QCOMPARE(range(inserting, 1), qMakePair(66, 68));
    QCOMPARE(m_proxy->rowCount(), 130);
    QCOMPARE(flatCaption(66), QStringLiteral("South/No Data"));
    // Energ4 was South's row 3 and now has four new rows before it: 63 + 3 + 4 = 70.
    QCOMPARE(flatCaption(70), QStringLiteral("South/Energ4"));
}

void TestUngroupProxyModel::removals()
{
    QSignalSpy removing(m_proxy.get(), &QAbstractItemModel::rowsAboutToBeRemoved);
    QSignalSpy removed(m_proxy.get(), &QAbstractItemModel::rowsRemoved);
    QVERIFY(m_model->removeRows(10, 2, m_model->index(1, 0)));
    // Rows 10 and 11 below South are flat rows 73 and 74.
    QCOMPARE(range(removing), qMakePair(73, 74));
    m_center.reset(); // the units go before the nodes they point at
    QVERIFY(m_model->removeRows(0, 1));
    QCOMPARE(range(removing, 1), qMakePair(0, 62));
    QCOMPARE(removed.count(), 2);
    // 126 rows less the two devices and North's 63 leave 61, and South now starts at flat row 0.
    QCOMPARE(m_proxy->rowCount(), 61);
    QCOMPARE(flatCaption(0), QStringLiteral("South/Energ1"));

    Node *empty = new Node(QStringLiteral("Empty"));
    m_model->insertNode(nullptr, 0, empty);
    // A group without rows leaves as silently as it comes: both signal counts stay at 2.
    QVERIFY(m_model->removeRows(0, 1));
    QCOMPARE(removing.count(), 2);
    QCOMPARE(removed.count(), 2);
    QCOMPARE(m_proxy->rowCount(), 61);
}

void TestUngroupProxyModel::detachOfASite()
{
    QSignalSpy removed(m_proxy.get(), &QAbstractItemModel::rowsRemoved);
    m_model->detachNode(m_sites[1]->state);
    QCOMPARE(range(removed), qMakePair(63, 125));
    QCOMPARE(m_proxy->rowCount(), 63);
    // Inserted again, the site comes back with its rows.
    m_sites[1]->state->setParent(nullptr);
    // Inserted in front this time, so South's rows take flat rows 0 to 62.
    m_model->insertNode(nullptr, 0, m_sites[1]->state);
    QCOMPARE(m_proxy->rowCount(), 126);
    QCOMPARE(flatCaption(0), QStringLiteral("South/Energ1"));
}

void TestUngroupProxyModel::refreshIsOneRangedChange()
{
    QSignalSpy changed(m_proxy.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy layout(m_proxy.get(), &QAbstractItemModel::layoutAboutToBeChanged);
    m_model->refreshNode(m_sites[1]->row(6));
    // One signal over all columns of flat row 68. A layout change instead would make views rework
    // every row for a single refreshed device.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), m_proxy->index(68, 0));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), m_proxy->index(68, columns - 1));
    QCOMPARE(layout.count(), 0);
    // The site rows themselves are not shown: their changes go nowhere.
    m_model->refreshNode(m_sites[1]->state);
    QCOMPARE(changed.count(), 1);
}

void TestUngroupProxyModel::deviceMovedBetweenSites()
{
    QSignalSpy moved(m_proxy.get(), &QAbstractItemModel::rowsMoved);
    const QPersistentModelIndex tracked = m_proxy->index(70, 0); // South/Energ8
    // The moved device becomes the first child of its new parent. It goes from flat row 70 to 0,
    // and South's first row slides from 63 to 64 because North now has 64 rows.
    QVERIFY(m_model->moveNode(m_sites[0]->state, m_sites[1]->row(8)));
    QCOMPARE(moved.count(), 1);
    QCOMPARE(flatCaption(0), QStringLiteral("North/Energ8"));
    // A persistent index has to follow the device. It would be lost if the move were passed on as
    // a removal and an insertion.
    QCOMPARE(tracked.row(), 0);
    QCOMPARE(flatCaption(64), QStringLiteral("South/Energ1"));
    QCOMPARE(m_proxy->rowCount(), 126);
}

void TestUngroupProxyModel::sitesReordered()
{
    const QPersistentModelIndex tracked = m_proxy->index(5, 0); // North/Energ6
    QVERIFY(m_model->moveNode(m_model->rootNode(), m_sites[1]->state));
    QCOMPARE(flatCaption(0), QStringLiteral("South/Energ1"));
    QCOMPARE(flatCaption(68), QStringLiteral("North/Energ6"));
    // North now starts after South's 63 rows, so Energ6 goes from flat row 5 to 63 + 5 = 68.
    QCOMPARE(tracked.row(), 68);
}

void TestUngroupProxyModel::deviceMovedBelowADeviceResets()
{
    QSignalSpy reset(m_proxy.get(), &QAbstractItemModel::modelReset);
    // Energ2 becomes a child of Energ1, a third level that the flat list does not show. The row
    // vanishes without a matching move or removal in the source, and the proxy answers with a
    // reset.
    QVERIFY(m_model->moveNode(m_sites[0]->row(1), m_sites[0]->row(2)));
    QCOMPARE(reset.count(), 1);
    QCOMPARE(m_proxy->rowCount(), 125);
    QCOMPARE(flatCaption(1), QStringLiteral("North/Energ3"));
}

void TestUngroupProxyModel::sourceResetRecounts()
{
    m_model->detachAll();
    QCOMPARE(m_proxy->rowCount(), 0);
    for (int i = 0; i < 5; ++i)
        new Node(QStringLiteral("More"), m_sites[1]->state);
    m_sites[1]->state->setParent(m_model->rootNode());
    m_sites[0]->state->setParent(m_model->rootNode());
    m_model->setRootNode(m_model->rootNode()); // a reset after the nodes were hung in
    // South hangs first with 63 + 5 = 68 rows and North adds 63, which makes 131. Flat row 67 is
    // therefore the last of the five added nodes.
    QCOMPARE(m_proxy->rowCount(), 131);
    QCOMPARE(flatCaption(67), QStringLiteral("South/More"));
}

void TestUngroupProxyModel::layoutChangeKeepsPersistentRows()
{
    QStandardItemModel source;
    for (const char *group : {"b", "a"}) {
        auto *item = new QStandardItem(QString::fromLatin1(group));
        for (const char *child : {"z", "y", "x"})
            item->appendRow(new QStandardItem(QString::fromLatin1(group) + QLatin1String(child)));
        source.appendRow(item);
    }
    UngroupProxyModel proxy;
    proxy.setSourceModel(&source);
    Tester tester(&proxy, reporting);
    const QPersistentModelIndex bz = proxy.index(0, 0);
    const QPersistentModelIndex ax = proxy.index(5, 0);
    // Sorting reorders both levels at once, so bz goes from first to last and ax from last to
    // first. Their persistent indexes must change places with them.
    source.sort(0); // groups and children in order: a (x y z), b (x y z)
    QCOMPARE(proxy.index(0, 0).data().toString(), QStringLiteral("ax"));
    QCOMPARE(proxy.index(5, 0).data().toString(), QStringLiteral("bz"));
    QCOMPARE(bz.row(), 5);
    QCOMPARE(ax.row(), 0);

    QSignalSpy columns(&proxy, &QAbstractItemModel::columnsInserted);
    // The column count follows the top level of the source: one column plus two inserted makes
    // three, though the groups' children still have one.
    source.insertColumns(1, 2);
    QCOMPARE(columns.count(), 1);
    QCOMPARE(proxy.columnCount(), 3);
    source.removeColumns(0, 1);
    QCOMPARE(proxy.columnCount(), 2);
}

void TestUngroupProxyModel::replacingAndLosingTheSource()
{
    auto other = std::make_unique<QStandardItemModel>();
    auto *group = new QStandardItem(QStringLiteral("g"));
    group->appendRow(new QStandardItem(QStringLiteral("child")));
    other->appendRow(group);
    m_proxy->setSourceModel(other.get());
    QCOMPARE(m_proxy->rowCount(), 1);
    // The old source no longer reaches the proxy.
    QSignalSpy inserting(m_proxy.get(), &QAbstractItemModel::rowsAboutToBeInserted);
    QVERIFY(m_model->insertRows(0, 1, m_model->index(0, 0)));
    QCOMPARE(inserting.count(), 0);
    // Destroying the source while it is attached must leave an empty proxy, not one that still
    // counts the lost rows.
    other.reset();
    QCOMPARE(m_proxy->rowCount(), 0);
}

void TestUngroupProxyModel::fullStackStaysInStep()
{
    // The energizer state panel's table: the model, the flattening proxy and the
    // states filter, each checked and each with a view.
    AlarmStatesProxyModel filter;
    filter.nodeProxy = m_proxy.get();
    filter.setSourceModel(m_proxy.get());
    Tester filterTester(&filter, reporting);
    QTableView table;
    table.setModel(&filter);
    QTreeView tree;
    tree.setModel(m_model.get());
    tree.expandAll();
    filter.showOk = false;
    filter.filter = QStringLiteral("Main");
    filter.invalidate();
    QCOMPARE(filter.rowCount(), 0); // every row is OK

    // Sets column 1 to 2, which takes the row out of the OK state. The filter sees it only after
    // refreshNode() has announced the change.
    m_sites[1]->row(2)->setData(1, 2);
    m_model->refreshNode(m_sites[1]->row(2));
    QCOMPARE(filter.rowCount(), 1);
    m_model->insertNode(nullptr, 2, addSite(QStringLiteral("East"), devices)->state);
    m_sites[2]->row(4)->setData(1, 1);
    m_model->refreshNode(m_sites[2]->row(4));
    // All of West's rows are away from OK, but their workspace is "Other", so the filter drops all
    // 63 and its count stays at 2.
    TestSite *west = addSite(QStringLiteral("West"), devices, QStringLiteral("Other"));
    for (Node *row : west->state->children)
        row->setData(1, 2);
    m_model->insertNode(nullptr, 0, west->state);
    QCOMPARE(filter.rowCount(), 2);
    // Energ4 of East goes to North and still passes the filter. South's Energ2 is then disabled
    // and drops out, which leaves Energ4 as the only row.
    m_model->moveNode(m_sites[0]->state, m_sites[2]->row(4));
    m_sites[1]->row(2)->setEnabled(false);
    m_model->refreshNode(m_sites[1]->row(2));
    QCOMPARE(filter.rowCount(), 1);
    QCOMPARE(filter.index(0, 0).data().toString(), QStringLiteral("Energ4"));
    m_model->detachNode(m_sites[0]->state);
    QCOMPARE(filter.rowCount(), 0);
    // North left with 64 rows, its own 63 and the device from East. South and West keep 63 and
    // East 62, so 188 remain.
    QCOMPARE(m_proxy->rowCount(), 3 * devices - 1);
    QCOMPARE(table.model()->rowCount(), 0);
    m_sites[0]->state->setParent(nullptr);
    delete m_sites[0]->state;
}

// The tests create widget views, so they need a main() that sets up a QApplication.
QTEST_MAIN(TestUngroupProxyModel)
#include "tst_ungroupproxymodel.moc"
