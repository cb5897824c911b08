/*
 * Drives the property panel's edits from the row to their effect: a test writes or clicks a row,
 * then reads what changed in the elements, the map, the settings, the tab, the audit lines and the
 * frames that reached a simulated controller. One Station, built once on top of an accounts
 * database, settings and a running simulator, serves all the tests. init() puts back only part of
 * its state before each case, so renamed captions and changed addresses carry over to later cases.
 * The cases fill the panel only after choosing the user and mode, because filling also sets the
 * look of the rows. Where silence is expected, one known command is sent at the end and must be
 * the next frame the simulator reports.
 */
#include "BoundPanel.h"
#include "ControllerSimulator.h"
#include "EnergizerMap.h"
#include "TestSupport.h"

#include "base/admin/UserRights.h"
#include "base/comms/ControlUnitQX.h"
#include "base/comms/EnergizerSite.h"
#include "base/diagnostics/Clock.h"
#include "base/model/ElementTreeProxyModel.h"
#include "base/model/MetaTypes.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/settings/Configuration.h"
#include "gui/app/MainWindow.h"
#include "gui/app/PropertyEdits.h"
#include "gui/app/StationCallbacks.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/map/GraphicsBox.h"
#include "gui/map/GraphicsLabel.h"
#include "gui/map/GraphicsLine.h"
#include "gui/map/GraphicsTalvik.h"
#include "gui/properties/FileEdit.h"
#include "gui/properties/PropertyFiller.h"
#include "gui/session/CurrentUser.h"
#include "gui/session/RightsGate.h"
#include "gui/siteviews/SiteTrees.h"
#include "gui/stationwindows/Prompt.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGraphicsView>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {

// Must agree with the three energizers and two I/O cards that initTestCase() gives the simulator:
// energizers sit at 1 to 3, I/O cards at 33 and 34.
const QList<int> enabledAddresses = {1, 2, 3, 33, 34};
// The controller starts every energizer with both zones on and high.
constexpr int ZonesOnHigh = 3;
// Callable like a plain function, with the address first and then three values: frameHex(34, 0, 0,
// 0) is a frame for I/O card 34.
constexpr auto frameHex = &ControllerSimulator::energizerCommandHex;
// Compared with a row's whole flag value, not tested bit by bit, so an extra flag on a row fails
// the comparison as well. The sum here is 1 + 2 + 32 = 35; without the editable bit it is 33.
constexpr int editableRow = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
constexpr int fixedRow = Qt::ItemIsSelectable | Qt::ItemIsEnabled;

// The installed accounts database as the default connection, with an installer, who
// holds every right, an administrator, who may not set up sites, an operator, who may
// send commands, a viewer, whose role holds no right at all, and a deactivated
// installer.
class Accounts
{
public:
    // QVERIFY can be used here because a constructor, like a void function, may return early; a
    // failure marks the running test function as failed and skips the rest of this setup.
    Accounts()
    {
        QVERIFY(m_dir.installDatabase());
        // No connection name is given, so this becomes the default connection, the one a QSqlQuery
        // built without arguments uses.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(m_dir.file(QStringLiteral("velkor.db")));
        QVERIFY(db.open());
        QSqlQuery query;
        // Adds role 3 for the viewer account below. Columns not named here get the table's
        // defaults.
        QVERIFY(query.exec(
            QStringLiteral("INSERT INTO rights (id_right, role_id, role_text) VALUES (4, 3, 'Viewer')")));
        // The role numbers end up in role_id. The retired account has the installer's role and
        // differs from it only in active = 0, so a refusal to it can only come from the
        // deactivation.
        const struct
        {
            const char *name;
            int role;
            int active;
        } accounts[] = {{"installer", Installer, 1}, {"administrator", Administrator, 1}, {"operator", Operator, 1},
                        {"viewer", 3, 1}, {"retired", Installer, 0}};
        for (const auto &account : accounts) {
            // The question marks are filled by position, so the addBindValue calls must keep the
            // order name, active, role. The password is a dummy: the tests log in by setting
            // currentUserName and never type one.
            query.prepare(QStringLiteral("INSERT INTO users (\"user\", password, active, role_id, role_text) "
                                         "VALUES (?, 'x', ?, ?, '')"));
            query.addBindValue(QString::fromLatin1(account.name));
            query.addBindValue(account.active);
            query.addBindValue(account.role);
            QVERIFY(query.exec());
        }
    }
    // Runs before m_dir is destroyed, so the database file is closed by the time its directory
    // goes. The handle used for close() is a temporary that ends with its statement;
    // removeDatabase() needs that, since no handle to the connection may be left in use.
    ~Accounts()
    {
        QSqlDatabase::database().close();
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
    }
    // Also serves the picture tests, which write their files beside the database.
    QString file(const QString &name) const { return m_dir.file(name); }

private:
    TempAppDir m_dir;
};

// Travels through the test tables as an int, because the columns are declared so; the tests cast
// it back and Station::target() turns it into the map item and node it stands for.
enum Target {
    Energizer1, Sector1, Sector2, Gate1, IOCard33, SiteItem, SpareSiteItem, LabelItem, WorkspaceRoot,
    NodeControllerUnit, SensorOfSensorUnit, ButtonItem,
};

// A taut-wire element of the workspace and its state row in its state tree.
Node *addTautWire(TreeModel &elements, Node *parent, TreeModel &states, const QString &caption, int type)
{
    auto *element = new Node(caption);
    element->type = type;
    element->columns = {caption, QStringLiteral("127.0.0.9")};
    elements.insertNode(parent, parent->childCount(), element);
    // The state row goes under the root of its own tree even when the element is nested: "Sensor
    // 1" is a child of "East" among the elements, but its row lies beside that of "East".
    auto *row = new Node(caption);
    row->type = NodeType::DeviceState;
    states.insertNode(states.rootNode(), states.rootNode()->childCount(), row);
    // Element and row live in different models, so each holds a pointer to the other. The rename
    // cases follow twin from the element to check that its row took the new name.
    element->twin = row;
    row->twin = element;
    return element;
}

// One workspace on its tab: a site connected to the controller simulator, a spare
// site that is not, a label, an action button and a fence line on the map, the label
// and the line selected; the element tree in a view, the router answering with the
// logged-in user's right, and the docked panel wired to the filler and the edits as
// the main window wires it. Every audit line, the router's and the edits', lands in
// `audit` as "subject|message".
struct Station
{
    // The steps depend on each other: the state trees need root nodes before taut-wire elements
    // are added, the filler must exist before the edits that use it, and the signals are wired
    // before the site connects.
    explicit Station(const ControllerSimulator &simulator)
    {
        // The router gets the same gate as the edits do further down, so both decide by the rights
        // of whoever currentUserName names at that moment. The window is passed as a function and
        // therefore looked up only when it is asked for.
        StationCallbacks::wireRouter(map.workspace.center, rights,
                                     [] { return static_cast<QWidget *>(theMainWindow); });
        // The four model globals now point into this Station, so there can be only one at a time;
        // the destructor clears them again.
        workspaceTreeModel = &map.workspace.elementModel;
        energizerStatesModel = &map.workspace.stateModel;
        // addTautWire() appends below rootNode(), so both trees need their root first.
        twsStates.setRootNode(new Node(QStringLiteral("Name")));
        twncStates.setRootNode(new Node(QStringLiteral("Name")));
        twsStatesModel = &twsStates;
        twncStatesModel = &twncStates;
        unit = map.workspace.addSite(simulator, enabledAddresses);
        // Never connected until an edit gives it an address of its own.
        spareUnit = map.workspace.addSite(simulator, {1});
        label = adopt(new GraphicsLabel);
        label->setName(QStringLiteral("label1"));
        button = adopt(new GraphicsBox(GraphicsBox::ActionButton));
        button->setName(QStringLiteral("box1"));
        line = adopt(new GraphicsLine);
        line->setName(QStringLiteral("line1"));
        TreeModel &elements = map.workspace.elementModel;
        nodeController = addTautWire(elements, map.scene.rootNode(), twncStates, "West", NodeType::TWNCUnit);
        Node *sensorUnit = addTautWire(elements, map.scene.rootNode(), twsStates, "East", NodeType::TWSUnit);
        // The parent is the sensor unit, not the scene's root, which makes this the one nested
        // taut-wire element.
        sensor = addTautWire(elements, sensorUnit, twsStates, "Sensor 1", NodeType::TWSensor);

        // Map items are selected, and their panels edited, in design mode.
        map.scene.setDesignMode(true);
        // The only tab, so index 0 and currentIndex() both mean this workspace. A renaming case
        // changes its text for the cases that follow.
        tabs.addTab(new QGraphicsView(&map.scene), QStringLiteral("North"));
        proxy.setSourceModel(&map.workspace.elementModel);
        // The view works with the proxy's indexes, not the element model's, which is why
        // makeCurrentInTree() has to map them.
        treeView.setModel(&proxy);
        // Only a checkable action can be checked. The tests switch designMode through setChecked()
        // and read the style actions through isChecked(), so this must come before either.
        for (QAction *action : {&designMode, &bold, &italic, &underline, &alignLeft, &alignCenter, &alignRight})
            action->setCheckable(true);

        // A set of pointers to the Station's own actions. The filler and the edits receive the
        // same ones, so the checks on the bold, italic and right-align actions see what either of
        // them did.
        PropertyFiller::TextToolBar toolBar;
        toolBar.bold = &bold;
        toolBar.italic = &italic;
        toolBar.underline = &underline;
        toolBar.alignLeft = &alignLeft;
        toolBar.alignCenter = &alignCenter;
        toolBar.alignRight = &alignRight;
        filler = std::make_unique<PropertyFiller>(toolBar, &tabs);
        PropertyEdits::Parts parts;
        parts.currentScene = [this] { return &map.scene; };
        // Carries the caption from the settings to the scene. The text-alarm case reads both
        // places, so it fails if the setting is written but this callback is not called.
        parts.applyTextAlarmSettings = [this] {
            map.scene.setAlarmCaption(theConfiguration->alarmCaption);
            ++textAlarmApplied;
        };
        // The window's tabs rename the workspace (their own test covers how).
        parts.renameCurrentWorkspace = [this](const QString &caption) {
            tabs.setTabText(tabs.currentIndex(), caption);
            map.scene.rootNode()->setData(0, caption);
            map.workspace.elementModel.refreshNode(map.scene.rootNode());
        };
        parts.tabs = &tabs;
        parts.treeView = &treeView;
        parts.elementProxy = &proxy;
        parts.dataCenter = &map.workspace.center;
        parts.designMode = &designMode;
        parts.save = &save;
        parts.toolBar = toolBar;
        parts.panels = &panels;
        parts.filler = filler.get();
        parts.rights = &rights;
        // Built after the filler because parts holds a plain pointer to it, and after the fields
        // of parts are filled in.
        edits = std::make_unique<PropertyEdits>(parts);

        // The manager's signal names the property but not the panel it belongs to, so the lambda
        // adds the set. With the edits as context object, the connection ends when they are
        // destroyed.
        QObject::connect(&panel.manager, &QtVariantPropertyManager::valueChanged, edits.get(),
                         [this](QtProperty *property, const QVariant &value) {
                             edits->propertyChanged(&panel.set, property, value);
                         });
        QObject::connect(filler.get(), &PropertyFiller::checkBoxClicked, edits.get(), &PropertyEdits::chkClick);
        QObject::connect(filler.get(), &PropertyFiller::buttonClicked, edits.get(), &PropertyEdits::customBtnClick);
        auto record = [this](const QString &subject, const QString &message) { audit << subject + '|' + message; };
        // Router and edits write into one list, in the order in which they report. A test that
        // compares the whole list therefore also proves that no second line was written by the
        // other.
        QObject::connect(&map.workspace.center, &DataCenter::writeUserActionLog, edits.get(), record);
        QObject::connect(edits.get(), &PropertyEdits::writeUserActionLog, edits.get(), record);
        // Comes last: the router, the panel and the audit are wired by now, so nothing that
        // arrives over the connection finds a receiver missing. The spare unit is deliberately
        // left alone here.
        unit->connect();
    }
    // The body runs before the members are destroyed, so the globals are cleared while their
    // models still exist and never point at a dead one.
    ~Station()
    {
        workspaceTreeModel = nullptr;
        energizerStatesModel = nullptr;
        twsStatesModel = nullptr;
        twncStatesModel = nullptr;
    }

    // Puts an item on the map and its node at the end of the scene root's children, so that it is
    // known to both the scene and the element tree. A template, so that the caller gets its
    // pointer back with its own type.
    template <class Item>
    Item *adopt(Item *item)
    {
        map.scene.addMapItem(item, false);
        map.workspace.elementModel.insertNode(map.scene.rootNode(), map.scene.rootNode()->childCount(), item->node());
        return item;
    }

    // Children lie by address, counted from 0, and addresses that are not enabled keep their
    // place: address 33 is child 32, although only 1, 2 and 3 are enabled before it.
    Node *element(int address) const { return unit->siteNode()->child(address - 1); }
    // Goes from the unit to its site and from there to the map item, so the same call serves the
    // connected site and the spare one.
    GraphicsTalvik *siteItem(ControlUnitQX *of) const { return GraphicsTalvik::of(of->site()); }

    // The item is null for elements that are reached through the tree alone; callers must check it
    // before selecting. The node is set for all the enumerators.
    std::pair<QGraphicsItem *, Node *> target(Target which) const
    {
        // There is no default branch, so a compiler can warn when an enumerator is added without a
        // case here.
        switch (which) {
        case Energizer1: return {nullptr, element(1)};
        case Sector1: return {nullptr, element(1)->child(0)};
        case Sector2: return {nullptr, element(1)->child(1)};
        case Gate1: return {nullptr, element(1)->child(2)};
        case IOCard33: return {nullptr, element(33)};
        case SiteItem: return {siteItem(unit), unit->siteNode()};
        case SpareSiteItem: return {siteItem(spareUnit), spareUnit->siteNode()};
        case LabelItem: return {label, label->node()};
        case WorkspaceRoot: return {nullptr, map.scene.rootNode()};
        case NodeControllerUnit: return {nullptr, nodeController};
        case SensorOfSensorUnit: return {nullptr, sensor};
        case ButtonItem: return {button, button->node()};
        }
        // Reached only by a number outside the enumeration, which the casts from the int columns
        // would let through.
        return {nullptr, nullptr};
    }

    // Binds the panel and fills it, as a selection does; the rows take the look of
    // the current mode.
    void fill(Target which)
    {
        // The node must be set on the set before filling, and the look applied after it, because
        // the rows it marks have to exist. A change of user or mode after this call does not show
        // until the next fill.
        const auto [item, node] = target(which);
        panel.set.currentNode = node;
        filler->fill(&panel.set, item, node);
        // Goes by the mode, not by a read-only flag: true is passed in design mode, when more rows
        // are open for editing.
        edits->setPropTreeElemReadOnly(designMode.isChecked());
    }

    // The operator's edit of a row, as its editor makes it.
    void edit(const QString &key, const QVariant &value) { panel.property(key)->setValue(value); }

    // A view accepts only indexes of its own model, hence the way from node to source index to
    // proxy index.
    void makeCurrentInTree(Node *node)
    {
        treeView.setCurrentIndex(proxy.mapFromSource(map.workspace.elementModel.indexFromNode(node)));
    }

    // Refusals of rights land in `audit` only while `auditRights` is set.
    bool auditRights = false;
    // The lambda reaches audit through this and reads it only when a refusal occurs, so it does
    // not matter that audit is declared further down. With the flag off, tests that compare the
    // whole audit see just the lines of the router and the edits.
    const RightsGate rights{[this](const QString &subject, const QString &message) {
        if (auditRights)
            audit << subject + '|' + message;
    }};
    // Declared first: they outlive the map, whose element nodes point at their rows.
    TreeModel twsStates;
    TreeModel twncStates;
    EnergizerMap map;
    // This pointer and the element and item pointers below are short cuts into the map and its
    // models; the Station never deletes through them.
    ControlUnitQX *unit = nullptr;
    Node *nodeController = nullptr;
    Node *sensor = nullptr;
    ControlUnitQX *spareUnit = nullptr;
    GraphicsLabel *label = nullptr;
    GraphicsBox *button = nullptr;
    GraphicsLine *line = nullptr;
    QTabWidget tabs;
    ElementTreeProxyModel proxy;
    QTreeView treeView;
    QAction designMode, save, bold, italic, underline, alignLeft, alignCenter, alignRight;
    BoundPanel panel;
    // Holds a single set. The edits receive a pointer to this list, not a copy, so it has to live
    // as long as they do.
    QList<PropertySet *> panels{&panel.set};
    // Members are destroyed in reverse order of declaration: the edits go before the filler, and
    // both before the panel, tabs and actions to which they hold pointers.
    std::unique_ptr<PropertyFiller> filler;
    std::unique_ptr<PropertyEdits> edits;
    QStringList audit;
    int textAlarmApplied = 0;
};

// A clear of I/O card 34, which no case commands otherwise: what a case sends last
// to see that nothing went out before it.
void expectNothingMoreSent(Station &station, ControllerSimulator &simulator)
{
    // Children count from 0, so child 33 is the state row of address 34. The command has to be
    // reported as sent, or the comparison below would have nothing to wait for.
    QCOMPARE(station.unit->command(station.unit->stateNode()->child(33), Velkor::ClrAlms, true), CommandOutcome::Sent);
    // Frames are reported in the order they were sent. Had the case sent anything unread before,
    // that frame would turn up here instead and the comparison would fail, with no need to wait
    // for a silence.
    QCOMPARE(simulator.nextCommand(), frameHex(34, 0, 0, 0));
}

// The rows whose "..." opens a chooser: what is chosen is the edit.
bool isChooserRow(const QString &key)
{
    // Colour and font rows have choosers too, but theirs end in a plain write of the row, so the
    // tests reach them through Station::edit().
    return key == QLatin1String("Command") || key == QLatin1String("Bground image");
}

// Presses the "..." of a chooser row and answers the chooser as a user would: the file
// chooser with the path `answer`, the command chooser with the first command of its
// first target, chosen while `answer` is the logged-in user.
void choose(Station &station, Prompt::Script &script, const QString &key, const QVariant &answer)
{
    // The answer must be ready before the signal below, since the file chooser is asked for while
    // that signal is being handled.
    if (key == QLatin1String("Bground image"))
        script.answer(answer);
    // The command chooser is modal, so the emit below does not return until it is closed. The
    // timer fires inside the dialog's own event loop, which is how this function can press its
    // buttons.
    QTimer chooser;
    chooser.setInterval(0);
    // Capturing chooser by reference is fine because the timer cannot outlive this function, and
    // its callback runs only while the emit is under way.
    QObject::connect(&chooser, &QTimer::timeout, [&chooser, answer] {
        auto *dialog = qobject_cast<CommonDlg *>(QApplication::activeModalWidget());
        // No dialog yet: the timer keeps running and tries again on the next pass. If none ever
        // opens, as after a refusal, the timer simply ends with this function.
        if (!dialog)
            return;
        // Stopped before anything is clicked, so that a further event loop cannot run this
        // callback a second time.
        chooser.stop();
        // Changes the user while the chooser is open. When the case started as installer and
        // answers "operator", the right is there at the opening and gone at OK; when both names
        // are equal, this line has no effect.
        currentUserName = answer.toString();
        // The widgets are found by their object names, so renaming listAction or btnOK in the
        // dialog breaks this helper.
        dialog->findChild<QListWidget *>(QStringLiteral("listAction"))->setCurrentRow(0);
        dialog->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    });
    chooser.start();
    // Emits what a press of "..." makes the filler emit, which works even when the row is fixed
    // and would not open an editor.
    emit station.filler->buttonClicked(&station.panel.set, station.panel.property(key));
}

// Gives "#rrggbb" in lower case, so blue reads "#0000ff", as the tables write it. Transparency is
// not part of the text and is therefore not compared.
QString colourText(const QColor &colour)
{
    return colour.name();
}

} // namespace

// The cases share one station; each starts with the controller and its rows reset,
// the workspace unchanged, design mode on and the operator logged in.
class TestPropertyEdits : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these three by name: the first once before all tests, the second once after
    // them, and init() before each row of each table. A function ending in _data runs before the
    // init() of its first row.
    void initTestCase();
    void cleanupTestCase();
    void init();

    void editsReachTheirTarget_data();
    void editsReachTheirTarget();
    void clashingNameIsRefused_data();
    void clashingNameIsRefused();
    void clicksSendTheirCommand_data();
    void clicksSendTheirCommand();
    void rowsFollowModeAndRight_data();
    void rowsFollowModeAndRight();
    void commandWithoutRightIsRefused();
    void panelEditsNeedTheirRight_data();
    void panelEditsNeedTheirRight();
    void programWritesChangeNothing_data();
    void programWritesChangeNothing();
    void soundSwitchedElsewhereIsShown();
    void backgroundPictureChoice_data();
    void backgroundPictureChoice();

private:
    // Listed in the order they are built; cleanupTestCase() takes them down the other way round.
    std::unique_ptr<Accounts> m_accounts;
    std::unique_ptr<VelkorPalisor::Configuration> m_settings;
    std::unique_ptr<ControllerSimulator> m_simulator;
    std::unique_ptr<Station> m_station;
};

void TestPropertyEdits::initTestCase()
{
    MetaTypes::registerSiteTreeTypes();
    // Stops before anything tries to start the simulator. A failure in initTestCase() makes Qt
    // Test skip the test functions altogether.
    QVERIFY(ControllerSimulator::isBuilt());
    // Set before the Station exists, so that its unit works with the short start interval; the
    // other intervals keep their defaults. cleanupTestCase() puts the defaults back.
    Intervals intervals;
    intervals.pollStartMs = 10;
    Intervals::setCurrent(intervals);
    m_accounts = std::make_unique<Accounts>();
    m_settings = std::make_unique<VelkorPalisor::Configuration>();
    // The counts fix which addresses answer and must be changed together with enabledAddresses.
    const QStringList site = {"--kind", "qx5", "--push-ms", "0", "--energizers", "3", "--iocards", "2"};
    m_simulator = std::make_unique<ControllerSimulator>(site);
    m_station = std::make_unique<Station>(*m_simulator);
    // Nothing can be commanded sensibly until the first valid data is in. The wait keeps the event
    // loop running, which the connection needs, and gives up after 10 seconds.
    QVERIFY(QTest::qWaitFor([this] { return m_station->unit->isDataValid(); }, 10000));
    m_station->tabs.show();
    m_station->panel.browser.show();
    // The tests press real keys and mouse buttons in the panel's editors, so its window has to be
    // on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&m_station->panel.browser));
}

// Takes things down in reverse order, so the Station goes while the simulator, the settings and
// the database are still there. If initTestCase() stopped early, some pointers are null and
// reset() does nothing for them.
void TestPropertyEdits::cleanupTestCase()
{
    m_station.reset();
    m_simulator.reset();
    m_settings.reset();
    m_accounts.reset();
    Intervals::setCurrent(Intervals());
    currentUserName.clear();
}

// Puts back just what the cases rely on: controller, user, mode, save action, audit, selection,
// and the values named here. Captions, addresses and the tab's text stay as the last case left
// them.
void TestPropertyEdits::init()
{
    Station &station = *m_station;
    // The controller is reset first, so what the client catches up with is the starting state that
    // the expected frames are built on.
    QVERIFY(m_simulator->runAndAwaitAck(QStringLiteral("reset")));
    station.unit->client()->catchUp();
    currentUserName = QStringLiteral("operator");
    station.designMode.setChecked(true);
    // From here an enabled save action means that the case changed the workspace. The setters
    // below write to the items directly, not through the panel.
    station.save.setEnabled(false);
    station.audit.clear();
    station.map.scene.clearSelection();
    // The name case needs the label to start as "label1", and an audit line of another table
    // quotes it.
    station.label->setName(QStringLiteral("label1"));
    // Label and line are both selected, which the border case depends on: one edit has to colour
    // both.
    station.label->setSelected(true);
    station.line->setSelected(true);
    // The port cases count on 6201: one expects it as the old value in the audit, another expects
    // it to survive a refused 70000.
    station.siteItem(station.spareUnit)->site()->setPort(6201);
    theConfiguration->soundAlarmActive = false;
    station.label->node()->setEnabled(true);
}

// Some rows build on earlier ones, since captions and addresses are not reset. The node
// controller's address case expects "Site West gate" in the audit, a name given by the renaming
// row above it, and the spare site's address row expects to start from 127.0.0.1. Reordering the
// rows or running one alone can change the result.
void TestPropertyEdits::editsReachTheirTarget_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    // What to read afterwards, each as "what=expected".
    QTest::addColumn<QStringList>("expected");

    // An energizer's name stands in both columns of its node as well as in its state row, so one
    // edit has to reach all of them.
    QTest::newRow("energizer renamed") << int(Energizer1) << "EnergizerName" << QVariant("Gatehouse")
                                       << QStringList{"caption=Gatehouse", "column 1=Gatehouse",
                                                      "state row=Gatehouse", "tree=Gatehouse"};
    QTest::newRow("sector renamed") << int(Sector2) << "SectorName" << QVariant("River side")
                                    << QStringList{"caption=River side", "tree=River side"};
    QTest::newRow("I/O card renamed") << int(IOCard33) << "IOCardName" << QVariant("Sirens")
                                      << QStringList{"caption=Sirens", "state row=Sirens"};
    // The state panel that shows the row repaints it; the other does not.
    QTest::newRow("node controller renamed")
        << int(NodeControllerUnit) << "TWNC Name" << QVariant("West gate")
        << QStringList{"caption=West gate", "state row=West gate", "tree=West gate", "repainted=node-controller panel"};
    QTest::newRow("sensor renamed") << int(SensorOfSensorUnit) << "SensorName" << QVariant("Fence post 4")
                                    << QStringList{"caption=Fence post 4", "state row=Fence post 4",
                                                   "repainted=sensor panel"};
    // Re-pointing a controller is on record.
    QTest::newRow("site's address") << int(SpareSiteItem) << "IP" << QVariant("127.0.0.27")
                                    << QStringList{"site=127.0.0.27", "column 1=127.0.0.27", "unit host=127.0.0.27",
                                                   "audit=Setup|Site : address 127.0.0.1 -> 127.0.0.27"};
    // The spare site has an empty caption, which is why nothing stands between "Site " and the
    // colon. The port is expected in two places, the saved site and the unit that would connect.
    QTest::newRow("site's port") << int(SpareSiteItem) << "Port" << QVariant("6202")
                                 << QStringList{"site port=6202", "unit port=6202",
                                                "audit=Setup|Site : port 6201 -> 6202"};
    // The row holds a number while the map item keeps a name: choosing 2 has to leave "Talvik" on
    // the item.
    QTest::newRow("site's logo") << int(SiteItem) << "Logo" << QVariant(2) << QStringList{"logo=Talvik"};
    QTest::newRow("label's caption") << int(LabelItem) << "Caption" << QVariant("Gate A")
                                     << QStringList{"label=Gate A", "caption=Gate A"};
    // The edit has to reach the toolbar too: with 2 in the row, the right-align action must come
    // out checked.
    QTest::newRow("label to the right") << int(LabelItem) << "Alignment" << QVariant(2)
                                        << QStringList{"alignment=2", "right action=true"};
    // One font value carries bold and italic together, so a single edit has to set both toolbar
    // actions. 75 is the number under which QFont::weight() reports bold here.
    QFont bold(QStringLiteral("DejaVu Sans"), 12);
    bold.setBold(true);
    bold.setItalic(true);
    QTest::newRow("label in bold italics") << int(LabelItem) << "Font" << QVariant(bold)
                                           << QStringList{"label weight=75", "bold action=true", "italic action=true"};
    // Every selected item with a border takes it: the label and the fence line.
    QTest::newRow("border of the selection") << int(LabelItem) << "BorderColor" << QVariant(QColor(Qt::blue))
                                             << QStringList{"label border=#0000ff", "line=#0000ff",
                                                            "line saved=#0000ff"};
    QTest::newRow("label switched off") << int(LabelItem) << "StateEnable" << QVariant(false)
                                        << QStringList{"enabled=false",
                                                       "audit=AlarmAction|StateEnable for Alarm label1 set to false"};
    QTest::newRow("text-alarm caption") << int(WorkspaceRoot) << "TextAlarmCaption" << QVariant("INTRUDER")
                                        << QStringList{"setting=INTRUDER", "scene=INTRUDER"};
    // Reaches the tab through the renameCurrentWorkspace callback, which also writes the root node
    // that the tree shows.
    QTest::newRow("workspace renamed") << int(WorkspaceRoot) << "WorkspaceCaption" << QVariant("Yard")
                                       << QStringList{"tab=Yard", "tree=Yard"};
    // Not a port: the site keeps its own, and the row shows it again.
    QTest::newRow("node controller's address") << int(NodeControllerUnit) << "IPTWNC" << QVariant("127.0.0.12")
                                               << QStringList{"column 1=127.0.0.12",
                                                              "audit=Setup|Site West gate: address 127.0.0.9 -> 127.0.0.12"};
    // The station's silence, no change of the workspace.
    QTest::newRow("sound switched on") << int(WorkspaceRoot) << "SoundAlarmActive" << QVariant(true)
                                       << QStringList{"sound=true", "save=false",
                                                      "audit=Workplace|SoundAlarmActive set to true"};
    // 70000 is above 65535, so the site stays at 6201, the row shows 6201 again and the save
    // action stays off. The "save=" and "warning=" entries also switch off the two general checks
    // at the end of the test.
    QTest::newRow("port out of range") << int(SpareSiteItem) << "Port" << QVariant("70000")
                                       << QStringList{"site port=6201", "row=6201", "save=false",
                                                      "warning=70000 is not a port number (1 to 65535)."};
}

// Makes one edit, then takes a reading of everything any row of the table may ask for, and
// compares only the entries the row lists. A new kind of check needs just one more entry in the
// map of readings.
void TestPropertyEdits::editsReachTheirTarget()
{
    QFETCH(int, target);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QStringList, expected);
    Station &station = *m_station;
    // Who may set up sites and edit the workspace.
    currentUserName = QStringLiteral("installer");
    const auto [item, node] = station.target(Target(target));
    // The operator selected what the panel shows.
    if (item)
        item->setSelected(true);
    // Here the tree's current row and the panel agree; clicksSendTheirCommand() covers the case
    // where they differ.
    station.makeCurrentInTree(node);
    station.fill(Target(target));
    // Must exist before the edit, so that a warning is recorded for the checks below.
    Prompt::Script script;
    // Created after the panel is filled, so the spies count only the repaints that the edit itself
    // causes.
    QSignalSpy sensorPanel(&station.twsStates, &QAbstractItemModel::dataChanged);
    QSignalSpy nodeControllerPanel(&station.twncStates, &QAbstractItemModel::dataChanged);

    station.edit(key, value);

    // The address and port rows act on the spare site, so their readings come from it, while the
    // logo is read from the connected site.
    GraphicsTalvik *site = station.siteItem(station.spareUnit);
    QMap<QString, QString> seen;
    seen["caption"] = node->data(0).toString();
    seen["column 1"] = node->data(1).toString();
    // An element without a state row has a null twin and reads as an empty text.
    seen["state row"] = node->twin ? node->twin->data(0).toString() : QString();
    // Read through the model, as a view does, and not from the node, which "caption" already
    // covers.
    seen["tree"] = station.map.workspace.elementModel.indexFromNode(node).data().toString();
    seen["site"] = site->site()->ip();
    // The site's own address and the unit's host are read separately: a change that reached only
    // the saved site would leave the unit pointing at the old controller.
    seen["unit host"] = station.spareUnit->host();
    seen["site port"] = QString::number(site->site()->port());
    seen["unit port"] = QString::number(station.spareUnit->port());
    seen["logo"] = station.siteItem(station.unit)->logoName;
    seen["label"] = station.label->caption();
    seen["alignment"] = QString::number(station.label->alignment());
    seen["right action"] = station.alignRight.isChecked() ? "true" : "false";
    seen["italic action"] = station.italic.isChecked() ? "true" : "false";
    seen["label weight"] = QString::number(station.label->font().weight());
    seen["bold action"] = station.bold.isChecked() ? "true" : "false";
    seen["label border"] = colourText(station.label->borderColor());
    seen["line"] = colourText(station.line->lineColor());
    // The line's present colour and the configured one are kept apart, so an edit that changed
    // only what is drawn would fail here.
    seen["line saved"] = colourText(station.line->configuredColor());
    seen["enabled"] = node->enabled ? "true" : "false";
    // Joined into one text, so an unexpected extra line makes the comparison fail.
    seen["audit"] = station.audit.join('\n');
    seen["setting"] = theConfiguration->alarmCaption;
    seen["scene"] = station.map.scene.alarmCaption();
    seen["tab"] = station.tabs.tabText(0);
    seen["site's rows"] = station.unit->stateNode()->child(0)->data(10).toString();
    seen["row"] = station.panel.value(key).toString();
    seen["sound"] = theConfiguration->soundAlarmActive ? "true" : "false";
    QStringList repainted;
    if (!sensorPanel.isEmpty())
        repainted << QStringLiteral("sensor panel");
    if (!nodeControllerPanel.isEmpty())
        repainted << QStringLiteral("node-controller panel");
    seen["repainted"] = repainted.join(", ");
    seen["save"] = station.save.isEnabled() ? "true" : "false";
    seen["warning"] = script.shown().isEmpty() ? QString() : script.shown().first().text;
    for (const QString &each : expected) {
        // Takes the part before the first "=", so "site port=6202" looks up "site port". The value
        // itself may contain further equals signs.
        const QString what = each.section('=', 0, 0);
        // A misspelt entry fails here by name instead of being compared with an empty text.
        QVERIFY2(seen.contains(what), qPrintable(what));
        QCOMPARE(what + '=' + seen.value(what), each);
    }
    // An edit in design mode is a change of the workspace, unless it was refused.
    if (!expected.contains("save=false"))
        QVERIFY(station.save.isEnabled());
    // A row that expects no warning must not bring up any prompt at all.
    if (!expected.join(' ').contains("warning="))
        QVERIFY(script.shown().isEmpty());
}

void TestPropertyEdits::clashingNameIsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("clash");
    // The names that clash are those the Station gave its button and its line; the label itself is
    // "label1" at the start of each case.
    QTest::newRow("another item's name") << "box1" << true;
    QTest::newRow("the line's name") << "line1" << true;
    QTest::newRow("a name of its own") << "Gate sign" << false;
}

// Checks that item, node and row agree after the edit. A refused name must be back in the row as
// soon as the edit returns, since nothing here waits for it.
void TestPropertyEdits::clashingNameIsRefused()
{
    QFETCH(QString, name);
    QFETCH(bool, clash);
    Station &station = *m_station;
    currentUserName = QStringLiteral("installer");
    station.line->setSelected(false);
    station.fill(LabelItem);
    Prompt::Script script;

    station.edit(QStringLiteral("ObjectName"), name);

    const QString kept = clash ? QStringLiteral("label1") : name;
    QCOMPARE(station.label->name(), kept);
    QCOMPARE(station.label->node()->data(0).toString(), kept);
    QCOMPARE(station.panel.value(QStringLiteral("ObjectName")).toString(), kept);
    // A refused name is no change of the workspace, so the save action follows the outcome.
    QCOMPARE(station.save.isEnabled(), !clash);
    QCOMPARE(script.shown().size(), clash ? 1 : 0);
    if (clash) {
        QCOMPARE(script.shown().first().kind, Prompt::Kind::Warning);
        QCOMPARE(script.shown().first().title, QStringLiteral("Error"));
        QCOMPARE(script.shown().first().text, QStringLiteral("Such name already present!"));
    }
}

void TestPropertyEdits::clicksSendTheirCommand_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("frame");
    // %1: the target's caption.
    QTest::addColumn<QString>("audit");

    // The frame carries both zones, so the untouched one has to be repeated: from 3 and 3,
    // switching off zone 2 gives 3 and 1.
    QTest::newRow("Sector2 switched off") << int(Sector2) << "FenceOn2" << frameHex(1, ZonesOnHigh, 1, ZonesOnHigh)
                                          << "Energizer|ActivateEnergZone2 %1 set to false";
    // Low voltage takes zone 1 from 3 to 2, while zone 2 keeps its 3.
    QTest::newRow("energizer's zone 1 to low voltage")
        << int(Energizer1) << "LowVoltageZone1" << frameHex(1, 2, ZonesOnHigh, 0)
        << "Energizer|LowVoltageZone1 %1 set to true";
    QTest::newRow("relay 1 of an I/O card") << int(IOCard33) << "Relay1" << frameHex(33, 0, 1, 0)
                                            << "IOCard|ActivateIOCard %1 Relay1 set to true";
    // Clearing an alarm leaves both zones at 3, so an alarm can be cleared without switching a
    // fence.
    QTest::newRow("clear alarm of the panel's element")
        << int(Energizer1) << "ClearAlarm" << frameHex(1, ZonesOnHigh, ZonesOnHigh, ZonesOnHigh)
        << "ClearAlarm|Clear alarm of QX5 %1";
}

// A click on a row of the panel goes to the router, which sends and audits it.
void TestPropertyEdits::clicksSendTheirCommand()
{
    QFETCH(int, target);
    QFETCH(QString, key);
    QFETCH(QString, frame);
    QFETCH(QString, audit);
    Station &station = *m_station;
    station.fill(Target(target));
    // The tree's current row is another site: the panel's rows act on the panel's
    // element all the same.
    station.makeCurrentInTree(station.spareUnit->siteNode());

    // This row's editor has a tool button where the others have a check box, so it is clicked with
    // the mouse; the check boxes are toggled with the space bar, as a user could do.
    if (key == QLatin1String("ClearAlarm"))
        QTest::mouseClick(station.panel.openEditor<FileEdit>(key)->findChild<QToolButton *>(), Qt::LeftButton);
    else
        QTest::keyClick(station.panel.openEditor<QtBoolEdit>(key)->findChild<QCheckBox *>(), Qt::Key_Space);

    QCOMPARE(m_simulator->nextCommand(), frame);
    // The caption is read from the node and not typed in, because renaming cases that ran earlier
    // leave their names behind. Comparing the whole list shows that the click was audited exactly
    // once.
    QCOMPARE(station.audit, QStringList{audit.arg(station.target(Target(target)).second->data(0).toString())});
    // The frame above has been read already, so this proves that the click sent one command and
    // not two.
    expectNothingMoreSent(station, *m_simulator);
}

void TestPropertyEdits::rowsFollowModeAndRight_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("design");
    QTest::addColumn<int>("target");
    QTest::addColumn<QStringList>("editable");

    const QStringList commands = {"FenceOn1", "FenceOn2", "LowVoltageZone1", "LowVoltageZone2", "ClearAlarm"};
    // The row names come from a really filled panel, so a row added to it later is expected to be
    // editable for the installer in design mode without a change here. This runs before init(), so
    // nothing may be assumed about the user or mode at this point.
    QStringList all;
    {
        Station &station = *m_station;
        station.fill(Energizer1);
        all = station.panel.keys();
    }
    QStringList allButCommands = all;
    for (const QString &command : commands)
        allButCommands.removeAll(command);
    // Typed out, unlike the energizer's rows, so a new workspace row that can be edited makes the
    // case fail until it is added here.
    const QStringList workspaceRows = {"WorkspaceCaption", "Bground image", "SoundAlarmActive",
                                       "TextAlarmBackground", "TextAlarmCaption", "TextAlarmMode"};

    // Switching supervision off needs the right to edit the workspace, in either mode.
    QStringList allButStateEnable = all;
    allButStateEnable.removeAll(QStringLiteral("StateEnable"));
    QStringList allButCommandsAndStateEnable = allButCommands;
    allButCommandsAndStateEnable.removeAll(QStringLiteral("StateEnable"));
    QTest::newRow("installer, design mode") << "installer" << true << int(Energizer1) << all;
    QTest::newRow("operator, design mode") << "operator" << true << int(Energizer1) << allButStateEnable;
    // In run mode just the command rows stay open, and only for someone who may send commands.
    QTest::newRow("operator, run mode") << "operator" << false << int(Energizer1) << commands;
    QTest::newRow("viewer, design mode") << "viewer" << true << int(Energizer1) << allButCommandsAndStateEnable;
    QTest::newRow("viewer, run mode") << "viewer" << false << int(Energizer1) << QStringList();
    // A viewer sees these rows open because their look follows the mode, not the right to edit the
    // workspace; that right is checked when the edit takes effect, which
    // panelEditsNeedTheirRight() covers.
    QTest::newRow("workspace, design mode") << "viewer" << true << int(WorkspaceRoot) << workspaceRows;
    QTest::newRow("workspace, run mode") << "viewer" << false << int(WorkspaceRoot)
                                         << QStringList{"SoundAlarmActive"};
    // Supervision is the one label row that stays open outside design mode, given the right to
    // edit the workspace.
    QTest::newRow("label, run mode, installer") << "installer" << false << int(LabelItem)
                                                << QStringList{"StateEnable"};
    QTest::newRow("label, run mode, viewer") << "viewer" << false << int(LabelItem) << QStringList();
}

// Editable rows can be edited (flags 35, no hatch); fixed rows not (33, red hatch).
void TestPropertyEdits::rowsFollowModeAndRight()
{
    QFETCH(QString, user);
    QFETCH(bool, design);
    QFETCH(int, target);
    QFETCH(QStringList, editable);
    Station &station = *m_station;
    // User and mode come before fill(), which applies the look of the rows according to both.
    currentUserName = user;
    station.designMode.setChecked(design);

    station.fill(Target(target));

    const QBrush hatch(Qt::red, Qt::Dense6Pattern);
    // Goes through all the rows and not just the listed ones, so a row that is wrongly open fails
    // as surely as one that is wrongly fixed.
    for (const QString &key : station.panel.keys()) {
        const bool edits = editable.contains(key);
        QTreeWidgetItem *row = station.panel.row(key);
        QVERIFY2(row, qPrintable(key));
        QCOMPARE(int(row->flags()), edits ? editableRow : fixedRow);
        // A row without a background of its own gives an invalid value, which converts to a
        // default QBrush and so equals the expected one.
        QCOMPARE(row->data(0, Qt::BackgroundRole).value<QBrush>(), edits ? QBrush() : hatch);
    }
}

// A click that reaches the panel all the same (its row fixed or not) is refused by
// the router and audited; nothing reaches the controller.
void TestPropertyEdits::commandWithoutRightIsRefused()
{
    Station &station = *m_station;
    currentUserName = QStringLiteral("viewer");
    station.fill(Sector1);
    Prompt::Script script;

    // Calls the slot directly, because the viewer's row is fixed and would not open an editor to
    // click.
    station.edits->chkClick(&station.panel.set, station.panel.property(QStringLiteral("FenceOn1")), false);

    const QString sector = station.element(1)->child(0)->data(0).toString();
    QCOMPARE(station.audit,
             QStringList{"Energizer|ActivateEnergZone1 for " + sector + " refused: no right to send commands"});
    // Said to whoever clicked, not met with silence.
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().text, QStringLiteral("You have no right to send commands."));
    expectNothingMoreSent(station, *m_simulator);
}

void TestPropertyEdits::panelEditsNeedTheirRight_data()
{
    // Who holds what decides the expected line: an operator may send commands but not edit the
    // workspace, and an administrator may edit it but not set up sites or taut-wire units.
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("design");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    // The refusal's user-action line; empty when the edit takes place.
    QTest::addColumn<QString>("refused");

    QTest::newRow("switching supervision off, run mode, operator")
        << "operator" << false << int(LabelItem) << "StateEnable" << QVariant(false)
        << "Rights|Refused to operator: switch an element's supervision (needs edit_workspace)";
    QTest::newRow("switching supervision off, design mode, viewer")
        << "viewer" << true << int(LabelItem) << "StateEnable" << QVariant(false)
        << "Rights|Refused to viewer: switch an element's supervision (needs edit_workspace)";
    // The same edit as in the first two cases, now with the right, so it has to go through even in
    // run mode.
    QTest::newRow("switching supervision off, run mode, installer")
        << "installer" << false << int(LabelItem) << "StateEnable" << QVariant(false) << QString();
    // Re-pointing a controller changes the workspace and sets up the site.
    QTest::newRow("site's address, operator") << "operator" << true << int(SpareSiteItem) << "IP"
                                              << QVariant("127.0.0.29")
                                              << "Rights|Refused to operator: change the workspace (needs edit_workspace)";
    // The administrator passes the workspace check and fails at the next one. Together with the
    // operator's case, which stops at edit_workspace, this shows that both rights are asked for
    // and in which order.
    QTest::newRow("site's address, administrator")
        << "administrator" << true << int(SpareSiteItem) << "IP" << QVariant("127.0.0.29")
        << "Rights|Refused to administrator: set up sites (needs orn_setup)";
    QTest::newRow("site's port, administrator") << "administrator" << true << int(SpareSiteItem) << "Port"
                                                << QVariant("6209")
                                                << "Rights|Refused to administrator: set up sites (needs orn_setup)";
    // Taut-wire units ask for a right of their own, so this line names sensors_setup where the
    // site cases name orn_setup.
    QTest::newRow("node controller's address, administrator")
        << "administrator" << true << int(NodeControllerUnit) << "IPTWNC" << QVariant("127.0.0.99")
        << "Rights|Refused to administrator: set up taut-wire units (needs sensors_setup)";
    // Names, captions and formats change the workspace: one check where the edit applies.
    QTest::newRow("energizer renamed, design mode, operator")
        << "operator" << true << int(Energizer1) << "EnergizerName" << QVariant("Refused gate")
        << "Rights|Refused to operator: change the workspace (needs edit_workspace)";
    QTest::newRow("label's caption, design mode, viewer")
        << "viewer" << true << int(LabelItem) << "Caption" << QVariant("Refused caption")
        << "Rights|Refused to viewer: change the workspace (needs edit_workspace)";
    QTest::newRow("workspace renamed, operator")
        << "operator" << true << int(WorkspaceRoot) << "WorkspaceCaption" << QVariant("Refused yard")
        << "Rights|Refused to operator: change the workspace (needs edit_workspace)";
    QTest::newRow("text-alarm caption, operator")
        << "operator" << true << int(WorkspaceRoot) << "TextAlarmCaption" << QVariant("REFUSED")
        << "Rights|Refused to operator: change the workspace (needs edit_workspace)";
    // The role would allow the edit; the account is inactive, and that alone has to be enough for
    // a refusal.
    QTest::newRow("label's caption, deactivated installer")
        << "retired" << true << int(LabelItem) << "Caption" << QVariant("Retired caption")
        << "Rights|Refused to retired: change the workspace (needs edit_workspace)";
    QTest::newRow("label's caption, installer") << "installer" << true << int(LabelItem) << "Caption"
                                                << QVariant("Installer's caption") << QString();
    // The operator's silence is everyone's, in either mode.
    QTest::newRow("sound switched on, run mode, viewer")
        << "viewer" << false << int(WorkspaceRoot) << "SoundAlarmActive" << QVariant(true) << QString();
    // Every row with a chooser. The colour and font choosers write the row, refused where
    // the edit takes effect; the command and picture choosers are refused before anything
    // is chosen, and the command again where it would take effect when the right went
    // while choosing.
    QTest::newRow("button's command chosen, operator")
        << "operator" << true << int(ButtonItem) << "Command" << QVariant("operator")
        << "Rights|Refused to operator: change the workspace (needs edit_workspace)";
    // For "Command" rows the value column is no command but the user who is logged in when OK is
    // pressed; see choose().
    QTest::newRow("button's command chosen, viewer")
        << "viewer" << true << int(ButtonItem) << "Command" << QVariant("viewer")
        << "Rights|Refused to viewer: change the workspace (needs edit_workspace)";
    QTest::newRow("button's command chosen, operator logged in while choosing")
        << "installer" << true << int(ButtonItem) << "Command" << QVariant("operator")
        << "Rights|Refused to operator: change the workspace (needs edit_workspace)";
    // The counterpart of the refusals: the installer stays logged in throughout, so the chosen
    // command must end up on the button.
    QTest::newRow("button's command chosen, installer")
        << "installer" << true << int(ButtonItem) << "Command" << QVariant("installer") << QString();
    QTest::newRow("label's background colour chosen, viewer")
        << "viewer" << true << int(LabelItem) << "BackgroundColor" << QVariant(QColor(Qt::red))
        << "Rights|Refused to viewer: change the workspace (needs edit_workspace)";
    QTest::newRow("label's font colour chosen, operator")
        << "operator" << true << int(LabelItem) << "FontColor" << QVariant(QColor(Qt::magenta))
        << "Rights|Refused to operator: change the workspace (needs edit_workspace)";
    QTest::newRow("label's font chosen, operator")
        << "operator" << true << int(LabelItem) << "Font" << QVariant(QFont(QStringLiteral("Serif"), 21))
        << "Rights|Refused to operator: change the workspace (needs edit_workspace)";
    // Only a file name; the test creates the picture under it in the temporary directory.
    QTest::newRow("background picture chosen, operator")
        << "operator" << true << int(WorkspaceRoot) << "Bground image" << QVariant("plan.png")
        << "Rights|Refused to operator: change the workspace (needs edit_workspace)";
}

// An edit that reaches the panel all the same (its row fixed or not) is refused where
// it takes effect: the user is told, a user-action line says so, the element and the
// row keep their value and nothing counts as changed.
void TestPropertyEdits::panelEditsNeedTheirRight()
{
    QFETCH(QString, user);
    QFETCH(bool, design);
    QFETCH(int, target);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, refused);
    Station &station = *m_station;
    // Set before fill() so that the rows look as this user would see them; the edit is then made
    // whatever that look is.
    station.designMode.setChecked(design);
    currentUserName = user;
    station.fill(Target(target));
    const QVariant before = station.panel.value(key);
    const auto [item, node] = station.target(Target(target));
    // Everything an edit of these rows may change.
    const auto elementValue = [&, node = node] {
        // The capture list names node explicitly because a structured binding cannot be captured
        // by default under every C++ standard.
        GraphicsTalvik *site = station.siteItem(station.spareUnit);
        const CommandAction &command = station.button->commandAction;
        // One list compares everything in a single step. The command's node and the background
        // item go in as numbers, so they are compared by address, not by content.
        return QVariantList{node->data(0), node->data(1), node->enabled, site->site()->ip(), site->site()->port(),
                            theConfiguration->soundAlarmActive, theConfiguration->alarmCaption,
                            station.tabs.tabText(0), station.label->caption(), station.label->backgroundColor(),
                            station.label->fontColor(), station.label->font(), int(command.command),
                            quintptr(command.node), quintptr(station.map.scene.backgroundItem())};
    };
    // Taken after filling, so a change made by filling the panel could not be mistaken for the
    // effect of the edit.
    const QVariant elementBefore = elementValue();
    // Switched on just around the edit, so refusals noted while filling or while sending the
    // closing command stay out of the audit.
    station.auditRights = true;
    Prompt::Script script;

    if (!isChooserRow(key)) {
        station.edit(key, value);
    } else if (key == QLatin1String("Command")) {
        choose(station, script, key, value);
    } else {
        // A real picture: a chooser that went past the gate would show it.
        const QString picture = m_accounts->file(value.toString());
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::green);
        QVERIFY(image.save(picture, "PNG"));
        choose(station, script, key, picture);
    }
    station.auditRights = false;

    // An accepted edit must have changed at least one of the recorded values, without a prompt or
    // a refusal. The audit may still hold other lines, such as the one about the alarm sound.
    if (refused.isEmpty()) {
        QVERIFY(elementValue() != elementBefore);
        QVERIFY(script.shown().isEmpty());
        QVERIFY(!station.audit.join('\n').contains(QLatin1String("Rights|")));
        return;
    }
    // Exactly one line: a refusal reported twice, or an edit audited although refused, fails here.
    QCOMPARE(station.audit, QStringList{refused});
    QCOMPARE(script.shown().size(), 1);
    // Only the beginning is compared, because the ending depends on which right is missing.
    QVERIFY(script.shown().first().text.startsWith(QLatin1String("You have no right to ")));
    QCOMPARE(elementValue(), elementBefore);
    // The row shows the element's own value again once the refused edit is over.
    QTRY_COMPARE(station.panel.value(key), before);
    QVERIFY(!station.save.isEnabled());
    // A refused edit must not have reached the controller either.
    expectNothingMoreSent(station, *m_simulator);
}

void TestPropertyEdits::programWritesChangeNothing_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("key");

    // Every key the live refresh writes, for each kind of element it writes into.
    const QStringList energizerKeys = {
        "Status", "Duration", "Attempts", "LastTried", "BatteryVoltage", "MainFail", "Tamper", "FenceReturnVolt1",
        "FenceReturnVolt2", "FenceCondition1", "FenceCondition2", "FenceStatus1", "FenceStatus2", "FenceOn1",
        "FenceOn2", "LowVoltageZone1", "LowVoltageZone2", "GateStatus"};
    // One table row per key, so a failure names the key that caused it.
    for (const QString &key : energizerKeys)
        QTest::addRow("energizer %s", qPrintable(key)) << int(Energizer1) << key;
    for (const char *key : {"FenceReturnVolt1", "FenceCondition1", "FenceStatus1", "FenceOn1", "LowVoltageZone1"})
        QTest::addRow("Sector1 %s", qPrintable(key)) << int(Sector1) << QString(key);
    for (const char *key : {"FenceReturnVolt2", "FenceCondition2", "FenceStatus2", "FenceOn2", "LowVoltageZone2"})
        QTest::addRow("Sector2 %s", qPrintable(key)) << int(Sector2) << QString(key);
    QTest::newRow("gate GateStatus") << int(Gate1) << "GateStatus";
    QTest::newRow("I/O card BatteryVoltage") << int(IOCard33) << "BatteryVoltage";
    // Relays and inputs are numbered from 1 to 8, and each gets its own case.
    for (int n = 1; n <= 8; ++n) {
        QTest::addRow("I/O card Relay%d", n) << int(IOCard33) << QStringLiteral("Relay%1").arg(n);
        QTest::addRow("I/O card Input%d", n) << int(IOCard33) << QStringLiteral("Input%1").arg(n);
    }
    QTest::newRow("sensor SensorState") << int(SensorOfSensorUnit) << "SensorState";
}

// In design mode, with the workspace unchanged: filling the panel and a refresh of
// the key send nothing, rename nothing and leave the workspace unchanged.
void TestPropertyEdits::programWritesChangeNothing()
{
    QFETCH(int, target);
    QFETCH(QString, key);
    Station &station = *m_station;
    const auto [item, node] = station.target(Target(target));
    const QString caption = node->data(0).toString();
    station.fill(Target(target));
    // Without this check a missing row would give an empty value and the test could go on
    // comparing nothing.
    QVERIFY(station.panel.property(key));
    const QVariant before = station.panel.value(key);
    // The value has to differ from the present one, or no change would be signalled and the test
    // would prove nothing: a switch is flipped, any other row gets the text "9 kV".
    const QVariant written = before.userType() == QMetaType::Bool ? QVariant(!before.toBool()) : QVariant("9 kV");

    // Writes through the set, as the program does. Station::edit() writes the property itself, as
    // an editor does, and only that way may count as a user's edit.
    station.panel.set.setValue(key, written);

    QCOMPARE(station.panel.value(key), written);
    QVERIFY(!station.save.isEnabled());
    QCOMPARE(station.audit, QStringList());
    QCOMPARE(node->data(0).toString(), caption);
    // Matters most for switch rows such as FenceOn1: showing a new state must not turn into a
    // command that sets it.
    expectNothingMoreSent(station, *m_simulator);
}

// The alarm sound switched on the pop-up shows in the panel at once, written as the
// program writes: not audited a second time, the workspace unchanged.
void TestPropertyEdits::soundSwitchedElsewhereIsShown()
{
    Station &station = *m_station;
    station.fill(WorkspaceRoot);
    // init() has switched the sound off, so the change to true below is a real one.
    QCOMPARE(station.panel.value(QStringLiteral("SoundAlarmActive")), QVariant(false));
    theConfiguration->soundAlarmActive = true;
    // The setting is changed first and the panel told afterwards; the call is expected to update
    // the row and nothing else.
    station.edits->showSoundSwitch(true);
    QCOMPARE(station.panel.value(QStringLiteral("SoundAlarmActive")), QVariant(true));
    QCOMPARE(station.audit, QStringList());
    QVERIFY(!station.save.isEnabled());
}

void TestPropertyEdits::backgroundPictureChoice_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("warned");
    // The row whose file exists but cannot be shown expects a second prompt, the warning, after
    // the file chooser.
    QTest::newRow("a file that is no picture") << "plan.png" << true;
    QTest::newRow("cancelled") << "" << false;
}

void TestPropertyEdits::backgroundPictureChoice()
{
    QFETCH(QString, answer);
    QFETCH(bool, warned);
    Station &station = *m_station;
    // Who may change the workspace's picture.
    currentUserName = QStringLiteral("installer");
    // A cancelled chooser answers with an empty path. Passing the empty name to file() would not
    // give one, so that case is kept apart.
    const QString path = answer.isEmpty() ? QString() : m_accounts->file(answer);
    if (!path.isEmpty()) {
        QFile file(path);
        // Opening for writing only empties an existing file. That matters because
        // panelEditsNeedTheirRight() may have left a real picture under the same name.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    station.fill(WorkspaceRoot);
    Prompt::Script script;
    script.answer(path);

    // A real click on the "..." button, so the way from the editor through the filler's signal to
    // the edits is covered as well.
    QTest::mouseClick(station.panel.openEditor<FileEdit>(QStringLiteral("Bground image"))->findChild<QToolButton *>(),
                      Qt::LeftButton);

    QCOMPARE(script.shown().first().kind, Prompt::Kind::OpenFile);
    QCOMPARE(script.shown().first().title, QStringLiteral("Choose a file"));
    // The file chooser comes first and the warning, if any, after it; nothing else may be shown.
    QCOMPARE(script.shown().size(), warned ? 2 : 1);
    if (warned) {
        QCOMPARE(script.shown().last().kind, Prompt::Kind::Warning);
        // The warning has to name the file, and a failure prints the text that was shown.
        QVERIFY2(script.shown().last().text.contains(path), qPrintable(script.shown().last().text));
    }
    QCOMPARE(station.panel.value(QStringLiteral("Bground image")).toString(), path);
    // The chosen path stays in the row and counts as a change even though the picture could not be
    // read; a cancelled choice leaves the save action off.
    QCOMPARE(station.save.isEnabled(), warned);
}

// Supplies main() with a QApplication, which the widgets need. The include after it brings in the
// meta-object code, because the test class is declared in this source file and not in a header.
QTEST_MAIN(TestPropertyEdits)
#include "tst_propertyedits.moc"
