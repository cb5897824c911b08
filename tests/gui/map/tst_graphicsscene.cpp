/*
 * Drives a map scene with simulated clicks, drags and keys and checks what they leave in the
 * scene, the element tree, the undo stack and the signals. init() gives each test a scene in
 * design mode whose root node hangs in a plain tree; callbacks stand in for the tree model, and
 * factories supply the items that the drawing modes insert. Items come in by two ways: insert()
 * clicks like a user and leaves an undo step, while adopt() adds an item directly and leaves none,
 * so the step counts depend on which was used. A recurring concern is ownership: a deleted item is
 * held by the undo history, its node may hang in the tree, and clearing the scene or dropping a
 * step has to free each once.
 */
#include "EnergizerMap.h"
#include "MapTestItems.h"
#include "base/model/Node.h"
#include "gui/map/CornerGrabber.h"
#include "gui/map/GraphicsCircle.h"
#include "gui/map/GraphicsScene.h"
#include "gui/map/GraphicsTalvik.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QKeyEvent>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QUndoStack>
#include <QWindow>
#include <QtTest>

// The map scene: insert modes, select-mode gestures with their undo steps, deletion,
// the element tree kept in step, design and run mode with the blink phase, the grid,
// and clearing the scene under a live undo history.
class TestGraphicsScene : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsAsWorkspace();
    void defaultNames_data();
    void defaultNames();
    void nameExistsIgnoresLeftOutItem();
    void modeSetsItemFlags();
    void takingInConnectsOnce_data();
    void takingInConnectsOnce();
    void pressRecordsAndEnablesSave();
    void releaseOnBackgroundReportsNoItem();
    void insertPlacesOneItem();
    void undoInsertKeepsTreeRow();
    void clickOnEmptyCanvasReportsRoot();
    void pressReleasePushesOneMove();
    void dragIsUndoneInOneStep();
    void controlClickPushesNoMove();
    void deletingSelectionIsOneStep();
    void deletingMarksAChangeOnlyWhenSomethingWent_data();
    void deletingMarksAChangeOnlyWhenSomethingWent();
    void deletingNothingPushesNothing();
    void deletingSectorKeepsItsSensors();
    void undoDeletePutsSectorUnderLastSensorUnit();
    void designModeHoldsBlinkPhase();
    void runModeBlinksOnTicks();
    void gridStartsOnGridLine_data();
    void gridStartsOnGridLine();
    void noGridInRunMode();
    void lineModeStartsLine_data();
    void lineModeStartsLine();
    void lineModeFinishesLine();
    void lineMoveIsUndone();
    void keysMoveAndResizeSelection();
    void doubleClickShowsParams();
    void clearThenUndoTouchesNothingFreed();
    void droppedUndoStepsDeleteTheirItems();
    void itemsRidingOnALineGoWithIt_data();
    void itemsRidingOnALineGoWithIt();
    void clearingDeletesNodesNoTreeHolds();
    void insertedItemsShowInEveryViewOfTheTree();
    void runModeNeitherMovesNorDraws_data();
    void runModeNeitherMovesNorDraws();
    void leavingDesignModeDropsHandlesAndHistory();
    void runModeFixesTheSceneRect();
    void refusedEditGateLeavesTheMapAlone();
    void keyEditsAskTheGate_data();
    void keyEditsAskTheGate();

private:
    // Parent of the scene's root node, so nodes under the root count as held by a tree. It belongs
    // to the test and is deleted after the scene.
    Node *m_tree = nullptr;
    GraphicsScene *m_scene = nullptr;
    // A window whose one use is to receive key events. It is null until holdModifiers() first
    // needs it.
    QWindow *m_keyboard = nullptr;

    template<class Item>
    Item *adopt(Item *item, QPointF at = QPointF());
    TestMapItem *insert(GraphicsScene::Mode mode, QPointF at);
    void holdModifiers(Qt::KeyboardModifiers modifiers);
};

void TestGraphicsScene::initTestCase()
{
    // The nodeSelected signal carries a Node pointer, which the spies can store and return only
    // for a registered type.
    qRegisterMetaType<Node *>();
}

void TestGraphicsScene::init()
{
    m_tree = new Node(QStringLiteral("tree"));
    m_scene = new GraphicsScene(QStringLiteral("Untitled 1"), 3);
    m_scene->rootNode()->setParent(m_tree);
    // What the element tree model does, without the model.
    m_scene->setNodeChangedCallback([](Node *) { return true; });
    // Taking a node out detaches it and does not delete it, because the undo step may have to put
    // the same node back.
    m_scene->setNodeRemovedCallback([](Node *node) { node->setParent(nullptr); });
    m_scene->setNodeInsertedCallback([](Node *parent, int row, Node *node) { node->moveTo(parent, row); });
    // The modes the tests draw with; each factory call makes a new item. The sector has its own
    // node type, which the tests of tree order and deletion need.
    m_scene->setItemFactories({
        {GraphicsScene::TextMode, [] { return new TestMapItem(MapItemType::Label, 2); }},
        {GraphicsScene::SectorMode, [] { return new TestMapItem(MapItemType::Circle, NodeType::TWSector); }},
        {GraphicsScene::LineMode, [] { return new TestFenceLine; }},
    });
    // Tests therefore start in design mode, and those about run mode switch it off themselves.
    m_scene->setDesignMode(true);
}

// The scene goes before the tree, as the main window clears its scenes before its models.
void TestGraphicsScene::cleanup()
{
    // The modifier state belongs to the application, not to the scene, so a Control key left down
    // would change the next test's clicks. This comes before the window is deleted because the
    // release is sent through it.
    holdModifiers(Qt::NoModifier);
    delete m_scene;
    delete m_tree;
    delete m_keyboard;
    // holdModifiers() creates the window only when this is null, so a pointer left from the last
    // test would be used after its window was deleted.
    m_keyboard = nullptr;
}

// Puts an item into the scene and its node under the root without an undo step. Setting select
// mode at the end matters: the mode gives the items their movable and selectable flags, the new
// one included.
template<class Item>
Item *TestGraphicsScene::adopt(Item *item, QPointF at)
{
    item->setPosition(at);
    m_scene->addMapItem(item, false);
    item->node()->setParent(m_scene->rootNode());
    m_scene->setMode(GraphicsScene::SelectMode);
    return item;
}

// Inserts by a real click in the given mode and returns the topmost item at that place, or null if
// that is no TestMapItem. It works because the new item's position is the clicked point.
TestMapItem *TestGraphicsScene::insert(GraphicsScene::Mode mode, QPointF at)
{
    m_scene->setMode(mode);
    MapTest::click(*m_scene, at);
    return dynamic_cast<TestMapItem *>(m_scene->itemAt(at, QTransform()));
}

// The scene reads the application's keyboard state, which only window-system key
// events change.
namespace {

// Counts the handles among the item's direct children, without asking the item which ones it
// believes it has.
int handlesOf(const QGraphicsItem *item)
{
    int handles = 0;
    for (const QGraphicsItem *child : item->childItems())
        handles += dynamic_cast<const CornerGrabber *>(child) ? 1 : 0;
    return handles;
}

} // namespace

// Brings the application's modifier state to the given value by one key event and checks that it
// took. Releasing Control with no modifiers also ends a held Shift, since the state follows the
// modifiers sent with the event. A failed comparison in here returns from this helper only; the
// calling test runs on.
void TestGraphicsScene::holdModifiers(Qt::KeyboardModifiers modifiers)
{
    if (!m_keyboard)
        m_keyboard = new QWindow;
    if (modifiers == Qt::NoModifier)
        QTest::keyRelease(m_keyboard, Qt::Key_Control, Qt::NoModifier);
    else
        QTest::keyPress(m_keyboard, modifiers & Qt::ShiftModifier ? Qt::Key_Shift : Qt::Key_Control,
                        modifiers);
    QCOMPARE(QGuiApplication::keyboardModifiers(), modifiers);
}

void TestGraphicsScene::startsAsWorkspace()
{
    Node *root = m_scene->rootNode();
    QCOMPARE(root->type, int(NodeType::Workspace));
    QCOMPARE(root->columnCount(), 3);
    QCOMPARE(root->data(0).toString(), QStringLiteral("Untitled 1"));
    QCOMPARE(root->data(1).toString(), QString());
    QCOMPARE(m_scene->mode(), GraphicsScene::SelectMode);
    QCOMPARE(m_scene->gridSize(), 25);
    QCOMPARE(m_scene->handleSize(), 6);
    QVERIFY(m_scene->attachToLine());

    GraphicsScene noColumns(QStringLiteral("x"), 0);
    // The root needs a column for its name, so a count of 0 becomes 1.
    QCOMPARE(noColumns.rootNode()->columnCount(), 1);
}

// Each kind's own pattern is checked with the kinds (tst_mapkinds).
void TestGraphicsScene::defaultNames_data()
{
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("newType");
    QTest::addColumn<QString>("expected");
    const int label = MapItemType::Label;
    // item1 and item3 are taken, so the first free number is 2. Counting the two items and adding
    // one would give item3 again.
    QTest::newRow("first gap") << QList<int>{label, label} << QStringList{"item1", "item3"} << label
                               << "item2";
    QTest::newRow("other kinds do not count")
        << QList<int>{label} << QStringList{"fence1"} << int(MapItemType::Line) << "fence1";
    // The name is taken by a box, but a label looks only at labels, so both may be called item1.
    QTest::newRow("same pattern, other type")
        << QList<int>{int(MapItemType::Box)} << QStringList{"item1"} << label << "item1";
}

void TestGraphicsScene::defaultNames()
{
    QFETCH(QList<int>, types);
    QFETCH(QStringList, names);
    QFETCH(int, newType);
    QFETCH(QString, expected);
    for (int i = 0; i < types.size(); ++i)
        adopt(new TestMapItem(types.at(i)))->setName(names.at(i));
    QGraphicsItem *item = nullptr;
    if (newType == MapItemType::Line) {
        auto *line = new TestFenceLine;
        m_scene->addMapItem(line, false);
        line->node()->setParent(m_scene->rootNode());
        item = line;
    } else {
        item = adopt(new TestMapItem(newType));
    }
    // The item is already in the scene and the tree at this point, still without the name, and
    // must not stand in its own way.
    m_scene->assignDefaultName(item);
    QCOMPARE(GraphicsHelperClass::of(item)->name(), expected);
}

void TestGraphicsScene::nameExistsIgnoresLeftOutItem()
{
    TestMapItem *a = adopt(new TestMapItem);
    a->setName(QStringLiteral("gate"));
    TestMapItem *b = adopt(new TestMapItem(MapItemType::Triangle));
    // The first argument is the item left out of the search. For the second item the name is
    // taken; for the one that bears it, it is free. With null nobody is left out, and 'Gate' is
    // still free because case counts.
    QVERIFY(m_scene->nameExists(b, QStringLiteral("gate")));
    QVERIFY(!m_scene->nameExists(a, QStringLiteral("gate")));
    QVERIFY(!m_scene->nameExists(nullptr, QStringLiteral("Gate")));
}

// Choosing a drawing mode takes both flags away from items already on the map, so a press there
// cannot pick one up. Going back to select mode returns them.
void TestGraphicsScene::modeSetsItemFlags()
{
    TestMapItem *item = adopt(new TestMapItem);
    m_scene->setMode(GraphicsScene::LineMode);
    QVERIFY(!(item->flags() & QGraphicsItem::ItemIsMovable));
    QVERIFY(!(item->flags() & QGraphicsItem::ItemIsSelectable));
    m_scene->setMode(GraphicsScene::SelectMode);
    QVERIFY(item->flags() & QGraphicsItem::ItemIsMovable);
    QVERIFY(item->flags() & QGraphicsItem::ItemIsSelectable);
}

void TestGraphicsScene::takingInConnectsOnce_data()
{
    QTest::addColumn<bool>("alreadyWired");
    QTest::addColumn<int>("connections");
    QTest::newRow("new item") << false << 1;
    QTest::newRow("back from undo") << true << 0;
}

// An item taken in twice is connected once; one back from undo keeps what it had.
// Its selection reaches the scene by a call, once, however it came in.
void TestGraphicsScene::takingInConnectsOnce()
{
    QFETCH(bool, alreadyWired);
    QFETCH(int, connections);
    auto *item = new TestMapItem;
    // Adds the item, takes it out and adds it again, so it ends up in the scene after two
    // additions. A connection made by each of them would show below as double counts.
    for (int i = 0; i < 2; ++i) {
        m_scene->addMapItem(item, alreadyWired);
        if (i == 0)
            m_scene->removeItem(item);
    }
    item->node()->setParent(m_scene->rootNode());
    QSignalSpy selectedNode(m_scene, &GraphicsScene::nodeSelected);
    // Design mode was on already, yet setting it again sends one tick, which is the one counted
    // below.
    m_scene->setDesignMode(true);
    emit m_scene->setBtnState(nullptr);
    MapTest::click(*m_scene, item->sceneBoundingRect().center());
    QCOMPARE(item->ticks, connections);
    QCOMPARE(item->buttonStates, connections);
    // One connection brings two requests by now, so a doubly connected item would show 4.
    QCOMPARE(item->connectRequests, 2 * connections);
    // The same in both rows, even for the item with no connections, because the selection does not
    // travel over them.
    QCOMPARE(selectedNode.count(), 1);
    QCOMPARE(selectedNode.at(0).at(0).value<Node *>(), item->node());
    QVERIFY(item->designMode());
}

// Only an item that moved is a change: a press and release in place is none.
void TestGraphicsScene::pressRecordsAndEnablesSave()
{
    QAction save;
    save.setEnabled(false);
    m_scene->setActions(&save, nullptr);
    m_scene->setDesignMode(true);
    TestMapItem *item = adopt(new TestMapItem, QPointF(100, 100));
    MapTest::sendMouse(*m_scene, QEvent::GraphicsSceneMousePress, QPointF(500, 500));
    // A press starts recording even where there is no item; the release that follows finds nothing
    // to record.
    QVERIFY(m_scene->isRecording());
    MapTest::sendMouse(*m_scene, QEvent::GraphicsSceneMouseRelease, QPointF(500, 500));
    QVERIFY(!save.isEnabled());   // nothing pressed, nothing recorded
    MapTest::click(*m_scene, QPointF(150, 150));
    QVERIFY(!save.isEnabled());   // pressed in place: not moved
    // The item is 20 further right at the end, at x 120. This is the first gesture here that
    // changes the map, so the save action comes on now.
    MapTest::drag(*m_scene, QPointF(150, 150), QPointF(170, 150));
    QCOMPARE(item->pos(), QPointF(120, 100));
    QVERIFY(save.isEnabled());
    QSignalSpy position(m_scene, &GraphicsScene::mousePos);
    // No button is down here: the position is reported for each move, not just during a drag.
    MapTest::sendMouse(*m_scene, QEvent::GraphicsSceneMouseMove, QPointF(160, 170));
    QCOMPARE(position.count(), 1);
    QCOMPARE(position.at(0).at(0).toPointF(), QPointF(160, 170));
}

void TestGraphicsScene::releaseOnBackgroundReportsNoItem()
{
    TestMapItem *background = adopt(new TestMapItem(MapItemType::Box, NodeType::Picture));
    background->setWidth(1000);
    background->setHeight(800);
    // The background covers the clicked point, yet the release has to report null and the double
    // click must open nothing, as if the canvas were empty there.
    m_scene->setBackgroundItem(background);
    QSignalSpy clicked(m_scene, &GraphicsScene::itemClicked);
    QSignalSpy params(m_scene, &GraphicsScene::showParams);
    MapTest::sendMouse(*m_scene, QEvent::GraphicsSceneMouseRelease, QPointF(400, 400));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).value<QGraphicsItem *>(), nullptr);
    MapTest::sendMouse(*m_scene, QEvent::GraphicsSceneMouseDoubleClick, QPointF(400, 400));
    QCOMPARE(params.count(), 0);
}

// One click in a drawing mode does the whole insertion: the item is placed, named, put under the
// root and selected, one undo step is pushed, saving is enabled and the scene returns to select
// mode, with the action for it checked.
void TestGraphicsScene::insertPlacesOneItem()
{
    QAction save;
    save.setEnabled(false);
    QAction select;
    select.setCheckable(true);
    m_scene->setActions(&save, &select);
    QSignalSpy added(m_scene, &GraphicsScene::itemAdded);
    QSignalSpy selectedNode(m_scene, &GraphicsScene::nodeSelected);

    TestMapItem *label = insert(GraphicsScene::TextMode, QPointF(50, 60));
    QVERIFY(label);
    QCOMPARE(label->pos(), QPointF(50, 60));
    QCOMPARE(label->name(), QStringLiteral("item1"));
    QCOMPARE(label->node()->parent(), m_scene->rootNode());
    QCOMPARE(m_scene->undoStack()->count(), 1);
    QCOMPARE(m_scene->undoStack()->text(0), QStringLiteral("Add"));
    QCOMPARE(m_scene->mode(), GraphicsScene::SelectMode);
    QCOMPARE(added.count(), 1);
    QVERIFY(save.isEnabled());
    QVERIFY(select.isChecked());
    QVERIFY(label->isSelected());
    QCOMPARE(selectedNode.last().at(0).value<Node *>(), label->node());
    // Wired to the blink tick: entering design mode sends one.
    QCOMPARE(label->ticks, 0);
    m_scene->setDesignMode(true);
    QCOMPARE(label->ticks, 1);

    // One click, one item: the next click selects.
    MapTest::click(*m_scene, QPointF(300, 300));
    // The second click falls beside the label and deselects it. Its handles are items of the scene
    // too, so a count of 1 also shows that they are gone.
    QCOMPARE(m_scene->items().size(), 1);
}

// Undoing an insertion takes the item out of the scene but leaves its row in the tree. Redo must
// therefore find that row and not add a second one, so the count is 1 both times.
void TestGraphicsScene::undoInsertKeepsTreeRow()
{
    TestMapItem *label = insert(GraphicsScene::TextMode, QPointF(50, 60));
    m_scene->undoStack()->undo();
    QVERIFY(!label->scene());
    QCOMPARE(m_scene->rootNode()->childCount(), 1);
    m_scene->undoStack()->redo();
    QCOMPARE(label->scene(), m_scene);
    QCOMPARE(label->pos(), QPointF(50, 60));
    QCOMPARE(m_scene->rootNode()->childCount(), 1);
}

void TestGraphicsScene::clickOnEmptyCanvasReportsRoot()
{
    TestMapItem *item = adopt(new TestMapItem, QPointF(100, 100));
    // Selects with handles, so that the click on empty canvas has both a selection and handles to
    // remove.
    item->setItemSelected(true);
    QSignalSpy selectedNode(m_scene, &GraphicsScene::nodeSelected);
    QSignalSpy clicked(m_scene, &GraphicsScene::itemClicked);
    MapTest::click(*m_scene, QPointF(500, 500));
    QVERIFY(!item->isSelected());
    QVERIFY(!item->grabber(0));
    QCOMPARE(selectedNode.count(), 1);
    // With nothing under the mouse, the selected node is the workspace's root, not null, while
    // itemClicked does report null.
    QCOMPARE(selectedNode.at(0).at(0).value<Node *>(), m_scene->rootNode());
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).value<QGraphicsItem *>(), nullptr);
    QCOMPARE(m_scene->undoStack()->count(), 0);
}

// A press and release in place still pushes a step, although it does not enable saving. Anyone
// changing this has to keep the two apart: the step count and the mark of a changed map follow
// different rules.
void TestGraphicsScene::pressReleasePushesOneMove()
{
    TestMapItem *item = adopt(new TestMapItem, QPointF(100, 100));
    MapTest::click(*m_scene, QPointF(150, 130));
    QCOMPARE(m_scene->undoStack()->count(), 1);
    QVERIFY(!m_scene->isRecording());
    // Deselected before the undo, and again before the redo, so that the checks show the step
    // itself selecting the item it acts on.
    item->setItemSelected(false);
    m_scene->undoStack()->undo();
    QCOMPARE(item->pos(), QPointF(100, 100));
    QCOMPARE(item->width(), 200.0);
    QVERIFY(item->isSelected());
    item->setItemSelected(false);
    m_scene->undoStack()->redo();
    QCOMPARE(item->pos(), QPointF(100, 100));
    QVERIFY(item->isSelected());
}

// The item follows the mouse by (40, 20) from where it stood, wherever on it the press fell. The
// moves in between leave no steps of their own.
void TestGraphicsScene::dragIsUndoneInOneStep()
{
    TestMapItem *item = adopt(new TestMapItem, QPointF(100, 100));
    MapTest::drag(*m_scene, QPointF(150, 130), QPointF(190, 150));
    QCOMPARE(item->pos(), QPointF(140, 120));
    QCOMPARE(m_scene->undoStack()->count(), 1);
    m_scene->undoStack()->undo();
    QCOMPARE(item->pos(), QPointF(100, 100));
    m_scene->undoStack()->redo();
    QCOMPARE(item->pos(), QPointF(140, 120));
}

// The same click without Control pushes a step, as pressReleasePushesOneMove() shows; with Control
// held, none may appear.
void TestGraphicsScene::controlClickPushesNoMove()
{
    adopt(new TestMapItem, QPointF(100, 100));
    holdModifiers(Qt::ControlModifier);
    MapTest::click(*m_scene, QPointF(150, 130));
    QCOMPARE(m_scene->undoStack()->count(), 0);
}

void TestGraphicsScene::deletingMarksAChangeOnlyWhenSomethingWent_data()
{
    QTest::addColumn<bool>("design");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("design mode") << true << true;
    QTest::newRow("run mode") << false << false;
}

// Only design mode edits the map: outside it a selected item stays and nothing counts
// as changed.
void TestGraphicsScene::deletingMarksAChangeOnlyWhenSomethingWent()
{
    QFETCH(bool, design);
    QFETCH(bool, deleted);
    QAction save;
    save.setEnabled(false);
    m_scene->setActions(&save, nullptr);
    TestMapItem *item = adopt(new TestMapItem, QPointF(0, 0));
    item->setSelected(true);
    // Comes after the item was selected on purpose. Going to run mode also drops the selection, as
    // leavingDesignModeDropsHandlesAndHistory() checks, so in that row there is nothing left for
    // deleteSelected() to take.
    m_scene->setDesignMode(design);

    m_scene->deleteSelected();

    // A deleted item's node has no parent but still exists, so it can be read here.
    QCOMPARE(item->node()->parent() == nullptr, deleted);
    QCOMPARE(m_scene->undoStack()->count(), deleted ? 1 : 0);
    QCOMPARE(save.isEnabled(), deleted);
}

void TestGraphicsScene::deletingSelectionIsOneStep()
{
    QList<TestMapItem *> items;
    for (int i = 0; i < 3; ++i)
        items.append(adopt(new TestMapItem, QPointF(0, 100 * i)));
    // Added last, so its row is 3, after the three that go. It moves up to row 0 while they are
    // away.
    TestMapItem *kept = adopt(new TestMapItem, QPointF(400, 0));
    for (TestMapItem *item : items)
        item->setSelected(true);
    Node *root = m_scene->rootNode();

    m_scene->deleteSelected();
    QCOMPARE(m_scene->undoStack()->count(), 1);
    QCOMPARE(m_scene->undoStack()->text(0), QStringLiteral("Delete"));
    QCOMPARE(m_scene->items().size(), 1);
    QCOMPARE(root->childCount(), 1);
    QCOMPARE(root->child(0), kept->node());
    for (TestMapItem *item : items)
        QVERIFY(!item->node()->parent());

    m_scene->undoStack()->undo();
    QCOMPARE(root->childCount(), 4);
    // Back in row 3, so undo puts the three nodes in front of it again and does not append them.
    // Their order among themselves is left open by the check below.
    QCOMPARE(root->child(3), kept->node());
    for (TestMapItem *item : items) {
        QCOMPARE(item->scene(), m_scene);
        QVERIFY(root->children.indexOf(item->node()) < 3);
    }

    m_scene->undoStack()->redo();
    QCOMPARE(root->childCount(), 1);
    QCOMPARE(m_scene->items().size(), 1);
}

void TestGraphicsScene::deletingNothingPushesNothing()
{
    QAction save;
    save.setEnabled(false);
    m_scene->setActions(&save, nullptr);
    QSignalSpy selectedNode(m_scene, &GraphicsScene::nodeSelected);
    // With nothing selected the call still reports the root as the selected node, once, but pushes
    // no step and leaves saving disabled.
    m_scene->deleteSelected();
    QCOMPARE(m_scene->undoStack()->count(), 0);
    QCOMPARE(selectedNode.count(), 1);
    QCOMPARE(selectedNode.at(0).at(0).value<Node *>(), m_scene->rootNode());
    // Nothing went: the workspace is as it was.
    QVERIFY(!save.isEnabled());
}

// The sensors are nodes below the sector's node. Deleting the sector moves them up to the root, so
// its two children afterwards are the sensors and the sector's node is left empty.
void TestGraphicsScene::deletingSectorKeepsItsSensors()
{
    GraphicsCircle *sector = adopt(new GraphicsCircle);
    Node *first = new Node(QStringLiteral("Sensor1"), sector->node());
    Node *second = new Node(QStringLiteral("Sensor2"), sector->node());
    sector->setSelected(true);
    m_scene->deleteSelected();
    Node *root = m_scene->rootNode();
    QCOMPARE(root->childCount(), 2);
    QVERIFY(root->children.contains(first));
    QVERIFY(root->children.contains(second));
    QCOMPARE(sector->node()->childCount(), 0);
}

// Where a restored sector goes depends on the rows there are: under the last row whose twin is a
// sensor unit, not back to its former place. The row after the units has no such twin and shows
// that being last in the tree is not enough.
void TestGraphicsScene::undoDeletePutsSectorUnderLastSensorUnit()
{
    Node *root = m_scene->rootNode();
    Node unitState(QStringLiteral("TWS"));
    unitState.type = NodeType::TWSUnit;
    Node *firstUnit = new Node(QStringLiteral("TWS 1"), root);
    firstUnit->twin = &unitState;
    Node *lastUnit = new Node(QStringLiteral("TWS 2"), root);
    lastUnit->twin = &unitState;
    new Node(QStringLiteral("not a unit"), root);
    GraphicsCircle *sector = adopt(new GraphicsCircle);
    new Node(QStringLiteral("Sensor1"), sector->node());

    sector->setSelected(true);
    m_scene->deleteSelected();
    m_scene->undoStack()->undo();
    QCOMPARE(sector->scene(), m_scene);
    QCOMPARE(sector->node()->parent(), lastUnit);
    QCOMPARE(lastUnit->child(0), sector->node());
    // Undo brings back the sector without its sensor, which the deletion had moved away and which
    // stays where it went.
    QCOMPARE(sector->node()->childCount(), 0);
    QCOMPARE(firstUnit->childCount(), 0);
}

// In design mode the timer changes nothing: two calls send no tick and the phase stays on, so
// alarms remain visible while editing. Leaving design mode sends no tick, while entering it sends
// one with the phase on.
void TestGraphicsScene::designModeHoldsBlinkPhase()
{
    TestMapItem *item = adopt(new TestMapItem);
    item->setVisualAlarmState(2);
    QSignalSpy ticks(m_scene, &GraphicsScene::timerTick);
    m_scene->afterTimer();
    m_scene->afterTimer();
    QCOMPARE(ticks.count(), 0);
    QVERIFY(m_scene->blinkPhase());
    QVERIFY(item->isEnabled());

    m_scene->setDesignMode(false);
    QCOMPARE(ticks.count(), 0);
    // An item of this kind is disabled in run mode and takes no mouse there.
    QVERIFY(!item->isEnabled());
    m_scene->setDesignMode(true);
    QCOMPARE(ticks.count(), 1);
    QCOMPARE(ticks.at(0).at(0).toBool(), true);
}

void TestGraphicsScene::runModeBlinksOnTicks()
{
    TestMapItem *alarm = adopt(new TestMapItem);
    alarm->setVisualAlarmState(2);
    TestMapItem *calm = adopt(new TestMapItem);
    calm->setVisualAlarmState(0);
    m_scene->setDesignMode(false);
    QSignalSpy ticks(m_scene, &GraphicsScene::timerTick);
    QList<int> alarmSeen;
    for (int second = 0; second < 4; ++second) {
        m_scene->afterTimer();
        alarmSeen.append(alarm->alarmVisible());
        QCOMPARE(calm->alarmVisible(), 1);
    }
    // The phase is on when run mode starts, so the first tick hides the alarm and the second shows
    // it again. The item in state 0 stays visible through all four.
    QCOMPARE(alarmSeen, (QList<int>{0, 1, 0, 1}));
    QCOMPARE(ticks.count(), 4);
}

void TestGraphicsScene::gridStartsOnGridLine_data()
{
    QTest::addColumn<QPointF>("exposedTopLeft");
    QTest::addColumn<int>("firstLineOffset");   // pixels from the exposed left edge
    // Lines lie at multiples of 25. From -30 the first one to the right is -25, five pixels in;
    // from 30 it is 50, twenty pixels in. Plain integer division would give 25 for the second,
    // which lies left of the exposed area.
    QTest::newRow("left -30 starts at -25") << QPointF(-30, 0) << 5;
    QTest::newRow("left 30 starts at 50") << QPointF(30, 0) << 20;
    QTest::newRow("left on a line") << QPointF(50, 0) << 0;
}

void TestGraphicsScene::gridStartsOnGridLine()
{
    QFETCH(QPointF, exposedTopLeft);
    QFETCH(int, firstLineOffset);
    QImage image(60, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Source and target are both 60 by 60, so a pixel is a scene unit. The source starts at y 3,
    // which puts the horizontal lines on rows 22 and 47, clear of the row sampled below.
    m_scene->render(&painter, QRectF(0, 0, 60, 60), QRectF(exposedTopLeft + QPointF(0, 3), QSizeF(60, 60)));
    painter.end();
    // Row 10 crosses only vertical lines.
    for (int x = 0; x < firstLineOffset; ++x)
        QCOMPARE(image.pixelColor(x, 10), QColor(Qt::white));
    QVERIFY(image.pixelColor(firstLineOffset, 10) != QColor(Qt::white));
    // The largest offset is 20, so the next line is at 45 at most and still inside the image.
    QVERIFY(image.pixelColor(firstLineOffset + 25, 10) != QColor(Qt::white));
}

void TestGraphicsScene::noGridInRunMode()
{
    m_scene->setDesignMode(false);
    QImage image(60, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    m_scene->render(&painter, QRectF(0, 0, 60, 60), QRectF(0, 0, 60, 60));
    painter.end();
    QImage white(60, 60, QImage::Format_ARGB32);
    white.fill(Qt::white);
    QCOMPARE(image, white);
}

void TestGraphicsScene::lineModeStartsLine_data()
{
    QTest::addColumn<bool>("control");
    QTest::addColumn<QPointF>("second");
    // A plain press starts the line with its second point 60 to the right. With Control held both
    // points fall together on the press.
    QTest::newRow("plain") << false << QPointF(160, 100);
    QTest::newRow("control") << true << QPointF(100, 100);
}

void TestGraphicsScene::lineModeStartsLine()
{
    QFETCH(bool, control);
    QFETCH(QPointF, second);
    if (control)
        holdModifiers(Qt::ControlModifier);
    m_scene->setMode(GraphicsScene::LineMode);
    MapTest::sendMouse(*m_scene, QEvent::GraphicsSceneMousePress, QPointF(100, 100));
    LineHelper *line = m_scene->lineInProgress();
    QVERIFY(line);
    QCOMPARE(line->points(), (QList<QPointF>{QPointF(100, 100), second}));
    QVERIFY(line->graphicsItem()->isSelected());
    // A second press does not start another line.
    MapTest::sendMouse(*m_scene, QEvent::GraphicsSceneMousePress, QPointF(300, 300));
    QCOMPARE(m_scene->lineInProgress(), line);
    // The line is selected here but has no handles while it is being drawn; they would raise the
    // count.
    QCOMPARE(m_scene->items().size(), 2);   // the line and its lightning mark
}

// Follows a line from press to finish. A move shifts the last point; a release with Control fixes
// it and adds a new one, so the line goes on; a release without Control ends it. Naming, the row
// in the tree and the single undo step are checked after that end.
void TestGraphicsScene::lineModeFinishesLine()
{
    m_scene->setMode(GraphicsScene::LineMode);
    MapTest::sendMouse(*m_scene, QEvent::GraphicsSceneMousePress, QPointF(100, 100));
    LineHelper *line = m_scene->lineInProgress();
    MapTest::sendMouse(*m_scene, QEvent::GraphicsSceneMouseMove, QPointF(200, 150));
    QCOMPARE(line->points().last(), QPointF(200, 150));
    holdModifiers(Qt::ControlModifier);
    MapTest::sendMouse(*m_scene, QEvent::GraphicsSceneMouseRelease, QPointF(200, 150));
    // Third point added: it is the one the next move takes to (300, 120).
    QCOMPARE(line->points().size(), 3);
    QCOMPARE(m_scene->lineInProgress(), line);
    holdModifiers(Qt::NoModifier);
    MapTest::sendMouse(*m_scene, QEvent::GraphicsSceneMouseMove, QPointF(300, 120));
    // Created just before the last release, so it counts the finish alone and not the selection
    // made when the line was started.
    QSignalSpy selected(line, &LineHelper::selected);
    MapTest::sendMouse(*m_scene, QEvent::GraphicsSceneMouseRelease, QPointF(300, 120));
    QVERIFY(!m_scene->lineInProgress());
    QCOMPARE(line->points(), (QList<QPointF>{{100, 100}, {200, 150}, {300, 120}}));
    QCOMPARE(line->name(), QStringLiteral("fence1"));
    QCOMPARE(line->node()->parent(), m_scene->rootNode());
    QCOMPARE(m_scene->mode(), GraphicsScene::SelectMode);
    QCOMPARE(m_scene->undoStack()->count(), 1);
    QCOMPARE(selected.count(), 1);
    // A freshly finished line has its mark far above the other items, unlike the small step above
    // the line that setting its points gives.
    QCOMPARE(line->icon()->zValue(), 1000.0);
}

void TestGraphicsScene::lineMoveIsUndone()
{
    auto *line = new TestFenceLine;
    line->setPoints({{100, 100}, {200, 100}});
    m_scene->addMapItem(line, false);
    line->node()->setParent(m_scene->rootNode());
    m_scene->setMode(GraphicsScene::SelectMode);
    MapTest::sendMouse(*m_scene, QEvent::GraphicsSceneMousePress, QPointF(150, 100));
    QVERIFY(m_scene->isRecording());
    // The line is changed directly while the press is being recorded, not by the mouse. The
    // release then finds a new position and new points together, and one step has to restore both.
    line->setLinePos(QPointF(30, 40));
    line->moveLastPoint(QPointF(250, 120));
    MapTest::sendMouse(*m_scene, QEvent::GraphicsSceneMouseRelease, QPointF(180, 140));
    QCOMPARE(m_scene->undoStack()->count(), 1);
    m_scene->undoStack()->undo();
    QCOMPARE(line->pos(), QPointF(0, 0));
    QCOMPARE(line->points(), (QList<QPointF>{{100, 100}, {200, 100}}));
    m_scene->undoStack()->redo();
    QCOMPARE(line->pos(), QPointF(30, 40));
    QCOMPARE(line->points().last(), QPointF(250, 120));
}

void TestGraphicsScene::keysMoveAndResizeSelection()
{
    TestMapItem *item = adopt(new TestMapItem, QPointF(100, 100));
    item->setSelected(true);
    // Sends the key straight to the scene. The event takes its modifiers from the application's
    // state, so holdModifiers() has to be called before it.
    auto key = [this](int code) {
        QKeyEvent press(QEvent::KeyPress, code, QGuiApplication::keyboardModifiers());
        QApplication::sendEvent(m_scene, &press);
    };
    holdModifiers(Qt::ControlModifier);
    key(Qt::Key_Right);
    key(Qt::Key_Up);
    // Control with an arrow moves by one unit, and up means a smaller y: (100, 100) becomes (101,
    // 99).
    QCOMPARE(item->pos(), QPointF(101, 99));
    holdModifiers(Qt::ShiftModifier);
    key(Qt::Key_Left);
    key(Qt::Key_Down);
    // Shift with an arrow changes the size by one, left making it narrower and down making it
    // taller: 200 by 80 becomes 199 by 81.
    QCOMPARE(QSizeF(item->width(), item->height()), QSizeF(199, 81));
    // Four key edits and no step: moves and resizes by key cannot be undone, while deleting by key
    // can.
    QCOMPARE(m_scene->undoStack()->count(), 0);
    holdModifiers(Qt::NoModifier);
    key(Qt::Key_Delete);
    QVERIFY(!item->scene());
    QCOMPARE(m_scene->undoStack()->count(), 1);
}

void TestGraphicsScene::doubleClickShowsParams()
{
    TestMapItem *label = adopt(new TestMapItem, QPointF(0, 0));
    label->showsParams = true;
    TestMapItem *site = adopt(new TestMapItem(MapItemType::Talvik, NodeType::Stage), QPointF(300, 0));
    QSignalSpy params(m_scene, &GraphicsScene::showParams);
    MapTest::sendMouse(*m_scene, QEvent::GraphicsSceneMouseDoubleClick, QPointF(50, 40));
    MapTest::sendMouse(*m_scene, QEvent::GraphicsSceneMouseDoubleClick, QPointF(350, 40));
    MapTest::sendMouse(*m_scene, QEvent::GraphicsSceneMouseDoubleClick, QPointF(900, 900));
    // Three double clicks, on the label, on the site and on empty canvas, and only the item with
    // showsParams set is reported.
    QCOMPARE(params.count(), 1);
    QCOMPARE(params.at(0).at(0).value<QGraphicsItem *>(), label);
    Q_UNUSED(site)
}

// Clearing a scene destroys its items; nothing in the undo history, the gesture
// records or the line in progress may reach them afterwards (AddressSanitizer).
void TestGraphicsScene::clearThenUndoTouchesNothingFreed()
{
    TestMapItem *moved = insert(GraphicsScene::TextMode, QPointF(50, 60));
    MapTest::drag(*m_scene, QPointF(60, 70), QPointF(90, 90));
    TestMapItem *deleted = adopt(new TestMapItem, QPointF(400, 400));
    deleted->setSelected(true);
    m_scene->deleteSelected();
    // A press without a release leaves a gesture record pointing at the item when the scene is
    // cleared. The next two lines add a line still being drawn, so all three kinds of holder are
    // live at once.
    MapTest::sendMouse(*m_scene, QEvent::GraphicsSceneMousePress, moved->pos() + QPointF(5, 5));
    m_scene->setMode(GraphicsScene::LineMode);
    MapTest::sendMouse(*m_scene, QEvent::GraphicsSceneMousePress, QPointF(500, 500));
    QVERIFY(m_scene->lineInProgress());
    QVERIFY(m_scene->undoStack()->count() >= 3);

    // The tree keeps the nodes of the cleared items, as the main window's models do.
    m_scene->clear();
    QCOMPARE(m_scene->items().size(), 0);
    QCOMPARE(m_scene->undoStack()->count(), 0);
    QVERIFY(!m_scene->lineInProgress());
    // The history is empty, so these do nothing; a step that survived the clearing would reach a
    // freed item here. The move and release below do the same for the gesture record and the line.
    m_scene->undoStack()->undo();
    m_scene->undoStack()->redo();
    MapTest::sendMouse(*m_scene, QEvent::GraphicsSceneMouseMove, QPointF(10, 10));
    MapTest::sendMouse(*m_scene, QEvent::GraphicsSceneMouseRelease, QPointF(10, 10));
    QCOMPARE(m_scene->undoStack()->count(), 0);
}

// Covers the item that only an undo step keeps alive. After the undo the first label is out of the
// scene; pushing another step makes QUndoStack delete the undone one, and the item and its row
// have to go with it.
void TestGraphicsScene::droppedUndoStepsDeleteTheirItems()
{
    insert(GraphicsScene::TextMode, QPointF(50, 60));
    m_scene->undoStack()->undo();
    // A new step drops the undone insertion, and with it the only holder of its item;
    // the item's node leaves the tree with it.
    TestMapItem *second = insert(GraphicsScene::TextMode, QPointF(300, 60));
    QCOMPARE(m_scene->undoStack()->count(), 1);
    QCOMPARE(m_scene->rootNode()->children, QVector<Node *>{second->node()});
    for (const Node *node : qAsConst(m_scene->rootNode()->children))
        QCOMPARE(node->graphicsItem->scene(), m_scene);
    TestMapItem *kept = adopt(new TestMapItem, QPointF(0, 300));
    kept->setSelected(true);
    // The test ends with this deletion in the history on purpose: cleanup() then has to free an
    // item that is in no scene and held by a step.
    m_scene->deleteSelected();
}

void TestGraphicsScene::itemsRidingOnALineGoWithIt_data()
{
    QTest::addColumn<bool>("riderSelected");
    QTest::newRow("line selected") << false;
    QTest::newRow("line and rider selected") << true;
}

// A marker attached to a fence line is its child item: deleting the line takes it
// along, undoing brings both back as they were, and when the history drops the step
// both go for good, each once, with their rows of the element tree.
void TestGraphicsScene::itemsRidingOnALineGoWithIt()
{
    QFETCH(bool, riderSelected);
    auto *line = new TestFenceLine;
    m_scene->addMapItem(line, false);
    line->node()->setParent(m_scene->rootNode());
    line->setPoints({QPointF(0, 0), QPointF(200, 0)});
    TestMapItem *rider = adopt(new TestMapItem, QPointF(100, 0));
    // Only the graphics parent changes. The rider's node stays a row of its own under the root,
    // beside the line's.
    rider->setParentItem(line);
    Node *root = m_scene->rootNode();
    QCOMPARE(root->childCount(), 2);

    line->setSelected(true);
    rider->setSelected(riderSelected);
    m_scene->deleteSelected();
    QVERIFY(!line->scene());
    QVERIFY(!rider->scene());
    // The rider leaves the scene either way, but its row goes only if it was selected itself. With
    // the line alone selected, one row is left until the step is dropped.
    QCOMPARE(root->childCount(), riderSelected ? 0 : 1);
    m_scene->undoStack()->undo();
    QCOMPARE(line->scene(), m_scene);
    QCOMPARE(rider->parentItem(), line);
    QCOMPARE(root->childCount(), 2);
    // Puts the deletion in force again, so the history is the holder of both items when it is
    // cleared next. In the row where both were selected, the rider must not be freed a second
    // time.
    m_scene->undoStack()->redo();

    m_scene->undoStack()->clear();
    // Now the rider's row has gone too, even where the deletion had left it in the tree.
    QCOMPARE(root->childCount(), 0);
}

// Nodes that hang in no tree (an item taken in before the tree has it, a background
// picture, a line being drawn) go with the scene's items; the tree keeps the others.
void TestGraphicsScene::clearingDeletesNodesNoTreeHolds()
{
    auto *loose = new TestMapItem;
    m_scene->addMapItem(loose, false);
    TestMapItem *listed = adopt(new TestMapItem);
    // Kept apart because clear() deletes the item, after which the node can no longer be asked for
    // through it.
    Node *listedNode = listed->node();
    m_scene->setBackgroundImage(QPixmap(8, 8));
    m_scene->setMode(GraphicsScene::LineMode);
    MapTest::sendMouse(*m_scene, QEvent::GraphicsSceneMousePress, QPointF(10, 10));
    QVERIFY(m_scene->lineInProgress());

    m_scene->clear();
    QVERIFY(m_scene->items().isEmpty());
    QCOMPARE(m_scene->rootNode()->children, QVector<Node *>{listedNode});
    // The surviving node has to forget its item, or the tree would point at freed memory.
    QVERIFY(!listedNode->graphicsItem);
}

// The element tree's model and any proxy over it hear of each new map item as it
// joins the tree, at its place in the type order, and of an item the history lets
// go; no row is left pointing at a freed item.
void TestGraphicsScene::insertedItemsShowInEveryViewOfTheTree()
{
    // Declared first so that it is destroyed last: the testers and the proxy below refer to its
    // element model.
    EnergizerMap map;
    EnergizerWorkspace &ws = map.workspace;
    const auto mode = QAbstractItemModelTester::FailureReportingMode::QtTest;
    // Checks the model's row signals and indexes at each change and reports a breach as a test
    // failure, so wrong announcements are caught even where no line below compares them.
    QAbstractItemModelTester modelTester(&ws.elementModel, mode);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&ws.elementModel);
    QAbstractItemModelTester proxyTester(&proxy, mode);
    GraphicsScene &scene = map.scene;
    scene.setItemFactories({
        {GraphicsScene::TextMode, [] { return new TestMapItem(MapItemType::Label, 2); }},
        {GraphicsScene::SectorMode, [] { return new TestMapItem(MapItemType::Circle, NodeType::TWSector); }},
    });
    scene.setDesignMode(true);
    // A persistent index follows its row through the insertions and removals that come; a plain
    // one could go stale after the first.
    const QPersistentModelIndex workspace = proxy.mapFromSource(ws.elementModel.indexFromNode(scene.rootNode()));
    // Collects the workspace's nodes as the proxy shows them, row by row, so the comparisons cover
    // the whole way from the scene through the model to a view.
    const auto shown = [&] {
        QVector<Node *> nodes;
        for (int row = 0; row < proxy.rowCount(workspace); ++row)
            nodes << TreeModel::nodeOf(proxy.mapToSource(proxy.index(row, 0, workspace)));
        return nodes;
    };
    const auto place = [&](GraphicsScene::Mode mode, QPointF at) {
        scene.setMode(mode);
        MapTest::click(scene, at);
        return dynamic_cast<TestMapItem *>(scene.itemAt(at, QTransform()));
    };

    TestMapItem *label = place(GraphicsScene::TextMode, QPointF(50, 60));
    QCOMPARE(shown(), QVector<Node *>{label->node()});
    TestMapItem *sector = place(GraphicsScene::SectorMode, QPointF(300, 60));
    // The sector came second but stands first, because a new row is placed by its type and not at
    // the end.
    QCOMPARE(shown(), (QVector<Node *>{sector->node(), label->node()}));

    // Undoing an insertion keeps the row; the next insertion lets the item go, and
    // its row with it.
    scene.undoStack()->undo();
    QCOMPARE(shown(), (QVector<Node *>{sector->node(), label->node()}));
    // Set up after the undo, so the one removal it counts is the row of the sector whose undone
    // step the next insertion drops.
    QSignalSpy removed(&ws.elementModel, &QAbstractItemModel::rowsRemoved);
    TestMapItem *second = place(GraphicsScene::TextMode, QPointF(50, 300));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(shown().size(), 2);
    QVERIFY(shown().contains(label->node()) && shown().contains(second->node()));
    for (const Node *node : scene.rootNode()->children)
        QCOMPARE(node->graphicsItem->scene(), &scene);
}

void TestGraphicsScene::runModeNeitherMovesNorDraws_data()
{
    QTest::addColumn<bool>("site");
    // A site stays clickable in run mode (its page opens on a double click): it
    // takes the mouse, and must still not move.
    QTest::newRow("energizer site") << true;
    QTest::newRow("label") << false;
}

// Run mode supervises: a drag moves nothing, records no step, and a drawing tool
// left chosen draws nothing.
void TestGraphicsScene::runModeNeitherMovesNorDraws()
{
    QFETCH(bool, site);
    // The two branches have different types, and the cast to the common base gives the conditional
    // one type. The drag below starts inside either item.
    AbstractGraphics *item = site ? static_cast<AbstractGraphics *>(adopt(new GraphicsTalvik, QPointF(100, 100)))
                                  : adopt(new TestMapItem, QPointF(100, 100));
    m_scene->setDesignMode(false);
    QVERIFY(!(item->flags() & QGraphicsItem::ItemIsMovable));
    MapTest::drag(*m_scene, QPointF(150, 130), QPointF(290, 250));
    QCOMPARE(item->pos(), QPointF(100, 100));
    QCOMPARE(m_scene->undoStack()->count(), 0);
    QCOMPARE(handlesOf(item), 0);

    // Counted first, since the site and the test item may be made of different numbers of items;
    // only the difference matters.
    const int items = m_scene->items().size();
    m_scene->setMode(GraphicsScene::TextMode);
    MapTest::click(*m_scene, QPointF(500, 400));
    QCOMPARE(m_scene->items().size(), items);
    QCOMPARE(m_scene->undoStack()->count(), 0);
    // The site's state rows are its unit's, which it has none of here.
    if (site)
        delete static_cast<GraphicsTalvik *>(item)->stateNode();
}

// Design mode's selection and history end with it: no handle stays on an item, no
// step is left for an undo to move the map while it is supervised.
void TestGraphicsScene::leavingDesignModeDropsHandlesAndHistory()
{
    TestMapItem *item = adopt(new TestMapItem, QPointF(100, 100));
    // Gives the item everything that has to go at the switch: a selection, handles and an undo
    // step.
    MapTest::drag(*m_scene, QPointF(150, 130), QPointF(190, 150));
    QCOMPARE(item->pos(), QPointF(140, 120));
    QVERIFY(item->isSelected());
    QVERIFY(handlesOf(item) > 0);
    QCOMPARE(m_scene->undoStack()->count(), 1);

    m_scene->setDesignMode(false);
    QVERIFY(!item->isSelected());
    QCOMPARE(handlesOf(item), 0);
    QCOMPARE(m_scene->undoStack()->count(), 0);
    // The history is dropped, not undone, so the item stays where the drag put it.
    QCOMPARE(item->pos(), QPointF(140, 120));
}

// Run mode fixes the scene's rect to what its items cover, whatever joins the scene
// later (a map being read); design mode lets it grow with the edits again.
void TestGraphicsScene::runModeFixesTheSceneRect()
{
    auto *nearItem = adopt(new TestMapItem(MapItemType::Label, 2), QPointF(10, 20));
    auto *farItem = adopt(new TestMapItem(MapItemType::Label, 2), QPointF(700, 400));
    m_scene->setDesignMode(false);
    const QRectF covered = nearItem->sceneBoundingRect() | farItem->sceneBoundingRect();
    QCOMPARE(m_scene->sceneRect(), covered);
    auto *later = adopt(new TestMapItem(MapItemType::Label, 2), QPointF(5000, 5000));
    // QGraphicsScene does part of its own updating through posted events. They are delivered here
    // so that a late growth of the rect would show in the next line.
    QCoreApplication::processEvents();
    QCOMPARE(m_scene->sceneRect(), covered);
    m_scene->setDesignMode(true);
    QVERIFY(m_scene->sceneRect().contains(later->sceneBoundingRect()));

    // An empty map's rect is fixed as well: a null one is Qt's growing rect.
    GraphicsScene empty(QStringLiteral("Empty"), 3);
    empty.setDesignMode(false);
    QVERIFY(!empty.sceneRect().isNull());
}

// In design mode every edit on the map asks the gate first (the user's right may
// have gone while the station stayed in design mode); refused, nothing moves, is
// drawn or goes.
void TestGraphicsScene::refusedEditGateLeavesTheMapAlone()
{
    TestMapItem *item = adopt(new TestMapItem, QPointF(100, 100));
    item->setItemSelected(true);
    int asked = 0;
    m_scene->setEditGate([&asked] {
        ++asked;
        return false;
    });
    MapTest::drag(*m_scene, QPointF(150, 130), QPointF(290, 250));
    QCOMPARE(item->pos(), QPointF(100, 100));
    m_scene->setMode(GraphicsScene::TextMode);
    MapTest::click(*m_scene, QPointF(500, 400));
    m_scene->setMode(GraphicsScene::SelectMode);
    // Selected again so that the deletion has something to act on; with nothing selected the gate
    // might not be asked and the count below would not hold.
    item->setItemSelected(true);
    m_scene->deleteSelected();
    QCOMPARE(item->scene(), static_cast<QGraphicsScene *>(m_scene));
    QCOMPARE(m_scene->undoStack()->count(), 0);
    // One question per attempt: the drag, the click in text mode and the deletion. Asking again
    // for the move or the release would raise the count.
    QCOMPARE(asked, 3);
}

void TestGraphicsScene::keyEditsAskTheGate_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QRectF>("expected");
    QTest::addColumn<int>("asked");

    // Position and default size of the test item in one rect, so a single comparison catches both
    // a move and a resize.
    const QRectF untouched(100, 100, 200, 80);
    // Control and Right move by one, from x 100 to 101, while the size stays.
    QTest::newRow("move, allowed") << int(Qt::ControlModifier) << int(Qt::Key_Right) << true << true
                                   << QRectF(101, 100, 200, 80) << 1;
    QTest::newRow("move, refused") << int(Qt::ControlModifier) << int(Qt::Key_Right) << true << false << untouched
                                   << 1;
    QTest::newRow("resize, allowed") << int(Qt::ShiftModifier) << int(Qt::Key_Down) << true << true
                                     << QRectF(100, 100, 200, 81) << 1;
    QTest::newRow("resize, refused") << int(Qt::ShiftModifier) << int(Qt::Key_Left) << true << false << untouched
                                     << 1;
    // What edits nothing asks nothing.
    QTest::newRow("plain arrow") << int(Qt::NoModifier) << int(Qt::Key_Up) << true << false << untouched << 0;
    QTest::newRow("nothing selected") << int(Qt::ControlModifier) << int(Qt::Key_Left) << false << false
                                      << untouched << 0;
}

// The keyboard edits the selection as the mouse does: the gate is asked once per key,
// and a refusal moves and resizes nothing.
void TestGraphicsScene::keyEditsAskTheGate()
{
    QFETCH(int, modifiers);
    QFETCH(int, key);
    QFETCH(bool, selected);
    QFETCH(bool, allowed);
    QFETCH(QRectF, expected);
    QFETCH(int, asked);
    TestMapItem *item = adopt(new TestMapItem, QPointF(100, 100));
    item->setSelected(selected);
    int askedTimes = 0;
    m_scene->setEditGate([&askedTimes, allowed] {
        ++askedTimes;
        return allowed;
    });
    // Has to come before the event is built, which copies the application's modifiers.
    holdModifiers(Qt::KeyboardModifiers(modifiers));
    QKeyEvent press(QEvent::KeyPress, key, QGuiApplication::keyboardModifiers());
    QApplication::sendEvent(m_scene, &press);
    // In the refused rows this has to equal the starting rect, so neither the position nor the
    // size may have changed before the gate answered.
    QCOMPARE(QRectF(item->pos(), QSizeF(item->width(), item->height())), expected);
    QCOMPARE(askedTimes, asked);
}

QTEST_MAIN(TestGraphicsScene)
#include "tst_graphicsscene.moc"
