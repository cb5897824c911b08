/*
 * Checks a setup dialog for energizer-controller sites by working its widgets as an operator would
 * and reading the results back from the data behind them. A test builds a workspace with two
 * sites, creates the dialog, hands its steps to whileOpen and only then calls runSetup, which
 * opens the window those steps act on. Results are compared in two parallel trees, one of elements
 * and one of energizer states, and also in the settings store, the recorded prompts or an exported
 * file. The simulated controller and the signed-in user are shared by the whole run, so a test
 * that changes the user's rights or the global intervals depends on their being put back.
 */
#include "ControllerSimulator.h"
#include "DialogSteps.h"
#include "EnergizerMap.h"
#include "SignedInUser.h"
#include "TestSupport.h"
#include "base/comms/ControlUnitQX.h"
#include "base/comms/EnergizerSite.h"
#include "base/model/Node.h"
#include "base/settings/Configuration.h"
#include "base/vocabulary/Velkor.h"
#include "gui/app/MainWindow.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/map/GraphicsTalvik.h"
#include "gui/session/RightsGate.h"
#include "gui/setup/MappingDlg.h"
#include "gui/setup/SetupDlgTalvikOrn.h"
#include "gui/siteviews/SiteTrees.h"
#include "gui/stationwindows/Prompt.h"

#include <QSignalSpy>
#include <QtTest>

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeView>

#include <functional>
#include <memory>

using DialogSteps::whenNestedOpens;
using DialogSteps::whileOpen;

namespace {

// Column 2 means the detect type in the energizer table but the enabled box in the I/O card table,
// so a column constant is only right together with its own table.
constexpr int DetectTypeColumn = 2;
constexpr int EnergizerEnabledColumn = 3;
constexpr int IoCardEnabledColumn = 2;

// Two energizer-controller sites of one workspace, North and South, as the main
// window holds them: the global element and energizer-state models point at the
// workspace's. Both links go to the simulator, which only North's tests connect to.
struct SetupSites
{
    explicit SetupSites(ControllerSimulator &simulator)
        : sim(simulator)
    {
        // The listed addresses start enabled and the others do not: the tests find energizers 2
        // and 3 on, and 4, 5 and card 40 off. South gets an empty list, so its whole table starts
        // unchecked, which lets a test tell the two sites apart.
        north = map.workspace.addSite(sim, {1, 2, 3, 33, 34});
        south = map.workspace.addSite(sim, {});
        name(north, QStringLiteral("North"));
        name(south, QStringLiteral("South"));
        workspaceTreeModel = &map.workspace.elementModel;
        energizerStatesModel = &map.workspace.stateModel;
    }
    // The body runs before the members are destroyed, so the globals are cleared while the models
    // they point at still exist. Tests declare the dialog after this object, so the dialog is
    // destroyed first and never outlives the models.
    ~SetupSites()
    {
        workspaceTreeModel = nullptr;
        energizerStatesModel = nullptr;
    }
    // The name is written twice, to the map item and to column 0 of the state row, because the
    // tests read it from both sides.
    static void name(ControlUnitQX *unit, const QString &text)
    {
        GraphicsTalvik::of(unit->site())->setName(text);
        unit->stateNode()->setData(0, text);
    }
    // Children are counted from 0 and addresses from 1, so address 1 is child 0 and address 63 is
    // child 62. The site's own node has no address here and is reached through siteNode(). This
    // helper and row() give the twins of one North device, in the element tree and in the state
    // tree; South's nodes have to be fetched through south.
    Node *element(int address) const { return north->siteNode()->child(address - 1); }
    Node *row(int address) const { return north->stateNode()->child(address - 1); }

    // Members are built in this order and destroyed in reverse, so the directory is there before
    // the workspace is built and goes after it. The text mode tests compare untouched settings
    // with an empty QVariant, so they need a store in which nothing was written before.
    TempAppDir appDir;
    ControllerSimulator &sim;
    EnergizerMap map;
    // Plain pointers into the workspace. After a site is removed its pointer has to be cleared by
    // hand, and element() and row() can no longer be used once north is null.
    ControlUnitQX *north = nullptr;
    ControlUnitQX *south = nullptr;
};

// Searches the whole widget tree below the parent by type and object name, and gives null when
// either does not match. The object names are thus a contract between the dialog's form and these
// tests: renaming a widget there means changing the string here.
template <class T>
T *child(const QObject &parent, const char *name)
{
    return parent.findChild<T *>(QString::fromLatin1(name));
}

QTableWidget *energizerTable(const SetupDlgTalvikOrn &dialog)
{
    return child<QTableWidget>(dialog, "tableEnergizers");
}

QTableWidget *ioCardTable(const SetupDlgTalvikOrn &dialog)
{
    return child<QTableWidget>(dialog, "tableIOCards");
}

// Row of an energizer (row 0 is the site's own) or of an I/O card in its table.
int tableRow(int address)
{
    // Energizers keep their address because row 0 is taken, so 5 gives row 5 and 32 gives row 32.
    // Cards start at address 33 in row 0, so 40 gives row 7 and 63 gives row 30, the last of 31
    // rows.
    return address <= 32 ? address : address - 33;
}

void clickEnabled(QTableWidget *table, int row, int column, Qt::CheckState state)
{
    QTableWidgetItem *item = table->item(row, column);
    // Setting the state alone does not emit itemClicked, so the signal follows by hand. The order
    // matters: a slot on itemClicked must already read the new state, as it does after a real
    // click on the box.
    item->setCheckState(state);
    emit table->itemClicked(item);
}

// Picks an action of the context menu the table offers at `column`.
void pickFromContextMenu(SetupDlgTalvikOrn &dialog, QTableWidget *table, int column, const QString &actionText)
{
    // The point lies 5 pixels inside row 1, which is a device row in both tables. The column
    // decides which actions the menu offers: detect types in one, checking and unchecking all in
    // another.
    const QPoint point(table->columnViewportPosition(column) + 5, table->rowViewportPosition(1) + 5);
    emit table->customContextMenuRequested(point);
    // The menu is looked up after the signal has returned, so the dialog must open it without
    // blocking and keep it as its child. A menu run with exec() would hold the emit until it was
    // closed.
    auto *menu = dialog.findChild<QMenu *>();
    // A failed check in a helper or in a lambda returns from that function only; the caller
    // carries on, although QtTest has already marked the test as failed.
    QVERIFY(menu);
    for (QAction *action : menu->actions()) {
        if (action->text() == actionText) {
            // Triggering an action from code does not close its menu, so the menu is hidden first
            // and is not left open over whatever the action does.
            menu->hide();
            action->trigger();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no action %1").arg(actionText)));
}

// The button sits inside a container widget in the last column, so it is searched for below the
// cell widget. The mapping dialog opens and closes within click(), so steps for it must be queued
// with whenNestedOpens before this is called.
void clickMappingButton(QTableWidget *table, int row)
{
    QWidget *cell = table->cellWidget(row, table->columnCount() - 1);
    QVERIFY(cell);
    cell->findChild<QToolButton *>()->click();
}

// Opens the store anew for each read, so it reports what was stored and not what a widget shows. A
// key that was never written gives an invalid QVariant, which is how the tests tell "not touched"
// from "set to false".
QVariant setting(const QString &key)
{
    return VelkorPalisor::Configuration::openSettings()->value(key);
}

// Only the id is set; coded values and latching code keep their defaults, and tests that need them
// fill them in afterwards.
MapElement entry(int id)
{
    MapElement e;
    e.id = quint16(id);
    return e;
}

} // namespace

// QtTest calls initTestCase once, then each test slot, with cleanup after each one and after each
// data row. A slot ending in _data fills the table for the slot of the same name. Sites and
// dialogs are built anew for each row; only the three members below carry over.
class TestSetupDlgTalvikOrn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void menuSetupListsEverySite();
    void newSiteTakesAddressAndNameOnClose_data();
    void newSiteTakesAddressAndNameOnClose();
    void enabledClickActsOnBothTwins_data();
    void enabledClickActsOnBothTwins();
    void changesAreAuditedAndAskTheRightAgain();
    void checkAllActsOnTheCurrentTab_data();
    void checkAllActsOnTheCurrentTab();
    void detectTypeFromMenuAndEditor();
    void sensorModeAppliesAtOnce();
    void textModeSwitchResetsTheTab_data();
    void textModeSwitchResetsTheTab();
    void eachTabShowsItsOwnTextMode();
    void mappingButtonsOpenTheirPage_data();
    void mappingButtonsOpenTheirPage();
    void exportWritesTheCurrentSite_data();
    void exportWritesTheCurrentSite();
    void siteRemovedWhileOpenLeavesTheDialog();
    void mappingMadeInTheDialogDrivesARelay();

private:
    // One simulated controller with 3 energizers and 2 I/O cards for every case.
    std::unique_ptr<ControllerSimulator> m_sim;
    // Who may set up sites.
    std::unique_ptr<SignedInUser> m_user;
    // Asked by the windows before their effects; no lock, refusals only shown.
    const RightsGate m_rights;
};

// A check that fails here makes QtTest skip the test slots, so none of them has to test the
// simulator or the user again. The simulator must be running first because SetupSites hands it to
// both sites.
void TestSetupDlgTalvikOrn::initTestCase()
{
    QVERIFY(ControllerSimulator::isBuilt());
    m_sim = std::make_unique<ControllerSimulator>(
        QStringList{"--kind", "qx5", "--push-ms", "0", "--energizers", "3", "--iocards", "2"});
    QVERIFY(m_sim->port() != 0);
    m_user = std::make_unique<SignedInUser>();
    QVERIFY(m_user->isReady());
}

// Intervals are global and the relay test shortens them. Resetting them here and not at the end of
// that test also covers a check that fails halfway and returns early.
void TestSetupDlgTalvikOrn::cleanup()
{
    Intervals::setCurrent(Intervals());
}

void TestSetupDlgTalvikOrn::menuSetupListsEverySite()
{
    SetupSites sites(*m_sim);
    // Checks the state model's consistency at each change it signals, and reports a violation as a
    // failure of this test.
    QAbstractItemModelTester stateTester(&sites.map.workspace.stateModel);
    SetupDlgTalvikOrn dialog(m_rights);
    whileOpen(dialog, [&] {
        auto *sitesCombo = child<QComboBox>(dialog, "cbOrns");
        QVERIFY(sitesCombo->isVisibleTo(&dialog));
        QVERIFY(!child<QLineEdit>(dialog, "edtIP")->isVisibleTo(&dialog));
        QCOMPARE(child<QLabel>(dialog, "lblAction")->text(), QStringLiteral("Select QX5 system"));
        QCOMPARE(sitesCombo->count(), 2);
        QCOMPARE(sitesCombo->itemText(0), QStringLiteral("North"));
        QCOMPARE(sitesCombo->itemText(1), QStringLiteral("South"));
        QTableWidget *energizers = energizerTable(dialog);
        // The 33 rows are the site's own row plus energizers 1 to 32. The card table below has 31
        // rows for addresses 33 to 63, so its row 1 shows 34.
        QCOMPARE(energizers->rowCount(), 33);
        QCOMPARE(energizers->item(0, 1)->text(), QStringLiteral("Global energizers"));
        QVERIFY(!energizers->item(0, EnergizerEnabledColumn)->flags().testFlag(Qt::ItemIsUserCheckable));
        QCOMPARE(energizers->item(5, 1)->text(), QStringLiteral("Energ5"));
        QCOMPARE(energizers->item(3, EnergizerEnabledColumn)->checkState(), Qt::Checked);
        QCOMPARE(energizers->item(4, EnergizerEnabledColumn)->checkState(), Qt::Unchecked);
        QCOMPARE(ioCardTable(dialog)->rowCount(), 31);
        QCOMPARE(ioCardTable(dialog)->item(1, 0)->text(), QStringLiteral("34"));

        // Only South's first energizer gets R40, and while North is still shown, so finding it in
        // row 1 after the switch proves that the tables were filled from South. Row 3 confirms it:
        // energizer 3 is enabled in North and not in South. Choosing another site must also bring
        // back the first tab.
        sites.south->stateNode()->child(0)->setDetectType(DetectType::R40);
        auto *tabs = child<QTabWidget>(dialog, "tabWidget");
        tabs->setCurrentIndex(1);
        sitesCombo->setCurrentIndex(1);
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(energizers->item(1, DetectTypeColumn)->text(), QStringLiteral("R40"));
        QCOMPARE(energizers->item(3, EnergizerEnabledColumn)->checkState(), Qt::Unchecked);
        dialog.close();
    });
    dialog.runSetup(nullptr);
}

void TestSetupDlgTalvikOrn::newSiteTakesAddressAndNameOnClose_data()
{
    // The last column is the name expected after the dialog has gone, not the one typed: closing
    // the window drops "West" and leaves "South", and a name one character over the bound loses
    // that character.
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("name");

    QTest::newRow("closed with Close") << true << "West" << "West";
    QTest::newRow("window closed") << false << "West" << "South";
    // A name goes no longer than the station shows and prints names.
    QTest::newRow("name typed past the bound") << true << QString(Velkor::MaxNameLength + 1, QLatin1Char('W'))
                                               << QString(Velkor::MaxNameLength, QLatin1Char('W'));
}

void TestSetupDlgTalvikOrn::newSiteTakesAddressAndNameOnClose()
{
    QFETCH(bool, accepted);
    QFETCH(QString, typed);
    QFETCH(QString, name);

    SetupSites sites(*m_sim);
    ControlUnitQX *unit = sites.south;
    EnergizerSite *site = unit->site();
    GraphicsTalvik *item = GraphicsTalvik::of(site);
    // The address is set on the site, and the dialog must show this one. The unit's own host and
    // port are remembered separately, because a rejected dialog has to leave both the site and the
    // unit as they were.
    site->setIp(QStringLiteral("127.0.0.9"));
    const QString oldHost = unit->host();
    const int oldPort = unit->port();
    SetupDlgTalvikOrn dialog(m_rights);
    whileOpen(dialog, [&] {
        QVERIFY(!child<QComboBox>(dialog, "cbOrns")->isVisibleTo(&dialog));
        QCOMPARE(child<QComboBox>(dialog, "cbOrns")->currentText(), QStringLiteral("South"));
        QCOMPARE(child<QLabel>(dialog, "lblAction")->text(), QStringLiteral("Please indicate the IP address"));
        auto *ip = child<QLineEdit>(dialog, "edtIP");
        QCOMPARE(ip->text(), QStringLiteral("127.0.0.9"));
        ip->setText(QStringLiteral("127.0.0.5"));
        child<QLineEdit>(dialog, "edtName")->setText(typed);
        child<QCheckBox>(dialog, "chkReverseLogic")->setChecked(true);
        // Given a unit, runSetup shows the address and name fields in place of the site list, and
        // what is typed there counts only when the dialog is accepted. With nullptr the changes
        // apply at once, and reject() does not undo them.
        if (accepted)
            child<QPushButton>(dialog, "btnClose")->click();
        else
            dialog.reject();
    });
    dialog.runSetup(unit);
    if (accepted) {
        QCOMPARE(unit->host(), QStringLiteral("127.0.0.5"));
        // No port was typed: accepting must put both the unit and the site at 6178, whatever port
        // the unit had before.
        QCOMPARE(unit->port(), 6178);
        QVERIFY(unit->reverseLogic());
        QCOMPARE(site->ip(), QStringLiteral("127.0.0.5"));
        QCOMPARE(site->port(), 6178);
        QVERIFY(site->reverseLogic());
        QCOMPARE(item->name(), name);
        QCOMPARE(unit->siteNode()->data(0).toString(), name);
        QCOMPARE(unit->stateNode()->data(0).toString(), name);
        QCOMPARE(unit->stateNode()->child(40)->data(11).toString(), QStringLiteral("127.0.0.5"));
    } else {
        QCOMPARE(unit->host(), oldHost);
        QCOMPARE(unit->port(), oldPort);
        QVERIFY(!unit->reverseLogic());
        QCOMPARE(site->ip(), QStringLiteral("127.0.0.9"));
        QCOMPARE(item->name(), name);
        QCOMPARE(unit->siteNode()->data(0).toString(), name);
    }
}

void TestSetupDlgTalvikOrn::enabledClickActsOnBothTwins_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("enabledBefore");

    QTest::newRow("energizer 5 enabled") << 5 << 0 << EnergizerEnabledColumn << false;
    QTest::newRow("energizer 2 disabled") << 2 << 0 << EnergizerEnabledColumn << true;
    QTest::newRow("I/O card 40 enabled") << 40 << 1 << IoCardEnabledColumn << false;
}

void TestSetupDlgTalvikOrn::enabledClickActsOnBothTwins()
{
    QFETCH(int, address);
    QFETCH(int, tab);
    QFETCH(int, column);
    QFETCH(bool, enabledBefore);

    SetupSites sites(*m_sim);
    // Makes sure the sites still start in the state the data row assumes; otherwise the click
    // might change nothing and the checks below would mean little. For card 40 this is off, and
    // the click goes to tab 1, row 7, column 2.
    QCOMPARE(sites.element(address)->enabled, enabledBefore);
    SetupDlgTalvikOrn dialog(m_rights);
    QSignalSpy refilters(&dialog, &SetupDlgTalvikOrn::devicesEnabledChanged);
    QSignalSpy elementChanges(&sites.map.workspace.elementModel, &QAbstractItemModel::dataChanged);
    QSignalSpy stateChanges(&sites.map.workspace.stateModel, &QAbstractItemModel::dataChanged);
    whileOpen(dialog, [&] {
        child<QTabWidget>(dialog, "tabWidget")->setCurrentIndex(tab);
        QTableWidget *table = tab == 0 ? energizerTable(dialog) : ioCardTable(dialog);
        clickEnabled(table, tableRow(address), column, enabledBefore ? Qt::Unchecked : Qt::Checked);
        dialog.close();
    });
    dialog.runSetup(nullptr);
    QCOMPARE(sites.element(address)->enabled, !enabledBefore);
    QCOMPARE(sites.row(address)->enabled, !enabledBefore);
    // One click may announce the change of enabled devices just once, while the two models need
    // only signal that data changed, however often they do so.
    QCOMPARE(refilters.count(), 1);
    QVERIFY(!elementChanges.isEmpty());
    QVERIFY(!stateChanges.isEmpty());
}

// Each click says which site, device and field it changed; a right taken away while
// the dialog was open refuses the next click, which changes nothing, and closes it.
void TestSetupDlgTalvikOrn::changesAreAuditedAndAskTheRightAgain()
{
    SetupSites sites(*m_sim);
    QVERIFY(!sites.element(5)->enabled && sites.element(2)->enabled);
    SetupDlgTalvikOrn dialog(m_rights);
    QSignalSpy audit(&dialog, &SetupDlgTalvikOrn::writeUserActionLog);
    // Has to exist before the refusal comes up, since it records the prompts shown during its
    // lifetime for the checks at the end.
    Prompt::Script script;
    bool closedByTheRefusal = false;
    whileOpen(dialog, [&] {
        clickEnabled(energizerTable(dialog), tableRow(5), EnergizerEnabledColumn, Qt::Checked);
        // The right is withdrawn between two clicks, so the first goes through and the second is
        // refused. These steps do not close the dialog themselves: the refusal must do it, and
        // visibility is therefore read here, before runSetup returns.
        QVERIFY(m_user->setRight(OrnSetup, false));
        clickEnabled(energizerTable(dialog), tableRow(2), EnergizerEnabledColumn, Qt::Unchecked);
        closedByTheRefusal = !dialog.isVisible();
    });
    dialog.runSetup(nullptr);
    // The user is shared by all tests, so the right is given back before the first check. A failed
    // check returns at once and would otherwise leave the later tests without the right.
    QVERIFY(m_user->setRight(OrnSetup, true));

    QVERIFY(closedByTheRefusal);
    QVERIFY(sites.element(5)->enabled);
    QVERIFY(sites.element(2)->enabled);
    // The refused click must leave no entry, so the only one is for energizer 5. Its text is built
    // from column 0 of the state row and of that row's parent, which is the site.
    QCOMPARE(audit.count(), 1);
    QCOMPARE(audit.first().at(0).toString(), QStringLiteral("Setup"));
    QCOMPARE(audit.first().at(1).toString(), QStringLiteral("Site %1: %2 enabled")
                                                 .arg(sites.row(5)->parent()->data(0).toString(),
                                                      sites.row(5)->data(0).toString()));
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().text, QStringLiteral("You have no right to set up sites."));
}

void TestSetupDlgTalvikOrn::checkAllActsOnTheCurrentTab_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("action");
    // All 63 devices start with the same value, and the group on the other tab must keep it. In
    // the first row everything starts enabled; afterwards energizers 1 to 32 are off and cards 33
    // to 63 are still on.
    QTest::addColumn<bool>("enabledBefore");
    QTest::addColumn<bool>("energizersEnabled");
    QTest::addColumn<bool>("cardsEnabled");

    QTest::newRow("energizers unchecked") << 0 << QStringLiteral("All unchecked") << true << false << true;
    QTest::newRow("energizers checked") << 0 << QStringLiteral("All checked") << false << true << false;
    QTest::newRow("I/O cards checked") << 1 << QStringLiteral("All checked") << false << false << true;
    QTest::newRow("I/O cards unchecked") << 1 << QStringLiteral("All unchecked") << true << true << false;
}

void TestSetupDlgTalvikOrn::checkAllActsOnTheCurrentTab()
{
    QFETCH(int, tab);
    QFETCH(QString, action);
    QFETCH(bool, enabledBefore);
    QFETCH(bool, energizersEnabled);
    QFETCH(bool, cardsEnabled);

    SetupSites sites(*m_sim);
    // Only the element nodes are set, yet the final checks expect the same value in the state rows
    // of the untouched tab, so setEnabled must reach the twin as well.
    for (int address = 1; address <= 63; ++address)
        sites.element(address)->setEnabled(enabledBefore);
    SetupDlgTalvikOrn dialog(m_rights);
    QSignalSpy refilters(&dialog, &SetupDlgTalvikOrn::devicesEnabledChanged);
    whileOpen(dialog, [&] {
        child<QTabWidget>(dialog, "tabWidget")->setCurrentIndex(tab);
        QTableWidget *table = tab == 0 ? energizerTable(dialog) : ioCardTable(dialog);
        pickFromContextMenu(dialog, table, tab == 0 ? EnergizerEnabledColumn : 0, action);
        const int column = tab == 0 ? EnergizerEnabledColumn : IoCardEnabledColumn;
        // Row 0 of the energizer table is skipped because it is the site's own and has the text
        // "Enabled" there, not a box. The card table has no such row, so its loop starts at 0.
        for (int row = tab == 0 ? 1 : 0; row < table->rowCount(); ++row)
            QCOMPARE(table->item(row, column)->checkState(), action == "All checked" ? Qt::Checked : Qt::Unchecked);
        QCOMPARE(energizerTable(dialog)->item(0, EnergizerEnabledColumn)->text(), QStringLiteral("Enabled"));
        dialog.close();
    });
    dialog.runSetup(nullptr);
    for (int address = 1; address <= 63; ++address) {
        const bool expected = address <= 32 ? energizersEnabled : cardsEnabled;
        QCOMPARE(sites.element(address)->enabled, expected);
        QCOMPARE(sites.row(address)->enabled, expected);
    }
    QVERIFY(sites.north->siteNode()->enabled);
    // Changing 32 energizers or 31 cards in one go must be announced once, not once per device.
    QCOMPARE(refilters.count(), 1);
}

void TestSetupDlgTalvikOrn::detectTypeFromMenuAndEditor()
{
    SetupSites sites(*m_sim);
    SetupDlgTalvikOrn dialog(m_rights);
    whileOpen(dialog, [&] {
        QTableWidget *table = energizerTable(dialog);
        pickFromContextMenu(dialog, table, DetectTypeColumn, QStringLiteral("R40"));
        for (int row = 1; row < table->rowCount(); ++row)
            QCOMPARE(table->item(row, DetectTypeColumn)->text(), QStringLiteral("R40"));

        // The editor of energizer 3: picking "R4X" commits when the current cell moves.
        table->setCurrentCell(3, DetectTypeColumn);
        table->editItem(table->item(3, DetectTypeColumn));
        // While a cell is being edited, indexWidget returns its editor, here a combo box.
        auto *combo = qobject_cast<QComboBox *>(table->indexWidget(table->model()->index(3, DetectTypeColumn)));
        QVERIFY(combo);
        combo->setCurrentIndex(1);
        // Qt emits activated only when a user chooses an entry, not on setCurrentIndex, so it is
        // sent by hand. The cell must read "R4X" straight afterwards.
        emit combo->activated(1);
        QCOMPARE(table->item(3, DetectTypeColumn)->text(), QStringLiteral("R4X"));
        dialog.close();
    });
    dialog.runSetup(nullptr);
    for (int address = 1; address <= 32; ++address) {
        const int expected = address == 3 ? DetectType::R4X : DetectType::R40;
        QCOMPARE(sites.element(address)->detectType(), expected);
        QCOMPARE(sites.row(address)->detectType(), expected);
    }
    // The menu sets all rows of the site shown and must not reach the other one, so South's
    // energizer 3 still has its default type.
    QCOMPARE(sites.south->stateNode()->child(2)->detectType(), int(DetectType::Auto));
}

void TestSetupDlgTalvikOrn::sensorModeAppliesAtOnce()
{
    SetupSites sites(*m_sim);
    // Set before the dialog exists, so its box must come up checked. Clicking the other box must
    // then leave both flags set on the site.
    sites.north->setReverseLogic(true);
    SetupDlgTalvikOrn dialog(m_rights);
    whileOpen(dialog, [&] {
        QVERIFY(child<QCheckBox>(dialog, "chkReverseLogic")->isChecked());
        child<QCheckBox>(dialog, "chkAlarmSensorMode")->click();
        QVERIFY(sites.north->alarmSensorMode());
        QVERIFY(sites.north->site()->alarmSensorMode());
        QVERIFY(sites.north->site()->reverseLogic());
        dialog.reject();
    });
    dialog.runSetup(nullptr);
    QVERIFY(sites.north->alarmSensorMode());
    QVERIFY(!sites.south->alarmSensorMode());
}

void TestSetupDlgTalvikOrn::textModeSwitchResetsTheTab_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("answer");

    QTest::newRow("energizers, yes") << 0 << int(QMessageBox::Yes);
    QTest::newRow("energizers, no") << 0 << int(QMessageBox::No);
    QTest::newRow("I/O cards, yes") << 1 << int(QMessageBox::Yes);
    QTest::newRow("I/O cards, no") << 1 << int(QMessageBox::No);
}

void TestSetupDlgTalvikOrn::textModeSwitchResetsTheTab()
{
    QFETCH(int, tab);
    QFETCH(int, answer);

    SetupSites sites(*m_sim);
    const QVector<MapElement> relays{entry(33), entry(34)};
    const QVector<MapElement> inputs{entry(0), entry(2)};
    // Energizer 2 and card 34 are enabled, energizer 30 and card 63 are not, so the reset is shown
    // to reach disabled devices too. The site's own relay map is filled as well because it must
    // survive every row of this test.
    sites.element(2)->relayMap = relays;
    sites.element(30)->relayMap = relays;
    sites.north->siteNode()->relayMap = relays;
    sites.element(34)->inputMap = inputs;
    sites.element(63)->inputMap = inputs;
    const bool yes = answer == QMessageBox::Yes;
    Prompt::Script script;
    script.answer(answer);
    SetupDlgTalvikOrn dialog(m_rights);
    whileOpen(dialog, [&] {
        child<QTabWidget>(dialog, "tabWidget")->setCurrentIndex(tab);
        auto *textFile = child<QCheckBox>(dialog, "chckTextFile");
        textFile->click();
        // Answering No has to put the box back, since the click itself has already checked it. The
        // global row is disabled only when the energizers go into text mode; the cards' mode does
        // not touch it.
        QCOMPARE(textFile->isChecked(), yes);
        QTableWidgetItem *globalRow = energizerTable(dialog)->item(0, 1);
        QCOMPARE(globalRow->flags().testFlag(Qt::ItemIsEnabled), !(yes && tab == 0));
        dialog.close();
    });
    dialog.runSetup(nullptr);
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().at(0).title, QStringLiteral("Warning"));
    QCOMPARE(script.shown().at(0).text, tab == 0 ? QStringLiteral("All mapping for Energizers will be reset.\nContinue?")
                                                 : QStringLiteral("All mapping for IO Cards will be reset.\nContinue?"));
    const bool energizersReset = yes && tab == 0;
    const bool cardsReset = yes && tab == 1;
    QCOMPARE(sites.element(2)->relayMap, energizersReset ? QVector<MapElement>{} : relays);
    QCOMPARE(sites.element(30)->relayMap, energizersReset ? QVector<MapElement>{} : relays);
    QCOMPARE(sites.north->siteNode()->relayMap, relays);
    QCOMPARE(sites.element(34)->inputMap, cardsReset ? QVector<MapElement>{} : inputs);
    QCOMPARE(sites.element(63)->inputMap, cardsReset ? QVector<MapElement>{} : inputs);
    // With No, neither key may be written, so both stay invalid. The two GlobalInput keys are set
    // to false only when the cards are reset, not when the energizers are.
    QCOMPARE(setting(QStringLiteral("withTextEnerg")), energizersReset ? QVariant(true) : QVariant());
    QCOMPARE(setting(QStringLiteral("withTextIOCard")), cardsReset ? QVariant(true) : QVariant());
    QCOMPARE(setting(QStringLiteral("GlobalInput1")), cardsReset ? QVariant(false) : QVariant());
    QCOMPARE(setting(QStringLiteral("GlobalInput2")), cardsReset ? QVariant(false) : QVariant());
}

void TestSetupDlgTalvikOrn::eachTabShowsItsOwnTextMode()
{
    SetupSites sites(*m_sim);
    {
        // The block ends the use of the store before the dialog is built, so that the value is
        // written by the time the dialog reads it.
        const auto settings = VelkorPalisor::Configuration::openSettings();
        settings->setValue(QStringLiteral("withTextEnerg"), true);
    }
    SetupDlgTalvikOrn dialog(m_rights);
    whileOpen(dialog, [&] {
        auto *textFile = child<QCheckBox>(dialog, "chckTextFile");
        QVERIFY(textFile->isChecked());
        QTableWidget *energizers = energizerTable(dialog);
        for (int column = 0; column < energizers->columnCount(); ++column)
            QVERIFY(!energizers->item(0, column)->flags().testFlag(Qt::ItemIsEnabled));
        // Text mode greys out the cells of the global row, but the button in its last column must
        // stay usable.
        QVERIFY(energizers->cellWidget(0, 4)->isEnabled());
        child<QTabWidget>(dialog, "tabWidget")->setCurrentIndex(1);
        QVERIFY(!textFile->isChecked());
        child<QTabWidget>(dialog, "tabWidget")->setCurrentIndex(0);
        QVERIFY(textFile->isChecked());
        dialog.close();
    });
    dialog.runSetup(nullptr);
}

void TestSetupDlgTalvikOrn::mappingButtonsOpenTheirPage_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("labelText");

    // Card 40 and energizer 7 both come out as row 7, on different tabs, so these two rows also
    // show that the tab decides which page opens.
    QTest::newRow("I/O card 40") << 1 << tableRow(40) << QStringLiteral("Set IOCard mapping")
                                 << QStringLiteral("lblCard") << QStringLiteral("IO Card Address #40 Input Mapping");
    QTest::newRow("global energizers") << 0 << 0 << QStringLiteral("Set Energizer mapping")
                                       << QStringLiteral("lblEnerg") << QStringLiteral("Energizer #0 to IO Card Mapping");
    QTest::newRow("energizer 7") << 0 << tableRow(7) << QStringLiteral("Set Energizer mapping")
                                 << QStringLiteral("lblEnerg") << QStringLiteral("Energizer #7 to IO Card Mapping");
}

void TestSetupDlgTalvikOrn::mappingButtonsOpenTheirPage()
{
    QFETCH(int, tab);
    QFETCH(int, row);
    QFETCH(QString, title);
    QFETCH(QString, label);
    QFETCH(QString, labelText);

    SetupSites sites(*m_sim);
    QString shownTitle;
    QString shownLabel;
    SetupDlgTalvikOrn dialog(m_rights);
    whileOpen(dialog, [&] {
        child<QTabWidget>(dialog, "tabWidget")->setCurrentIndex(tab);
        // Queued before the click because the click does not return until the nested dialog is
        // closed. The texts are copied to variables outside, as the mapping dialog no longer
        // exists when they are compared.
        whenNestedOpens(dialog, [&] {
            auto *mapping = dialog.findChild<MappingDlg *>();
            QVERIFY(mapping);
            shownTitle = mapping->windowTitle();
            shownLabel = mapping->findChild<QLabel *>(label)->text();
            mapping->close();
        });
        clickMappingButton(tab == 0 ? energizerTable(dialog) : ioCardTable(dialog), row);
        QVERIFY(!dialog.findChild<MappingDlg *>());
        dialog.close();
    });
    dialog.runSetup(nullptr);
    QCOMPARE(shownTitle, title);
    QCOMPARE(shownLabel, labelText);
}

void TestSetupDlgTalvikOrn::exportWritesTheCurrentSite_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("twoCards");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");

    // Rows that expect this text are those in which the export must leave an existing file alone:
    // a cancelled prompt, and two cards on one energizer. In the energizer file below, 35 is the
    // id of the mapped card.
    const QByteArray earlier("earlier\r\n");
    const QByteArray zeros("0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n");
    QTest::newRow("energizers") << 0 << QStringLiteral("etoimapplus.txt") << false
                                << QByteArray(zeros + "35\r\n4096\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n4096\r\n" + zeros)
                                << QString();
    QTest::newRow("I/O cards") << 1 << QStringLiteral("itoemap.txt") << false
                               << QByteArray("0\r\n0\r\n144\r\n16\r\n") << QString();
    QTest::newRow("two cards on one energizer") << 0 << QStringLiteral("etoimapplus.txt") << true << earlier
                                                << QStringLiteral(
                                                       "No text file can be created\ndue to multiple mapping from "
                                                       "an energizer");
    QTest::newRow("cancelled") << 0 << QString() << false << earlier << QString();
    // Empty content means there is no file to compare, only the error message.
    QTest::newRow("folder missing") << 0 << QStringLiteral("missing/etoimapplus.txt") << false << QByteArray()
                                    << QStringLiteral("could not be written");
}

void TestSetupDlgTalvikOrn::exportWritesTheCurrentSite()
{
    QFETCH(int, tab);
    QFETCH(QString, fileName);
    QFETCH(bool, twoCards);
    QFETCH(QByteArray, content);
    QFETCH(QString, error);

    SetupSites sites(*m_sim);
    MapElement panic = entry(35);
    panic.codedValue[0] = 1;
    panic.latchingCode = 4096;
    sites.element(2)->relayMap = {panic};
    // A second card on the same energizer is what the text format cannot hold, so this one entry
    // turns a valid export into a refused one.
    if (twoCards)
        sites.element(2)->relayMap.append(entry(36));
    MapElement global = entry(0);
    global.codedValue[4] = 1;
    sites.element(34)->inputMap = {global};
    QTemporaryDir dir;
    // This file exists before the export, so one row shows that it is replaced and others that it
    // is kept. The block below closes it before the dialog may write to the same path.
    const QString existing = dir.filePath(QStringLiteral("etoimapplus.txt"));
    {
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("earlier\r\n");
    }
    Prompt::Script script;
    // An empty answer stands for a cancelled file prompt.
    script.answer(fileName.isEmpty() ? QString() : dir.filePath(fileName));
    SetupDlgTalvikOrn dialog(m_rights);
    whileOpen(dialog, [&] {
        child<QTabWidget>(dialog, "tabWidget")->setCurrentIndex(tab);
        child<QToolButton>(dialog, "btnExportMapping")->click();
        dialog.close();
    });
    dialog.runSetup(nullptr);
    QCOMPARE(script.shown().at(0).kind, Prompt::Kind::SaveFile);
    QCOMPARE(script.shown().at(0).title, QStringLiteral("Save File"));
    if (error.isEmpty()) {
        QCOMPARE(script.shown().size(), 1);
    } else {
        // The file prompt comes first even when the mapping cannot be exported; the error follows
        // as the second prompt.
        QCOMPARE(script.shown().size(), 2);
        QCOMPARE(script.shown().at(1).kind, Prompt::Kind::Critical);
        QCOMPARE(script.shown().at(1).title, QStringLiteral("Error"));
        QVERIFY2(script.shown().at(1).text.contains(error), qPrintable(script.shown().at(1).text));
    }
    if (content.isEmpty())
        return;
    QFile written(fileName.isEmpty() || twoCards ? existing : dir.filePath(fileName));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), content);
}

void TestSetupDlgTalvikOrn::siteRemovedWhileOpenLeavesTheDialog()
{
    SetupSites sites(*m_sim);
    SetupDlgTalvikOrn dialog(m_rights);
    whileOpen(dialog, [&] {
        auto *sitesCombo = child<QComboBox>(dialog, "cbOrns");
        QCOMPARE(sitesCombo->currentText(), QStringLiteral("North"));
        sites.map.workspace.removeSite(sites.north);
        // The site is gone, so the pointer is cleared. The check further down reaches South's
        // first energizer through south, because element() goes through north.
        sites.north = nullptr;
        QCOMPARE(sitesCombo->count(), 1);
        QCOMPARE(sitesCombo->currentText(), QStringLiteral("South"));
        // The tables now show South: a click acts on South's nodes.
        clickEnabled(energizerTable(dialog), 1, EnergizerEnabledColumn, Qt::Checked);
        QVERIFY(sites.south->siteNode()->child(0)->enabled);
        dialog.close();
    });
    dialog.runSetup(nullptr);
}

// A relay mapping made through the dialogs, as an operator makes it, is what the
// site's unit evaluates: the simulated I/O card 34 gets relay 1 switched on by
// "Mains present" of energizer 1.
void TestSetupDlgTalvikOrn::mappingMadeInTheDialogDrivesARelay()
{
    SetupSites sites(*m_sim);
    SetupDlgTalvikOrn dialog(m_rights);
    whileOpen(dialog, [&] {
        // The steps are nested in the order the windows open, and each block is queued before the
        // click that opens its window: the mapping button in row 1, then btnAddCard for the
        // chooser. As the inner windows close, control returns to the outer block.
        whenNestedOpens(dialog, [&] {
            auto *mapping = dialog.findChild<MappingDlg *>();
            QVERIFY(mapping);
            whenNestedOpens(*mapping, [&] {
                auto *chooser = mapping->findChild<CommonDlg *>();
                QVERIFY(chooser);
                auto *view = chooser->findChild<QTreeView *>(QStringLiteral("treeView"));
                auto *proxy = qobject_cast<QSortFilterProxyModel *>(view->model());
                // The chooser's tree shows a proxy over the element model, so the index of card 34
                // has to be mapped into the proxy before the view can select it.
                view->setCurrentIndex(
                    proxy->mapFromSource(sites.map.workspace.elementModel.indexFromNode(sites.element(34))));
                chooser->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
            });
            mapping->findChild<QToolButton *>(QStringLiteral("btnAddCard"))->click();
            auto *relays = mapping->findChild<QTableWidget *>(QStringLiteral("tableEnergMapping"));
            QCOMPARE(relays->rowCount(), 10);
            // Relay 1 under "Mains present".
            relays->cellWidget(1, 1)->findChild<QCheckBox *>()->click();
            mapping->close();
        });
        clickMappingButton(energizerTable(dialog), tableRow(1));
        dialog.close();
    });
    dialog.runSetup(nullptr);
    QCOMPARE(sites.element(1)->relayMap.size(), 1);
    QCOMPARE(sites.element(1)->relayMap.first().id, quint16(34));

    // The link's first sweep and its sends, without the production pause.
    Intervals intervals;
    // Must be set before connect(), so that the link starts with the short interval; cleanup
    // restores the defaults.
    intervals.pollStartMs = 10;
    Intervals::setCurrent(intervals);
    sites.north->connect();
    QTRY_VERIFY_WITH_TIMEOUT(sites.north->isDataValid(), 10000);
    // The site is connected only after the mapping has been made, so the command received shows
    // that the unit acts on what the dialogs stored: card 34, relay 1.
    QCOMPARE(sites.sim.nextCommand(), ControllerSimulator::energizerCommandHex(34, 0, 1, 0));
}

// Creates the QApplication that widgets need and runs the slots. The class is declared in a source
// file, so the moc output has to be included after it.
QTEST_MAIN(TestSetupDlgTalvikOrn)
#include "tst_setupdlgtalvikorn.moc"
