/*
 * Runs the mapping dialog on a small device tree and checks that clicks in its two tables end up
 * in the nodes' relay and input maps. The relay page edits an energizer's relayMap, the input page
 * an I/O card's inputMap; both hold MapElement entries whose id names the device at the other end.
 * The dialog's show calls block until it is closed, so each test hands its steps to whileOpen
 * first, then shows the dialog, and checks the maps during or after that. Nested dialogs are
 * handled the same way through whenNestedOpens. The signed-in user is shared by all tests, so a
 * test that changes a right has to give it back.
 */
#include "DialogSteps.h"
#include "SignedInUser.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "gui/app/MainWindow.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/session/RightsGate.h"
#include "gui/setup/MappingDlg.h"
#include "gui/siteviews/SiteTrees.h"
#include "gui/stationwindows/Prompt.h"

#include <QtTest>

#include <QCheckBox>
#include <QSignalSpy>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeView>

#include <functional>

// Lets the test tables carry lists of map entries in a column, which QFETCH needs as a registered
// type.
Q_DECLARE_METATYPE(QVector<MapElement>)

using DialogSteps::whenNestedOpens;
using DialogSteps::whileOpen;

namespace {

// Two energizer-controller sites in one workspace of the element tree (the global
// model the node selection reads), 32 energizers and 31 I/O cards each.
struct MappingSites
{
    // The tree is built completely before it becomes the model's root, and the global pointer is
    // set last.
    MappingSites()
    {
        auto *root = new Node(QStringLiteral("Name"));
        auto *workspace = new Node(QStringLiteral("Workspace 1"), root);
        workspace->type = NodeType::Workspace;
        north = addSite(workspace, QStringLiteral("North"));
        south = addSite(workspace, QStringLiteral("South"));
        elements.setRootNode(root);
        workspaceTreeModel = &elements;
    }
    // The global pointer must not outlive the model it points to, or the next user of it would
    // read a destroyed object.
    ~MappingSites() { workspaceTreeModel = nullptr; }

    // Adds a site with devices in address order: addresses 1 to 32 are energizers and 33 to 63 are
    // I/O cards. Both kinds share one run of numbers, so an address alone tells the kind.
    static Node *addSite(Node *workspace, const QString &name)
    {
        auto *site = new Node(name, workspace);
        site->type = NodeType::Stage;
        for (int address = 1; address <= 63; ++address) {
            const bool energizer = address <= 32;
            auto *device = new Node(energizer ? QStringLiteral("Energ%1").arg(address)
                                              : QStringLiteral("IOCard%1").arg(address),
                                    site);
            device->type = energizer ? NodeType::Energizer : NodeType::IOCard;
        }
        return site;
    }
    // Children are counted from 0 and addresses from 1: device(1) is the first energizer,
    // device(33) the first card. It looks in the north site only.
    Node *device(int address) const { return north->child(address - 1); }

    TreeModel elements;
    Node *north;
    Node *south;
};

// Builds a map entry from pairs of index and value. On the relay page the index is the relay
// number less one and the bits stand for conditions; on the input page the index is the input
// column and the bits stand for zone actions. So entry(40, {{2, 1 << 3}}) is card 40 with relay 3
// driven by the condition in column 3. The index is not checked and must lie within codedValue.
MapElement entry(int id, QVector<QPair<int, int>> values = {}, int latchingCode = 0)
{
    MapElement e;
    e.id = quint16(id);
    e.latchingCode = quint16(latchingCode);
    for (const auto &value : values)
        e.codedValue[size_t(value.first)] = value.second;
    return e;
}

// Finds the table by its object name. Both pages have their own table in the same dialog.
QTableWidget *relayTable(const MappingDlg &dialog)
{
    return dialog.findChild<QTableWidget *>(QStringLiteral("tableEnergMapping"));
}

QTableWidget *inputTable(const MappingDlg &dialog)
{
    return dialog.findChild<QTableWidget *>(QStringLiteral("tableCardMapping"));
}

// Returns null for cells without a widget or check box. The tests use the result directly where a
// box has to exist.
QCheckBox *box(QTableWidget *table, int row, int column)
{
    QWidget *cell = table->cellWidget(row, column);
    return cell ? cell->findChild<QCheckBox *>() : nullptr;
}

// Asks for the state relative to the viewport, so disabling the cell counts but a disabled table
// or dialog around it does not. A cell without a widget counts as not enabled.
bool cellEnabled(QTableWidget *table, int row, int column)
{
    QWidget *cell = table->cellWidget(row, column);
    return cell && cell->isEnabledTo(table->viewport());
}

// Needs a header item on each row, because the items are used without a null check.
QStringList rowHeaders(QTableWidget *table)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts.append(table->verticalHeaderItem(row)->text());
    return texts;
}

// Chooses `node` on the node selection page the mapping dialog opens next.
void chooseNodeWhenAsked(MappingDlg &dialog, Node *node)
{
    // The steps are registered before the button is clicked, since the click does not return until
    // the chooser is closed.
    whenNestedOpens(dialog, [&dialog, node] {
        auto *chooser = dialog.findChild<CommonDlg *>();
        QVERIFY(chooser);
        auto *view = chooser->findChild<QTreeView *>(QStringLiteral("treeView"));
        auto *proxy = qobject_cast<QSortFilterProxyModel *>(view->model());
        // The view shows a filtered model, so the node's index in the element tree has to be
        // translated. It is invalid if the filter hides the node, which the next line would
        // report.
        const QModelIndex index = proxy->mapFromSource(workspaceTreeModel->indexFromNode(node));
        QVERIFY(index.isValid());
        view->setCurrentIndex(index);
        chooser->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    });
}

// The devices (leaves) the node selection page offers.
QList<Node *> offeredDevices(const CommonDlg &chooser)
{
    auto *view = chooser.findChild<QTreeView *>(QStringLiteral("treeView"));
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(view->model());
    QList<Node *> devices;
    // Walks the filtered tree from top to bottom and collects the nodes without visible children.
    // The function calls itself, so it needs a named type and is captured by reference.
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int row = 0; row < proxy->rowCount(parent); ++row) {
            const QModelIndex index = proxy->index(row, 0, parent);
            // The index belongs to the proxy and must be mapped back before the node can be read
            // from it.
            if (!proxy->hasChildren(index))
                devices.append(TreeModel::nodeOf(proxy->mapToSource(index)));
            walk(index);
        }
    };
    walk(QModelIndex());
    return devices;
}

// Relay page rows of the first block: header 0, relays 1-8, "Not latching" 9.
constexpr int LatchRow = 9;
// Input page: global rows 1 and 2, the first energizer block's header at 3.
constexpr int FirstEnergizerHeader = 3;

} // namespace

// The user and the rights gate serve all tests. Sites and dialogs are built anew in each test, so
// the maps never carry over.
class TestMappingDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void relayClickStoresMaskAndLatch_data();
    void relayClickStoresMaskAndLatch();
    void relayPageLayout();
    void duplicateEntriesAreUpdatedTogether();
    void addButtonsInTextMode_data();
    void addButtonsInTextMode();
    void globalOnOffTakesInput5FromEnergizers();
    void energizerBlockClickStoresActionBits();
    void textModeKeepsTheFixedWiring();
    void addedEnergizersAreSorted();
    void addOffersDevicesOfTheSameSiteOnly();
    void secondCardInTextModeIsRefused();
    void removeActsOnBlockHeadersOnly_data();
    void removeActsOnBlockHeadersOnly();
    void headerDoubleClickOpensTheOtherEnd_data();
    void headerDoubleClickOpensTheOtherEnd();
    void changesAreAuditedAndAskTheRightAgain();

private:
    // Who may set up sites; the mapping is part of that.
    std::unique_ptr<SignedInUser> m_user;
    // Asked by the windows before their effects; no lock, refusals only shown.
    const RightsGate m_rights;
};

// Signs the user in once, before the first test. A failure here stops the run, which spares the
// other tests from failing for lack of the right.
void TestMappingDlg::initTestCase()
{
    m_user = std::make_unique<SignedInUser>();
    QVERIFY(m_user->isReady());
}

// Ends the sign-in here, while the application object still exists.
void TestMappingDlg::cleanupTestCase()
{
    m_user.reset();
}

// The coded value is one shifted by the column: column 12 gives 4096, column 10 gives 1024. The
// latching code has its own bit order, in which column 0 is 4096, column 12 is 1 and column 10 is
// 2, so it cannot be worked out by the same shift.
void TestMappingDlg::relayClickStoresMaskAndLatch_data()
{
    QTest::addColumn<int>("relay");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("codedValue");
    QTest::addColumn<int>("latchingCode");

    QTest::newRow("relay 1 by Panic") << 1 << 0 << 1 << 4096;
    QTest::newRow("relay 2 by Comms fail") << 2 << 12 << 4096 << 1;
    QTest::newRow("relay 8 by Fence1 alarm") << 8 << 10 << 1024 << 2;
}

// Follows one condition through its life: relay on, latch on, relay off. Relay n sits in table row
// n, as row 0 is the block's header, and is stored at index n - 1.
void TestMappingDlg::relayClickStoresMaskAndLatch()
{
    QFETCH(int, relay);
    QFETCH(int, column);
    QFETCH(int, codedValue);
    QFETCH(int, latchingCode);

    MappingSites sites;
    Node *energizer = sites.device(2);
    energizer->relayMap = {entry(35)};
    MappingDlg dialog(m_rights);
    whileOpen(dialog, [&] {
        QTableWidget *table = relayTable(dialog);
        // No relay uses the condition yet, so there is nothing to latch.
        QVERIFY(!cellEnabled(table, LatchRow, column));
        box(table, relay, column)->click();
        // The value is read from the node while the dialog is still open, which shows that a click
        // is stored at once and not on closing.
        QCOMPARE(energizer->relayMap.first().codedValue[size_t(relay - 1)], codedValue);
        QVERIFY(cellEnabled(table, LatchRow, column));
        box(table, LatchRow, column)->click();
        QCOMPARE(int(energizer->relayMap.first().latchingCode), latchingCode);

        // Without a relay using the condition its latch box cannot stay set.
        box(table, relay, column)->click();
        // Switching the relay off must also clear the latch, both in the box and in the stored
        // code.
        QCOMPARE(energizer->relayMap.first().codedValue[size_t(relay - 1)], 0);
        QVERIFY(!cellEnabled(table, LatchRow, column));
        QVERIFY(!box(table, LatchRow, column)->isChecked());
        QCOMPARE(int(energizer->relayMap.first().latchingCode), 0);
        dialog.close();
    });
    // Closing the window counts as Rejected, although the changes made in it are kept.
    QCOMPARE(dialog.showEnergizerMapping(energizer), int(QDialog::Rejected));
}

// Checks the rows of two blocks, ten rows each: a header, eight relays and the latch row. Card 40
// is given first but shown second, so its header is row 10, its relay 3 is row 13 and its latch
// row is 19.
void TestMappingDlg::relayPageLayout()
{
    MappingSites sites;
    Node *energizer = sites.device(4);
    // Card 40 has relay 3 driven by column 3 (1 << 3). The latching code 128 is the bit of the
    // same column, which is why both boxes are expected to be checked.
    energizer->relayMap = {entry(40, {{2, 1 << 3}}, 128), entry(33)};
    MappingDlg dialog(m_rights);
    whileOpen(dialog, [&] {
        QTableWidget *table = relayTable(dialog);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Set Energizer mapping"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lblEnerg"))->text(),
                 QStringLiteral("Energizer #4 to IO Card Mapping"));
        QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Mains\npresent"));
        QCOMPARE(table->horizontalHeaderItem(12)->text(), QStringLiteral("Comms\nFail"));
        QCOMPARE(table->rowCount(), 20);
        QCOMPARE(table->verticalHeaderItem(0)->text(), QStringLiteral("IOCard #33\nRelay Outputs"));
        QCOMPARE(table->item(10, 0)->text(), QStringLiteral("Mapping to IOCard #40"));
        // The header text stretches over all 13 condition columns.
        QCOMPARE(table->columnSpan(10, 0), 13);
        QCOMPARE(table->verticalHeaderItem(13)->text(), QStringLiteral("Relay 3"));
        QCOMPARE(table->verticalHeaderItem(19)->text(), QStringLiteral("Not latching"));
        QVERIFY(box(table, 13, 3)->isChecked());
        QVERIFY(box(table, 19, 3)->isChecked());
        QVERIFY(cellEnabled(table, 19, 3));
        // No relay of this card uses column 4, so its latch box is disabled while the one beside
        // it is enabled.
        QVERIFY(!cellEnabled(table, 19, 4));
        dialog.close();
    });
    dialog.showEnergizerMapping(energizer);
    // The page sorts the list it shows.
    QCOMPARE(energizer->relayMap.first().id, quint16(33));

    // A site is no energizer: the dialog still opens, shows number 0 and has no rows.
    MappingDlg siteDialog(m_rights);
    whileOpen(siteDialog, [&] {
        QCOMPARE(siteDialog.findChild<QLabel *>(QStringLiteral("lblEnerg"))->text(),
                 QStringLiteral("Energizer #0 to IO Card Mapping"));
        QCOMPARE(relayTable(siteDialog)->rowCount(), 0);
        siteDialog.close();
    });
    siteDialog.showEnergizerMapping(sites.north);
}

// A map may hold the same card twice. A click in either block must change both entries, or the two
// blocks would contradict each other.
void TestMappingDlg::duplicateEntriesAreUpdatedTogether()
{
    MappingSites sites;
    Node *energizer = sites.device(1);
    energizer->relayMap = {entry(35), entry(35)};
    MappingDlg dialog(m_rights);
    whileOpen(dialog, [&] {
        QTableWidget *table = relayTable(dialog);
        // Clicks in the second block, whose header is row 10, while the checks below look at the
        // first.
        box(table, 10 + 1, 7)->click();
        box(table, 10 + LatchRow, 7)->click();
        // The first block shows what both entries now hold.
        QVERIFY(box(table, 1, 7)->isChecked());
        QVERIFY(box(table, LatchRow, 7)->isChecked());
        QVERIFY(cellEnabled(table, LatchRow, 7));
        dialog.close();
    });
    dialog.showEnergizerMapping(energizer);
    QCOMPARE(energizer->relayMap.size(), 2);
    QCOMPARE(energizer->relayMap.at(0), energizer->relayMap.at(1));
    QCOMPARE(energizer->relayMap.at(0).codedValue[0], 1 << 7);
    // 32 is the latch bit of column 7, while the relay value of the same column is 1 << 7, or 128.
    QCOMPARE(int(energizer->relayMap.at(0).latchingCode), 32);
}

// In text mode a page may hold one device, so its add button is hidden once there is one. The
// global entry, id 0, is no device and does not count.
void TestMappingDlg::addButtonsInTextMode_data()
{
    QTest::addColumn<bool>("relayPage");
    QTest::addColumn<bool>("textMode");
    QTest::addColumn<QVector<MapElement>>("entries");
    QTest::addColumn<bool>("addVisible");

    QTest::newRow("relay page, empty, text mode") << true << true << QVector<MapElement>{} << true;
    QTest::newRow("relay page, one card, text mode") << true << true << QVector<MapElement>{entry(35)} << false;
    QTest::newRow("relay page, one card") << true << false << QVector<MapElement>{entry(35)} << true;
    QTest::newRow("input page, global only, text mode") << false << true << QVector<MapElement>{entry(0, {{4, 1}})}
                                                        << true;
    QTest::newRow("input page, one energizer, text mode") << false << true << QVector<MapElement>{entry(3)} << false;
    QTest::newRow("input page, one energizer") << false << false << QVector<MapElement>{entry(3)} << true;
}

// The entries are put on the node after the steps are registered but before the dialog is shown,
// which is when the button's state is read.
void TestMappingDlg::addButtonsInTextMode()
{
    QFETCH(bool, relayPage);
    QFETCH(bool, textMode);
    QFETCH(QVector<MapElement>, entries);
    QFETCH(bool, addVisible);

    MappingSites sites;
    MappingDlg dialog(m_rights);
    dialog.textMode = textMode;
    whileOpen(dialog, [&] {
        const QString button = relayPage ? QStringLiteral("btnAddCard") : QStringLiteral("btnAddEnerg");
        // Visibility is asked relative to the dialog, so the button must not be hidden itself nor
        // lie on a hidden page.
        QCOMPARE(dialog.findChild<QToolButton *>(button)->isVisibleTo(&dialog), addVisible);
        dialog.close();
    });
    if (relayPage) {
        sites.device(1)->relayMap = entries;
        dialog.showEnergizerMapping(sites.device(1));
    } else {
        sites.device(40)->inputMap = entries;
        dialog.showIoCardMapping(sites.device(40));
    }
}

// A global On/Off on an input takes that input away from the energizer blocks. Switching it on
// clears and disables their boxes in the column; switching it off enables them again but does not
// bring the old values back.
void TestMappingDlg::globalOnOffTakesInput5FromEnergizers()
{
    MappingSites sites;
    Node *card = sites.device(40);
    // Input5 is column 4. Energizer 2 has bits 1 and 4 there, for Zone1 and Zone2 On/Off, and
    // energizer 6 has bit 8. The value at column 0 must survive.
    card->inputMap = {entry(2, {{4, 1 | 4}, {0, 1}}), entry(6, {{4, 8}})};
    MappingDlg dialog(m_rights);
    whileOpen(dialog, [&] {
        QTableWidget *table = inputTable(dialog);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Set IOCard mapping"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lblCard"))->text(),
                 QStringLiteral("IO Card Address #40 Input Mapping"));
        QCOMPARE(rowHeaders(table).mid(0, 5),
                 (QStringList{QStringLiteral("Global Energizer Control\nfrom Input Mapping"),
                              QStringLiteral("Global On/Off"), QStringLiteral("Global HV/LV"),
                              QStringLiteral("Energizer Control #2\nof IOCard"), QStringLiteral("Zone1 On/Off")}));
        QVERIFY(box(table, FirstEnergizerHeader + 3, 4)->isChecked());

        box(table, 1, 4)->click();
        QCOMPARE(card->inputMap.size(), 3);
        // The entry for id 0 did not exist. It is created by the click and placed before the
        // energizers.
        QCOMPARE(card->inputMap.first(), entry(0, {{4, 1}}));
        for (int row = FirstEnergizerHeader + 1; row < table->rowCount(); ++row) {
            // This row is the header of the second block, energizer 6, and has no boxes. A block
            // takes five rows: a header and four actions.
            if (row == FirstEnergizerHeader + 5)
                continue;
            QVERIFY(!cellEnabled(table, row, 4));
            QVERIFY(!box(table, row, 4)->isChecked());
            // The next column is untouched, so the effect is limited to the clicked input.
            QVERIFY(cellEnabled(table, row, 5));
        }
        QCOMPARE(card->inputMap.at(1).codedValue[4], 0);
        QCOMPARE(card->inputMap.at(2).codedValue[4], 0);
        QCOMPARE(card->inputMap.at(1).codedValue[0], 1);

        box(table, 1, 4)->click();
        QCOMPARE(card->inputMap.first().codedValue[4], 0);
        QVERIFY(cellEnabled(table, FirstEnergizerHeader + 1, 4));
        QVERIFY(!box(table, FirstEnergizerHeader + 1, 4)->isChecked());
        dialog.close();
    });
    dialog.showIoCardMapping(card);
}

// Each action row below a header stands for one bit: rows 1 to 4 give 1, 2, 4 and 8. Energizer 4
// is entered twice and energizer 9 once, which puts the headers at rows 3, 8 and 13.
void TestMappingDlg::energizerBlockClickStoresActionBits()
{
    MappingSites sites;
    Node *card = sites.device(35);
    card->inputMap = {entry(4), entry(4), entry(9)};
    MappingDlg dialog(m_rights);
    whileOpen(dialog, [&] {
        QTableWidget *table = inputTable(dialog);
        // Zone2 On/Off (bit 2) and Zone1 On/Off (bit 0) of energizer 4 at Input3.
        box(table, FirstEnergizerHeader + 3, 2)->click();
        box(table, FirstEnergizerHeader + 1, 2)->click();
        // The other block of energizer 4 shows the same.
        QVERIFY(box(table, FirstEnergizerHeader + 5 + 3, 2)->isChecked());
        QVERIFY(box(table, FirstEnergizerHeader + 5 + 1, 2)->isChecked());
        // Zone2 HV/LV of energizer 9 at Input8.
        box(table, FirstEnergizerHeader + 10 + 4, 7)->click();
        dialog.close();
    });
    dialog.showIoCardMapping(card);
    // Zone2 On/Off gives 4 and Zone1 On/Off gives 1, so both together are 5, in each of the two
    // entries of energizer 4.
    QCOMPARE(card->inputMap.at(0).codedValue[2], 5);
    QCOMPARE(card->inputMap.at(1).codedValue[2], 5);
    // The fourth action row gives 8, stored at index 7 for Input8.
    QCOMPARE(card->inputMap.at(2).codedValue[7], 8);
    QCOMPARE(card->inputMap.at(2).codedValue[2], 0);
}

// In text mode the first four inputs have one permitted action each, and the other boxes in those
// columns are disabled. A global HV/LV on Input6 takes even the permitted ones away, and switching
// it off gives back just those.
void TestMappingDlg::textModeKeepsTheFixedWiring()
{
    MappingSites sites;
    Node *card = sites.device(40);
    // The value at index 1 is 4 | 1. The 4 belongs to the fixed wiring, the 1 lies outside it and
    // must be cleared along with the rest.
    card->inputMap = {entry(5, {{0, 1}, {1, 4 | 1}, {2, 2}, {3, 8}})};
    MappingDlg dialog(m_rights);
    dialog.textMode = true;
    whileOpen(dialog, [&] {
        QTableWidget *table = inputTable(dialog);
        // Each point is an input column and an action row: column 0 with row 1, column 1 with row
        // 3, column 2 with row 2, column 3 with row 4.
        const QList<QPoint> fixedWiring{{0, 1}, {1, 3}, {2, 2}, {3, 4}};
        for (int index = 1; index <= 4; ++index) {
            const int row = FirstEnergizerHeader + index;
            // Input5 has no widget at all in the energizer rows here, so box() would return null
            // for it.
            QVERIFY(!table->cellWidget(row, 4));
            for (int column = 0; column < 4; ++column)
                QCOMPARE(cellEnabled(table, row, column), fixedWiring.contains(QPoint(column, index)));
        }
        // Row 2 is Global HV/LV and column 5 is Input6.
        box(table, 2, 5)->click();
        for (int index = 1; index <= 4; ++index) {
            for (int column = 0; column < 4; ++column) {
                QVERIFY(!cellEnabled(table, FirstEnergizerHeader + index, column));
                QVERIFY(!box(table, FirstEnergizerHeader + index, column)->isChecked());
            }
        }
        // The global entry holds 2, the bit of its second row, at index 5. The entry of energizer
        // 5 stays in the list with all its values at zero.
        QCOMPARE(card->inputMap, (QVector<MapElement>{entry(0, {{5, 2}}), entry(5)}));

        box(table, 2, 5)->click();
        QVERIFY(cellEnabled(table, FirstEnergizerHeader + 1, 0));
        QVERIFY(!cellEnabled(table, FirstEnergizerHeader + 1, 1));
        dialog.close();
    });
    dialog.showIoCardMapping(card);
}

// Energizer 7 is added before energizer 3, and both the table and the stored map must come out
// ordered by id.
void TestMappingDlg::addedEnergizersAreSorted()
{
    MappingSites sites;
    Node *card = sites.device(40);
    MappingDlg dialog(m_rights);
    whileOpen(dialog, [&] {
        auto *add = dialog.findChild<QToolButton *>(QStringLiteral("btnAddEnerg"));
        // The choice has to be prepared anew before each click, as it answers the next chooser
        // only.
        chooseNodeWhenAsked(dialog, sites.device(7));
        add->click();
        chooseNodeWhenAsked(dialog, sites.device(3));
        add->click();
        QTableWidget *table = inputTable(dialog);
        // Three rows belong to the global block and five to each of the two energizers.
        QCOMPARE(table->rowCount(), 13);
        QCOMPARE(table->verticalHeaderItem(3)->text(), QStringLiteral("Energizer Control #3\nof IOCard"));
        QCOMPARE(table->verticalHeaderItem(8)->text(), QStringLiteral("Energizer Control #7\nof IOCard"));
        dialog.close();
    });
    dialog.showIoCardMapping(card);
    QCOMPARE(card->inputMap, (QVector<MapElement>{entry(3), entry(7)}));
}

// The chooser must offer what can be wired to this energizer: the I/O cards of its own site. The
// south site has cards with the same addresses, so the parent of each node is checked and not just
// the count.
void TestMappingDlg::addOffersDevicesOfTheSameSiteOnly()
{
    MappingSites sites;
    Node *energizer = sites.device(1);
    // Filled while the chooser is open and compared after the dialog has closed. The nodes belong
    // to the tree, so the pointers remain valid.
    QList<Node *> offered;
    MappingDlg dialog(m_rights);
    whileOpen(dialog, [&] {
        whenNestedOpens(dialog, [&] {
            auto *chooser = dialog.findChild<CommonDlg *>();
            QCOMPARE(chooser->windowTitle(), QStringLiteral("Select IOCard"));
            offered = offeredDevices(*chooser);
            // Leaving the chooser without a choice must not add an entry, which the last check of
            // the test confirms.
            chooser->reject();
        });
        dialog.findChild<QToolButton *>(QStringLiteral("btnAddCard"))->click();
        dialog.close();
    });
    dialog.showEnergizerMapping(energizer);
    // Addresses 33 to 63 make 31 cards. The first one offered is card 33.
    QCOMPARE(offered.size(), 31);
    QCOMPARE(offered.first(), sites.device(33));
    for (const Node *device : qAsConst(offered))
        QCOMPARE(device->parent(), sites.north);
    QVERIFY(energizer->relayMap.isEmpty());
}

// The add button is hidden in this state, so the slot is called by name to reach the check behind
// it. The refusal is a warning, and the map stays as it was.
void TestMappingDlg::secondCardInTextModeIsRefused()
{
    MappingSites sites;
    Node *energizer = sites.device(1);
    energizer->relayMap = {entry(35)};
    // Has to exist before the dialog asks anything. It records the prompts shown, and no answer
    // needs to be prepared for this one.
    Prompt::Script script;
    MappingDlg dialog(m_rights);
    dialog.textMode = true;
    whileOpen(dialog, [&] {
        QMetaObject::invokeMethod(&dialog, "addMapping");
        QVERIFY(!dialog.findChild<CommonDlg *>());
        dialog.close();
    });
    dialog.showEnergizerMapping(energizer);
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().at(0).kind, Prompt::Kind::Warning);
    QCOMPARE(script.shown().at(0).title, QStringLiteral("Warning"));
    // The text is compared word for word, so a change of wording in the dialog has to be made here
    // as well.
    QCOMPARE(script.shown().at(0).text,
             QStringLiteral("You arleady have one mapped card.\nPlease note:\nNo text file can be created\ndue to "
                            "multiple mapping from an energizer"));
    QCOMPARE(energizer->relayMap, QVector<MapElement>{entry(35)});
}

// The expected ids are in sorted order even where nothing is removed, because showing the page
// sorts the map. Removing a device takes out all its entries: energizer 2 and card 33 are each
// entered twice and vanish completely. Row 10 on the relay page is the header of the second block
// for card 33.
void TestMappingDlg::removeActsOnBlockHeadersOnly_data()
{
    QTest::addColumn<bool>("relayPage");
    QTest::addColumn<int>("row");
    QTest::addColumn<QList<int>>("remainingIds");

    QTest::newRow("input page, Zone2 On/Off row") << false << FirstEnergizerHeader + 3 << QList<int>{0, 2, 2, 5};
    QTest::newRow("input page, global header") << false << 0 << QList<int>{0, 2, 2, 5};
    QTest::newRow("input page, no current row") << false << -1 << QList<int>{0, 2, 2, 5};
    QTest::newRow("input page, header of energizer 2") << false << FirstEnergizerHeader << QList<int>{0, 5};
    QTest::newRow("relay page, relay row") << true << 3 << QList<int>{33, 33, 40};
    QTest::newRow("relay page, header of card 33") << true << 10 << QList<int>{40};
}

// Selects a row and presses the remove button of the page. Only a device's header may lead to a
// removal; action rows, relay rows and the global block leave the list alone.
void TestMappingDlg::removeActsOnBlockHeadersOnly()
{
    QFETCH(bool, relayPage);
    QFETCH(int, row);
    QFETCH(QList<int>, remainingIds);

    MappingSites sites;
    Node *node = relayPage ? sites.device(1) : sites.device(40);
    if (relayPage)
        node->relayMap = {entry(33), entry(40), entry(33)};
    else
        node->inputMap = {entry(2), entry(0, {{4, 1}}), entry(5), entry(2)};
    MappingDlg dialog(m_rights);
    whileOpen(dialog, [&] {
        QTableWidget *table = relayPage ? relayTable(dialog) : inputTable(dialog);
        // Row -1 leaves the table without a current cell, which is the case of pressing the button
        // before choosing anything.
        table->setCurrentCell(row, 0);
        dialog.findChild<QToolButton *>(relayPage ? QStringLiteral("btnDelCard") : QStringLiteral("btnRemoveEnerg"))
            ->click();
        dialog.close();
    });
    if (relayPage)
        dialog.showEnergizerMapping(node);
    else
        dialog.showIoCardMapping(node);
    QList<int> ids;
    for (const MapElement &e : relayPage ? node->relayMap : node->inputMap)
        ids.append(e.id);
    QCOMPARE(ids, remainingIds);
}

// An empty text means that no dialog may open. The cards are 33 and 40, so the header of card 40
// is row 10 and its relay 3 is row 13.
void TestMappingDlg::headerDoubleClickOpensTheOtherEnd_data()
{
    QTest::addColumn<bool>("relayPage");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("opened");

    QTest::newRow("card 40 header") << true << 10 << QStringLiteral("IO Card Address #40 Input Mapping");
    QTest::newRow("relay 3 row") << true << 13 << QString();
    QTest::newRow("energizer 6 header") << false << FirstEnergizerHeader
                                        << QStringLiteral("Energizer #6 to IO Card Mapping");
    QTest::newRow("global block") << false << 1 << QString();
}

// A double click on a device's header opens the page of the device at the other end: from a card's
// block to its inputs, from an energizer's block to its relays.
void TestMappingDlg::headerDoubleClickOpensTheOtherEnd()
{
    QFETCH(bool, relayPage);
    QFETCH(int, row);
    QFETCH(QString, opened);

    MappingSites sites;
    Node *node = relayPage ? sites.device(1) : sites.device(35);
    // Both maps are filled whatever the page, which keeps the set-up short; each page reads its
    // own.
    node->relayMap = {entry(33), entry(40)};
    node->inputMap = {entry(0, {{4, 1}}), entry(6)};
    QString shown;
    MappingDlg dialog(m_rights);
    whileOpen(dialog, [&] {
        QTableWidget *table = relayPage ? relayTable(dialog) : inputTable(dialog);
        // The steps for a nested dialog are prepared only where one is expected, since nothing
        // would use them otherwise.
        if (!opened.isEmpty()) {
            whenNestedOpens(dialog, [&] {
                // The nested dialog is of the same class and a child of the first, so the search
                // among the children cannot return the outer one.
                auto *nested = dialog.findChild<MappingDlg *>();
                QVERIFY(nested);
                QVERIFY(nested->isModal());
                // The label is the one of the opposite page, as the nested dialog shows the other
                // end.
                const QString label = relayPage ? QStringLiteral("lblCard") : QStringLiteral("lblEnerg");
                shown = nested->findChild<QLabel *>(label)->text();
                // Closing it lets the double click return in the outer dialog.
                nested->close();
            });
        }
        // Opening is synchronous: when the call returns, a nested dialog has run
        // and gone, or none was made.
        emit table->verticalHeader()->sectionDoubleClicked(row);
        QVERIFY(!dialog.findChild<MappingDlg *>());
        dialog.close();
    });
    if (relayPage)
        dialog.showEnergizerMapping(node);
    else
        dialog.showIoCardMapping(node);
    // Where nothing opens, `shown` keeps its empty start value and equals the expected empty text.
    QCOMPARE(shown, opened);
}

// Every click applies at once and says what it changed; a right taken away while the
// dialog was open refuses the next click, which changes nothing, and closes it.
void TestMappingDlg::changesAreAuditedAndAskTheRightAgain()
{
    MappingSites sites;
    Node *energizer = sites.device(2);
    energizer->relayMap = {entry(35)};
    MappingDlg dialog(m_rights);
    // Attached before the dialog is shown, so the first click is already counted.
    QSignalSpy audit(&dialog, &MappingDlg::writeUserActionLog);
    Prompt::Script script;
    bool closedByTheRefusal = false;
    whileOpen(dialog, [&] {
        QTableWidget *table = relayTable(dialog);
        box(table, 1, 0)->click();
        QCOMPARE(energizer->relayMap.first().codedValue[0], 1);
        // Takes the right away between two clicks, while the dialog stays open.
        QVERIFY(m_user->setRight(OrnSetup, false));
        box(table, 2, 0)->click();
        // Read here, as the dialog is hidden after the show call returns in any case and the cause
        // could no longer be told.
        closedByTheRefusal = !dialog.isVisible();
    });
    dialog.showEnergizerMapping(energizer);
    // Given back before the checks that follow: a failed check leaves the function at once, and
    // the later tests would then run without the right.
    QVERIFY(m_user->setRight(OrnSetup, true));

    QVERIFY(closedByTheRefusal);
    // Index 1 is relay 2, the one of the refused click.
    QCOMPARE(energizer->relayMap.first().codedValue[1], 0);
    // One line for the accepted click and none for the refused one.
    QCOMPARE(audit.count(), 1);
    QCOMPARE(audit.first().at(0).toString(), QStringLiteral("Setup"));
    const QString line = audit.first().at(1).toString();
    // The start and end of the line are checked, along with the relay's name. Columns are counted
    // from 1 in the text, so the box in column 0 is logged as column 1.
    QVERIFY2(line.startsWith(QStringLiteral("Mapping of %1: ").arg(energizer->data(0).toString()))
                 && line.contains(QLatin1String("Relay 1")) && line.endsWith(QLatin1String("column 1 on")),
             qPrintable(line));
    // The refusal is shown once, not again while the dialog closes.
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().text, QStringLiteral("You have no right to set up sites."));
}

QTEST_MAIN(TestMappingDlg)
#include "tst_mappingdlg.moc"
