/*
 * Drives the two taut-wire set-up dialogs, SetupDlgTWS and SetupDlgTWNC, against a working station
 * and checks both what they show and what they change in the units. Station supplies the models,
 * registry, workspaces and wiring, and addUnit() puts units into it. Because runSetup() returns
 * only when the dialog has closed, a test first hands its steps to whileOpen(), then calls
 * runSetup(), and compares the recorded values afterwards. Many tests run for both kinds through
 * data rows, with dialogFor() choosing the class. The signed-in user and the shortened link
 * intervals are shared by the whole run, so a test that changes them has to put them back.
 */
#include "DialogSteps.h"
#include "SignedInUser.h"
#include "TestSupport.h"

#include "base/comms/ControlUnitTWNC.h"
#include "base/comms/ControlUnitTWS.h"
#include "base/comms/DataCenter.h"
#include "base/model/MetaTypes.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/vocabulary/Velkor.h"
#include "gui/app/Startup.h"
#include "gui/app/UnitWiring.h"
#include "gui/app/WorkspaceTabs.h"
#include "gui/logs/AlarmLogWidget.h"
#include "gui/map/GraphicsScene.h"
#include "gui/session/RightsGate.h"
#include "gui/setup/SetupDlgTWNC.h"
#include "gui/setup/SetupDlgTWS.h"
#include "gui/siteviews/SiteTrees.h"
#include "gui/stationwindows/Prompt.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <functional>
#include <memory>

using DialogSteps::whileOpen;
using SiteType = ControlUnitAbstract::SiteType;
// Lets the site type travel through the data tables as a column. It has to stand at global scope
// and before the first addColumn() or QFETCH that uses the type.
Q_DECLARE_METATYPE(ControlUnitAbstract::SiteType)

namespace {

// Columns of the dialog's table; column 0 holds the ID.
constexpr int NameColumn = 1;
constexpr int EnabledColumn = 2;

// The station's parts a taut-wire set-up works with, real and wired as the main
// window wires them: the tree models (named by the global pointers), the registry,
// the alarm log the wiring connects to, and workspace tabs with two workspaces, the
// first current. The models are watched by testers unless asked otherwise (a
// tester walks every tree, expanding what views would only expand on request).
struct Station
{
    // Unwatched is for tests about rows that are made on request: a tester would request them
    // before the test does.
    enum Watching { Watched, Unwatched };

    explicit Station(Watching watching = Watched)
    {
        // A constructor cannot use the QVERIFY macros to stop the test, so a set-up failure ends
        // the program.
        if (!appDir.installLogDatabase())
            qFatal("no log database");
        WorkspaceTabs::Parts parts;
        parts.tabs = &tabs;
        parts.elements = trees.workspaceModel;
        parts.energizerStates = trees.energizerStates;
        parts.dataCenter = &dataCenter;
        workspaceTabs = std::make_unique<WorkspaceTabs>(parts);
        workspaceTabs->addWorkspace(QStringLiteral("North"));
        workspaceTabs->addWorkspace(QStringLiteral("South"));
        // Makes North the current tab. deleteWorkspace() takes no argument and acts on the current
        // one, so the tests rely on this start.
        tabs.setCurrentIndex(0);
        if (watching == Unwatched)
            return;
        // Fatal, not QtTest: the testers walk the whole tree on every change, and
        // the QtTest mode formats a message for each check that passes. A broken
        // model still stops the test, with the check that failed.
        const auto mode = QAbstractItemModelTester::FailureReportingMode::Fatal;
        // The three models the taut-wire units put rows into. The energizer states are only handed
        // to the workspace tabs and need no tester here.
        for (QAbstractItemModel *model : std::initializer_list<QAbstractItemModel *>{
                 trees.workspaceModel, trees.twsStates, trees.twncStates})
            testers.push_back(std::make_unique<QAbstractItemModelTester>(model, mode));
    }
    ~Station()
    {
        // Testers go first, so that they do not walk the trees again for each row the teardown
        // removes.
        testers.clear();
        // Units before scenes: each unit was built on the root node of a scene and must be gone
        // before that node is.
        dataCenter.clear();
        for (int tab = tabs.count() - 1; tab >= 0; --tab)
            delete workspaceTabs->sceneOf(tab);
    }

    GraphicsScene *scene(int tab = 0) const { return workspaceTabs->sceneOf(tab); }
    // Any type other than TWS gets the node controllers' model, so this is meant for the two
    // taut-wire kinds only.
    TreeModel *states(SiteType type) const { return type == ControlUnitAbstract::TWS ? trees.twsStates : trees.twncStates; }

    // A unit of the kind as opening a workspace file makes one: tree built, registered.
    TautWireUnit *addUnit(SiteType type, int tab, const QString &host, const QString &name)
    {
        // The two branches differ only in the class and in the state model. Both models have to be
        // set before buildTree(), which puts the unit's nodes into them.
        TautWireUnit *unit = nullptr;
        if (type == ControlUnitAbstract::TWS) {
            auto *tws = new ControlUnitTWS(scene(tab)->rootNode(), nullptr);
            tws->stateModel = trees.twsStates;
            tws->siteModel = trees.workspaceModel;
            tws->buildTree();
            unit = tws;
        } else {
            auto *twnc = new ControlUnitTWNC(scene(tab)->rootNode(), nullptr);
            twnc->stateModel = trees.twncStates;
            twnc->siteModel = trees.workspaceModel;
            twnc->buildTree();
            unit = twnc;
        }
        // The unit has a node in the state tree and one in the element tree, and its name is kept
        // in column 0 of both. The address is in column 1 of the element node only.
        unit->stateNode()->setData(0, name);
        unit->siteNode()->setData(0, name);
        unit->siteNode()->setData(1, host);
        // An address nothing answers at: the unit keeps trying without reaching anything.
        unit->setHost(host);
        // From here on the registry handles the unit, and ~Station() clears it from there. Callers
        // use the returned pointer but do not delete it.
        dataCenter.addUnit(unit);
        return unit;
    }

    // First member and so the last to be destroyed: the directory with the log database outlives
    // what works with it.
    TempAppDir appDir;
    SiteTrees trees;
    DataCenter dataCenter;
    AlarmLogWidget alarmLog;
    // Takes the address of the alarm log, so the log has to be declared before it.
    UnitWiring wiring{&alarmLog};
    QTabWidget tabs;
    // Built in the constructor body from pointers to the tabs, trees and registry above, and
    // destroyed before them.
    std::unique_ptr<WorkspaceTabs> workspaceTabs;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

// Returns the common base class, which is what lets one test body serve both kinds. The dialog
// keeps working with the gate passed in, a member of the test class that outlives it.
std::unique_ptr<TautWireSetupDlg> dialogFor(SiteType type, const RightsGate &rights)
{
    if (type == ControlUnitAbstract::TWS)
        return std::make_unique<SetupDlgTWS>(rights);
    return std::make_unique<SetupDlgTWNC>(rights);
}

template <class T>
T *child(const QObject &parent, const char *name)
{
    // findChild() matches the name and also accepts derived classes, so asking for a
    // QAbstractButton finds tool buttons and check boxes alike.
    T *found = parent.findChild<T *>(QString::fromLatin1(name));
    // Stops the run with the name looked for, so callers can use the result without a null check
    // of their own.
    if (!found)
        qFatal("no child %s", name);
    return found;
}

QComboBox *units(const QDialog &dialog)
{
    // Lists the units by address, one entry each, including those of other workspaces.
    return child<QComboBox>(dialog, "cbTWsystem");
}

QTableWidget *table(const QDialog &dialog)
{
    return child<QTableWidget>(dialog, "tableWidget");
}

QStringList comboTexts(const QDialog &dialog)
{
    QStringList texts;
    for (int i = 0; i < units(dialog)->count(); ++i)
        texts << units(dialog)->itemText(i);
    return texts;
}

QStringList registeredHosts(const DataCenter &center, SiteType type)
{
    // The order is the registry's own. Several tests compare the list as a whole, so a unit
    // registered in a different order would fail them.
    QStringList hosts;
    for (ControlUnitAbstract *unit : center.unitsOfType(type))
        hosts << unit->host();
    return hosts;
}

// What the dialog shows of its current unit.
struct Shown
{
    QString address;
    QString name;
    // True only when the address field, the name field, the set button and both check boxes are
    // enabled; a single disabled one makes it false.
    bool editorsEnabled;
    bool unitEnabled;
    bool sensorMode;
    bool tableEnabled;
    int rows;
    // Number of ticked boxes in the Enabled column, as displayed and not as stored in the nodes.
    int checkedRows;
    QString firstRowName;
};

// Copies the displayed values, so a test can take them at one moment while the dialog is open and
// compare them after it has closed.
Shown shownBy(const QDialog &dialog)
{
    // The braces set the counters and flags to zero; checkedRows is only added to below.
    Shown shown{};
    shown.address = child<QLineEdit>(dialog, "edtIPAddress")->text();
    shown.name = child<QLineEdit>(dialog, "edtName")->text();
    shown.editorsEnabled = child<QLineEdit>(dialog, "edtIPAddress")->isEnabled()
                           && child<QLineEdit>(dialog, "edtName")->isEnabled()
                           && child<QToolButton>(dialog, "btnSetIP")->isEnabled()
                           && child<QCheckBox>(dialog, "chkAlarmSensorMode")->isEnabled()
                           && child<QCheckBox>(dialog, "chTWSensorsEnable")->isEnabled();
    shown.unitEnabled = child<QCheckBox>(dialog, "chTWSensorsEnable")->isChecked();
    shown.sensorMode = child<QCheckBox>(dialog, "chkAlarmSensorMode")->isChecked();
    shown.tableEnabled = table(dialog)->isEnabled();
    shown.rows = table(dialog)->rowCount();
    for (int r = 0; r < shown.rows; ++r)
        shown.checkedRows += table(dialog)->item(r, EnabledColumn)->checkState() == Qt::Checked ? 1 : 0;
    // With no unit the table is empty and item(0, ...) would be null, so the name then stays an
    // empty string.
    if (shown.rows > 0)
        shown.firstRowName = table(dialog)->item(0, NameColumn)->text();
    return shown;
}

// Does what a click on the box does in two steps: the state changes first, then itemClicked is
// sent. Changing the state alone would send no click.
void clickEnabled(const QDialog &dialog, int row, Qt::CheckState state)
{
    QTableWidgetItem *item = table(dialog)->item(row, EnabledColumn);
    item->setCheckState(state);
    emit table(dialog)->itemClicked(item);
}

void pickFromContextMenu(const QDialog &dialog, const QString &actionText)
{
    QTableWidget *rows = table(dialog);
    // Stands in for a right click in the table. The menu is then found as a child of the dialog.
    emit rows->customContextMenuRequested(QPoint(5, 5));
    auto *menu = dialog.findChild<QMenu *>();
    // In a helper this check leaves only the helper. The calling test runs on, though it is
    // already marked as failed.
    QVERIFY(menu);
    for (QAction *action : menu->actions()) {
        if (action->text() == actionText) {
            // Closed before the action runs, as a menu is when an entry is picked by hand.
            menu->hide();
            action->trigger();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no action %1").arg(actionText)));
}

// Counts enabled children in the state tree or, with twins set, the partners of the same rows in
// the element tree. Calling it both ways shows whether the two trees agree. Each row must have a
// twin when twins is set.
int enabledRows(const Node *stateNode, bool twins)
{
    int enabled = 0;
    for (const Node *row : stateNode->children)
        enabled += (twins ? row->twin->enabled : row->enabled) ? 1 : 0;
    return enabled;
}

void click(const QDialog &dialog, const char *button)
{
    // A real mouse click at the button's centre, so a disabled button does not react, unlike with
    // a direct call of its slot.
    QTest::mouseClick(child<QAbstractButton>(dialog, button), Qt::LeftButton);
}

} // namespace

class TestTautWireSetupDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void formFollowsItsKind_data();
    void formFollowsItsKind();
    void newUnitShowsAsNew_data();
    void newUnitShowsAsNew();
    void removingAsksFirstAndShowsTheNextUnit_data();
    void removingAsksFirstAndShowsTheNextUnit();
    void removingTheLastUnitEmptiesTheEditors();
    void rowsAreEnabledTogether_data();
    void rowsAreEnabledTogether();
    void unitEnableBoxEnablesTheUnitAndItsTable();
    void nodeControllerRowsAppearWhereWanted_data();
    void nodeControllerRowsAppearWhereWanted();
    void nameColumnRenamesTheRowAndItsTwin_data();
    void nameColumnRenamesTheRowAndItsTwin();
    void namesTypedStopAtTheBound_data();
    void namesTypedStopAtTheBound();
    void newUnitConnectsOnceGivenAnAddress_data();
    void newUnitConnectsOnceGivenAnAddress();
    void unusableAddressIsRefused_data();
    void unusableAddressIsRefused();
    void setAddressReconnectsTheUnit();
    void portIsSetWithTheAddress_data();
    void portIsSetWithTheAddress();
    void alarmSensorModeTakesEffectAtOnce();
    void changesAreAuditedAndAskTheRightAgain();
    void workspaceChangeBehindTheDialog_data();
    void workspaceChangeBehindTheDialog();

private:
    // Who may set up taut-wire units.
    std::unique_ptr<SignedInUser> m_user;
    // Asked by the windows before their effects; no lock, refusals only shown.
    const RightsGate m_rights;
};

void TestTautWireSetupDlg::initTestCase()
{
    // Loads the icons among other resources; the form test checks that the window and the buttons
    // have one.
    Startup::initResources();
    MetaTypes::registerSiteTreeTypes();
    // Shortens the link timing for the run, so that tests waiting for a connection or its failure
    // end well inside their time limits.
    Intervals::setCurrent(TestSupport::quickLinkIntervals());
    m_user = std::make_unique<SignedInUser>();
    // If no user is signed in, the run stops here instead of each dialog being refused its right.
    QVERIFY(m_user->isReady());
}

void TestTautWireSetupDlg::cleanupTestCase()
{
    m_user.reset();
    // Puts the default intervals back, since they are global to the process.
    Intervals::setCurrent(Intervals());
}

// Expected wording per kind. The label texts are listed in reading order, unit selection, address
// and name, not in the order of the label objects' numbers.
void TestTautWireSetupDlg::formFollowsItsKind_data()
{
    QTest::addColumn<SiteType>("type");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QString>("enableText");
    QTest::addColumn<QString>("title");

    QTest::newRow("sensor units") << ControlUnitAbstract::TWS << "SetupDlgTWS"
                                  << QStringList{"Select TW system:", "TWS address:", "TWS name:"}
                                  << "TW Sensors enable" << "TW sensor setup";
    QTest::newRow("node controllers") << ControlUnitAbstract::TWNC << "SetupDlgTWNC"
                                      << QStringList{"Select TWNC system:", "TWNC address:", "TWNC name:"}
                                      << "TWNC enable" << "TWNC setup";
}

// Looks at the dialog as constructed and never opens it, so what is compared must not depend on a
// unit being shown.
void TestTautWireSetupDlg::formFollowsItsKind()
{
    QFETCH(SiteType, type);
    QFETCH(QString, objectName);
    QFETCH(QStringList, labels);
    QFETCH(QString, enableText);
    QFETCH(QString, title);

    Station station;
    const auto dialog = dialogFor(type, m_rights);
    QCOMPARE(dialog->objectName(), objectName);
    QCOMPARE(dialog->windowTitle(), title);
    QVERIFY(!dialog->windowIcon().isNull());
    QCOMPARE((QStringList{child<QLabel>(*dialog, "label_2")->text(), child<QLabel>(*dialog, "label")->text(),
                          child<QLabel>(*dialog, "label_3")->text()}),
             labels);
    QCOMPARE(child<QCheckBox>(*dialog, "chTWSensorsEnable")->text(), enableText);
    QCOMPARE(child<QToolButton>(*dialog, "btnSetIP")->toolTip(), QStringLiteral("Set IP address"));
    // The message argument names the button, as a failure inside the loop would otherwise not tell
    // which one it was.
    for (const char *button : {"btnAddTW", "btnRemove", "btnSetIP"})
        QVERIFY2(!child<QToolButton>(*dialog, button)->icon().isNull(), button);
    QTableWidget *rows = table(*dialog);
    QCOMPARE(rows->columnCount(), 3);
    QCOMPARE(rows->horizontalHeaderItem(2)->text(), QStringLiteral("Enabled"));
    QCOMPARE(rows->columnWidth(0), 50);
    QCOMPARE(rows->columnWidth(1), 250);
    QCOMPARE(rows->contextMenuPolicy(), Qt::CustomContextMenu);
}

// A new sensor unit comes with 31 rows and a new node controller with 63, each with a default name
// for the unit and for its rows.
void TestTautWireSetupDlg::newUnitShowsAsNew_data()
{
    QTest::addColumn<SiteType>("type");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("firstRow");

    QTest::newRow("sensor unit") << ControlUnitAbstract::TWS << 31 << "TWS" << "Sensor1";
    QTest::newRow("node controller") << ControlUnitAbstract::TWNC << 63 << "TWNC" << "TWNode 1";
}

void TestTautWireSetupDlg::newUnitShowsAsNew()
{
    QFETCH(SiteType, type);
    QFETCH(int, rows);
    QFETCH(QString, name);
    QFETCH(QString, firstRow);

    Station station;
    // Put into South while the dialog is opened for North. The dialog lists it all the same, but
    // the new unit must go into North.
    station.addUnit(type, 1, QStringLiteral("127.0.0.27"), QStringLiteral("South fence"));
    const auto dialog = dialogFor(type, m_rights);
    // The dialog only announces the unit it made. The station wires it to the alarm log in answer
    // to the signal, and the test takes over that part.
    connect(dialog.get(), &TautWireSetupDlg::unitCreated, this,
            [&station](ControlUnitAbstract *unit) { station.wiring.wire(unit); });
    QSignalSpy unitsChanged(dialog.get(), &TautWireSetupDlg::unitsChanged);
    Shown shown{};
    QStringList entries;
    int current = -1;
    const Node *stateRoot = station.states(type)->rootNode();
    // Called from the open dialog, because the new unit no longer exists once the dialog has
    // closed. A failing check in it leaves only the lambda.
    const auto checkRegistered = [&] {
        // Registered after the other unit, its state node the last row, its site
        // node in the dialog's workspace, wired to the alarm log.
        const auto registered = station.dataCenter.unitsOfType(type);
        QCOMPARE(int(registered.size()), 2);
        ControlUnitAbstract *unit = registered.back();
        QCOMPARE(unit->host(), QStringLiteral("NEW"));
        QVERIFY(!unit->alarmSensorMode());
        QCOMPARE(stateRoot->childCount(), 2);
        QCOMPARE(stateRoot->child(1), unit->stateNode());
        QCOMPARE(unit->siteNode()->parent(), station.scene(0)->rootNode());
        // The unit's workspace is the root node of the scene passed to runSetup(), not that of the
        // unit already listed.
        QCOMPARE(unit->workspace(), station.scene(0)->rootNode());
        QVERIFY(!unit->stateNode()->enabled);
        // A connection made already refuses to be made twice.
        QVERIFY(!QObject::connect(unit, &ControlUnitAbstract::writeAlarmLog, &station.alarmLog,
                                  &AlarmLogWidget::addRecord, Qt::UniqueConnection));
    };
    // The steps are only registered here; they run during runSetup() below. That is why the
    // variables they fill are declared outside.
    whileOpen(*dialog, [&] {
        click(*dialog, "btnAddTW");
        shown = shownBy(*dialog);
        entries = comboTexts(*dialog);
        current = units(*dialog)->currentIndex();
        checkRegistered();
        // One announcement for adding. The second one, counted after closing, comes from the
        // removal of the unit.
        QCOMPARE(unitsChanged.count(), 1);
    });
    dialog->runSetup(station.scene(0));
    // A check that failed in the steps does not leave this function by itself, so the rest is
    // skipped here.
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(entries, (QStringList{"127.0.0.27", "NEW"}));
    // The new unit is selected at once; otherwise the fields would still show the unit at
    // 127.0.0.27.
    QCOMPARE(current, 1);
    QCOMPARE(shown.address, QStringLiteral("NEW"));
    QCOMPARE(shown.name, name);
    QVERIFY(shown.editorsEnabled);
    QVERIFY(!shown.sensorMode);
    QVERIFY(!shown.unitEnabled);
    QVERIFY(!shown.tableEnabled);
    QCOMPARE(shown.rows, rows);
    QCOMPARE(shown.checkedRows, 0);
    QCOMPARE(shown.firstRowName, firstRow);

    // Closed without an address applied, the new unit goes again.
    QCOMPARE(unitsChanged.count(), 2);
    QCOMPARE(registeredHosts(station.dataCenter, type), QStringList{"127.0.0.27"});
    // Registry and state tree must both be back to the one unit from before: removing it from only
    // one of them would leave a row without a unit.
    QCOMPARE(stateRoot->childCount(), 1);
}

void TestTautWireSetupDlg::removingAsksFirstAndShowsTheNextUnit_data()
{
    QTest::addColumn<SiteType>("type");
    QTest::addColumn<bool>("confirmed");

    // The refusal to confirm is tried with one kind only.
    QTest::newRow("sensor units, confirmed") << ControlUnitAbstract::TWS << true;
    QTest::newRow("node controllers, confirmed") << ControlUnitAbstract::TWNC << true;
    QTest::newRow("sensor units, declined") << ControlUnitAbstract::TWS << false;
}

void TestTautWireSetupDlg::removingAsksFirstAndShowsTheNextUnit()
{
    QFETCH(SiteType, type);
    QFETCH(bool, confirmed);

    Station station;
    station.addUnit(type, 0, QStringLiteral("127.0.0.21"), QStringLiteral("Gate fence"));
    TautWireUnit *second = station.addUnit(type, 1, QStringLiteral("127.0.0.22"), QStringLiteral("Yard fence"));
    // The second unit is given an enabled row, another row name, an enabled unit and the sensor
    // mode. Gate fence has none of these, so values left over from the removed unit would be
    // noticed.
    second->stateNode()->child(0)->setEnabled(true);
    second->stateNode()->child(0)->setData(0, QStringLiteral("Corner post"));
    second->stateNode()->setEnabled(true);
    second->setAlarmSensorMode(true);

    const auto dialog = dialogFor(type, m_rights);
    Prompt::Script script;
    // The answer is prepared before the dialog opens, because the question comes up in the middle
    // of the click on the remove button.
    script.answer(confirmed ? QMessageBox::Yes : QMessageBox::No);
    Shown shown{};
    QStringList entries;
    whileOpen(*dialog, [&] {
        click(*dialog, "btnRemove");
        shown = shownBy(*dialog);
        entries = comboTexts(*dialog);
    });
    dialog->runSetup(station.scene(0));

    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().title, QStringLiteral("Warning"));
    // The question has to name the unit that is about to go.
    QVERIFY(script.shown().first().text.contains(QStringLiteral("Gate fence")));
    if (!confirmed) {
        // Declining leaves both entries, the selection and the state tree as they were.
        QCOMPARE(entries, (QStringList{"127.0.0.21", "127.0.0.22"}));
        QCOMPARE(shown.name, QStringLiteral("Gate fence"));
        QCOMPARE(station.states(type)->rootNode()->childCount(), 2);
        return;
    }
    // After the removal the dialog moves on to Yard fence, although that unit is in the other
    // workspace. One ticked row is expected, the Corner post.
    QCOMPARE(entries, QStringList{"127.0.0.22"});
    QCOMPARE(registeredHosts(station.dataCenter, type), QStringList{"127.0.0.22"});
    QCOMPARE(station.states(type)->rootNode()->childCount(), 1);
    QCOMPARE(shown.address, QStringLiteral("127.0.0.22"));
    QCOMPARE(shown.name, QStringLiteral("Yard fence"));
    QVERIFY(shown.unitEnabled);
    QVERIFY(shown.tableEnabled);
    QVERIFY(shown.sensorMode);
    QCOMPARE(shown.checkedRows, 1);
    QCOMPARE(shown.firstRowName, QStringLiteral("Corner post"));
}

void TestTautWireSetupDlg::removingTheLastUnitEmptiesTheEditors()
{
    Station station;
    station.addUnit(ControlUnitAbstract::TWNC, 0, QStringLiteral("127.0.0.21"), QStringLiteral("Gate fence"));
    const auto dialog = dialogFor(ControlUnitAbstract::TWNC, m_rights);
    Prompt::Script script;
    // Only one answer is prepared, for the one question expected.
    script.answer(QMessageBox::Yes);
    Shown shown{};
    whileOpen(*dialog, [&] {
        click(*dialog, "btnRemove");
        // Taken between the two removals, so it shows the dialog with no unit at all.
        shown = shownBy(*dialog);
        // Nothing left to act on: these do nothing.
        click(*dialog, "btnRemove");
        click(*dialog, "btnSetIP");
    });
    dialog->runSetup(station.scene(0));

    QCOMPARE(units(*dialog)->count(), 0);
    QVERIFY(station.dataCenter.unitsOfType(ControlUnitAbstract::TWNC).empty());
    QCOMPARE(shown.address, QString());
    QCOMPARE(shown.name, QString());
    QVERIFY(!shown.editorsEnabled);
    QVERIFY(!shown.unitEnabled);
    QVERIFY(!shown.sensorMode);
    QCOMPARE(shown.rows, 0);
    // Still a single question: the second click on the remove button found no unit and asked
    // nothing.
    QCOMPARE(script.shown().size(), 1);
}

// The count expected is that of enabled rows after the action. For All checked it is 63, the node
// controller's whole table.
void TestTautWireSetupDlg::rowsAreEnabledTogether_data()
{
    QTest::addColumn<SiteType>("type");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("enabled");

    QTest::newRow("all unchecked, sensors") << ControlUnitAbstract::TWS << "All unchecked" << 0;
    QTest::newRow("all checked, nodes") << ControlUnitAbstract::TWNC << "All checked" << 63;
    // Clicking one box applies what every box shows, the two ticked beforehand too.
    QTest::newRow("one click, sensors") << ControlUnitAbstract::TWS << "click" << 3;
}

void TestTautWireSetupDlg::rowsAreEnabledTogether()
{
    QFETCH(SiteType, type);
    QFETCH(QString, how);
    QFETCH(int, enabled);

    Station station;
    TautWireUnit *unit = station.addUnit(type, 0, QStringLiteral("127.0.0.21"), QStringLiteral("Gate fence"));
    // The unit itself has to be enabled, as its table is disabled otherwise. The rows of a node
    // controller already exist at this point, because the testers of a watched station have
    // expanded it.
    unit->stateNode()->setEnabled(true);
    // Half the rows enabled, so that every way of applying changes some.
    for (int r = 0; r < unit->stateNode()->childCount(); r += 2)
        unit->stateNode()->child(r)->setEnabled(true);

    const auto dialog = dialogFor(type, m_rights);
    QSignalSpy refilter(dialog.get(), &TautWireSetupDlg::enabledStatesChanged);
    // Watches the state model, whose views repaint only the rows it announces.
    QSignalSpy rowsRefreshed(station.states(type), &QAbstractItemModel::dataChanged);
    whileOpen(*dialog, [&] {
        if (how == QLatin1String("click")) {
            // Keeps the table silent while the boxes are set, so the dialog does not hear of these
            // changes. Rows 0 to 2 are ticked and the others not, while the nodes still have the
            // rows 0, 2, 4 and so on enabled.
            const QSignalBlocker quiet(table(*dialog));
            for (int r = 0; r < table(*dialog)->rowCount(); ++r)
                table(*dialog)->item(r, EnabledColumn)->setCheckState(r < 3 ? Qt::Checked : Qt::Unchecked);
        }
        if (how == QLatin1String("click"))
            clickEnabled(*dialog, 1, Qt::Checked);
        else
            pickFromContextMenu(*dialog, how);
    });
    dialog->runSetup(station.scene(0));

    // The same number in the state tree and in the element tree: a change applied to a row has to
    // reach its twin.
    QCOMPARE(enabledRows(unit->stateNode(), false), enabled);
    QCOMPARE(enabledRows(unit->stateNode(), true), enabled);
    // One request for filtering for the whole table, not one for each row changed.
    QCOMPARE(refilter.count(), 1);
    QVERIFY(!rowsRefreshed.isEmpty());
}

// A unit starts disabled, so one click on the box enables it. The table must follow while the
// dialog is still open.
void TestTautWireSetupDlg::unitEnableBoxEnablesTheUnitAndItsTable()
{
    Station station;
    TautWireUnit *unit =
        station.addUnit(ControlUnitAbstract::TWS, 0, QStringLiteral("127.0.0.21"), QStringLiteral("Gate fence"));
    const auto dialog = dialogFor(ControlUnitAbstract::TWS, m_rights);
    QSignalSpy unitsChanged(dialog.get(), &TautWireSetupDlg::unitsChanged);
    QSignalSpy refilter(dialog.get(), &TautWireSetupDlg::enabledStatesChanged);
    bool tableEnabled = false;
    whileOpen(*dialog, [&] {
        click(*dialog, "chTWSensorsEnable");
        tableEnabled = table(*dialog)->isEnabled();
    });
    dialog->runSetup(station.scene(0));

    QVERIFY(tableEnabled);
    QVERIFY(unit->stateNode()->enabled);
    QVERIFY(unit->siteNode()->enabled);
    // Enabling the unit enables none of its rows; these are switched separately.
    QCOMPARE(enabledRows(unit->stateNode(), false), 0);
    QCOMPARE(unitsChanged.count(), 1);
    QCOMPARE(refilter.count(), 1);
}

// A node controller makes its rows when first wanted; whoever wants them sees
// them, in both trees: a view of the element tree that expands the unit, or the
// set-up dialog that shows it.
void TestTautWireSetupDlg::nodeControllerRowsAppearWhereWanted_data()
{
    QTest::addColumn<bool>("byDialog");
    QTest::newRow("element view expands the unit") << false;
    QTest::newRow("set-up dialog shows the unit") << true;
}

void TestTautWireSetupDlg::nodeControllerRowsAppearWhereWanted()
{
    QFETCH(bool, byDialog);
    // Without testers, since a tester would fetch the rows and nothing would be left for the view
    // or the dialog to request.
    Station station(Station::Unwatched);
    TautWireUnit *unit =
        station.addUnit(ControlUnitAbstract::TWNC, 0, QStringLiteral("127.0.0.21"), QStringLiteral("Yard"));
    TreeModel *elements = station.trees.workspaceModel;
    TreeModel *states = station.trees.twncStates;
    // Shown and laid out, as a view expands only what it has laid out.
    QTreeView elementView;
    elementView.setModel(elements);
    QTreeView stateView;
    stateView.setModel(states);
    for (QTreeView *view : {&elementView, &stateView}) {
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
    }
    // As an operator's click does: on the rows as the view last laid them out.
    const auto expand = [](QTreeView &view, const QModelIndex &index) {
        // Changes to the model are laid out later by the event loop. Doing it now makes sure that
        // the row to be expanded is known to the view.
        view.doItemsLayout();
        view.expand(index);
    };
    const QModelIndex site = elements->indexFromNode(unit->siteNode());
    const QModelIndex state = states->indexFromNode(unit->stateNode());
    QVERIFY(site.isValid() && state.isValid());
    // No rows yet, but the model says that there will be some. The view relies on that to offer
    // the unit for expanding.
    QCOMPARE(elements->rowCount(site), 0);
    QVERIFY(elements->hasChildren(site));
    // Created before either way of asking, so it counts the insertions that the request causes in
    // the state tree.
    QSignalSpy stateInserts(states, &QAbstractItemModel::rowsInserted);

    Shown shown{};
    if (byDialog) {
        const auto dialog = dialogFor(ControlUnitAbstract::TWNC, m_rights);
        whileOpen(*dialog, [&] { shown = shownBy(*dialog); });
        dialog->runSetup(station.scene(0));
        QCOMPARE(shown.rows, 63);
        QCOMPARE(shown.firstRowName, QStringLiteral("TWNode 1"));
    } else {
        // The workspace row comes first: the unit below it is not laid out until its parent is
        // expanded.
        expand(elementView, site.parent());
        expand(elementView, site);
        QVERIFY(elementView.isExpanded(site));
    }
    QCOMPARE(elements->rowCount(site), 63);
    // The 63 rows arrive in one insertion, and they arrive in the state tree although it was the
    // element view or the dialog that asked.
    QCOMPARE(stateInserts.count(), 1);
    QCOMPARE(states->rowCount(state), 63);
    // Rows count from 0 and names from 1, so row 62 is TWNode 63.
    const QModelIndex lastNode = elements->index(62, 0, site);
    QCOMPARE(lastNode.data().toString(), QStringLiteral("TWNode 63"));

    // A node's sensors come when either view expands it, in both trees.
    expand(stateView, state);
    const QModelIndex lastNodeState = states->index(62, 0, state);
    // The nodes were made without their sensors; those come only with the next expansion.
    QCOMPARE(states->rowCount(lastNodeState), 0);
    expand(stateView, lastNodeState);
    QCOMPARE(states->rowCount(lastNodeState), 31);
    QCOMPARE(states->index(30, 0, lastNodeState).data().toString(), QStringLiteral("Sensor 31"));
    // In the element tree a node has two children and the second one holds the 31 sensors, while
    // the state tree has the sensors directly under the node.
    QCOMPARE(elements->rowCount(lastNode), 2);
    QCOMPARE(elements->rowCount(elements->index(1, 0, lastNode)), 31);
    const QModelIndex firstNode = elements->index(0, 0, site);
    for (const QModelIndex &index : {site.parent(), site, firstNode})
        expand(elementView, index);
    // The same in the other direction: the first node is expanded in the element view and its
    // sensors also appear in the state tree.
    QCOMPARE(elements->rowCount(firstNode), 2);
    QCOMPARE(states->rowCount(states->index(0, 0, state)), 31);
}

void TestTautWireSetupDlg::nameColumnRenamesTheRowAndItsTwin_data()
{
    QTest::addColumn<SiteType>("type");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("renames");

    QTest::newRow("name, sensors") << ControlUnitAbstract::TWS << NameColumn << true;
    QTest::newRow("name, nodes") << ControlUnitAbstract::TWNC << NameColumn << true;
    // The dialog must ignore text set in the other two columns, though the table reports each
    // change of an item in the same way.
    QTest::newRow("ID text") << ControlUnitAbstract::TWS << 0 << false;
    QTest::newRow("Enabled text") << ControlUnitAbstract::TWNC << EnabledColumn << false;
}

void TestTautWireSetupDlg::nameColumnRenamesTheRowAndItsTwin()
{
    QFETCH(SiteType, type);
    QFETCH(int, column);
    QFETCH(bool, renames);

    Station station;
    TautWireUnit *unit = station.addUnit(type, 0, QStringLiteral("127.0.0.21"), QStringLiteral("Gate fence"));
    // Row 2 has to exist before the dialog opens. For a node controller that holds because the
    // station is watched and its testers have fetched the rows.
    Node *row = unit->stateNode()->child(2);
    const QString before = row->data(0).toString();
    const bool enabledBefore = row->enabled;
    const auto dialog = dialogFor(type, m_rights);
    QSignalSpy elementRefreshed(station.trees.workspaceModel, &QAbstractItemModel::dataChanged);
    // Setting the text makes the table report a changed item, as it does when an edited cell is
    // committed.
    whileOpen(*dialog, [&] { table(*dialog)->item(2, column)->setText(QStringLiteral("North gate")); });
    dialog->runSetup(station.scene(0));

    const QString expected = renames ? QStringLiteral("North gate") : before;
    QCOMPARE(row->data(0).toString(), expected);
    QCOMPARE(row->twin->data(0).toString(), expected);
    // A change of text must not be taken for a change of the box, least of all in the Enabled
    // column.
    QCOMPARE(row->enabled, enabledBefore);
    // The element model announces a change exactly when the row is renamed; ignored text must not
    // cause a refresh.
    QCOMPARE(elementRefreshed.isEmpty(), !renames);
}

void TestTautWireSetupDlg::namesTypedStopAtTheBound_data()
{
    QTest::addColumn<SiteType>("type");
    // Selects the field to type into: the unit's own name field if true, a cell of the table if
    // false.
    QTest::addColumn<bool>("ofTheUnit");
    QTest::addColumn<QString>("character");
    const QString letter = QStringLiteral("n");
    // One character, as the workspace file's reader counts it, in two UTF-16 units.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x94\xA5");
    QTest::newRow("a sensor's name") << ControlUnitAbstract::TWS << false << letter;
    QTest::newRow("a node's name") << ControlUnitAbstract::TWNC << false << letter;
    QTest::newRow("the unit's name") << ControlUnitAbstract::TWNC << true << letter;
    QTest::newRow("a node's name of emoji") << ControlUnitAbstract::TWNC << false << emoji;
    QTest::newRow("the unit's name of emoji") << ControlUnitAbstract::TWS << true << emoji;
}

// A name is entered no longer than the station shows and prints names, in the table
// and in the unit's own field.
void TestTautWireSetupDlg::namesTypedStopAtTheBound()
{
    QFETCH(SiteType, type);
    QFETCH(bool, ofTheUnit);
    QFETCH(QString, character);

    Station station;
    station.addUnit(type, 0, QStringLiteral("127.0.0.21"), QStringLiteral("Gate fence"));
    const auto dialog = dialogFor(type, m_rights);
    QString typed;
    whileOpen(*dialog, [&] {
        QLineEdit *editor = child<QLineEdit>(*dialog, "edtName");
        if (!ofTheUnit) {
            QTableWidget *names = table(*dialog);
            // Opens the cell's editor, which the table creates as a child of its viewport; that is
            // where the line edit is found.
            names->editItem(names->item(2, NameColumn));
            editor = names->viewport()->findChild<QLineEdit *>();
            QVERIFY(editor);
        }
        // One character more than allowed, so exactly the last one must be cut off. With the emoji
        // the text kept is twice MaxNameLength in QChars; a limit counted in QChars would cut it
        // to half.
        editor->setText(character.repeated(Velkor::MaxNameLength + 1));
        // Read back from the editor, because the limit has to act while typing and not only when
        // the name is stored.
        typed = editor->text();
    });
    dialog->runSetup(station.scene(0));
    QCOMPARE(typed, character.repeated(Velkor::MaxNameLength));
}

void TestTautWireSetupDlg::newUnitConnectsOnceGivenAnAddress_data()
{
    QTest::addColumn<SiteType>("type");
    QTest::newRow("sensor unit") << ControlUnitAbstract::TWS;
    QTest::newRow("node controller") << ControlUnitAbstract::TWNC;
}

// "+" makes a unit that holds the placeholder until an address is applied: it tries
// no connection, so it writes no link row and raises no pop-up over the dialog. The
// address applied is the first one it tries, and its failure the first row.
void TestTautWireSetupDlg::newUnitConnectsOnceGivenAnAddress()
{
    QFETCH(SiteType, type);
    Station station;
    const auto dialog = dialogFor(type, m_rights);
    connect(dialog.get(), &TautWireSetupDlg::unitCreated, this,
            [&station](ControlUnitAbstract *unit) { station.wiring.wire(unit); });
    quint16 nowhere = 0;
    {
        // Listens on a free port to learn its number and closes again at the end of the scope.
        // Nothing then listens there, so an attempt on the local machine is refused quickly.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        nowhere = probe.serverPort();
    }
    // Starts with a value other than the one expected, so the comparison fails if the steps did
    // not run.
    Client::ClientStatus afterAdding = Client::Connecting;
    QStringList rows;
    QStringList popups;
    whileOpen(*dialog, [&] {
        click(*dialog, "btnAddTW");
        // The newest unit is the last of its kind in the registry.
        ControlUnitAbstract *unit = station.dataCenter.unitsOfType(type).back();
        // Keeps the source and the reason of each log row and drops the other two fields.
        connect(unit, &ControlUnitAbstract::writeAlarmLog, this,
                [&rows](const QString &, const QString &source, const QString &reason, const QString &) {
                    rows << source + QStringLiteral(" | ") + reason;
                });
        connect(unit, &ControlUnitAbstract::linkLost, this, [&popups](const QString &why) { popups << why; });
        // Read before an address is typed: the new unit must be idle, neither connecting nor
        // waiting to try again.
        afterAdding = unit->client()->status();
        child<QLineEdit>(*dialog, "edtIPAddress")->setText(QStringLiteral("127.0.0.1"));
        child<QSpinBox>(*dialog, "spnPort")->setValue(nowhere);
        click(*dialog, "btnSetIP");
        // Runs the event loop until the first failure is logged, for at most ten seconds. The
        // dialog closes after the steps, so the wait has to be inside them.
        QTRY_VERIFY_WITH_TIMEOUT(!rows.isEmpty(), 10000);
    });
    dialog->runSetup(station.scene(0));

    QCOMPARE(afterAdding, Client::NotConnected);
    // Comparing the whole list also requires that there is only one row, and that it names the
    // applied address with its port and not the placeholder.
    QCOMPARE(rows, QStringList{QStringLiteral("Link 127.0.0.1:%1 | Link not established").arg(nowhere)});
    QCOMPARE(popups, QStringList{"Link not established"});
}

void TestTautWireSetupDlg::unusableAddressIsRefused_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("usable");
    // NEW is what a new unit holds as its address, so applying it unchanged has to be refused like
    // any other unusable text.
    QTest::newRow("placeholder") << "NEW" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank inside") << "127.0.0 .7" << false;
    QTest::newRow("label ending in a hyphen") << "fence-.local" << false;
    QTest::newRow("IPv4") << "127.0.0.1" << true;
    QTest::newRow("IPv6") << "::1" << true;
    QTest::newRow("host name") << "localhost" << true;
}

// An address the link cannot even try is refused with a message, and the unit keeps
// its address, name and link; a usable one is applied.
void TestTautWireSetupDlg::unusableAddressIsRefused()
{
    QFETCH(QString, address);
    QFETCH(bool, usable);
    // The rule itself is checked for each row. Only the refused addresses go on to the dialog;
    // applying a usable one is left to the tests below.
    QCOMPARE(ControlUnitAbstract::isUsableHost(address), usable);
    if (usable)
        return;
    Station station;
    TautWireUnit *unit = station.addUnit(ControlUnitAbstract::TWS, 0, QStringLiteral("127.0.0.27"),
                                         QStringLiteral("Gate fence"));
    const auto dialog = dialogFor(ControlUnitAbstract::TWS, m_rights);
    Prompt::Script script;
    whileOpen(*dialog, [&] {
        child<QLineEdit>(*dialog, "edtIPAddress")->setText(address);
        // A new name is typed along with the bad address. It must not be applied either, so the
        // check of the address has to come before any change.
        child<QLineEdit>(*dialog, "edtName")->setText(QStringLiteral("Renamed"));
        click(*dialog, "btnSetIP");
    });
    dialog->runSetup(station.scene(0));
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().at(0).kind, Prompt::Kind::Warning);
    // The message tells which address the unit keeps.
    QVERIFY(script.shown().at(0).text.contains(QStringLiteral("127.0.0.27")));
    QCOMPARE(unit->host(), QStringLiteral("127.0.0.27"));
    QCOMPARE(unit->stateNode()->data(0).toString(), QStringLiteral("Gate fence"));
}

void TestTautWireSetupDlg::setAddressReconnectsTheUnit()
{
    Station station;
    TautWireUnit *unit =
        station.addUnit(ControlUnitAbstract::TWS, 0, QStringLiteral("NEW"), QStringLiteral("TWS"));
    QTcpServer controller;
    // No port is given, so the system picks a free one. The unit is set to it before the dialog
    // reads the unit.
    QVERIFY(controller.listen(QHostAddress::LocalHost));
    unit->setPort(controller.serverPort());
    const auto dialog = dialogFor(ControlUnitAbstract::TWS, m_rights);
    int connections = 0;
    QString entry;
    whileOpen(*dialog, [&] {
        child<QLineEdit>(*dialog, "edtIPAddress")->setText(QStringLiteral("127.0.0.1"));
        child<QLineEdit>(*dialog, "edtName")->setText(QStringLiteral("Depot fence"));
        child<QCheckBox>(*dialog, "chkAlarmSensorMode")->setChecked(true);
        click(*dialog, "btnSetIP");
        // The list entry has to change from NEW to the address as soon as it is applied.
        entry = units(*dialog)->currentText();
        // The same address again still reconnects.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QTRY_VERIFY_WITH_TIMEOUT(controller.hasPendingConnections(), 10000);
            // Owns the server's end of the link and closes it at the end of the pass. In the first
            // pass the button is clicked again while this link is still open.
            std::unique_ptr<QTcpSocket> link(controller.nextPendingConnection());
            QVERIFY(link);
            ++connections;
            if (attempt == 0)
                click(*dialog, "btnSetIP");
        }
    });
    dialog->runSetup(station.scene(0));

    // One connection for each click, although the second click changed neither address nor port.
    QCOMPARE(connections, 2);
    QCOMPARE(entry, QStringLiteral("127.0.0.1"));
    QCOMPARE(unit->host(), QStringLiteral("127.0.0.1"));
    QVERIFY(unit->alarmSensorMode());
    // Both trees show the new name, and the element tree also shows the new address in column 1.
    QCOMPARE(unit->stateNode()->data(0).toString(), QStringLiteral("Depot fence"));
    QCOMPARE(unit->siteNode()->data(0).toString(), QStringLiteral("Depot fence"));
    QCOMPARE(unit->siteNode()->data(1).toString(), QStringLiteral("127.0.0.1"));
}

void TestTautWireSetupDlg::portIsSetWithTheAddress_data()
{
    QTest::addColumn<SiteType>("type");
    QTest::newRow("sensor unit") << ControlUnitAbstract::TWS;
    QTest::newRow("node controller") << ControlUnitAbstract::TWNC;
}

// A controller listening on another port than its kind's default is reached from
// the dialog: the port shown beside the address is set with it.
void TestTautWireSetupDlg::portIsSetWithTheAddress()
{
    QFETCH(SiteType, type);
    Station station;
    TautWireUnit *unit = station.addUnit(type, 0, QStringLiteral("127.0.0.1"), QStringLiteral("Gate fence"));
    // Taken from the unit before anything is changed; the dialog has to show it as the starting
    // value.
    const int defaultPort = unit->port();
    QTcpServer controller;
    QVERIFY(controller.listen(QHostAddress::LocalHost));
    const auto dialog = dialogFor(type, m_rights);
    int shownPort = 0;
    whileOpen(*dialog, [&] {
        auto *port = child<QSpinBox>(*dialog, "spnPort");
        shownPort = port->value();
        port->setValue(controller.serverPort());
        click(*dialog, "btnSetIP");
        // A connection arriving at the test's server proves that the new port was used for the
        // link and not merely stored.
        QTRY_VERIFY_WITH_TIMEOUT(controller.hasPendingConnections(), 10000);
        // The connection belongs to the server until it is deleted; here it is only needed as
        // proof and dropped at once.
        delete controller.nextPendingConnection();
    });
    dialog->runSetup(station.scene(0));
    QCOMPARE(shownPort, defaultPort);
    QCOMPARE(unit->port(), int(controller.serverPort()));
}

// The mode box acts by itself: the state is read right after the click, without the address button
// having been pressed.
void TestTautWireSetupDlg::alarmSensorModeTakesEffectAtOnce()
{
    Station station;
    TautWireUnit *unit =
        station.addUnit(ControlUnitAbstract::TWNC, 0, QStringLiteral("127.0.0.21"), QStringLiteral("Gate fence"));
    const auto dialog = dialogFor(ControlUnitAbstract::TWNC, m_rights);
    bool afterClick = false;
    whileOpen(*dialog, [&] {
        click(*dialog, "chkAlarmSensorMode");
        afterClick = unit->alarmSensorMode();
    });
    dialog->runSetup(station.scene(0));
    QVERIFY(afterClick);
    // The click applies the mode only and leaves the address alone.
    QCOMPARE(unit->host(), QStringLiteral("127.0.0.21"));
}

// Each change the dialog applies says which unit and which fields; the dialog stays
// open while the station runs, so a right taken away meanwhile refuses the next change,
// which applies nothing, and closes it.
void TestTautWireSetupDlg::changesAreAuditedAndAskTheRightAgain()
{
    Station station;
    TautWireUnit *unit =
        station.addUnit(ControlUnitAbstract::TWS, 0, QStringLiteral("127.0.0.21"), QStringLiteral("Gate fence"));
    const auto dialog = dialogFor(ControlUnitAbstract::TWS, m_rights);
    QSignalSpy audit(dialog.get(), &TautWireSetupDlg::writeUserActionLog);
    Prompt::Script script;
    bool closedByTheRefusal = false;
    // The states from before decide which way the box is clicked, so that the click is a change in
    // either case and gets its log line.
    const bool firstRowEnabled = unit->stateNode()->child(0)->enabled;
    const bool unitEnabled = unit->stateNode()->enabled;
    whileOpen(*dialog, [&] {
        child<QLineEdit>(*dialog, "edtIPAddress")->setText(QStringLiteral("127.0.0.29"));
        child<QLineEdit>(*dialog, "edtName")->setText(QStringLiteral("Depot fence"));
        click(*dialog, "btnSetIP");
        clickEnabled(*dialog, 0, firstRowEnabled ? Qt::Unchecked : Qt::Checked);
        // Taken away while the dialog is open. The two changes before it have passed, and the
        // click that follows must be refused.
        QVERIFY(m_user->setRight(SensorsSetup, false));
        click(*dialog, "chTWSensorsEnable");
        // Read inside the steps, as the dialog is closed in any case once runSetup() has returned.
        closedByTheRefusal = !dialog->isVisible();
    });
    dialog->runSetup(station.scene(0));
    // The user is shared by the whole class, so the right has to be given back before a comparison
    // below can leave the function.
    QVERIFY(m_user->setRight(SensorsSetup, true));

    QStringList lines;
    // Joins the first two arguments of each signal, category and text, into one line to compare.
    for (const QList<QVariant> &line : qAsConst(audit))
        lines << line.at(0).toString() + '|' + line.at(1).toString();
    const QString sensor = unit->stateNode()->child(0)->data(0).toString();
    // The first line names the unit as it was before the change and lists old and new values. The
    // second already uses the new name and address. The refused click leaves no line.
    QCOMPARE(lines, QStringList({"Setup|Taut-wire sensor unit Gate fence (127.0.0.21): name Gate fence -> Depot fence, "
                                 "address 127.0.0.21 -> 127.0.0.29",
                                 "Setup|Taut-wire sensor unit Depot fence (127.0.0.29): " + sensor
                                     + (firstRowEnabled ? " disabled" : " enabled")}));
    QVERIFY(closedByTheRefusal);
    // The unit's box was clicked, and the unit stays as it was.
    QCOMPARE(unit->stateNode()->enabled, unitEnabled);
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().text, QStringLiteral("You have no right to set up taut-wire units."));
}

// The column remaining lists the addresses that the dialog should offer after the change; closes
// tells whether its workspace is gone with the change.
void TestTautWireSetupDlg::workspaceChangeBehindTheDialog_data()
{
    QTest::addColumn<SiteType>("type");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<bool>("closes");

    // The dialog was opened for workspace North, showing its unit (127.0.0.21); South
    // holds the other (127.0.0.22).
    QTest::newRow("units of North removed") << ControlUnitAbstract::TWS << "remove units of North"
                                            << QStringList{"127.0.0.22"} << false;
    // Removing the last workspace only empties it, so the dialog stays open with no unit to show.
    QTest::newRow("only tab emptied") << ControlUnitAbstract::TWNC << "empty the only tab" << QStringList{}
                                      << false;
    QTest::newRow("file opened: units replaced") << ControlUnitAbstract::TWS << "replace every unit"
                                                 << QStringList{"127.0.0.29"} << false;
    QTest::newRow("file opened: North deleted") << ControlUnitAbstract::TWNC << "delete North"
                                                << QStringList{"127.0.0.22"} << true;
}

// The station keeps working while the dialog is open: whatever a workspace change
// removes, the dialog never reaches it afterwards (the sanitizers hold it to that),
// and it shows the units then registered, or closes when its workspace is gone.
void TestTautWireSetupDlg::workspaceChangeBehindTheDialog()
{
    QFETCH(SiteType, type);
    QFETCH(QString, change);
    QFETCH(QStringList, remaining);
    QFETCH(bool, closes);

    Station station;
    station.addUnit(type, 0, QStringLiteral("127.0.0.21"), QStringLiteral("Gate fence"));
    station.addUnit(type, 1, QStringLiteral("127.0.0.22"), QStringLiteral("Yard fence"));
    const auto dialog = dialogFor(type, m_rights);
    Prompt::Script script;
    bool stillOpen = false;
    QStringList shownUnits;
    Shown shown{};
    whileOpen(*dialog, [&] {
        // The table shows North's unit, its rows enabled.
        click(*dialog, "chTWSensorsEnable");
        // An answer for the question that deleting a workspace asks. It is prepared for each kind
        // of change.
        script.answer(QMessageBox::Yes);
        if (change == QLatin1String("remove units of North")) {
            // Removes the units of one kind from North only, so South's unit stays registered and
            // the dialog has to move to it.
            station.dataCenter.removeUnitsOfType(station.scene(0)->rootNode(), type);
        } else if (change == QLatin1String("empty the only tab")) {
            // South is deleted first, which makes North the only tab. The second deletion then
            // meets the case of the last workspace and needs an answer of its own.
            station.tabs.setCurrentIndex(1);
            station.workspaceTabs->deleteWorkspace();
            station.tabs.setCurrentIndex(0);
            script.answer(QMessageBox::Yes);
            station.workspaceTabs->deleteWorkspace();
        } else if (change == QLatin1String("replace every unit")) {
            // Imitates opening another file: the units go first, then their rows in the state
            // trees, then the contents of both workspaces. The two scenes remain, so the dialog's
            // workspace still exists.
            station.dataCenter.clear();
            station.trees.twsStates->clear();
            station.trees.twncStates->clear();
            for (int tab = 0; tab < 2; ++tab) {
                Node *workspace = station.scene(tab)->rootNode();
                if (workspace->childCount() > 0)
                    station.trees.workspaceModel->removeRows(0, workspace->childCount(),
                                                         station.trees.workspaceModel->indexFromNode(workspace));
            }
            // The replacement goes into South, so the dialog has to find it by the registry and
            // not by its own workspace.
            station.addUnit(type, 1, QStringLiteral("127.0.0.29"), QStringLiteral("Depot fence"));
        } else {
            station.workspaceTabs->deleteWorkspace();
        }
        // Acted on before the dialog has caught up: nothing it held is used.
        if (dialog->isVisible()) {
            // Uses the old table rows, which are still on display while their nodes are already
            // gone. Each of these actions has to notice that before it touches a unit.
            clickEnabled(*dialog, 0, Qt::Unchecked);
            table(*dialog)->item(0, NameColumn)->setText(QStringLiteral("Renamed"));
            click(*dialog, "btnSetIP");
            click(*dialog, "chkAlarmSensorMode");
            pickFromContextMenu(*dialog, QStringLiteral("All unchecked"));
        }
        // Lets the event loop run until the dialog has caught up; its list must then match the
        // registry.
        QTRY_COMPARE(comboTexts(*dialog), remaining);
        stillOpen = dialog->isVisible();
        // Leaves only the steps. With the dialog closed there is nothing more to click.
        if (!stillOpen)
            return;
        shownUnits = comboTexts(*dialog);
        shown = shownBy(*dialog);
        // The dialog goes on working with what is there now.
        click(*dialog, "chTWSensorsEnable");
        // Adding works even when no unit is left, since a new unit needs only the workspace.
        click(*dialog, "btnAddTW");
        click(*dialog, "btnRemove");
    });
    const int result = dialog->runSetup(station.scene(0));

    // Compares only as many addresses as are expected to remain, so the unit added at the end of
    // the steps does not matter here.
    QCOMPARE(registeredHosts(station.dataCenter, type).mid(0, remaining.size()), remaining);
    QCOMPARE(stillOpen, !closes);
    if (closes) {
        // A dialog that closes by itself reports a rejection, as if it had been cancelled.
        QCOMPARE(result, int(QDialog::Rejected));
        return;
    }
    QCOMPARE(shownUnits, remaining);
    // value(0) gives an empty string for an empty list, which is what the address field has to
    // show when no unit is left.
    QCOMPARE(shown.address, remaining.value(0));
    QCOMPARE(shown.editorsEnabled, !remaining.isEmpty());
    QCOMPARE(shown.rows > 0, !remaining.isEmpty());
}

// The test class is declared in this source file, so its generated meta-object code is included
// after it.
QTEST_MAIN(TestTautWireSetupDlg)
#include "tst_tautwiresetupdlg.moc"
