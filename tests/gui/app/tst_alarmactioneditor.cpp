/*
 * Drives the alarm action editor against a real scene and element tree, without its main window.
 * Each test gets a fresh configuration with two sounds, a workspace with its elements, and an
 * editor wired to them through a struct of pointers and callbacks; only the signed-in user lasts
 * for the whole run. Actions come from the action manager or straight from the test, go to a
 * sector through attachActions, and are removed by making their node current in the tree view
 * first. Results are read from node parents, the audit signal and the save action.
 */
#include "SignedInUser.h"
#include "gui/app/ActionManagerDlg.h"
#include "gui/app/AlarmActionEditor.h"
#include "gui/session/RightsGate.h"

#include "base/comms/EnergizerSite.h"

#include "base/model/Node.h"
#include "base/model/SoundAlarmCopies.h"
#include "base/settings/Configuration.h"
#include "base/settings/SoundPaths.h"
#include "gui/map/GraphicsCircle.h"
#include "gui/map/GraphicsHelperClass.h"
#include "gui/map/GraphicsLabel.h"
#include "gui/map/GraphicsLine.h"
#include "gui/map/GraphicsScene.h"
#include "gui/map/GraphicsTalvik.h"

#include "WorkspaceScenes.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

using VelkorPalisor::Configuration;

namespace {

// The caller owns the node until it is put into a tree, hung under a parent or added to the
// configuration. The caption is stored twice, as the member and in column 0, because the tests
// read both.
Node *newNode(const QString &caption, int type)
{
    auto *node = new Node(caption);
    // All three columns must exist before data is set: init() puts the sound paths into column 1
    // and the id into column 2 of an alarm.
    node->columns = QVector<QVariant>(3, QString());
    node->setData(0, caption);
    node->type = type;
    return node;
}

QStringList entryTexts(const QMenu &menu)
{
    QStringList texts;
    for (const QAction *entry : menu.actions())
        texts << entry->text();
    return texts;
}

} // namespace

// Alarm actions and sensors attached to and removed from elements through the
// element tree's menu and the action manager, on a real scene with an energizer
// site, a taut-wire sector, fence lines and labels, and a real element tree (with a
// model tester). Sanitizers check that no node ends with two owners or none.
class TestAlarmActionEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { user.reset(); }
    void init();
    void cleanup();

    void menuEntriesFollowElementRightAndMode_data();
    void menuEntriesFollowElementRightAndMode();
    void sameSoundTwiceGivesTwoIndependentCopies();
    void chosenActionsGoToRowZeroInReverseOrder();
    void visualActionMovesFromOneSectorToAnother();
    void removingASoundActionDeletesOnlyThatCopy();
    void removingAVisualActionReturnsTheLine();
    void removingASensorReturnsItToItsUnit_data();
    void removingASensorReturnsItToItsUnit();
    void actionsForAVanishedElementAreDropped();

private:
    void makeCurrent(Node *node);
    QTreeWidget *offeredTree(ActionManagerDlg &dialog) const;
    QTreeWidgetItem *offeredRow(ActionManagerDlg &dialog, const QString &kind, const QString &name) const;
    // Both indexes count from zero: sector(0, 0) is Energ1/Sector1, and sector(2, 2) is
    // Energ3/Gate.
    Node *sector(int energizer, int which) const { return site->node()->child(energizer)->child(which); }

    // Who may attach and remove alarm actions.
    std::unique_ptr<SignedInUser> user;
    std::unique_ptr<Configuration> configuration;
    std::unique_ptr<WorkspaceScenes> workspaces;
    // These five point to objects of the current test's workspace. init() sets them anew, and
    // cleanup() deletes none of them itself, so they must not be used once the workspaces are
    // reset.
    GraphicsScene *scene = nullptr;
    GraphicsTalvik *site = nullptr;
    GraphicsCircle *twSector = nullptr;
    GraphicsLine *line = nullptr;
    GraphicsLabel *label = nullptr;
    std::unique_ptr<QTreeView> treeView;
    std::unique_ptr<QAction> designMode;
    std::unique_ptr<QAction> deleteItem;
    std::unique_ptr<QAction> save;
    // Read through a callback at the time the editor asks, so a test can change it after the
    // editor was built.
    bool mayConnect = true;
    // Asked before every attach and removal; no lock, refusals only shown.
    const RightsGate rights;
    std::unique_ptr<AlarmActionEditor> editor;
    // Parent for the state rows of the sensor test, which stand outside the element tree and so
    // need an owner of their own.
    std::unique_ptr<Node> stateRoot;
};

void TestAlarmActionEditor::initTestCase()
{
    // QSignalSpy can record a Node pointer as a signal argument only when its type is registered.
    qRegisterMetaType<Node *>();
    user = std::make_unique<SignedInUser>();
    QVERIFY(user->isReady());
}

void TestAlarmActionEditor::init()
{
    configuration = std::make_unique<Configuration>();
    for (const QString &name : {QStringLiteral("Siren"), QStringLiteral("Bell")}) {
        Node *alarm = newNode(name, NodeType::SoundAlarm);
        alarm->setData(1, QVariant::fromValue(SoundPaths{name, {}, {}, QStringLiteral("/s/x.wav")}));
        // Each configured alarm gets its own id; its copies are recognised by it, whatever their
        // names.
        alarm->setData(2, QUuid::createUuid().toString());
        configuration->soundAlarms.append(alarm);
    }
    workspaces = std::make_unique<WorkspaceScenes>();
    scene = workspaces->addScene(QStringLiteral("North"));
    scene->setDesignMode(true);
    site = new GraphicsTalvik;
    WorkspaceScenes::place(*scene, site);
    twSector = new GraphicsCircle;
    WorkspaceScenes::place(*scene, twSector);
    line = WorkspaceScenes::addLine(*scene);
    label = WorkspaceScenes::addLabel(*scene, QStringLiteral("Main gate"));
    stateRoot = std::make_unique<Node>(QStringLiteral("states"));

    treeView = std::make_unique<QTreeView>();
    treeView->setModel(&workspaces->elements);
    designMode = std::make_unique<QAction>();
    designMode->setCheckable(true);
    designMode->setChecked(true);
    deleteItem = std::make_unique<QAction>();
    save = std::make_unique<QAction>();
    // Starts disabled, so that finding it enabled later proves the editor did it.
    save->setEnabled(false);
    mayConnect = true;
    AlarmActionEditor::Parts parts;
    parts.treeView = treeView.get();
    parts.elements = &workspaces->elements;
    parts.designMode = designMode.get();
    parts.deleteItem = deleteItem.get();
    parts.save = save.get();
    // Asks for the member at each call and not for its value now.
    parts.currentScene = [this] { return scene; };
    parts.mayConnectActions = [this] { return mayConnect; };
    parts.rights = &rights;
    editor = std::make_unique<AlarmActionEditor>(parts);
}

void TestAlarmActionEditor::cleanup()
{
    // The editor goes first, as it was given raw pointers to the view, the model and the actions.
    // The view follows before the workspaces, which hold its model.
    editor.reset();
    treeView.reset();
    // Without a control unit the site's state rows hang in no tree.
    site->site()->discardStateRows();
    // Only now, since the state rows above are discarded through the site, which belongs to these
    // scenes.
    workspaces.reset();
    stateRoot.reset();
    configuration.reset();
}

void TestAlarmActionEditor::makeCurrent(Node *node)
{
    // The editor's removals work on the current element, so this is the step before them. A failed
    // comparison here leaves only this helper; the calling test runs on.
    treeView->setCurrentIndex(workspaces->elements.indexFromNode(node));
    QCOMPARE(editor->currentElement(), node);
}

QTreeWidget *TestAlarmActionEditor::offeredTree(ActionManagerDlg &dialog) const
{
    return dialog.findChild<QTreeWidget *>(QStringLiteral("treeWidget"));
}

// Looks only at the direct children of the root row, not at the references listed beneath an
// action. Gives null when no row has both the kind and the name.
QTreeWidgetItem *TestAlarmActionEditor::offeredRow(ActionManagerDlg &dialog, const QString &kind,
                                                   const QString &name) const
{
    for (int i = 0; i < dialog.rootItem->childCount(); ++i) {
        QTreeWidgetItem *row = dialog.rootItem->child(i);
        if (row->text(0) == kind && row->text(1) == name)
            return row;
    }
    return nullptr;
}

void TestAlarmActionEditor::menuEntriesFollowElementRightAndMode_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<bool>("right");
    QTest::addColumn<bool>("design");
    QTest::addColumn<QStringList>("entries");
    // Shared by two rows on purpose: leaving design mode keeps the same entries and only disables
    // them, whereas a missing right empties the menu, Delete item included.
    const QStringList twSectorEntries = {"Add action", "Add sensor", "Delete item"};
    QTest::newRow("taut-wire sector") << "twSector" << true << true << twSectorEntries;
    QTest::newRow("taut-wire sector, run mode") << "twSector" << true << false << twSectorEntries;
    QTest::newRow("taut-wire sector, no right") << "twSector" << false << true << QStringList{};
    QTest::newRow("sector") << "sector" << true << true << QStringList{"Add action"};
    QTest::newRow("gate") << "gate" << true << true << QStringList{"Add action"};
    // The place of a sensor decides, not its type: inside a taut-wire sector it can be removed,
    // inside its own unit the menu stays empty.
    QTest::newRow("sensor in a taut-wire sector") << "sectorSensor" << true << true
                                                  << QStringList{"Remove from sector"};
    QTest::newRow("sensor in its unit") << "unitSensor" << true << true << QStringList{};
    QTest::newRow("sound action of a sector") << "soundCopy" << true << true << QStringList{"Remove action"};
    // The only element here with both kinds of entry: it is an action of the sector and also a
    // drawn item that can be deleted.
    QTest::newRow("line of a sector") << "sectorLine" << true << true << QStringList{"Remove action", "Delete item"};
    QTest::newRow("label of the workspace") << "label" << true << true << QStringList{"Delete item"};
    QTest::newRow("energizer") << "energizer" << true << true << QStringList{};
    QTest::newRow("workspace") << "workspace" << true << true << QStringList{};
}

void TestAlarmActionEditor::menuEntriesFollowElementRightAndMode()
{
    QFETCH(QString, element);
    QFETCH(bool, right);
    QFETCH(bool, design);
    QFETCH(QStringList, entries);
    TreeModel &elements = workspaces->elements;
    Node *unit = newNode(QStringLiteral("TWS 1"), NodeType::TWSUnit);
    elements.insertNode(scene->rootNode(), 0, unit);
    Node *unitSensor = newNode(QStringLiteral("S1"), NodeType::TWSensor);
    elements.insertNode(unit, 0, unitSensor);
    Node *sectorSensor = newNode(QStringLiteral("S2"), NodeType::TWSensor);
    elements.insertNode(twSector->node(), 0, sectorSensor);
    // Gives sector(0, 0) its first child, which the table below looks up as "soundCopy"; the table
    // must therefore be built after this.
    editor->attachActions(sector(0, 0), {SoundAlarmCopies::makeCopy(*configuration->soundAlarms.first())});
    Node *sectorLine = newNode(QStringLiteral("fence9"), NodeType::Line);
    elements.insertNode(sector(1, 1), 0, sectorLine);
    const QHash<QString, Node *> nodes = {{"twSector", twSector->node()},
                                          {"sector", sector(0, 1)},
                                          {"gate", sector(0, 2)},
                                          {"sectorSensor", sectorSensor},
                                          {"unitSensor", unitSensor},
                                          {"soundCopy", sector(0, 0)->child(0)},
                                          {"sectorLine", sectorLine},
                                          {"label", label->node()},
                                          {"energizer", site->node()->child(0)},
                                          {"workspace", scene->rootNode()}};
    // Right, mode and current element must be set before the menu is built, for its entries are
    // made from them.
    mayConnect = right;
    designMode->setChecked(design);
    makeCurrent(nodes.value(element));
    QMenu menu;
    editor->buildMenu(&menu);
    QCOMPARE(entryTexts(menu), entries);
    for (const QAction *entry : menu.actions()) {
        // Each entry follows design mode, so in run mode the menu can be read but not used.
        QCOMPARE(entry->isEnabled(), design);
        // Entries that begin with "Remove" have no icon; the add and delete entries must have one.
        const bool hasIcon = !entry->text().startsWith(QLatin1String("Remove"));
        QCOMPARE(!entry->icon().isNull(), hasIcon);
    }
    // Delete item is not carried out by the editor but passed on to the action it was given, and
    // the spy counts that action's signal.
    QSignalSpy deleted(deleteItem.get(), &QAction::triggered);
    for (QAction *entry : menu.actions()) {
        if (entry->text() == QLatin1String("Delete item"))
            entry->trigger();
    }
    // The expected count depends on the entry being listed and not on the mode: the run mode row
    // triggers a disabled entry and still expects one signal.
    QCOMPARE(deleted.count(), entries.contains("Delete item") ? 1 : 0);
}

void TestAlarmActionEditor::sameSoundTwiceGivesTwoIndependentCopies()
{
    Node *siren = configuration->soundAlarms.first();
    for (Node *target : {sector(0, 0), twSector->node(), sector(2, 2)}) {
        // A new dialog for each target, so each round chooses the sound afresh and hands over a
        // new copy.
        ActionManagerDlg dialog;
        dialog.fill(scene);
        offeredRow(dialog, QStringLiteral("Sound action"), QStringLiteral("Siren"))->setSelected(true);
        editor->attachActions(target, dialog.chosenActions());
    }
    Node *first = sector(0, 0)->child(0);
    Node *second = twSector->node()->child(0);
    QVERIFY(first != second);
    QCOMPARE(SoundAlarmCopies::uuidOf(first), SoundAlarmCopies::uuidOf(siren));
    QCOMPARE(SoundAlarmCopies::uuidOf(second), SoundAlarmCopies::uuidOf(siren));
    QCOMPARE(first->data(1).value<SoundPaths>(), siren->data(1).value<SoundPaths>());
    // The configured alarm owns none of them.
    QCOMPARE(siren->childCount(), 0);
    // One copy for each of the three targets; the search starts at the root and so covers the site
    // and the taut-wire sector alike.
    QCOMPARE(SoundAlarmCopies::copiesBelow(workspaces->elements.rootNode(), SoundAlarmCopies::uuidOf(siren)).size(), 3);
    // Changing one copy's name must not show in the other, which would happen if the two shared
    // their data.
    first->setData(0, QStringLiteral("changed"));
    QCOMPARE(second->data(0).toString(), QStringLiteral("Siren"));

    // Offered again, it lists each sector or gate of the site that holds a copy.
    ActionManagerDlg dialog;
    dialog.fill(scene);
    QTreeWidgetItem *row = offeredRow(dialog, QStringLiteral("Sound action"), QStringLiteral("Siren"));
    // Two and not three: the third copy is in the taut-wire sector, which is not part of the
    // energizer site.
    QCOMPARE(row->childCount(), 2);
    QCOMPARE(row->child(0)->text(0), QStringLiteral("Ref energizer(Sector)"));
    QCOMPARE(row->child(0)->text(1), QStringLiteral("Energ1/Sector1"));
    QCOMPARE(row->child(1)->text(1), QStringLiteral("Energ3/Gate"));
    QCOMPARE(offeredRow(dialog, QStringLiteral("Sound action"), QStringLiteral("Bell"))->childCount(), 0);
}

// Each action is inserted at row 0 and pushes the earlier ones down. With the line taken first and
// the label second, the label ends at row 0 and the line at row 1.
void TestAlarmActionEditor::chosenActionsGoToRowZeroInReverseOrder()
{
    ActionManagerDlg dialog;
    dialog.fill(scene);
    QTreeWidget *offered = offeredTree(dialog);
    QCOMPARE(offered->columnCount(), 2);
    QCOMPARE(dialog.rootItem->text(0), QStringLiteral("Frontend failure action"));
    QTreeWidgetItem *visual = offeredRow(dialog, QStringLiteral("Visual action"), line->name());
    QTreeWidgetItem *text = offeredRow(dialog, QStringLiteral("Text action"), QStringLiteral("Main gate"));
    // Stops here when a row is not offered, before either pointer is used.
    QVERIFY(visual && text);
    // The rows without an action of their own are passed over.
    dialog.rootItem->setSelected(true);
    visual->setSelected(true);
    text->setSelected(true);
    makeCurrent(sector(0, 1));
    editor->attachActions(sector(0, 1), dialog.chosenActions());
    QCOMPARE(sector(0, 1)->childCount(), 2);
    QCOMPARE(sector(0, 1)->child(0), label->node());
    QCOMPARE(sector(0, 1)->child(1), line->node());
    QVERIFY(treeView->isExpanded(workspaces->elements.indexFromNode(sector(0, 1))));
}

// A map element is attached as itself and not as a copy, so a second attach has to take it out of
// the first sector. A sound, by contrast, can be in many sectors at once.
void TestAlarmActionEditor::visualActionMovesFromOneSectorToAnother()
{
    QSignalSpy look(editor.get(), &AlarmActionEditor::elementActionsChanged);
    editor->attachActions(sector(0, 0), {line->node()});
    editor->attachActions(sector(1, 0), {line->node()});
    QCOMPARE(line->node()->parent(), sector(1, 0));
    QCOMPARE(sector(0, 0)->childCount(), 0);
    // One signal for each attach; the move sends no extra one for the sector that lost the line.
    QCOMPARE(look.count(), 2);
    // The signal names the energizer above the changed sector, here the second one, and not the
    // sector itself.
    QCOMPARE(look.last().at(0).value<Node *>(), site->node()->child(1));
}

void TestAlarmActionEditor::removingASoundActionDeletesOnlyThatCopy()
{
    Node *siren = configuration->soundAlarms.first();
    editor->attachActions(sector(0, 0), {SoundAlarmCopies::makeCopy(*siren)});
    // The second copy, in another sector, has the same id; it shows whether removal goes by node
    // or by id.
    editor->attachActions(sector(0, 1), {SoundAlarmCopies::makeCopy(*siren)});
    QSignalSpy audit(editor.get(), &AlarmActionEditor::writeUserActionLog);
    makeCurrent(sector(0, 0)->child(0));
    editor->removeEnergAction();

    QCOMPARE(audit.count(), 1);
    QCOMPARE(audit.first().at(0).toString(), QStringLiteral("AlarmAction"));
    QCOMPARE(audit.first().at(1).toString(), QStringLiteral("From Energizer Energ1 removed AlarmAction Siren"));
    QCOMPARE(sector(0, 0)->childCount(), 0);
    QCOMPARE(sector(0, 1)->childCount(), 1);
    // Both configured alarms remain: what was removed is the attached copy, never its source.
    QCOMPARE(configuration->soundAlarms.size(), 2);
    QVERIFY(save->isEnabled());
}

void TestAlarmActionEditor::removingAVisualActionReturnsTheLine()
{
    // Blue differs from the black expected after the removal, so the shown colour and the saved
    // colour can be told apart.
    line->setConfiguredColor(Qt::blue);
    line->setVisualAlarm(2, Qt::red);
    // The label goes along as a second action that must stay in the sector when only the line is
    // removed.
    editor->attachActions(sector(0, 1), {line->node(), label->node()});
    QSignalSpy audit(editor.get(), &AlarmActionEditor::writeUserActionLog);
    makeCurrent(line->node());
    editor->removeEnergAction();

    QCOMPARE(audit.first().at(1).toString(),
             QStringLiteral("From Energizer Energ1 removed AlarmAction %1").arg(line->name()));
    // Unlike a sound copy, the line is not deleted: it goes back under the root of its workspace.
    QCOMPARE(line->node()->parent(), scene->rootNode());
    QCOMPARE(line->lineColor(), QColor(Qt::black));
    // Black only shows the line has left its zone: the colour it was given is saved.
    QCOMPARE(line->configuredColor(), QColor(Qt::blue));
    QVERIFY(line->alarmVisible());
    QCOMPARE(label->node()->parent(), sector(0, 1));
}

void TestAlarmActionEditor::removingASensorReturnsItToItsUnit_data()
{
    QTest::addColumn<bool>("nodeController");
    // Counted from zero, so the row named "channel 1" has 0. The plain sensor unit does not read
    // it.
    QTest::addColumn<int>("channel");
    QTest::newRow("sensor unit") << false << 0;
    QTest::newRow("node controller, channel 1") << true << 0;
    QTest::newRow("node controller, channel 2") << true << 1;
}

// The sensor starts in the taut-wire sector and must find its way home through its state twin
// alone, as nothing in the element tree links it to its unit. The two unit kinds are linked
// differently, and both end with the sensor between its neighbours S6 and S8.
void TestAlarmActionEditor::removingASensorReturnsItToItsUnit()
{
    QFETCH(bool, nodeController);
    QFETCH(int, channel);
    TreeModel &elements = workspaces->elements;
    // The unit as its element and state rows link it: element and state twins.
    Node *unitElement = newNode(QStringLiteral("Unit"), nodeController ? NodeType::TWNCUnit : NodeType::TWSUnit);
    elements.insertNode(scene->rootNode(), 0, unitElement);
    Node *unitState = newNode(QStringLiteral("Unit"), unitElement->type);
    unitState->setParent(stateRoot.get());
    Node *sensorState = newNode(QStringLiteral("S7"), NodeType::TWSensor);
    Node *sensor = newNode(QStringLiteral("S7"), NodeType::TWSensor);
    Node *home = nullptr;
    // A node controller has one level more: unit, node, two channels. One state row stands for the
    // sensor in both channels, so its parent leads only to the node, and the channel has to come
    // from elsewhere.
    if (nodeController) {
        Node *twNode = newNode(QStringLiteral("Node 1"), NodeType::TWNode);
        elements.insertNode(unitElement, 0, twNode);
        Node *channels[2] = {newNode(QStringLiteral("Ch1"), NodeType::TWNode), newNode(QStringLiteral("Ch2"), NodeType::TWNode)};
        elements.insertNode(twNode, 0, channels[0]);
        elements.insertNode(twNode, 1, channels[1]);
        Node *twNodeState = newNode(QStringLiteral("Node 1"), NodeType::TWNode);
        twNodeState->setParent(unitState);
        twNodeState->twin = twNode;
        sensorState->setParent(twNodeState);
        Node *otherChannel = newNode(QStringLiteral("S7"), NodeType::TWSensor);
        otherChannel->twin = sensorState;
        // The counterpart goes into the other channel: for channel 0 that is 1 - 0 = 1, for
        // channel 1 it is 1 - 1 = 0.
        elements.insertNode(channels[1 - channel], 0, otherChannel);
        // The position in this list is the channel. For channel 1 it is the counterpart, then the
        // sensor, so the sensor is found at index 1 and belongs in channels[1].
        sensorState->stateNodes = channel == 0 ? QVector<Node *>{sensor, otherChannel}
                                               : QVector<Node *>{otherChannel, sensor};
        home = channels[channel];
    } else {
        unitState->twin = unitElement;
        sensorState->setParent(unitState);
        home = unitElement;
    }
    sensorState->twin = sensor;
    sensor->twin = sensorState;
    // Its neighbours in the unit's report: it goes back between them.
    Node *stateParent = sensorState->parent();
    QVector<Node *> neighbours;
    for (const QString &name : {QStringLiteral("S6"), QStringLiteral("S8")}) {
        Node *state = newNode(name, NodeType::TWSensor);
        state->setParent(stateParent);
        neighbours << newNode(name, NodeType::TWSensor);
        neighbours.last()->twin = state;
        // Only the neighbours are placed at home, S6 at row 0 and S8 at row 1, which leaves the
        // gap the sensor has to come back to.
        elements.insertNode(home, home->childCount(), neighbours.last());
    }
    // The sensor's state row was added before those of its neighbours: S7, S6, S8. Moving it to
    // index 1 gives S6, S7, S8, the order the elements must follow.
    stateParent->children.move(stateParent->children.indexOf(sensorState), 1);
    elements.insertNode(twSector->node(), 0, sensor);
    // Gives the sector an alarm state first, so that the different state expected at the end can
    // only come from the removal.
    twSector->setVisualAlarm(2, Qt::red);

    QSignalSpy audit(editor.get(), &AlarmActionEditor::writeUserActionLog);
    makeCurrent(sensor);
    editor->removeSensor();
    QCOMPARE(audit.count(), 1);
    QCOMPARE(audit.first().at(1).toString(),
             QStringLiteral("From TWSector %1 removed Sensor S7").arg(twSector->node()->caption));
    // Compares the whole list, so a sensor put at the end, or added twice, fails as well.
    QCOMPARE(home->children, (QVector<Node *>{neighbours.at(0), sensor, neighbours.at(1)}));
    QCOMPARE(twSector->node()->childCount(), 0);
    QCOMPARE(twSector->visualAlarmState(), 8);
    QVERIFY(save->isEnabled());
}

// Covers two attaches that must change nothing in the element tree: one without a target and one
// that would close a loop.
void TestAlarmActionEditor::actionsForAVanishedElementAreDropped()
{
    // The action manager closed after its element went with its workspace: the
    // copies made for it go, the map elements stay where they are.
    editor->attachActions(nullptr, {SoundAlarmCopies::makeCopy(*configuration->soundAlarms.first()), line->node()});
    QCOMPARE(line->node()->parent(), scene->rootNode());
    // A search of the whole tree finds no copy, so the one made for the missing target was not
    // attached somewhere else.
    QCOMPARE(SoundAlarmCopies::copiesBelow(workspaces->elements.rootNode(),
                                           SoundAlarmCopies::uuidOf(configuration->soundAlarms.first()))
                 .size(),
             0);

    // An element cannot take its own ancestor.
    editor->attachActions(sector(0, 0), {site->node()});
    // The site is two levels above the sector, through its energizer. Had it been accepted, the
    // tree would contain itself, so it must still stand under the workspace root.
    QCOMPARE(site->node()->parent(), scene->rootNode());
}

QTEST_MAIN(TestAlarmActionEditor)
#include "tst_alarmactioneditor.moc"
