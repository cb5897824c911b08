/*
 * Runs the two sensor state panels through the same checks on one mixed tree of sensor units and
 * node controllers. The data table supplies a factory for each panel, and panels() builds the
 * panel, checks its first start, drives its filters and then rebuilds it to see the saved column
 * width return. The filter steps share one model and the panel's toggle buttons, so each step puts
 * back what it changed before the next one starts.
 */
#include "ModelRows.h"
#include "TestSupport.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/vocabulary/Velkor.h"
#include "gui/setup/StatesTWNC_Widget.h"
#include "gui/setup/StatesTWS_Widget.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QSettings>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <functional>
#include <memory>

using PanelMaker = std::function<SensorStatesPanel *(QAbstractItemModel *)>;
// Lets a factory be a column of the data table, so one test body serves both panel classes.
Q_DECLARE_METATYPE(PanelMaker)

namespace {

using ModelRows::makeNode;
using ModelRows::shownRows;

// The state is stored as the enum type rather than a plain int, in the initial rows and in later
// changes alike.
QVariant sensorState(int state)
{
    return QVariant::fromValue(Velkor::SensorState(state));
}

Node *sensor(const QString &caption, int state, Node *parent)
{
    return makeNode(caption, NodeType::TWSensor, parent, {sensorState(state), QString(), QString()});
}

// Both taut-wire state trees in one: two sensor units of two workspaces (the
// Workplace text in column 2) and a node controller with a node and its sensors.
// Sensor states: 1 Ready, 2 Alarm.
std::unique_ptr<TreeModel> sensorStates()
{
    auto model = std::make_unique<TreeModel>();
    auto *root = new Node(QStringLiteral("Name"));
    root->columns = {QStringLiteral("Name"), QStringLiteral("Status"), QStringLiteral("Workplace"),
                     QStringLiteral("WorkplaceID")};
    model->setRootNode(root);
    Node *main = makeNode(QStringLiteral("U1"), NodeType::TWSUnit, root, {0, QStringLiteral("Main"), 1});
    sensor(QStringLiteral("ready"), 1, main);
    sensor(QStringLiteral("alarm"), 2, main);
    // Its Alarm state alone would let it pass the active-only filter; it is missing from everyRow
    // because it is disabled.
    sensor(QStringLiteral("disabled"), 2, main)->enabled = false;
    Node *other = makeNode(QStringLiteral("U2"), NodeType::TWSUnit, root, {0, QStringLiteral("Other"), 2});
    sensor(QStringLiteral("other ready"), 1, other);
    Node *controller = makeNode(QStringLiteral("NC"), NodeType::TWNCUnit, root, {0, 0, QStringLiteral("Other")});
    Node *node = makeNode(QStringLiteral("Node"), NodeType::TWNode, controller, {0, QString(), 0});
    sensor(QStringLiteral("node ready"), 1, node);
    sensor(QStringLiteral("node alarm"), 2, node);
    return model;
}

// One dash stands for each tree level below the top rows.
const QStringList everyRow = {"U1", "-ready", "-alarm", "U2", "-other ready", "NC", "-Node", "--node ready",
                              "--node alarm"};

} // namespace

class TestSensorStatesPanel : public QObject
{
    Q_OBJECT

private slots:
    void panels_data();
    void panels();

private:
    // These helpers are not slots, so QtTest does not run them as cases of their own. panels()
    // calls firstStart first because it expects an unfiltered tree.
    void firstStart(SensorStatesPanel &panel, QTreeView &view);
    void filtersAndRefilters(SensorStatesPanel &panel, QTreeView &view, TreeModel &model);
};

void TestSensorStatesPanel::panels_data()
{
    QTest::addColumn<PanelMaker>("makePanel");
    QTest::addColumn<QString>("formName");
    QTest::addColumn<QString>("settingsKey");

    // This panel keeps its layout under a key that differs from its form name; the other one uses
    // the same text for both.
    QTest::newRow("sensor units") << PanelMaker([](QAbstractItemModel *model) {
        return new StatesTWS_Widget(model);
    }) << "StatesTWS_Widget" << "SensorStatesWidgetState";
    QTest::newRow("node controllers") << PanelMaker([](QAbstractItemModel *model) {
        return new StatesTWNC_Widget(model);
    }) << "StatesTWNC_Widget" << "StatesTWNC_Widget";
}

void TestSensorStatesPanel::panels()
{
    QFETCH(PanelMaker, makePanel);
    QFETCH(QString, formName);
    QFETCH(QString, settingsKey);

    TempAppDir dir;
    const std::unique_ptr<TreeModel> model = sensorStates();
    {
        // The inner scope destroys this panel, so its layout has to be stored before the settings
        // are read below. The model is declared outside and outlives both panels.
        std::unique_ptr<SensorStatesPanel> panel(makePanel(model.get()));
        QCOMPARE(panel->objectName(), formName);
        auto *view = panel->findChild<QTreeView *>(QStringLiteral("sensorStatesTree"));
        QVERIFY(view);
        // Checks the view's model for inconsistent signals and indexes while the steps below
        // change its rows.
        QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        firstStart(*panel, *view);
        filtersAndRefilters(*panel, *view, *model);
        view->header()->resizeSection(1, 66);
    }
    // The layout comes back under the panel's own key.
    QSettings settings(dir.file(QStringLiteral("setting.ini")), QSettings::IniFormat);
    QVERIFY(!settings.value(settingsKey).toByteArray().isEmpty());
    std::unique_ptr<SensorStatesPanel> panel(makePanel(model.get()));
    QCOMPARE(panel->findChild<QTreeView *>(QStringLiteral("sensorStatesTree"))->header()->sectionSize(1), 66);
}

void TestSensorStatesPanel::firstStart(SensorStatesPanel &panel, QTreeView &view)
{
    QCOMPARE(view.header()->sectionSize(0), 200);
    QVERIFY(view.uniformRowHeights());
    // The panel is not shown here, so isVisible() would be false for its children anyway;
    // isHidden() tells that these buttons were hidden explicitly.
    QVERIFY(panel.findChild<QToolButton *>(QStringLiteral("btnShowTable"))->isHidden());
    QVERIFY(panel.findChild<QToolButton *>(QStringLiteral("btnPrintPreview"))->isHidden());
    QCOMPARE(shownRows(*view.model()), everyRow);
    QVERIFY(view.isExpanded(view.model()->index(0, 0)));
    // Every row ends expanded, the node under its controller too.
    const QModelIndex controller = view.model()->index(2, 0);
    // Row 2 is NC and its first child is Node. The retrying check lets the deeper expansion finish
    // on a later turn of the event loop.
    QTRY_VERIFY(view.isExpanded(controller) && view.isExpanded(view.model()->index(0, 0, controller)));
}

void TestSensorStatesPanel::filtersAndRefilters(SensorStatesPanel &panel, QTreeView &view, TreeModel &model)
{
    auto *activeOnly = panel.findChild<QToolButton *>(QStringLiteral("btnShowAllAlarms"));
    auto *currentWorkspace = panel.findChild<QToolButton *>(QStringLiteral("btnShowCurrentWorkSpaceAlarm"));

    // Ready sensors go; units and nodes stay.
    activeOnly->click();
    QCOMPARE(shownRows(*view.model()), QStringList({"U1", "-alarm", "U2", "NC", "-Node", "--node alarm"}));
    // A state its unit announces comes and goes at once, the filter following the
    // changed rows alone: nothing need filter the panel again each second.
    QSignalSpy layouts(view.model(), &QAbstractItemModel::layoutChanged);
    Node *ready = model.rootNode()->child(0)->child(0);
    ready->columns[1] = sensorState(2);
    model.refreshRows(ready->parent(), 0, 1);
    QCOMPARE(shownRows(*view.model()), QStringList({"U1", "-ready", "-alarm", "U2", "NC", "-Node", "--node alarm"}));
    // Going back to Ready checks the hiding direction and restores the shared model.
    ready->columns[1] = sensorState(1);
    model.refreshRows(ready->parent(), 0, 1);
    QCOMPARE(shownRows(*view.model()), QStringList({"U1", "-alarm", "U2", "NC", "-Node", "--node alarm"}));
    QCOMPARE(layouts.count(), 0);
    // A second click releases the toggle, so the workspace checks start unfiltered.
    activeOnly->click();

    // A sensor unit of another workspace goes with its sensors; node controllers
    // are not narrowed by workspace.
    panel.workspaceName = QStringLiteral("Main");
    currentWorkspace->click();
    QCOMPARE(shownRows(*view.model()),
             QStringList({"U1", "-ready", "-alarm", "NC", "-Node", "--node ready", "--node alarm"}));
    // With the button still pressed, an empty name narrows nothing. The name is a plain member, so
    // the test calls filtering() to apply the change.
    panel.workspaceName.clear();
    panel.filtering();
    QCOMPARE(shownRows(*view.model()), everyRow);
    currentWorkspace->click();

    // Rows changed in place filter again once, on the next turn.
    QSignalSpy refiltered(view.model(), &QAbstractItemModel::layoutChanged);
    // Writing the flag directly sends no model signal; the panel learns of it through
    // invalidate(). The fifty calls have to collapse into one layoutChanged.
    model.rootNode()->child(0)->child(0)->enabled = false;
    for (int unit = 0; unit < 50; ++unit)
        panel.invalidate();
    QTRY_COMPARE(refiltered.count(), 1);
    // Gives a second queued refilter the chance to run, so a count that is still 1 afterwards is
    // not merely an early reading.
    QCoreApplication::processEvents();
    QCOMPARE(refiltered.count(), 1);
    QCOMPARE(shownRows(*view.model()),
             QStringList({"U1", "-alarm", "U2", "-other ready", "NC", "-Node", "--node ready", "--node alarm"}));
    model.rootNode()->child(0)->child(0)->enabled = true;
    panel.invalidate();
    QTRY_COMPARE(shownRows(*view.model()), everyRow);
}

// The panels are widgets, so a full QApplication is needed.
QTEST_MAIN(TestSensorStatesPanel)
#include "tst_sensorstatespanel.moc"
