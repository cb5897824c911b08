/*
 * Drives a rectangular map item through synthetic mouse and hover events and checks its position,
 * size, handles and undo entries. SceneWithItem builds the common start: a scene with the chosen
 * snapping and mode, holding one item whose node hangs below the scene's root node. Handles come
 * with selection in design mode, so a test that drags one selects the item first and then asks
 * grabber() for it by number. Numbers 0 to 3 are the corners clockwise from the top left, 4 to 7
 * the bottom, top, left and right edges. Expected values rest on a 200 x 80 item and a 25-pixel
 * grid.
 */
#include "MapTestItems.h"
#include "base/model/Node.h"
#include "gui/map/CornerGrabber.h"
#include "gui/map/GraphicsScene.h"

#include <QGraphicsSceneHoverEvent>
#include <QUndoStack>
#include <QtTest>

// Dragging, grid snapping and resizing through the eight handles of a rectangular
// map item.
class TestAbstractGraphics : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests; a slot ending in _data fills the rows for the test
    // of the same name, which then runs once per row.
    void snapOffset_data();
    void snapOffset();
    void releaseSnapsToGrid_data();
    void releaseSnapsToGrid();
    void dragFollowsMouse();
    void resizeWithoutSnapping_data();
    void resizeWithoutSnapping();
    void resizeWithSnapping_data();
    void resizeWithSnapping();
    void handlePressRecordsItemForUndo();
    void handlesOnlyInDesignMode();
    void handlesSitOnInnerRectangle();
    void setWidthCreatesNoHandles();
    void hoverColoursHandle();
};

namespace {
struct SceneWithItem
{
    // Members are destroyed in reverse order, so the scene goes before the tree to which its root
    // node is parented.
    Node tree{QStringLiteral("tree")};
    GraphicsScene scene{QStringLiteral("ws"), 3};
    TestMapItem *item = new TestMapItem;

    // Design mode is the default because the handles do not exist without it.
    SceneWithItem(bool snapping, bool design = true)
    {
        scene.rootNode()->setParent(&tree);
        scene.setSnapToGrid(snapping);
        scene.setDesignMode(design);
        scene.addMapItem(item, false);
        item->node()->setParent(scene.rootNode());
    }
};
} // namespace

void TestAbstractGraphics::snapOffset_data()
{
    QTest::addColumn<bool>("sceneSnaps");
    QTest::addColumn<bool>("itemSnaps");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QPointF>("expected");
    // Each coordinate goes to the nearest multiple of 25 on its own: 37 / 25 = 1.48 gives 25, and
    // 62 / 25 = 2.48 gives 50.
    QTest::newRow("nearest grid point") << true << true << QPointF(37, 62) << QPointF(25, 50);
    QTest::newRow("origin nearest") << true << true << QPointF(12, 12) << QPointF(0, 0);
    QTest::newRow("half goes up") << true << true << QPointF(12.5, 37.5) << QPointF(25, 50);
    // Halves go towards positive infinity, not away from zero: -37.5 / 25 = -1.5 becomes -1, hence
    // -25.
    QTest::newRow("negative half goes up") << true << true << QPointF(-37.5, -62.5)
                                           << QPointF(-25, -50);
    QTest::newRow("negative") << true << true << QPointF(-40, -13) << QPointF(-50, -25);
    // With either switch off the result is (0, 0) and not the point passed in, so it cannot be
    // told apart from a point whose nearest grid point is the origin.
    QTest::newRow("scene snapping off") << false << true << QPointF(37, 62) << QPointF(0, 0);
    QTest::newRow("item snapping off") << true << false << QPointF(37, 62) << QPointF(0, 0);
}

void TestAbstractGraphics::snapOffset()
{
    QFETCH(bool, sceneSnaps);
    QFETCH(bool, itemSnaps);
    QFETCH(QPointF, point);
    QFETCH(QPointF, expected);
    SceneWithItem s(sceneSnaps);
    s.item->setSnaps(itemSnaps);
    QCOMPARE(s.item->snapOffset(point), expected);
}

void TestAbstractGraphics::releaseSnapsToGrid_data()
{
    QTest::addColumn<QPointF>("dropped");
    QTest::addColumn<QPointF>("expected");
    QTest::newRow("snaps") << QPointF(37, 62) << QPointF(25, 50);
    // The nearest grid point is the origin, for which snapOffset() returns the same (0, 0) as for
    // snapping switched off, so the item is left where it was dropped.
    QTest::newRow("origin nearest stays") << QPointF(12, 12) << QPointF(12, 12);
}

void TestAbstractGraphics::releaseSnapsToGrid()
{
    QFETCH(QPointF, dropped);
    QFETCH(QPointF, expected);
    SceneWithItem s(true);
    s.item->setPosition(dropped);
    QSignalSpy selected(s.item, &AbstractGraphics::selected);
    // The click hits the middle of the 200 x 80 item. Press and release without a move are enough
    // to snap it and to select it once.
    MapTest::click(s.scene, dropped + QPointF(100, 40));
    QCOMPARE(s.item->pos(), expected);
    QCOMPARE(selected.count(), 1);
    QVERIFY(s.item->isSelected());
}

void TestAbstractGraphics::dragFollowsMouse()
{
    SceneWithItem s(false);
    s.item->setPosition(QPointF(100, 100));
    // The item moves by the mouse's path of (20, -5) and keeps the point where it was gripped; it
    // does not jump to the cursor.
    MapTest::drag(s.scene, QPointF(150, 130), QPointF(170, 125));
    QCOMPARE(s.item->pos(), QPointF(120, 95));
}

void TestAbstractGraphics::resizeWithoutSnapping_data()
{
    QTest::addColumn<int>("corner");
    QTest::addColumn<QSizeF>("startSize");
    QTest::addColumn<QPointF>("delta");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QPointF>("position");
    const QSizeF normal(200, 80);
    // The item stands at (100, 100).
    QTest::newRow("2 grows") << 2 << normal << QPointF(10, 5) << QSizeF(210, 85) << QPointF(100, 100);
    // The opposite corner is the anchor: 110 + 190 = 300 and 110 + 70 = 180 are the right and
    // bottom edges from before the drag.
    QTest::newRow("0 shrinks, bottom-right stays")
        << 0 << normal << QPointF(10, 10) << QSizeF(190, 70) << QPointF(110, 110);
    QTest::newRow("1 moves top") << 1 << normal << QPointF(10, -10) << QSizeF(210, 90)
                                 << QPointF(100, 90);
    QTest::newRow("3 moves left") << 3 << normal << QPointF(-10, 10) << QSizeF(210, 90)
                                  << QPointF(90, 100);
    // Edge handles ignore the movement along their edge, here the 10 pixels to the right.
    QTest::newRow("4 bottom only") << 4 << normal << QPointF(10, 7) << QSizeF(200, 87)
                                   << QPointF(100, 100);
    QTest::newRow("5 top only") << 5 << normal << QPointF(10, -7) << QSizeF(200, 87)
                                << QPointF(100, 93);
    QTest::newRow("6 left only") << 6 << normal << QPointF(-7, 10) << QSizeF(207, 80)
                                 << QPointF(93, 100);
    QTest::newRow("7 right only") << 7 << normal << QPointF(7, 10) << QSizeF(207, 80)
                                  << QPointF(100, 100);
    QTest::newRow("stops at minimum") << 2 << normal << QPointF(-500, -500) << QSizeF(40, 40)
                                      << QPointF(100, 100);
    // At the 40 x 40 minimum the position stops as well, or the item would be pushed along: 300 -
    // 40 = 260 and 180 - 40 = 140.
    QTest::newRow("minimum keeps far edge") << 0 << normal << QPointF(500, 500) << QSizeF(40, 40)
                                            << QPointF(260, 140);
    // The minimum applies to both dimensions on any resize, so a bottom handle moved by one pixel
    // also widens the item from 20 to 40.
    QTest::newRow("narrow item jumps to minimum")
        << 4 << QSizeF(20, 80) << QPointF(0, 1) << QSizeF(40, 81) << QPointF(100, 100);
}

void TestAbstractGraphics::resizeWithoutSnapping()
{
    QFETCH(int, corner);
    QFETCH(QSizeF, startSize);
    QFETCH(QPointF, delta);
    QFETCH(QSizeF, size);
    QFETCH(QPointF, position);
    SceneWithItem s(false);
    s.item->setPosition(QPointF(100, 100));
    s.item->setWidth(startSize.width());
    s.item->setHeight(startSize.height());
    // Selecting comes before grabber(), which returns null for an item that is not selected.
    s.item->setItemSelected(true);
    CornerGrabber *handle = s.item->grabber(corner);
    QVERIFY(handle);
    MapTest::dragHandle(s.scene, handle, delta);
    QCOMPARE(QSizeF(s.item->width(), s.item->height()), size);
    QCOMPARE(s.item->pos(), position);
    // The same handle is still there after the resize and is back in its idle state.
    QCOMPARE(handle->mouseState(), 0);
}

void TestAbstractGraphics::resizeWithSnapping_data()
{
    QTest::addColumn<int>("corner");
    QTest::addColumn<QPointF>("delta");
    QTest::addColumn<QRectF>("geometry");
    // The item stands at (100, 100), 200 x 80: right edge 300, bottom 180.
    // Right and bottom edges that snap stop 5 pixels before the grid line.
    QTest::newRow("2 stops short of grid") << 2 << QPointF(12, 3) << QRectF(100, 100, 195, 70);
    // The bottom edge snaps although handle 7 moves the right one: 280 goes to 275 less 5, so the
    // width is 170; 180 goes to 175 less 5, so the height is 70.
    QTest::newRow("7 snaps both edges") << 7 << QPointF(-20, 0) << QRectF(100, 100, 170, 70);
    // The top-left corner lands on the grid, right and bottom stay.
    QTest::newRow("0 top-left on grid") << 0 << QPointF(14, 9) << QRectF(125, 100, 175, 80);
    // The corner moves to (110, 110), whose nearest grid point is (100, 100), so nothing changes.
    QTest::newRow("0 stays on grid point") << 0 << QPointF(10, 10) << QRectF(100, 100, 200, 80);
    // The top moves to 80 and snaps to 75; with the bottom kept at 180 the height is 105.
    QTest::newRow("5 top on grid") << 5 << QPointF(0, -20) << QRectF(100, 75, 200, 105);
    // The left edge at 70 snaps to 75, and the bottom at 200 stops at 195. The width is 300 - 75 =
    // 225 and the height 195 - 100 = 95.
    QTest::newRow("3 bottom snaps") << 3 << QPointF(-30, 20) << QRectF(75, 100, 225, 95);
    // The right edge at 330 snaps to 325 less 5, giving a width of 220, while the top at 70 goes
    // to 75.
    QTest::newRow("1 right snaps") << 1 << QPointF(30, -30) << QRectF(100, 75, 220, 105);
}

void TestAbstractGraphics::resizeWithSnapping()
{
    QFETCH(int, corner);
    QFETCH(QPointF, delta);
    QFETCH(QRectF, geometry);
    SceneWithItem s(true);
    s.item->setPosition(QPointF(100, 100));
    s.item->setItemSelected(true);
    MapTest::dragHandle(s.scene, s.item->grabber(corner), delta);
    QCOMPARE(QRectF(s.item->pos(), QSizeF(s.item->width(), s.item->height())), geometry);
}

void TestAbstractGraphics::handlePressRecordsItemForUndo()
{
    SceneWithItem s(false);
    s.item->setPosition(QPointF(100, 100));
    s.item->setItemSelected(true);
    // A handle is 6 x 6 pixels with its origin at the top left, so (3, 3) is its centre.
    const QPointF handleAt = s.item->grabber(2)->scenePos() + QPointF(3, 3);
    MapTest::sendMouse(s.scene, QEvent::GraphicsSceneMousePress, handleAt);
    MapTest::sendMouse(s.scene, QEvent::GraphicsSceneMouseMove, handleAt + QPointF(30, 20));
    MapTest::sendMouse(s.scene, QEvent::GraphicsSceneMouseRelease, handleAt + QPointF(30, 20));
    QCOMPARE(QSizeF(s.item->width(), s.item->height()), QSizeF(230, 100));
    // The whole drag is one undo step, which restores size and position together.
    QCOMPARE(s.scene.undoStack()->count(), 1);
    s.scene.undoStack()->undo();
    QCOMPARE(QSizeF(s.item->width(), s.item->height()), QSizeF(200, 80));
    QCOMPARE(s.item->pos(), QPointF(100, 100));
    s.scene.undoStack()->redo();
    QCOMPARE(QSizeF(s.item->width(), s.item->height()), QSizeF(230, 100));
}

void TestAbstractGraphics::handlesOnlyInDesignMode()
{
    SceneWithItem run(false, false);
    run.item->setItemSelected(true);
    QVERIFY(!run.item->grabber(0));

    SceneWithItem design(false, true);
    design.item->setItemSelected(true);
    for (int corner = 0; corner < 8; ++corner)
        QVERIFY(design.item->grabber(corner));
    design.item->setItemSelected(false);
    QVERIFY(!design.item->isSelected());
    QVERIFY(!design.item->grabber(0));
    // Deselecting removes the handles from the item instead of hiding them.
    QVERIFY(design.item->childItems().isEmpty());
}

void TestAbstractGraphics::handlesSitOnInnerRectangle()
{
    SceneWithItem s(false);
    s.item->setItemSelected(true);
    // Handle positions are in item coordinates, 20 pixels inside the outline: the corners run from
    // (20, 20) to (200 - 20, 80 - 20), and the edge handles sit at the middle, x = 100 or y = 40.
    const QPointF expected[] = {{20, 20}, {180, 20}, {180, 60}, {20, 60},
                                {100, 60}, {100, 20}, {20, 40},  {180, 40}};
    for (int corner = 0; corner < 8; ++corner)
        QCOMPARE(s.item->grabber(corner)->pos(), expected[corner]);
    // Existing handles follow a new width: the right ones go to 300 - 20 = 280, the middle ones to
    // 150.
    s.item->setWidth(300);
    QCOMPARE(s.item->grabber(2)->pos(), QPointF(280, 60));
    QCOMPARE(s.item->grabber(4)->pos(), QPointF(150, 60));
    QCOMPARE(s.item->grabber(0)->boundingRect(), QRectF(0, 0, 6, 6));
}

void TestAbstractGraphics::setWidthCreatesNoHandles()
{
    SceneWithItem s(false);
    s.item->setWidth(120);
    s.item->setHeight(50);
    QCOMPARE(s.item->boundingRect(), QRectF(0, 0, 120, 50));
    QVERIFY(s.item->childItems().isEmpty());
}

void TestAbstractGraphics::hoverColoursHandle()
{
    SceneWithItem s(false);
    s.item->setItemSelected(true);
    CornerGrabber *handle = s.item->grabber(1);
    // A colour of its own shows that leaving restores what the handle had before, not a fixed
    // default.
    handle->setColor(Qt::blue);
    QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
    s.scene.sendEvent(handle, &enter);
    QCOMPARE(handle->color(), QColor(Qt::red));
    // Override cursors form one stack for the application, so leaving has to pop what entering
    // pushed; a rest would show in the last check.
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::SizeBDiagCursor);
    QGraphicsSceneHoverEvent leave(QEvent::GraphicsSceneHoverLeave);
    s.scene.sendEvent(handle, &leave);
    QCOMPARE(handle->color(), QColor(Qt::blue));
    QVERIFY(!QGuiApplication::overrideCursor());
}

// The Q_OBJECT class is declared in this .cpp, so moc's output has to be included here for its
// meta-object to be compiled.
QTEST_MAIN(TestAbstractGraphics)
#include "tst_abstractgraphics.moc"
