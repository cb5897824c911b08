/*
 * Drives WorkspaceTabs through its public calls, its signals and real mouse clicks, and checks
 * what each step leaves in the tab widget, the element tree, the state panels, the unit registry,
 * the connection strip and the undo stacks. Each test builds a Station of its own, adds workspaces
 * to it and draws on them as an operator would; the station's destructor then takes everything
 * down in a fixed order. What outlives a test is one controller simulator and the shortened
 * communication intervals, both set up once for the suite. Prompts are answered by a script queued
 * before the call that raises them, since such a call does not return until it has its answer.
 */
#include "ControllerSimulator.h"
#include "DialogSteps.h"
#include "SignedInUser.h"
#include "TestSupport.h"

#include "base/alarmlog/AlarmLogModel.h"
#include "base/comms/ControlUnitQX.h"
#include "base/comms/ControlUnitTWNC.h"
#include "base/comms/ControlUnitTWS.h"
#include "base/comms/DataCenter.h"
#include "base/comms/EnergizerSite.h"
#include "base/comms/TimerUnit.h"
#include "base/logtables/VoltageLog.h"
#include "base/model/ElementTreeProxyModel.h"
#include "base/model/MetaTypes.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "gui/app/Startup.h"
#include "gui/app/UnitWiring.h"
#include "gui/app/WorkspaceTabs.h"
#include "gui/logs/AlarmLogWidget.h"
#include "gui/map/GraphicsBox.h"
#include "gui/map/GraphicsLine.h"
#include "gui/map/GraphicsScene.h"
#include "gui/map/GraphicsTalvik.h"
#include "gui/map/MapItemType.h"
#include "gui/session/RightsGate.h"
#include "gui/setup/SetupDlgTWNC.h"
#include "gui/setup/SetupDlgTWS.h"
#include "gui/setup/SetupDlgTalvikOrn.h"
#include "gui/setup/StatesQX5_Widget.h"
#include "gui/setup/StatesTWNC_Widget.h"
#include "gui/setup/StatesTWS_Widget.h"
#include "gui/siteviews/ConnectionStatus.h"
#include "gui/siteviews/SiteTrees.h"
#include "gui/stationwindows/Prompt.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsView>
#include <QGraphicsProxyWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QUndoStack>
#include <QtTest>

#include <QSignalSpy>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The window's parts the tabs work with, real and wired as the main window wires
// them, with each model watched by a tester.
struct Station
{
    // Fills Parts with pointers to the station's own members, so a station can be neither copied
    // nor moved once built. The members are configured first, WorkspaceTabs is made from them
    // next, and the testers come last, still ahead of the first workspace a test adds.
    Station()
    {
        // Only a checkable action can hold a checked state, so the two mode actions are made
        // checkable before design mode is switched on below; the other four stay plain triggers.
        for (QAction *action : {&undo, &redo, &deleteItem, &save, &selectObject, &designMode})
            action->setCheckable(action == &designMode || action == &selectObject);
        designMode.setChecked(true);
        // Starts disabled, so a test that later finds Save enabled knows that a workspace change
        // did it.
        save.setEnabled(false);
        // The view shows the proxy, not the model: an index taken from the view has to go through
        // mapToSource before TreeModel::nodeOf can name its node.
        proxy.setSourceModel(trees.workspaceModel);
        treeView.setModel(&proxy);
        // Index 1 picks the width 6, which the fence line row of
        // placedItemJoinsItsWorkspaceInTheTree expects to find as the pen width of the line it
        // draws.
        lineWidth.addItems({QStringLiteral("2"), QStringLiteral("6")});
        lineWidth.setCurrentIndex(1);

        // Every pointer given here has to stay valid as long as the tabs use it, which the order
        // of the members below sees to.
        WorkspaceTabs::Parts parts;
        parts.tabs = &tabs;
        parts.treeView = &treeView;
        parts.undo = &undo;
        parts.redo = &redo;
        parts.deleteItem = &deleteItem;
        parts.save = &save;
        parts.selectObject = &selectObject;
        parts.designMode = &designMode;
        parts.elements = trees.workspaceModel;
        parts.energizerStates = trees.energizerStates;
        parts.elementProxy = &proxy;
        parts.dataCenter = &dataCenter;
        parts.connectionStatus = &connectionStatus;
        parts.energizerPanel = &energizerPanel;
        parts.twsPanel = &twsPanel;
        parts.twncPanel = &twncPanel;
        parts.lineWidthCombo = &lineWidth;
        // Looks at editGate at the time of the call, not now, so a test can set the gate after the
        // station is built. With no gate set the first half of the condition is true and the edit
        // is allowed.
        parts.mayEdit = [this](const QString &effect) { return !editGate || editGate(effect); };
        // Set before the tabs get the wiring, so the first unit drawn already finds its voltage
        // log.
        wiring.setVoltageLog(&voltageLog);
        parts.unitWiring = &wiring;
        parts.rights = &rights;
        workspaceTabs = std::make_unique<WorkspaceTabs>(parts);
        // Connected before any workspace exists, so the switch to the very first tab is reported
        // as well as the later ones made with setCurrentIndex.
        QObject::connect(&tabs, &QTabWidget::currentChanged, workspaceTabs.get(), &WorkspaceTabs::currentTabChanged);
        // Without a controller address the drawn site stays unconnected.
        workspaceTabs->setSiteSetup([this](ControlUnitQX *unit) { setUpSites << unit; });
        // In this mode a broken model rule, such as a wrong parent or a row change not announced,
        // fails the running test instead of only being logged.
        const auto mode = QAbstractItemModelTester::FailureReportingMode::QtTest;
        for (QAbstractItemModel *model : std::initializer_list<QAbstractItemModel *>{
                 trees.workspaceModel, trees.energizerStates, &proxy})
            testers.push_back(std::make_unique<QAbstractItemModelTester>(model, mode));
        // The tabs are really shown, because the tests send clicks to the map's viewport and ask
        // widgets whether they are visible; a child of a hidden window never is.
        tabs.resize(800, 600);
        tabs.show();
        // The strip is built once with no unit registered, and its labels are counted as the
        // baseline for icons(). Were there 2 fixed labels and one unit drawn later, icons() would
        // give 3 - 2 = 1.
        connectionStatus.rebuild();
        labelsWithoutUnits = labels();
    }

    // The body runs before any member is destroyed, so the models, panels and registry are all
    // still there while units and scenes go.
    ~Station()
    {
        // The testers go first, so the teardown that follows is not checked as if it were an
        // ordinary model change.
        testers.clear();
        // Units first, then the scenes with their items, then the trees.
        dataCenter.clear();
        for (int tab = tabs.count() - 1; tab >= 0; --tab)
            delete workspaceTabs->sceneOf(tab);
    }

    // A workspace's root node is both the parent of its map's elements and its row in the element
    // tree, so the tests check drawing and tree through the same pointer.
    Node *rootOf(int tab) const { return workspaceTabs->sceneOf(tab)->rootNode(); }
    // Column 2 of a workspace's row holds its uuid as text; column 0 holds its name.
    QString uuidOf(int tab) const { return rootOf(tab)->data(2).toString(); }
    // Counts direct children only, so a label nested deeper inside one of the strip's widgets does
    // not change the number.
    int labels() const { return connectionStatus.findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly).size(); }
    int icons() const { return labels() - labelsWithoutUnits; }

    // Places an item in the current workspace the way the operator does: the tool's
    // mode, then a click on the map.
    void place(GraphicsScene::Mode mode, QPoint at = QPoint(120, 90))
    {
        // Works on the current tab alone: a test that wants an item elsewhere has to switch tabs
        // before it calls this.
        GraphicsScene *scene = workspaceTabs->currentScene();
        auto *view = workspaceTabs->viewAt(tabs.currentIndex());
        scene->setMode(mode);
        // The point is given in scene coordinates while mouseClick wants those of the viewport,
        // hence mapFromScene. The click passes through the view's normal event handling, so the
        // item is made by the same path as a drawn one.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(at));
    }

    // Declared first because the panels below are initialised from its models, and members are
    // built in the order of their declaration. They are destroyed in reverse, so the trees also
    // outlive everything that shows them.
    SiteTrees trees;
    DataCenter dataCenter;
    AlarmLogWidget alarmLog;
    VoltageLog voltageLog;
    // Declared after the alarm log whose address it takes.
    UnitWiring wiring{&alarmLog};
    QTabWidget tabs;
    QTreeView treeView;
    ElementTreeProxyModel proxy;
    QAction undo, redo, deleteItem, save, selectObject, designMode;
    QComboBox lineWidth;
    ConnectionStatus connectionStatus;
    StatesQX5_Widget energizerPanel{trees.energizerStates};
    StatesTWS_Widget twsPanel{trees.twsStates};
    StatesTWNC_Widget twncPanel{trees.twncStates};
    // Asked by the site set-up; no lock, refusals only shown.
    const RightsGate rights;
    // Built in the constructor's body, once the parts are configured. Being declared after those
    // parts, it is destroyed before them.
    std::unique_ptr<WorkspaceTabs> workspaceTabs;
    // The units handed to the site set-up, in the order their sites were drawn. The pointers are
    // not owned: once a site's workspace is deleted, its entry must not be followed any more.
    QList<ControlUnitQX *> setUpSites;
    // Whether the workspaces may be edited now; unset, they may.
    std::function<bool(const QString &effect)> editGate;
    int labelsWithoutUnits = 0;
    // Watches the element model, the energizer states and the proxy; the taut-wire state models
    // have no tester.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

} // namespace

// QtTest runs init and cleanup around each data row as well as around each plain test, so rows
// share no folder and no station. Only the simulator and the intervals carry over from one to the
// next.
class TestWorkspaceTabs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void tabsAreNamedByTheirCount_data();
    void tabsAreNamedByTheirCount();
    void newWorkspaceIsAnUnsavedChange();
    void deletingAskesFirst_data();
    void deletingAskesFirst();
    void deletingTheOnlyTabKeepsItsUuid();
    void deletingATabRemovesItsUnitsAndPanelsLetGo();
    void workspaceChangesAreAudited();
    void workspaceEditsWaitForTheGate();
    void deletingATabLeavesTheOtherWorkspacesWhole_data();
    void deletingATabLeavesTheOtherWorkspacesWhole();
    void everyTabBlinks();
    void switchingTabsFiltersTheElementTree();
    void buttonsAreEmbeddedWhenTheirWorkspaceIsShown();
    void workspaceBehindGetsItsViewWhenChosen();
    void placedItemJoinsItsWorkspaceInTheTree_data();
    void placedItemJoinsItsWorkspaceInTheTree();
    void drawnSiteConnectsAndItsRowsFill();
    void refusedPictureIsReported();
    void renamedWorkspaceNamesItsSitesRows();
    void siteSetUpRefiltersTheElementTree();
    void tautWireUnitWithoutAnAddressGoesWithTheDialog_data();
    void tautWireUnitWithoutAnAddressGoesWithTheDialog();
    void mapSelectionSelectsTheTreeRow();
    void deleteTakesOnlyTheShownWorkspacesSelection();
    void undoAndRedoFollowTheShownWorkspace();

private:
    // Replaced before each test and released after it, so the files and the log database of one
    // test are not seen by the next.
    std::unique_ptr<TempAppDir> m_dir;
    // Started once for the whole suite; the tests that need a live link point a unit at its port.
    std::unique_ptr<ControllerSimulator> m_sim;
};

// Runs once, before any station exists. A check that fails here ends the whole suite, as the tests
// behind it would have no simulator or no registered types to work with.
void TestWorkspaceTabs::initTestCase()
{
    Startup::initResources();
    MetaTypes::registerSiteTreeTypes();
    QVERIFY(ControllerSimulator::isBuilt());
    // The device counts match what pointAtSimulator enables: three energizers and two I/O cards
    // for its five addresses.
    m_sim = std::make_unique<ControllerSimulator>(
        QStringList{"--kind", "qx5", "--push-ms", "0", "--energizers", "3", "--iocards", "2"});
    QVERIFY(m_sim->port() != 0);
    // Starts from a copy of the current intervals, so only the two named ones change. The shorter
    // waits let a unit connect, and connect again after a failed try, well within the ten seconds
    // the tests allow.
    Intervals quick = Intervals::current();
    quick.reconnectMs = 100;
    quick.pollStartMs = 10;
    Intervals::setCurrent(quick);
}

// The intervals are shared by the whole process, so the defaults are put back once the last test
// is done.
void TestWorkspaceTabs::cleanupTestCase()
{
    Intervals::setCurrent(Intervals());
}

// The set-up dialog's work for a site drawn on the map: the simulator's address and
// its devices enabled.
static void pointAtSimulator(ControlUnitQX *unit, const ControllerSimulator &sim)
{
    // Children of a site are held by row, one less than the address: address 1 is row 0 and
    // address 33 is row 32. A device has to be enabled before connecting to take part from the
    // start.
    for (int address : {1, 2, 3, 33, 34})
        unit->siteNode()->child(address - 1)->setEnabled(true);
    unit->setHost(QStringLiteral("127.0.0.1"));
    unit->setPort(sim.port());
    // The unit's own connect(), which takes no arguments, not the one for signals. It comes last,
    // once the host and the port are known.
    unit->connect();
}

// Should the log database not install, this check fails and QtTest leaves the test function out
// instead of running it without its database.
void TestWorkspaceTabs::init()
{
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installLogDatabase());
}

// Runs after the test function has returned, so the station, a local of that function, is already
// gone when its folder is removed.
void TestWorkspaceTabs::cleanup()
{
    m_dir.reset();
}

// An empty caption asks for a generated name; a caption that is given is used as it stands. Both
// lists have one entry per tab, in tab order.
void TestWorkspaceTabs::tabsAreNamedByTheirCount_data()
{
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("first") << QStringList{""} << QStringList{"Untitled 1"};
    QTest::newRow("fourth after three") << QStringList{"", "", "", ""}
                                        << QStringList{"Untitled 1", "Untitled 2", "Untitled 3", "Untitled 4"};
    // The number is the tab's place among all tabs, not among the unnamed ones: the second tab is
    // called 2 although no "Untitled 1" exists.
    QTest::newRow("counted with named tabs") << QStringList{"North", ""} << QStringList{"North", "Untitled 2"};
}

void TestWorkspaceTabs::tabsAreNamedByTheirCount()
{
    QFETCH(QStringList, captions);
    QFETCH(QStringList, names);
    Station station;
    for (const QString &caption : captions)
        station.workspaceTabs->addWorkspace(caption);

    QCOMPARE(station.tabs.count(), names.size());
    // Each added workspace becomes the current one, so after the loop the last tab is shown.
    // Several tests below rely on this when they act on the workspace they have just added.
    QCOMPARE(station.tabs.currentIndex(), names.size() - 1);
    QCOMPARE(station.trees.workspaceModel->rowCount(), names.size());
    // A set drops duplicates, so its size equals the number of tabs only if all the uuids differ.
    QSet<QString> uuids;
    for (int tab = 0; tab < names.size(); ++tab) {
        QCOMPARE(station.tabs.tabText(tab), names.at(tab));
        Node *root = station.rootOf(tab);
        QCOMPARE(root->data(0).toString(), names.at(tab));
        QCOMPARE(root->parent(), station.trees.workspaceModel->rootNode());
        const QUuid uuid(station.uuidOf(tab));
        QVERIFY(!uuid.isNull());
        // QUuid also reads the text without braces, so the null check above would accept that
        // form; this one holds the stored text to the braced form.
        QVERIFY(station.uuidOf(tab).startsWith(QLatin1Char('{')));
        uuids << station.uuidOf(tab);
    }
    QCOMPARE(uuids.size(), names.size());
    // Added by the program (start-up, loader), a workspace is no unsaved change.
    QVERIFY(!station.save.isEnabled() || names.isEmpty());
}

// Where addWorkspace is the program's way to add a tab, newWorkspace is the operator's: it shows
// the workspace page and counts as a change to be saved.
void TestWorkspaceTabs::newWorkspaceIsAnUnsavedChange()
{
    Station station;
    station.workspaceTabs->addWorkspace(QString());
    // Cleared by hand after the first workspace, so the enabled state checked at the end can come
    // only from newWorkspace.
    station.save.setEnabled(false);
    // Stands in for the page's dialog: what it writes to its arguments is what the operator typed,
    // and true means the page was accepted.
    station.workspaceTabs->setWorkspacePage([](QString &caption, QString &) {
        caption = QStringLiteral("Gate house");
        return true;
    });
    station.workspaceTabs->newWorkspace();
    QCOMPARE(station.tabs.count(), 2);
    QCOMPARE(station.tabs.currentIndex(), 1);
    QCOMPARE(station.tabs.tabText(1), QStringLiteral("Gate house"));
    QCOMPARE(station.rootOf(1)->data(0).toString(), QStringLiteral("Gate house"));
    QVERIFY(station.save.isEnabled());
    QCOMPARE(station.proxy.workspaceFilter, QStringLiteral("Gate house"));
}

void TestWorkspaceTabs::deletingAskesFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("tabsAfter");
    QTest::newRow("yes") << int(QMessageBox::Yes) << 1;
    QTest::newRow("no") << int(QMessageBox::No) << 2;
}

// South was added last and is therefore the current tab, the one the question names. With Yes one
// of the two tabs is left, with No both are, and North keeps index 0 either way.
void TestWorkspaceTabs::deletingAskesFirst()
{
    QFETCH(int, answer);
    QFETCH(int, tabsAfter);
    Station station;
    station.workspaceTabs->addWorkspace(QStringLiteral("North"));
    station.workspaceTabs->addWorkspace(QStringLiteral("South"));
    Prompt::Script script;
    // Queued before the call, because the question is asked and answered inside deleteWorkspace.
    script.answer(answer);
    station.workspaceTabs->deleteWorkspace();
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().title, QStringLiteral("Warning"));
    QCOMPARE(script.shown().first().text,
             QStringLiteral("The workplace labeled South will be deleted.\nIt cannot be recovered!"));
    QCOMPARE(station.tabs.count(), tabsAfter);
    QCOMPARE(station.trees.workspaceModel->rowCount(), tabsAfter);
    QCOMPARE(station.tabs.tabText(0), QStringLiteral("North"));
}

// The last tab is not removed but emptied in place. It gets a generated name, while the uuid
// stays, so whatever refers to the workspace by it still finds it; the map, the registry, the
// state rows and the undo stack all end up empty.
void TestWorkspaceTabs::deletingTheOnlyTabKeepsItsUuid()
{
    Station station;
    station.workspaceTabs->addWorkspace(QStringLiteral("North"));
    station.place(GraphicsScene::TextMode);
    // Placed well away from the text, so the second click falls on free map and not on the item
    // just drawn. Of the two items only the energizer site registers a unit, hence the one unit
    // counted below.
    station.place(GraphicsScene::EnergizerMode, QPoint(300, 200));
    QCOMPARE(station.dataCenter.units().size(), size_t(1));
    const QString uuid = station.uuidOf(0);
    Prompt::Script script;
    script.answer(int(QMessageBox::Yes));
    station.workspaceTabs->deleteWorkspace();

    QCOMPARE(station.tabs.count(), 1);
    QCOMPARE(station.tabs.tabText(0), QStringLiteral("Untitled 1"));
    QCOMPARE(station.rootOf(0)->data(0).toString(), QStringLiteral("Untitled 1"));
    QCOMPARE(station.uuidOf(0), uuid);
    QCOMPARE(station.rootOf(0)->childCount(), 0);
    QVERIFY(station.workspaceTabs->sceneOf(0)->items().isEmpty());
    // A step left on the stack could bring back an item of the map that was just emptied.
    QVERIFY(!station.workspaceTabs->sceneOf(0)->undoStack()->canUndo());
    QVERIFY(station.dataCenter.units().empty());
    QCOMPARE(station.trees.energizerStates->rowCount(), 0);
    QCOMPARE(station.icons(), 0);
    QVERIFY(station.save.isEnabled());
}

// Deleting a tab whose site is connected: the unit goes with its link and rows, the
// map with the site, and a panel showing an element of it lets go (run under ASan).
void TestWorkspaceTabs::deletingATabRemovesItsUnitsAndPanelsLetGo()
{
    Station station;
    station.workspaceTabs->addWorkspace(QStringLiteral("North"));
    station.place(GraphicsScene::EnergizerMode);
    station.workspaceTabs->addWorkspace(QStringLiteral("South"));
    station.place(GraphicsScene::EnergizerMode);
    QCOMPARE(station.setUpSites.size(), 2);
    ControlUnitQX *kept = station.setUpSites.at(0);
    ControlUnitQX *doomed = station.setUpSites.at(1);
    // Only the site about to be deleted is connected; the other stays without a link, and serves
    // to show that the registry, the rows and the strip lose one unit and not both.
    pointAtSimulator(doomed, *m_sim);
    // Turns the event loop until the unit has valid data, for ten seconds at most, so the deletion
    // below meets a link that is up and rows that are filled.
    QTRY_VERIFY_WITH_TIMEOUT(doomed->isDataValid(), 10000);
    Node *doomedElement = doomed->siteNode()->child(0);
    QList<Node *> emptied;
    // The signal comes before the nodes go, which gives its receivers the chance to drop their
    // pointers into that workspace. The test records each root it names.
    connect(station.workspaceTabs.get(), &WorkspaceTabs::workspaceAboutToBeEmptied, this,
            [&](Node *root) { emptied << root; });
    Node *southRoot = station.rootOf(1);
    QVERIFY(southRoot->isAncestorOf(doomedElement));

    station.tabs.setCurrentIndex(1);
    Prompt::Script script;
    script.answer(int(QMessageBox::Yes));
    station.workspaceTabs->deleteWorkspace();

    // After the deletion southRoot is only compared as an address and never followed, since its
    // node may be gone by now.
    QCOMPARE(emptied, QList<Node *>{southRoot});
    QCOMPARE(station.tabs.count(), 1);
    QCOMPARE(station.dataCenter.units().size(), size_t(1));
    QCOMPARE(station.dataCenter.units().front(), kept);
    QCOMPARE(station.trees.workspaceModel->rowCount(), 1);
    QCOMPARE(station.trees.energizerStates->rowCount(), 1);
    QCOMPARE(station.icons(), 1);
    QCOMPARE(station.trees.energizerStates->rootNode()->child(0), kept->stateNode());
}

// Adding, renaming (on the workspace page or elsewhere) and deleting a workspace are
// on record, one line each.
void TestWorkspaceTabs::workspaceChangesAreAudited()
{
    Station station;
    station.workspaceTabs->addWorkspace(QStringLiteral("North"));
    // The spy begins after the first workspace, so whatever that one's addition may have written
    // is not among the lines compared.
    QSignalSpy audit(station.workspaceTabs.get(), &WorkspaceTabs::writeUserActionLog);
    station.workspaceTabs->setWorkspacePage([](QString &caption, QString &) {
        caption = QStringLiteral("Yard");
        return true;
    });
    station.workspaceTabs->newWorkspace();
    // The workspace already bears this name, so no line is written: the record tells of changes,
    // not of calls.
    station.workspaceTabs->renameWorkspace(1, QStringLiteral("Yard"));
    station.workspaceTabs->renameWorkspace(1, QStringLiteral("Gate"));
    Prompt::Script script;
    script.answer(int(QMessageBox::Yes));
    station.workspaceTabs->deleteWorkspace();
    QStringList lines;
    for (const QList<QVariant> &line : qAsConst(audit))
        lines << line.at(0).toString() + '|' + line.at(1).toString();
    // Reads in order: the new tab is recorded under its generated name, then the page's caption
    // renames it to Yard, then comes the rename to Gate, then the deletion. The rename from Yard
    // to Yard would have been a fifth line.
    QCOMPARE(lines, QStringList({"Workplace|Workspace Untitled 2 added", "Workplace|Workspace Untitled 2 renamed to Yard",
                                 "Workplace|Workspace Yard renamed to Gate", "Workplace|Workspace Gate deleted"}));
}

// Adding, setting up and deleting a workspace ask the gate first; refused, nothing
// happens and nothing is asked.
void TestWorkspaceTabs::workspaceEditsWaitForTheGate()
{
    Station station;
    station.workspaceTabs->addWorkspace(QStringLiteral("North"));
    QStringList asked;
    bool pageShown = false;
    // Shows through the flag whether the page was reached at all; its return value matters only if
    // the gate is passed by.
    station.workspaceTabs->setWorkspacePage([&pageShown](QString &, QString &) {
        pageShown = true;
        return false;
    });
    // Set after North was added, and it refuses everything while noting what it was asked. The
    // texts have to arrive in the order of the three calls below, once each.
    station.editGate = [&asked](const QString &effect) {
        asked << effect;
        return false;
    };
    // Holds no answers: it is there so that its record can show that not even the deletion
    // question came up.
    Prompt::Script script;
    station.workspaceTabs->newWorkspace();
    station.workspaceTabs->workspaceSetup();
    station.workspaceTabs->deleteWorkspace();
    QCOMPARE(asked, QStringList({"add a workspace", "set up the workspace", "delete the workspace"}));
    QCOMPARE(station.tabs.count(), 1);
    QVERIFY(!pageShown);
    QVERIFY(script.shown().isEmpty());
    QVERIFY(!station.save.isEnabled());
}

void TestWorkspaceTabs::deletingATabLeavesTheOtherWorkspacesWhole_data()
{
    // What the deleted workspace lent to another's supervised site, or borrowed from it.
    QTest::addColumn<QString>("link");
    QTest::newRow("a sensor of the other's unit in a taut-wire sector") << "sensor in sector";
    // The sector holds them in the order they were placed in, not the unit's.
    QTest::newRow("two neighbouring sensors in a sector, the later first") << "two sensors in sector";
    QTest::newRow("a label as an alarm action of the other's site") << "label as action";
}

// A workspace's deletion takes what is its own and nothing of the others': a site's
// sensor lent to one of its taut-wire sectors goes back to its unit, and a label of
// it that was an alarm action of another workspace's site leaves that site's sector
// (run under ASan: nothing is left pointing at what went).
void TestWorkspaceTabs::deletingATabLeavesTheOtherWorkspacesWhole()
{
    QFETCH(QString, link);
    Station station;
    station.workspaceTabs->addWorkspace(QStringLiteral("North"));
    TreeModel &elements = *station.trees.workspaceModel;
    // Made by hand instead of drawn. Its two models are set before buildTree, which makes the
    // site's nodes and their state rows, and the unit joins the registry only when its tree is
    // complete.
    auto *unit = new ControlUnitTWS(station.rootOf(0), nullptr);
    unit->stateModel = station.trees.twsStates;
    unit->siteModel = &elements;
    unit->buildTree();
    station.dataCenter.addUnit(unit);
    // North also gets an energizer site, whose first device's first sector takes the label in the
    // third row of the data.
    station.place(GraphicsScene::EnergizerMode, QPoint(300, 200));
    QCOMPARE(station.setUpSites.size(), 1);
    Node *sector = station.setUpSites.first()->siteNode()->child(0)->child(0);
    // A sensor in the middle: its row is its address.
    Node *sensor = unit->siteNode()->child(4);
    // A sensor in the tree and its row among the states point at each other through twin. Both
    // directions are checked before the move, so the same check at the end shows that the deletion
    // left the pair whole.
    Node *sensorRow = sensor->twin;
    QVERIFY(sensorRow && sensorRow->twin == sensor);
    // A copy of the order taken before anything is lent; at the end it has to match entry by
    // entry, not just in number.
    const QVector<Node *> sensorsBefore = unit->siteNode()->children;

    station.workspaceTabs->addWorkspace(QStringLiteral("South"));
    if (link.contains(QLatin1String("sensor"))) {
        station.place(GraphicsScene::SectorMode);
        Node *twSector = station.rootOf(1)->child(0);
        QCOMPARE(twSector->type, int(NodeType::TWSector));
        // Fetched before the first move: once the sensor in row 4 has left, the later ones shift
        // up and child(5) would be a different one.
        Node *nextSensor = unit->siteNode()->child(5);
        elements.moveNode(twSector, sensor);
        QCOMPARE(sensor->parent(), twSector);
        if (link.startsWith(QLatin1String("two sensors"))) {
            // Position 0 puts the later sensor ahead of the earlier one. Giving them back in the
            // sector's order would turn rows 4 and 5 round, so each has to return to its own row.
            elements.moveNode(twSector, nextSensor, 0);
            QCOMPARE(twSector->children, (QVector<Node *>{nextSensor, sensor}));
        }
    } else {
        station.place(GraphicsScene::TextMode);
        Node *label = station.rootOf(1)->child(0);
        QCOMPARE(label->type, int(NodeType::Label));
        // The label becomes a child of a sector in North, though its item was drawn on South's
        // map. Deleting South therefore has to reach into North's site for this one node.
        elements.moveNode(sector, label);
    }
    // Counted after the move, so a label lent to the sector is included. That is why the last
    // count expects one less in that row and the same number in the sensor rows.
    const int sectorActions = sector->childCount();

    Prompt::Script script;
    script.answer(int(QMessageBox::Yes));
    station.workspaceTabs->deleteWorkspace();

    QCOMPARE(station.tabs.count(), 1);
    // Both units belong to North, the taut-wire one and the energizer's, so neither may go with
    // South.
    QCOMPARE(int(station.dataCenter.units().size()), 2);
    // The sensor stays its unit's, in the tree and twinned with its state row.
    QCOMPARE(sensorRow->twin, sensor);
    QCOMPARE(sensor->parent(), unit->siteNode());
    QCOMPARE(sensor->row(), 4);
    QCOMPARE(unit->siteNode()->children, sensorsBefore);
    QVERIFY(elements.indexFromNode(sensor).isValid());
    // The site keeps its sector, without the label that went with its workspace.
    QCOMPARE(sector->childCount(), link == QLatin1String("label as action") ? sectorActions - 1 : sectorActions);
    // An action that remains has to have its item on a map still; with no action left the loop has
    // nothing to check.
    for (const Node *action : sector->children)
        QVERIFY(action->graphicsItem);
}

void TestWorkspaceTabs::everyTabBlinks()
{
    Station station;
    station.workspaceTabs->addWorkspace(QString());
    TimerUnit timer;
    // Set when one tab exists and two are still to come, so the later workspaces have to be joined
    // to the tick source as they are added.
    station.workspaceTabs->setTickSource(&timer);
    station.workspaceTabs->addWorkspace(QString());
    station.workspaceTabs->addWorkspace(QString());
    Prompt::Script script;
    script.answer(int(QMessageBox::Yes));
    station.tabs.setCurrentIndex(0);
    // Deletes the first tab, so the other two move to indexes 0 and 1. Their ticks must depend
    // neither on the index they had nor on the scene that went.
    station.workspaceTabs->deleteWorkspace();
    QCOMPARE(station.tabs.count(), 2);

    QList<bool> before;
    for (int tab = 0; tab < station.tabs.count(); ++tab)
        station.workspaceTabs->sceneOf(tab)->setDesignMode(false);
    // A loop of its own: the phases are read once design mode is off on every map, and just before
    // the single tick, which has to flip each of them.
    for (int tab = 0; tab < station.tabs.count(); ++tab)
        before << station.workspaceTabs->sceneOf(tab)->blinkPhase();
    emit timer.timerTick();
    for (int tab = 0; tab < station.tabs.count(); ++tab)
        QCOMPARE(station.workspaceTabs->sceneOf(tab)->blinkPhase(), !before.at(tab));
}

void TestWorkspaceTabs::switchingTabsFiltersTheElementTree()
{
    Station station;
    station.workspaceTabs->addWorkspace(QStringLiteral("North"));
    station.workspaceTabs->addWorkspace(QStringLiteral("South"));
    // South, added last, is the current tab at first, so each of the three steps is a real change
    // of tab. The return to 0 shows that the filter narrows to a workspace again after having left
    // it.
    for (int tab : {0, 1, 0}) {
        const QString name = station.tabs.tabText(tab);
        station.tabs.setCurrentIndex(tab);
        QCOMPARE(station.proxy.workspaceFilter, name);
        // The model holds two workspaces by now; a single row in the proxy means the other one is
        // filtered out.
        QCOMPARE(station.proxy.rowCount(), 1);
        QCOMPARE(station.proxy.index(0, 0).data().toString(), name);
        QCOMPARE(station.treeView.currentIndex(), station.proxy.index(0, 0));
        QCOMPARE(station.energizerPanel.workspaceName, name);
        QCOMPARE(station.twsPanel.workspaceName, name);
        QCOMPARE(station.twncPanel.workspaceName, name);
    }
}

// A button's widgets weigh kilobytes: a workspace read behind the shown one embeds
// them when it is first shown, and a button still waiting takes clicks all the same.
void TestWorkspaceTabs::buttonsAreEmbeddedWhenTheirWorkspaceIsShown()
{
    Station station;
    station.designMode.setChecked(false);
    station.workspaceTabs->addWorkspace(QStringLiteral("North"));
    // Unlike addWorkspace, appendWorkspace leaves the current tab as it is, so South stays behind
    // the shown one.
    station.workspaceTabs->appendWorkspace(QStringLiteral("South"));
    QCOMPARE(station.tabs.currentIndex(), 0);
    auto *shown = new GraphicsBox(GraphicsBox::ActionButton);
    station.workspaceTabs->sceneOf(0)->addMapItem(shown, false);
    auto *behind = new GraphicsBox(GraphicsBox::ActionButton);
    GraphicsScene *south = station.workspaceTabs->sceneOf(1);
    south->addMapItem(behind, false);

    QVERIFY(shown->pushButton()->graphicsProxyWidget());
    QVERIFY(shown->pushButton()->isVisible());
    // A widget with no proxy has not been embedded in a scene yet. The button exists all the same,
    // so its name and its click can be checked before the tab is ever shown.
    QVERIFY(!behind->pushButton()->graphicsProxyWidget());
    // Never a window of its own.
    QVERIFY(!behind->pushButton()->isVisible());
    QCOMPARE(behind->node()->data(south->nameColumn()).toString(), QStringLiteral("ActionButton"));
    behind->commandAction.siteUuid = QUuid::createUuid();
    QSignalSpy clicks(south, &GraphicsScene::btnCmdClick);
    behind->pushButton()->click();
    QCOMPARE(clicks.count(), 1);

    // Choosing the tab is what embeds the waiting button: its proxy becomes a child of the map
    // item, and the widget turns visible at its place inside the box.
    station.tabs.setCurrentIndex(1);
    QCOMPARE(behind->pushButton()->graphicsProxyWidget()->parentItem(), static_cast<QGraphicsItem *>(behind));
    QVERIFY(behind->pushButton()->isVisible());
    QCOMPARE(behind->pushButton()->geometry(), QRect(25, 25, 155, 35));
    // The caption label is made only when design mode calls for it. Switching the mode on swaps
    // the two: the label appears and the push button is hidden.
    QVERIFY(!behind->captionLabel);
    south->setDesignMode(true);
    QVERIFY(behind->captionLabel->isVisible());
    QVERIFY(!behind->pushButton()->isVisible());
}

// A workspace read behind the shown one has no view until it is chosen; then it
// shows, fills its tab and draws like one made at once, with what reached its
// scene meanwhile.
void TestWorkspaceTabs::workspaceBehindGetsItsViewWhenChosen()
{
    Station station;
    station.workspaceTabs->addWorkspace(QStringLiteral("North"));
    station.workspaceTabs->appendWorkspace(QStringLiteral("South"));
    QWidget *page = station.tabs.widget(1);
    QVERIFY(!page->findChild<QGraphicsView *>());
    GraphicsScene *south = station.workspaceTabs->sceneOf(1);
    // Switched off and on while no view exists, so the view made later has to take the scene's
    // state as it finds it, without having seen the changes.
    south->setDesignMode(false);
    south->setDesignMode(true);
    auto *sign = new GraphicsBox(GraphicsBox::ActionButton);
    south->addMapItem(sign, false);

    station.tabs.setCurrentIndex(1);
    auto *view = page->findChild<QGraphicsView *>();
    QVERIFY(view);
    QCOMPARE(station.workspaceTabs->viewAt(1), view);
    QVERIFY(view->isVisible());
    QCOMPARE(view->scene(), south);
    QCOMPARE(view->geometry(), page->rect());
    QCOMPARE(view->alignment(), Qt::AlignLeft | Qt::AlignTop);
    QVERIFY(view->renderHints() & QPainter::Antialiasing);
    QCOMPARE(page->focusProxy(), view);
    QVERIFY(sign->captionLabel && sign->captionLabel->isVisible());
    // The view follows the page's size through the event loop, so the comparison is retried
    // instead of made once.
    station.tabs.resize(1000, 700);
    QTRY_COMPARE(view->size(), page->size());

    station.place(GraphicsScene::TriangleMode, QPoint(300, 200));
    QCOMPARE(station.rootOf(0)->childCount(), 0);
    // Only the drawn triangle counts here: the button passed to addMapItem with false does not
    // appear under the root, so child(0) is the triangle.
    QCOMPARE(station.rootOf(1)->childCount(), 1);
    // The map's selection reaches the element tree.
    Node *drawn = station.rootOf(1)->child(0);
    QCOMPARE(drawn->graphicsItem->type(), int(MapItemType::Triangle));
    // In select mode the click picks the item under it, where a tool's mode would place another
    // one.
    south->setMode(GraphicsScene::SelectMode);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->mapFromScene(drawn->graphicsItem->sceneBoundingRect().center()));
    QCOMPARE(TreeModel::nodeOf(station.proxy.mapToSource(station.treeView.currentIndex())), drawn);
}

void TestWorkspaceTabs::placedItemJoinsItsWorkspaceInTheTree_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("type");
    QTest::newRow("fence line") << int(GraphicsScene::LineMode) << int(MapItemType::Line);
    QTest::newRow("text") << int(GraphicsScene::TextMode) << int(MapItemType::Label);
    QTest::newRow("energizer site") << int(GraphicsScene::EnergizerMode) << int(MapItemType::Talvik);
    QTest::newRow("button") << int(GraphicsScene::ButtonMode) << int(MapItemType::Box);
    // Each row pairs a tool with the item type it has to leave on the map; a sector is drawn as a
    // circle.
    QTest::newRow("sector") << int(GraphicsScene::SectorMode) << int(MapItemType::Circle);
    QTest::newRow("triangle") << int(GraphicsScene::TriangleMode) << int(MapItemType::Triangle);
}

void TestWorkspaceTabs::placedItemJoinsItsWorkspaceInTheTree()
{
    QFETCH(int, mode);
    QFETCH(int, type);
    Station station;
    station.workspaceTabs->addWorkspace(QStringLiteral("North"));
    station.workspaceTabs->addWorkspace(QStringLiteral("South"));
    // Begins once both workspaces exist, so the rows it records come from the placement and not
    // from the adding of a tab.
    QSignalSpy inserted(&station.proxy, &QAbstractItemModel::rowsInserted);
    station.place(GraphicsScene::Mode(mode));

    GraphicsScene *scene = station.workspaceTabs->sceneOf(1);
    // A scene may hold helper items beside the one placed, so the item is looked for by its type
    // and not by its position in the list.
    QGraphicsItem *placed = nullptr;
    for (QGraphicsItem *item : scene->items()) {
        if (item->type() == type)
            placed = item;
    }
    QVERIFY(placed);
    QCOMPARE(station.rootOf(0)->childCount(), 0);
    QCOMPARE(station.rootOf(1)->childCount(), 1);
    // Shown under its workspace in the filtered tree, announced as it came.
    const QModelIndex workspace = station.proxy.index(0, 0);
    QCOMPARE(workspace.data().toString(), QStringLiteral("South"));
    QCOMPARE(station.proxy.rowCount(workspace), 1);
    QVERIFY(!inserted.isEmpty());
    if (type == MapItemType::Line)
        QCOMPARE(static_cast<GraphicsLine *>(placed)->penWidth(), 6);
    // Only an energizer site has a unit behind it; the other tools must leave the registry empty.
    QCOMPARE(station.dataCenter.units().size(), size_t(type == MapItemType::Talvik ? 1 : 0));
}

void TestWorkspaceTabs::drawnSiteConnectsAndItsRowsFill()
{
    Station station;
    station.workspaceTabs->addWorkspace(QStringLiteral("North"));
    station.place(GraphicsScene::EnergizerMode);

    QCOMPARE(station.setUpSites.size(), 1);
    ControlUnitQX *unit = station.setUpSites.first();
    QCOMPARE(station.dataCenter.units().size(), size_t(1));
    QCOMPARE(station.dataCenter.units().front(), unit);
    QCOMPARE(unit->workspace(), station.rootOf(0));
    QCOMPARE(unit->stateModel, station.trees.energizerStates);
    QCOMPARE(unit->siteModel, station.trees.workspaceModel);
    QCOMPARE(station.trees.energizerStates->rowCount(), 1);
    Node *state = unit->stateNode();
    QCOMPARE(station.trees.energizerStates->rootNode()->child(0), state);
    // Column 10 of a state row is the workspace's name. It is filled for the site and for its
    // devices alike, as the state panels filter by it.
    QCOMPARE(state->data(10).toString(), QStringLiteral("North"));
    QCOMPARE(state->child(0)->data(10).toString(), QStringLiteral("North"));
    QCOMPARE(station.icons(), 1);

    // The value shown without a link, remembered before connecting. The test asks only that it
    // changes once data comes, so it does not depend on any wording.
    const QVariant failure = state->child(0)->data(1);
    pointAtSimulator(unit, *m_sim);
    QTRY_VERIFY_WITH_TIMEOUT(unit->isDataValid(), 10000);
    QTRY_VERIFY(state->child(0)->data(1) != failure);

    // The unit's alarm-log lines go to the alarm log (the connection exists to be undone).
    QVERIFY(QObject::disconnect(unit, &ControlUnitAbstract::writeAlarmLog, &station.alarmLog,
                                &AlarmLogWidget::addRecord));
    // Its voltage readings and link markers go to the voltage log.
    QVERIFY(QObject::disconnect(unit, &ControlUnitAbstract::writeVoltageLog, &station.voltageLog,
                                &VoltageLog::writeVoltageLog));
}

void TestWorkspaceTabs::refusedPictureIsReported()
{
    Station station;
    station.workspaceTabs->addWorkspace(QString());
    const QString notAPicture = m_dir->file(QStringLiteral("plan.png"));
    QFile file(notAPicture);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Text under a picture's suffix: the file exists and can be read, so the refusal has to come
    // from its contents. It is closed before the page is run, so that the bytes are on disk.
    file.write("not a picture");
    file.close();
    station.workspaceTabs->setWorkspacePage([&](QString &caption, QString &picture) {
        caption = QStringLiteral("Yard");
        picture = notAPicture;
        return true;
    });
    Prompt::Script script;
    // The caption and the picture are taken separately: the new name is applied and counts as a
    // change although the picture is refused, and a single warning names the file.
    station.workspaceTabs->workspaceSetup();
    QCOMPARE(station.tabs.tabText(0), QStringLiteral("Yard"));
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().kind, Prompt::Kind::Warning);
    QVERIFY2(script.shown().first().text.contains(notAPicture), qPrintable(script.shown().first().text));
    QVERIFY(station.save.isEnabled());
}

// The state panels show the current workspace by the rows' Workspace column: a rename
// through the workspace page reaches the site's rows, as the panel's caption row does.
void TestWorkspaceTabs::renamedWorkspaceNamesItsSitesRows()
{
    Station station;
    station.workspaceTabs->addWorkspace(QStringLiteral("North"));
    station.place(GraphicsScene::EnergizerMode);
    QCOMPARE(station.setUpSites.size(), 1);
    Node *state = station.setUpSites.first()->stateNode();
    station.workspaceTabs->setWorkspacePage([](QString &caption, QString &) {
        caption = QStringLiteral("Yard");
        return true;
    });
    station.workspaceTabs->workspaceSetup();
    QCOMPARE(station.tabs.tabText(0), QStringLiteral("Yard"));
    // Both levels are checked, since a site's row and those of its devices each carry a copy of
    // the name in column 10.
    QCOMPARE(state->data(10).toString(), QStringLiteral("Yard"));
    QCOMPARE(state->child(0)->data(10).toString(), QStringLiteral("Yard"));
}

void TestWorkspaceTabs::tautWireUnitWithoutAnAddressGoesWithTheDialog_data()
{
    QTest::addColumn<bool>("nodeController");
    QTest::addColumn<bool>("escape"); // closed by Escape, else by its Close button
    QTest::addColumn<QString>("address");
    QTest::newRow("sensor unit, Close") << false << false << QString();
    QTest::newRow("node controller, Escape") << true << true << QString();
    QTest::newRow("node controller, Close") << true << false << QString();
    // The one row that applies an address, and so the one where the unit has to survive the
    // dialog.
    QTest::newRow("node controller given an address stays") << true << false << QStringLiteral("127.0.0.9");
}

// "+" registers a unit at once, shown in the connection strip while the dialog is
// open; closed before an address was applied to it, the dialog takes it away again:
// no "NEW" unit in the registry, the strip or either tree.
void TestWorkspaceTabs::tautWireUnitWithoutAnAddressGoesWithTheDialog()
{
    QFETCH(bool, nodeController);
    QFETCH(bool, escape);
    QFETCH(QString, address);
    SignedInUser installer;
    QVERIFY(installer.isReady());
    Station station;
    station.workspaceTabs->addWorkspace(QStringLiteral("North"));
    station.save.setEnabled(false); // as once saved
    const Node *workspace = station.rootOf(0);
    // Taken before the dialog runs, so the final count is the old one plus the unit kept, if there
    // is one.
    const int siteRowsBefore = workspace->childCount();
    std::unique_ptr<TautWireSetupDlg> dialog;
    if (nodeController)
        dialog = std::make_unique<SetupDlgTWNC>(station.rights);
    else
        dialog = std::make_unique<SetupDlgTWS>(station.rights);
    const auto type = nodeController ? ControlUnitAbstract::TWNC : ControlUnitAbstract::TWS;
    TreeModel *states = nodeController ? station.trees.twncStates : station.trees.twsStates;
    // One cast is enough: the other panel's pointer then converts to the same base by itself,
    // whereas two unrelated pointer types would not fit together in one conditional.
    SensorStatesPanel *panel =
        nodeController ? static_cast<SensorStatesPanel *>(&station.twncPanel) : &station.twsPanel;

    // Neither count can be -1, so a callback that never ran is told apart from one that found no
    // unit.
    int unitsWhileOpen = -1;
    int iconsWhileOpen = -1;
    // Only sets up the steps; they run when runTautWireSetup below opens the dialog. The counts
    // are taken between the click that adds the unit and the one that closes the dialog.
    DialogSteps::whileOpen(*dialog, [&] {
        QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("btnAddTW")), Qt::LeftButton);
        unitsWhileOpen = int(station.dataCenter.unitsOfType(type).size());
        iconsWhileOpen = station.icons();
        if (!address.isEmpty()) {
            // Typing the address changes nothing in the unit yet; it is the click on btnSetIP that
            // applies it.
            dialog->findChild<QLineEdit *>(QStringLiteral("edtIPAddress"))->setText(address);
            QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("btnSetIP")), Qt::LeftButton);
        }
        if (escape)
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        else
            QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("btnClose")), Qt::LeftButton);
    });
    QVERIFY(station.workspaceTabs->runTautWireSetup(*dialog, panel));

    QCOMPARE(unitsWhileOpen, 1);
    QCOMPARE(iconsWhileOpen, 1);
    // One number serves all the checks: with an address one unit, one icon, one state row and one
    // more row in the workspace, without one none of these.
    const int kept = address.isEmpty() ? 0 : 1;
    QCOMPARE(int(station.dataCenter.unitsOfType(type).size()), kept);
    QCOMPARE(station.icons(), kept);
    QCOMPARE(states->rootNode()->childCount(), kept);
    QCOMPARE(workspace->childCount(), siteRowsBefore + kept);
    // Nothing is left to save unless a unit stays.
    QCOMPARE(station.save.isEnabled(), bool(kept));
    if (kept)
        QCOMPARE(station.dataCenter.unitsOfType(type).front()->host(), address);
}

void TestWorkspaceTabs::mapSelectionSelectsTheTreeRow()
{
    Station station;
    station.workspaceTabs->addWorkspace(QStringLiteral("North"));
    station.place(GraphicsScene::TriangleMode);
    GraphicsScene *scene = station.workspaceTabs->currentScene();
    Node *element = scene->rootNode()->child(0);
    QVERIFY(element);
    // Emits the scene's signal directly, so the test covers the way from the map to the tree
    // without depending on how a click selects.
    emit scene->nodeSelected(element);
    QCOMPARE(TreeModel::nodeOf(station.proxy.mapToSource(station.treeView.currentIndex())), element);
    // Nothing selected on the map leaves the tree as it is.
    emit scene->nodeSelected(nullptr);
    QCOMPARE(TreeModel::nodeOf(station.proxy.mapToSource(station.treeView.currentIndex())), element);
}

// An item left selected in a workspace behind stays when Delete takes the selection
// of the map shown, and the element tree stays on the shown workspace.
void TestWorkspaceTabs::deleteTakesOnlyTheShownWorkspacesSelection()
{
    Station station;
    QVector<GraphicsScene *> scenes;
    QVector<QGraphicsItem *> placed;
    // Leaves one selected triangle on each map, with South shown at the end.
    for (const QString &name : {QStringLiteral("North"), QStringLiteral("South")}) {
        station.workspaceTabs->addWorkspace(name);
        station.place(GraphicsScene::TriangleMode);
        scenes << station.workspaceTabs->currentScene();
        placed << scenes.last()->rootNode()->child(0)->graphicsItem;
        placed.last()->setSelected(true);
    }
    // A deletion adds a step to its map's undo stack, so an unchanged count shows that North's map
    // was not touched, not even by an empty step.
    const int northSteps = scenes.first()->undoStack()->count();

    station.deleteItem.trigger();

    // The item is taken off its map and not destroyed, as undo may need it again, so its pointer
    // can still be used here.
    QVERIFY(!placed.last()->scene());
    QCOMPARE(placed.first()->scene(), scenes.first());
    QVERIFY(placed.first()->isSelected());
    QCOMPARE(scenes.first()->undoStack()->count(), northSteps);
    QCOMPARE(TreeModel::nodeOf(station.proxy.mapToSource(station.treeView.currentIndex())),
             scenes.last()->rootNode());
}

// Each map has its own undo stack, and the two actions show the state of the current tab's stack
// only. The test changes stacks both shown and hidden and checks the actions after each.
void TestWorkspaceTabs::undoAndRedoFollowTheShownWorkspace()
{
    Station station;
    station.workspaceTabs->addWorkspace(QStringLiteral("North"));
    QVERIFY(!station.undo.isEnabled());
    QVERIFY(!station.redo.isEnabled());
    station.place(GraphicsScene::TriangleMode);
    GraphicsScene *north = station.workspaceTabs->currentScene();
    QVERIFY(station.undo.isEnabled());

    station.workspaceTabs->addWorkspace(QStringLiteral("South"));
    QVERIFY(!station.undo.isEnabled());
    north->undoStack()->undo(); // a stack behind changes: the actions keep to South's
    QVERIFY(!station.redo.isEnabled());
    station.place(GraphicsScene::TriangleMode);
    QVERIFY(station.undo.isEnabled());
    station.workspaceTabs->currentScene()->undoStack()->undo();
    QVERIFY(!station.undo.isEnabled());
    QVERIFY(station.redo.isEnabled());

    // North's one step was undone while it was behind, so coming back must show it as it is now:
    // nothing to undo and one step to redo.
    station.tabs.setCurrentIndex(0);
    QVERIFY(!station.undo.isEnabled());
    QVERIFY(station.redo.isEnabled());
    north->undoStack()->redo();
    QVERIFY(station.undo.isEnabled());
    QVERIFY(!station.redo.isEnabled());
}

// Supplies main with the application object the widgets need. QtTest finds the tests through the
// class's meta-object, so the one defined below this line is run as well.
QTEST_MAIN(TestWorkspaceTabs)
// Devices the set-up enables appear in the element tree, which shows enabled
// devices only, as soon as the dialog says so.
void TestWorkspaceTabs::siteSetUpRefiltersTheElementTree()
{
    Station station;
    station.workspaceTabs->addWorkspace(QStringLiteral("North"));
    station.place(GraphicsScene::EnergizerMode);
    QCOMPARE(station.setUpSites.size(), 1);
    Node *site = station.setUpSites.first()->siteNode();
    const QModelIndex siteRow = station.proxy.mapFromSource(station.trees.workspaceModel->indexFromNode(site));
    QVERIFY(siteRow.isValid());
    QCOMPARE(station.proxy.rowCount(siteRow), 0);
    // Writes the field directly, which signals nothing by itself. The row can therefore appear in
    // the filtered tree only when the dialog's signal has the proxy filter again.
    site->child(0)->enabled = true; // as the dialog's table does, row by row

    bool shown = false;
    // The set-up call does not return while its dialog is open, so a timer running in the dialog's
    // own event loop looks for it every 10 ms, emits the signal and closes it.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&shown] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<SetupDlgTalvikOrn *>(widget);
            // The list may hold other windows, or the dialog before it is shown; such a tick does
            // nothing and the next one tries again.
            if (dialog && dialog->isVisible()) {
                shown = true;
                emit dialog->devicesEnabledChanged();
                dialog->reject();
            }
        }
    });
    // Has to be running before the set-up call below, which waits for the dialog to be closed.
    closer.start(10);
    SignedInUser installer;
    QVERIFY(installer.isReady());
    QVERIFY(station.workspaceTabs->runSiteSetupDialog(nullptr));
    // Makes sure the timer really found the dialog. The row count then goes from 0 to 1 for the
    // one device enabled.
    QVERIFY(shown);
    QCOMPARE(station.proxy.rowCount(siteRow), 1);
}

#include "tst_workspacetabs.moc"
