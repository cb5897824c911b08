/*
 * Checks the triangle marker of the map by its corner points, its XML form, its tie to a fence
 * line and the pixels it draws. Each test gets a new workspace with its scene in init, and place
 * puts a triangle into it at a given position. Tests then resize, save, click or drag and compare
 * positions, or render a part of the scene whose corner is the triangle's own, so that pixels
 * match item coordinates. The last test judges nothing itself but saves a picture for a person to
 * look at.
 */
#include "MapTestItems.h"
#include "base/model/Node.h"
#include "gui/map/GraphicsLine.h"
#include "gui/map/GraphicsScene.h"
#include "gui/map/GraphicsTriangle.h"

#include <QDomDocument>
#include <QPainter>
#include <QtTest>

// The triangle marker: its shape and size, blinking, attaching to fence lines and
// the "Triangle" element.
class TestGraphicsTriangle : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsGreyAndBlinking();
    void resizingMovesCorners();
    void roundTrip_data();
    void roundTrip();
    void writesWholeSize();
    void droppedOnLineMovesWithIt();
    void cloneShifts();
    void render_data();
    void render();
    void pictureForPeople();

private:
    // Created in init and deleted in cleanup, so nothing a test places is seen by the next one.
    TestWorkspace *m_workspace = nullptr;
    // Part of m_workspace and not owned here; it becomes invalid when cleanup deletes the
    // workspace.
    GraphicsScene *m_scene = nullptr;

    GraphicsTriangle *place(QPointF at);
};

void TestGraphicsTriangle::init()
{
    m_workspace = new TestWorkspace;
    m_scene = &m_workspace->scene;
    // A fixed rectangle keeps scene coordinates from shifting as items are added.
    m_scene->setSceneRect(0, 0, 300, 200);
}

void TestGraphicsTriangle::cleanup()
{
    delete m_workspace;
}

GraphicsTriangle *TestGraphicsTriangle::place(QPointF at)
{
    // The position is set before the workspace adopts the triangle, which then goes with the
    // workspace; tests do not delete it.
    auto *triangle = new GraphicsTriangle;
    triangle->setPosition(at);
    return m_workspace->adopt(triangle);
}

void TestGraphicsTriangle::startsGreyAndBlinking()
{
    GraphicsTriangle triangle;
    QCOMPARE(triangle.type(), int(MapItemType::Triangle));
    QCOMPARE(QSizeF(triangle.width(), triangle.height()), QSizeF(40, 40));
    QCOMPARE(triangle.zValue(), 15.0);
    QCOMPARE(triangle.backgroundColor(), QColor(Qt::lightGray));
    QCOMPARE(triangle.borderColor(), QColor(Qt::black));
    QCOMPARE(triangle.visualAlarmState(), 8);
    QCOMPARE(triangle.node()->type, int(NodeType::Triangle));
    QVERIFY(triangle.attachToLine());
    QVERIFY(!triangle.isEnabled());
    // The base runs from 3 to the size less 17, here 40 - 17 = 23, and the apex is halfway at (3 +
    // 23) / 2 = 13.
    QCOMPARE(triangle.corners(), QPolygonF({QPointF(13, 3), QPointF(3, 23), QPointF(23, 23)}));
    // This triangle was never adopted by a workspace, so its node is freed by hand.
    delete triangle.node();
}

void TestGraphicsTriangle::resizingMovesCorners()
{
    GraphicsTriangle *triangle = place({});
    triangle->setWidth(60);
    // Only x values change: the right corner goes to 60 - 17 = 43 and the apex to (3 + 43) / 2 =
    // 23.
    QCOMPARE(triangle->corners(), QPolygonF({QPointF(23, 3), QPointF(3, 23), QPointF(43, 23)}));
}

void TestGraphicsTriangle::roundTrip_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("border");
    QTest::newRow("given") << QStringLiteral("width='70' height='50' backgroundColor='rgba(9,8,7,255)' "
                                             "borderColor='rgba(1,1,1,128)'")
                           << QSizeF(70, 50) << QColor(9, 8, 7) << QColor(1, 1, 1, 128);
    // A missing size falls back to that of a new triangle, but missing colours do not: they become
    // two greys instead of the light grey and black of the constructor.
    QTest::newRow("absent") << QString() << QSizeF(40, 40) << QColor(150, 150, 150)
                            << QColor(50, 50, 50);
}

void TestGraphicsTriangle::roundTrip()
{
    QFETCH(QString, attributes);
    QFETCH(QSizeF, size);
    QFETCH(QColor, background);
    QFETCH(QColor, border);
    QDomDocument doc;
    QVERIFY(doc.setContent(
        QStringLiteral("<Item itemType='Triangle' name='triangle2' x='30' y='40' %1/>").arg(attributes)));
    GraphicsTriangle *triangle = place({});
    triangle->readXml(doc.documentElement());
    QDomDocument out;
    const QDomElement written = GraphicsScene::saveItem(triangle, out);
    QCOMPARE(written.attribute("itemType"), QStringLiteral("Triangle"));
    // The second triangle reads what the first one wrote, so the loop checks both the reading of
    // hand-made XML and the item's own output.
    GraphicsTriangle *again = place({});
    again->readXml(written);
    for (GraphicsTriangle *t : {triangle, again}) {
        QCOMPARE(QSizeF(t->width(), t->height()), size);
        QCOMPARE(t->backgroundColor(), background);
        QCOMPARE(t->borderColor(), border);
        QCOMPARE(t->pos(), QPointF(30, 40));
        QCOMPARE(t->name(), QStringLiteral("triangle2"));
        QCOMPARE(t->visualAlarmState(), 8);
    }
    // The source has no uuid, so the one compared here can only have come through the written
    // element.
    QCOMPARE(again->uuid(), triangle->uuid());
}

void TestGraphicsTriangle::writesWholeSize()
{
    GraphicsTriangle *triangle = place({});
    // The fraction is dropped and not rounded, which would give 41.
    triangle->setWidth(40.6);
    QDomDocument doc;
    QCOMPARE(GraphicsScene::saveItem(triangle, doc).attribute("width"), QStringLiteral("40"));
}

void TestGraphicsTriangle::droppedOnLineMovesWithIt()
{
    m_scene->setDesignMode(true);
    auto *line = new GraphicsLine;
    line->setPoints({{0, 0}, {200, 0}});
    // The line's points are relative to this position, so the fence runs level at y 60 from x 0 to
    // 200.
    line->setLinePos({0, 60});
    m_scene->addMapItem(line, false);
    line->node()->setParent(m_scene->rootNode());
    // The triangle's body reaches from y 48 to 68 and so lies across the line at 60.
    GraphicsTriangle *triangle = place({80, 45});
    // The click hits the body below the apex at x 80 + 13 = 93; releasing the mouse there ties the
    // triangle to the line.
    MapTest::click(*m_scene, QPointF(93, 60));
    QCOMPARE(triangle->parentItem(), line);
    // With a new parent the position counts from the line, so it has to be converted for the
    // triangle to stay where it was.
    QCOMPARE(triangle->scenePos(), QPointF(80, 45));
    MapTest::drag(*m_scene, QPointF(200, 60), QPointF(210, 80));
    // The line was dragged by (10, 20), and the triangle follows from (80, 45) to (90, 65).
    QCOMPARE(triangle->scenePos(), QPointF(90, 65));
}

void TestGraphicsTriangle::cloneShifts()
{
    GraphicsTriangle *triangle = place({5.5, 6.5});
    triangle->setHeight(70);
    triangle->setConfiguredBackground(Qt::yellow);
    auto *copy = dynamic_cast<GraphicsTriangle *>(GraphicsScene::cloneItem(triangle));
    QVERIFY(copy);
    // The copy is shifted by 25 each way and loses the fraction: 5.5 gives 30 and 6.5 gives 31.
    QCOMPARE(copy->pos(), QPointF(30, 31));
    QCOMPARE(copy->height(), 70.0);
    QCOMPARE(copy->backgroundColor(), QColor(Qt::yellow));
    // The copy is in no scene, so the test frees it; the node goes first because it is reached
    // through the copy.
    delete copy->node();
    delete copy;
}

void TestGraphicsTriangle::render_data()
{
    MapTest::addBlinkRows({2, 8});
}

void TestGraphicsTriangle::render()
{
    QFETCH(int, state);
    QFETCH(bool, drawn);
    place({20, 20})->setVisualAlarm(state, Qt::red);
    MapTest::applyBlinkRow(*m_scene);
    // The area starts at the triangle's position, so pixel (13, 18) is the same point in the item.
    const QImage image = MapTest::render(*m_scene, QRectF(20, 20, 40, 40));
    // Compared with drawn and not just required, so in a row where the triangle is hidden the
    // colour must be missing.
    QCOMPARE(image.pixelColor(13, 18) == QColor(Qt::red), drawn);   // inside, above the base
    QCOMPARE(image.pixelColor(13, 23) == QColor(Qt::black), drawn); // the base line
    QVERIFY(image.pixelColor(5, 5) != QColor(Qt::red));             // beside the apex
}

void TestGraphicsTriangle::pictureForPeople()
{
    for (int i = 0; i < 3; ++i) {
        // The triangles stand 50 apart from x 10 and are 50 wide, so they fill the 160 of the
        // saved area exactly.
        GraphicsTriangle *triangle = place({10.0 + i * 50, 5});
        triangle->setWidth(50);
        triangle->setHeight(50);
        triangle->setVisualAlarm(i == 0 ? 0 : 8, i == 2 ? QColor(Qt::lightGray) : QColor(255, 140, 0));
    }
    const QString path = MapTest::saveBlinkSheet(*m_scene, QRectF(0, 0, 160, 45), QStringLiteral("triangle"));
    // Only the saving is checked; whether the picture looks right is for the reader of the message
    // below.
    QVERIFY(!path.isEmpty());
    qInfo("triangles in states 0, 8, 8; run mode phase on, phase off; design mode: %s",
          qPrintable(path));
}

QTEST_MAIN(TestGraphicsTriangle)
#include "tst_graphicstriangle.moc"
