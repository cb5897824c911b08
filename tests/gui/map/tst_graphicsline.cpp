/*
 * Builds fence lines in a small map scene and checks their geometry, colours, stored form and
 * reaction to the mouse. Tests that need a scene put a line into it through place(), act on it
 * directly or with simulated mouse events, and compare exact coordinates; the others use a line on
 * the stack that joins no scene and free its node themselves. init() makes a new workspace for
 * each test and cleanup() deletes it, so no selection, undo step or design mode carries over.
 * Points are given in the line's own coordinates, while mouse positions and rendered pixels are in
 * scene coordinates, so a line's position must be added when comparing the two.
 */
#include "MapTestItems.h"
#include "base/model/Node.h"
#include "gui/map/CornerGrabber.h"
#include "gui/map/GraphicsLine.h"
#include "gui/map/GraphicsScene.h"

#include <QDomDocument>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>

// The fence line: its hit polygon, point editing, dragging as a whole and by one
// point's handle, the alarm colour with blinking, and the "line" element.
class TestGraphicsLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsGreyAndSteady();
    void hitPolygonOfTwoPoints();
    void hitAreaFollowsTheFence();
    void firstSegmentLength_data();
    void firstSegmentLength();
    void fewerThanTwoPointsHaveNoSegment();
    void colourOnlyOnScene();
    void roundTrip();
    void readsMissingNumbersAsZero();
    void pointsOfAnyTagAreRead();
    void pointsFromTextAsFromDocument_data();
    void pointsFromTextAsFromDocument();
    void pointsAreTheStationsChildrenOnly_data();
    void pointsAreTheStationsChildrenOnly();
    void dragMovesWholeLineWithUndo();
    void keyboardMoveThenDragStartsWhereLineStands();
    void handlesOnlyInDesignMode();
    void handleDragMovesOnePoint();
    void iconPressAndReleaseSelectTwice();
    void cloneShiftsAndResets();
    void dispatchLeavesOtherItemsAlone();
    void render_data();
    void render();
    void pictureForPeople();

private:
    // Owned by the running test: init() creates it and cleanup() deletes it. m_scene points into
    // it and has no life of its own.
    TestWorkspace *m_workspace = nullptr;
    GraphicsScene *m_scene = nullptr;

    // The points are relative to the position. With the default position at the origin, the line's
    // own coordinates and the scene's are the same.
    GraphicsLine *place(const QList<QPointF> &points, QPointF at = QPointF());
};

void TestGraphicsLine::initTestCase()
{
    // QSignalSpy keeps signal arguments as QVariant, so the pointer type has to be known to the
    // meta-type system before the selected signal is spied on and its argument read back.
    qRegisterMetaType<QGraphicsItem *>();
}

void TestGraphicsLine::init()
{
    m_workspace = new TestWorkspace;
    m_scene = &m_workspace->scene;
    // A rect set by hand keeps the scene from growing with its items, so the same area, x from -50
    // to 350 and y from -50 to 150, holds for each test.
    m_scene->setSceneRect(-50, -50, 400, 200);
}

void TestGraphicsLine::cleanup()
{
    delete m_workspace;
}

GraphicsLine *TestGraphicsLine::place(const QList<QPointF> &points, QPointF at)
{
    auto *line = new GraphicsLine;
    line->setPoints(points);
    line->setLinePos(at);
    return m_workspace->adopt(line);
}

// The scene's blink phase as its one-second ticks leave it.
void TestGraphicsLine::startsGreyAndSteady()
{
    GraphicsLine line;
    QCOMPARE(line.penWidth(), 2);
    QCOMPARE(line.lineColor(), QColor(Qt::gray));
    QCOMPARE(line.visualAlarmState(), 0);
    // Below sites and labels, as every line drawn on the map has stood.
    QCOMPARE(line.zValue(), 2.0);
    QCOMPARE(line.type(), int(MapItemType::Line));
    QVERIFY(line.flags() & QGraphicsItem::ItemIsSelectable);
    QVERIFY(line.flags() & QGraphicsItem::ItemSendsGeometryChanges);
    QVERIFY(!(line.flags() & QGraphicsItem::ItemIsMovable));
    QCOMPARE(line.node()->type, int(NodeType::Line));
    QCOMPARE(line.node()->graphicsItem, &line);
    QVERIFY(line.hitPolygon().isEmpty());
    // This line joined no scene, so the test frees the node, while the line is still there to give
    // the pointer.
    delete line.node();
}

// Checks the layout of the hit polygon, 21 corners for two points. Indexes 0 to 6 go round the
// first point and 7 to 13 round the second, each run starting 5 left of and 5 above its point.
// Indexes 14 and 15 lead back from the second point to the first, 5 right and below, and the last
// five start and end at (5, 5).
void TestGraphicsLine::hitPolygonOfTwoPoints()
{
    GraphicsLine *line = place({{0, 0}, {100, 0}});
    const QPolygonF hit = line->hitPolygon();
    QCOMPARE(hit.size(), 7 + 7 + 2 + 5);
    QCOMPARE(hit.at(0), QPointF(-5, -5));
    QCOMPARE(hit.at(6), QPointF(-5, -5));
    QCOMPARE(hit.at(7), QPointF(95, -5));
    QCOMPARE(hit.at(14), QPointF(105, 5));
    QCOMPARE(hit.at(15), QPointF(5, 5));
    QCOMPARE(hit.at(16), QPointF(5, 5));
    QCOMPARE(hit.last(), QPointF(5, 5));
    QCOMPARE(line->icon()->pos(), QPointF(5, 2));
    QCOMPARE(line->polygon(), hit);
    line->setPoints(line->points());
    // Checked after the points were set on a line already in the scene: with the line's default z
    // value of 2, the mark has 4.
    QCOMPARE(line->icon()->zValue(), line->zValue() + 2);
}

void TestGraphicsLine::hitAreaFollowsTheFence()
{
    // At (20, 30) the fence runs in the scene from (20, 30) to (120, 30) and down to (120, 130).
    // The probes below are scene points, so (22, 32) is (2, 2) for the line.
    place({{0, 0}, {100, 0}, {100, 100}}, QPointF(20, 30));
    const auto lineAt = [this](QPointF p) {
        // Asks for everything under the point, not just the topmost item, so the mark or another
        // child lying above cannot hide the line.
        const QList<QGraphicsItem *> found = m_scene->items(p);
        return std::any_of(found.cbegin(), found.cend(),
                           [](QGraphicsItem *i) { return i->type() == MapItemType::Line; });
    };
    QVERIFY(lineAt(QPointF(22, 32)));     // on the first point
    QVERIFY(lineAt(QPointF(118, 28)));    // on the corner
    QVERIFY(lineAt(QPointF(70, 30)));     // on the first segment
    QVERIFY(lineAt(QPointF(28, 45)));     // on the lightning mark
    // Ten below the segment, while the hit area reaches 5 to either side.
    QVERIFY(!lineAt(QPointF(70, 40)));    // beside the segment
    // For the line this is (50, 70), within its bounding box but far from both segments, so a hit
    // test by bounding box would fail here.
    QVERIFY(!lineAt(QPointF(70, 100)));   // inside the bend
}

void TestGraphicsLine::firstSegmentLength_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<double>("length");
    QTest::addColumn<QList<QPointF>>("expected");
    // The first segment is 50 long (30, 40), so a length of 100 doubles it to (60, 80). The third
    // point keeps its place; the rest of the fence is not shifted along.
    QTest::newRow("along the segment")
        << QList<QPointF>{{0, 0}, {30, 40}, {90, 40}} << 100.0
        << QList<QPointF>{{0, 0}, {60, 80}, {90, 40}};
    QTest::newRow("shorter") << QList<QPointF>{{10, 10}, {10, 60}} << 20.0
                             << QList<QPointF>{{10, 10}, {10, 30}};
    // Two equal points give no direction to stretch in, so the request changes nothing.
    QTest::newRow("coinciding points stay") << QList<QPointF>{{5, 5}, {5, 5}} << 100.0
                                            << QList<QPointF>{{5, 5}, {5, 5}};
}

void TestGraphicsLine::firstSegmentLength()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(double, length);
    QFETCH(QList<QPointF>, expected);
    GraphicsLine *line = place(points);
    line->setFirstSegmentLength(length);
    QCOMPARE(line->points(), expected);
    // With coinciding points the length remains 0 and cannot equal the 100 asked for, so that row
    // skips the check.
    if (expected.at(0) != expected.at(1))
        QCOMPARE(line->firstSegmentLength(), length);
    // Index 7 is the first corner round the second point, so this shows that the hit area was
    // rebuilt with the point: (60, 80) gives (55, 75).
    QCOMPARE(line->hitPolygon().at(7), expected.at(1) - QPointF(5, 5));
}

// With a single point there is no segment: its length reads as 0, and setting one must neither add
// a point nor move the one there is.
void TestGraphicsLine::fewerThanTwoPointsHaveNoSegment()
{
    GraphicsLine *line = place({{4, 4}});
    QCOMPARE(line->firstSegmentLength(), 0.0);
    line->setFirstSegmentLength(50);
    QCOMPARE(line->points(), (QList<QPointF>{{4, 4}}));
}

void TestGraphicsLine::colourOnlyOnScene()
{
    // Outside a scene the state is stored but the colour stays grey; the same call on a line in
    // the scene, further down, changes the colour at once.
    GraphicsLine loose;
    loose.setVisualAlarm(2, Qt::red);
    QCOMPARE(loose.lineColor(), QColor(Qt::gray));
    QCOMPARE(loose.visualAlarmState(), 2);
    delete loose.node();

    GraphicsLine *line = place({{0, 0}, {100, 0}});
    line->setVisualAlarm(2, Qt::red);
    QCOMPARE(line->lineColor(), QColor(Qt::red));
}

void TestGraphicsLine::roundTrip()
{
    // The fractions are there to show how saving cuts them: 10.7 becomes 10, 200.9 becomes 200 and
    // -3.2 becomes -3, so towards zero and not down to -4.
    GraphicsLine *line = place({{10.7, -3.2}, {120, 40}, {200.9, 41}}, QPointF(30, 60));
    line->setName(QStringLiteral("fence7"));
    line->setPenWidth(5);
    line->setZValue(4);
    line->setConfiguredColor(Qt::blue);
    line->setVisualAlarm(2, Qt::red);

    QDomDocument doc;
    const QDomElement element = GraphicsScene::saveItem(line, doc);
    QCOMPARE(element.tagName(), QStringLiteral("Item"));
    QCOMPARE(element.attribute("itemType"), QStringLiteral("line"));
    // The colour it was given, not the alarm its zone paints.
    QCOMPARE(element.attribute("borderColor"), QStringLiteral("rgba(0,0,255,255)"));
    QCOMPARE(element.attribute("borderWidth"), QStringLiteral("5"));
    const QDomElement first = element.firstChildElement();
    QCOMPARE(first.tagName(), QStringLiteral("Point"));
    QCOMPARE(first.attribute("x"), QStringLiteral("10"));
    QCOMPARE(first.attribute("y"), QStringLiteral("-3"));

    auto *read = new GraphicsLine;
    read->readXml(element);
    m_scene->addMapItem(read, false);
    QCOMPARE(read->name(), QStringLiteral("fence7"));
    QCOMPARE(read->uuid(), line->uuid());
    // Column 2 of the line's tree node carries the uuid as well and has to follow the one read
    // from the element.
    QCOMPARE(read->node()->data(2).toUuid(), line->uuid());
    QCOMPARE(read->pos(), QPointF(30, 60));
    QCOMPARE(read->zValue(), 4.0);
    QCOMPARE(read->penWidth(), 5);
    QCOMPARE(read->points(), (QList<QPointF>{{10, -3}, {120, 40}, {200, 41}}));
    // Kept for the next save, not painted: the zone's state paints the line.
    QCOMPARE(read->configuredColor(), QColor(Qt::blue));
    QCOMPARE(read->lineColor(), QColor(Qt::gray));
    // addMapItem() took the line into the scene without giving its node a parent, so the test
    // hangs the node under the root.
    read->node()->setParent(m_scene->rootNode());
}

// An absent or unreadable number counts as 0 and its point is kept: the first point lacks y and
// gives (7, 0), the second lacks x and has a y that is no number, which gives (0, 0). The pen
// width falls to 0 rather than to the default 2, and a line stored without a uuid still gets one.
void TestGraphicsLine::readsMissingNumbersAsZero()
{
    QDomDocument doc;
    QVERIFY(doc.setContent(QStringLiteral(
        "<Item itemType='line' borderWidth='thick'><Point x='7'/><Point y='x'/></Item>")));
    GraphicsLine line;
    line.readXml(doc.documentElement());
    QCOMPARE(line.penWidth(), 0);
    QCOMPARE(line.points(), (QList<QPointF>{{7, 0}, {0, 0}}));
    QVERIFY(!line.uuid().isNull());
    QCOMPARE(line.pos(), QPointF());
    delete line.node();
}

void TestGraphicsLine::pointsOfAnyTagAreRead()
{
    QDomDocument doc;
    QVERIFY(doc.setContent(QStringLiteral(
        "<Item itemType='line'><Point x='1' y='2'/><P x='3' y='4'/></Item>")));
    GraphicsLine line;
    line.readXml(doc.documentElement());
    QCOMPARE(line.points(), (QList<QPointF>{{1, 2}, {3, 4}}));
    // Each point adds eight corners, seven round it and one on the way back, and five more close
    // the polygon. That is 21 here, so the second child counted in full.
    QCOMPARE(line.hitPolygon().size(), 2 * 8 + 5);
    delete line.node();
}

// A workspace file's fence line is read from its text, point by point: it gets
// the points, and the hit area, that the element's document gives.
void TestGraphicsLine::pointsFromTextAsFromDocument_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<int>("points");
    QTest::newRow("points") << "<Item itemType='line'><Point x='10' y='-3'/><Point x='120' y='40'/></Item>" << 2;
    QTest::newRow("any tag") << "<Item itemType='line'><Point x='1' y='2'/><P x='3' y='4'/></Item>" << 2;
    // The row fixes the number of points; for values such as '1.5' and ' 2' it asks just that both
    // ways of reading agree.
    QTest::newRow("missing and bad numbers")
        << "<Item itemType='line'><Point x='7'/><Point y='x'/><Point x='1.5' y=' 2'/></Item>" << 3;
    // Counting each Point tag in the text would give three; the nested one lies a level deeper and
    // must not count.
    QTest::newRow("children of a point are no points")
        << "<Item itemType='line'><Point x='1' y='1'><Point x='9' y='9'/></Point><Point x='2' y='2'/></Item>" << 2;
    QTest::newRow("text and comments between points")
        << "<Item itemType='line'>\n  <Point x='5' y='6'/><!-- gate -->text<Point x='7' y='8'></Point>\n</Item>" << 2;
    // The x and y here are the line's own position and must not be taken for a point.
    QTest::newRow("no points") << "<Item itemType='line' x='4' y='5'/>" << 0;
}

void TestGraphicsLine::pointsFromTextAsFromDocument()
{
    QFETCH(QString, element);
    QFETCH(int, points);
    QDomDocument doc;
    QVERIFY(doc.setContent(element));
    GraphicsLine fromDocument;
    fromDocument.readXml(doc.documentElement());
    GraphicsLine fromText;
    fromText.addPoint(QPointF(100, 100)); // what it held before goes
    // Replaces the points instead of adding to them. If the point added above stayed, the count
    // would be one too high in each row.
    fromText.readPoints(element.toUtf8());
    QCOMPARE(fromText.points().size(), points);
    QCOMPARE(fromText.points(), fromDocument.points());
    QCOMPARE(fromText.hitPolygon(), fromDocument.hitPolygon());
    delete fromDocument.node();
    delete fromText.node();
}

void TestGraphicsLine::pointsAreTheStationsChildrenOnly_data()
{
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QList<QPointF>>("points");

    // The file declares "p" for another program on its root, and "v" for the station.
    const QString own = QStringLiteral("urn:example:velkor");
    QTest::newRow("another program's children of any name")
        << QString() << "<Item itemType='line'><Point x='1' y='1'/><p:Point x='9' y='9'/><p:Note/><P x='2' y='2'/></Item>"
        << QList<QPointF>{{1, 1}, {2, 2}};
    // Here the element without a prefix is in no namespace at all, so it is the one left out
    // although its name is Point.
    QTest::newRow("the station's under its prefix")
        << own << "<v:Item itemType='line'><v:Point x='1' y='1'/><Point x='9' y='9'/><v:Point x='2' y='2'/></v:Item>"
        << QList<QPointF>{{1, 1}, {2, 2}};
    // The default namespace set on Item covers its first child. The second child switches it off
    // for itself with an empty xmlns, and the third belongs to the other program, which leaves one
    // point.
    QTest::newRow("the station's by default")
        << own << "<Item xmlns='urn:example:velkor' itemType='line'><Point x='1' y='1'/><Point xmlns='' x='9' y='9'/>"
                  "<p:Point x='8' y='8'/></Item>"
        << QList<QPointF>{{1, 1}};
}

// A fence line read from its file's text takes the station's children for points,
// whatever prefix they are written with, and no child of another program.
void TestGraphicsLine::pointsAreTheStationsChildrenOnly()
{
    QFETCH(QString, station);
    QFETCH(QString, element);
    QFETCH(QList<QPointF>, points);
    QXmlStreamNamespaceDeclarations declared;
    declared << QXmlStreamNamespaceDeclaration(QStringLiteral("p"), QStringLiteral("urn:example:notes"))
             << QXmlStreamNamespaceDeclaration(QStringLiteral("v"), QStringLiteral("urn:example:velkor"));
    GraphicsLine line;
    // The element's text uses the prefixes p and v without declaring them, since the declarations
    // stand on the file's root. They have to be handed in with the text for the prefixes to mean
    // anything.
    line.readPoints(element.toUtf8(), XmlNamespaces(station).within(declared));
    QCOMPARE(line.points(), points);
    delete line.node();
}

// A drag in design mode changes the line's position by the mouse's way, here 10 to the right, and
// leaves the points as they are. Press, move and release together give one selection signal and
// one undo step.
void TestGraphicsLine::dragMovesWholeLineWithUndo()
{
    m_scene->setDesignMode(true);
    QDomDocument doc;
    QVERIFY(doc.setContent(QStringLiteral(
        "<Item itemType='line' x='200' y='50'><Point x='0' y='0'/><Point x='100' y='0'/></Item>")));
    auto *line = new GraphicsLine;
    line->readXml(doc.documentElement());
    m_scene->addMapItem(line, false);
    QSignalSpy selected(line, &LineHelper::selected);

    MapTest::drag(*m_scene, QPointF(200, 50), QPointF(210, 50));
    QCOMPARE(line->pos(), QPointF(210, 50));
    QCOMPARE(line->points(), (QList<QPointF>{{0, 0}, {100, 0}}));
    QCOMPARE(selected.count(), 1);
    QVERIFY(line->isSelected());
    QCOMPARE(m_scene->undoStack()->count(), 1);
    m_scene->undoStack()->undo();
    QCOMPARE(line->pos(), QPointF(200, 50));
    line->node()->setParent(m_scene->rootNode());
}

void TestGraphicsLine::keyboardMoveThenDragStartsWhereLineStands()
{
    m_scene->setDesignMode(true);
    GraphicsLine *line = place({{0, 0}, {100, 0}}, QPointF(40, 40));
    line->setPositionXY(45.8, 40.2);
    // Fractions are cut off here: 45.8 becomes 45 and 40.2 becomes 40.
    QCOMPARE(line->pos(), QPointF(45, 40));
    line->setPos(50, 40);   // as an undo step or the scene's arrow keys place it
    MapTest::drag(*m_scene, QPointF(50, 40), QPointF(60, 45));
    // The mouse went by (10, 5) from where the line stood, (50, 40). A drag starting from the
    // position last given to setPositionXY() would end at (55, 45).
    QCOMPARE(line->pos(), QPointF(60, 45));
}

void TestGraphicsLine::handlesOnlyInDesignMode()
{
    GraphicsLine *line = place({{0, 0}, {100, 0}, {100, 80}}, QPointF(10, 10));
    line->setVisualAlarm(0, Qt::darkGreen);
    // A selection lifts the line over the lines of its stacking, not over the next.
    line->setLineSelected(true);
    QCOMPARE(line->zValue(), 2.5);
    // Selected outside design mode, the line is lifted by 0.5 but gets no handles.
    QVERIFY(!line->handle(0));

    line->setLineSelected(false);
    QCOMPARE(line->zValue(), 2.0);
    m_scene->setDesignMode(true);
    line->setLineSelected(true);
    for (int i = 0; i < 3; ++i) {
        CornerGrabber *handle = line->handle(i);
        QVERIFY(handle);
        QCOMPARE(handle->parentItem(), line);
        QCOMPARE(handle->boundingRect().size(), QSizeF(6, 6));
        // A handle is 6 wide and placed by its top left corner, so it sits 3 left of and above its
        // point: for (100, 0) at (97, -3).
        QCOMPARE(handle->pos() + QPointF(3, 3), line->points().at(i));
        QCOMPARE(handle->color(), QColor(Qt::darkGreen));
    }
    line->setLineSelected(false);
    QVERIFY(!line->handle(0));
    QVERIFY(!line->isSelected());
    const QList<QGraphicsItem *> all = m_scene->items();
    // Searches the scene itself, because handle() returning null would not show that the handle
    // items have left it.
    QVERIFY(std::none_of(all.cbegin(), all.cend(),
                         [](QGraphicsItem *i) { return dynamic_cast<CornerGrabber *>(i); }));
}

void TestGraphicsLine::handleDragMovesOnePoint()
{
    m_scene->setDesignMode(true);
    GraphicsLine *line = place({{0, 0}, {100, 0}, {100, 80}}, QPointF(10, 10));
    // Selecting, clearing and selecting again makes the handles twice. The one dragged below comes
    // from the second selection, so handles have to work after deselectAll() too.
    line->setLineSelected(true);
    m_scene->deselectAll();
    line->setLineSelected(true);
    MapTest::dragHandle(*m_scene, line->handle(1), QPointF(12, -7));
    // Only the middle point takes the offset: (100, 0) plus (12, -7) is (112, -7). The line's
    // position stays, and the handle and the hit polygon follow the point.
    QCOMPARE(line->points(), (QList<QPointF>{{0, 0}, {112, -7}, {100, 80}}));
    QCOMPARE(line->pos(), QPointF(10, 10));
    QCOMPARE(line->handle(1)->pos(), QPointF(109, -10));
    QCOMPARE(line->hitPolygon().at(7), QPointF(107, -12));
    QCOMPARE(line->handle(1)->mouseState(), 0);
}

void TestGraphicsLine::iconPressAndReleaseSelectTwice()
{
    GraphicsLine *line = place({{0, 0}, {100, 0}});
    QSignalSpy selected(line, &LineHelper::selected);
    for (QEvent::Type type : {QEvent::GraphicsSceneMousePress, QEvent::GraphicsSceneMouseRelease}) {
        QGraphicsSceneMouseEvent event(type);
        event.setButton(Qt::LeftButton);
        // Sent straight to the mark, so no hit test decides who gets it. Press and release each
        // emit the signal, and it names the line, not the mark.
        m_scene->sendEvent(line->icon(), &event);
    }
    QCOMPARE(selected.count(), 2);
    QCOMPARE(selected.at(1).at(0).value<QGraphicsItem *>(), line);
}

void TestGraphicsLine::cloneShiftsAndResets()
{
    GraphicsLine *line = place({{0, 0}, {50, 20}}, QPointF(10.6, 20.2));
    line->setPenWidth(6);
    line->setConfiguredColor(Qt::blue);
    line->setVisualAlarm(2, Qt::red);
    line->setName(QStringLiteral("fence1"));
    QGraphicsItem *item = GraphicsScene::cloneItem(line);
    auto *copy = dynamic_cast<GraphicsLine *>(item);
    QVERIFY(copy);
    // The copy stands 5 further right and down, without fractions: 10.6 gives 15 and 20.2 gives
    // 25.
    QCOMPARE(copy->pos(), QPointF(15, 25));
    QCOMPARE(copy->points(), line->points());
    // The colour it was given, not the alarm it shows: the state is not copied.
    QCOMPARE(copy->lineColor(), QColor(Qt::blue));
    QCOMPARE(copy->configuredColor(), QColor(Qt::blue));
    // The pen width is not taken over: the copy has the default 2, not 6. Its name is empty and
    // its uuid new, so the two lines cannot be confused.
    QCOMPARE(copy->penWidth(), 2);
    QCOMPARE(copy->visualAlarmState(), 0);
    QVERIFY(copy->uuid() != line->uuid());
    QVERIFY(copy->name().isEmpty());
    QVERIFY(!copy->scene());
    // The copy is in no scene and no tree, so the test frees both parts, the node first because
    // the pointer to it comes from the copy.
    delete copy->node();
    delete copy;
}

// A null pointer and an item that is no map item are both valid input: cloning gives null and
// saving gives a null element.
void TestGraphicsLine::dispatchLeavesOtherItemsAlone()
{
    QDomDocument doc;
    QGraphicsRectItem plain(0, 0, 10, 10);
    for (QGraphicsItem *item : {static_cast<QGraphicsItem *>(nullptr), static_cast<QGraphicsItem *>(&plain)}) {
        QVERIFY(!GraphicsScene::cloneItem(item));
        QVERIFY(GraphicsScene::saveItem(item, doc).isNull());
    }
}

void TestGraphicsLine::render_data()
{
    MapTest::addBlinkRows({1, 2, 3, 4, 7, 8});
}

void TestGraphicsLine::render()
{
    QFETCH(int, state);
    QFETCH(bool, drawn);
    GraphicsLine *line = place({{0, 0}, {100, 0}, {100, 60}}, QPointF(20, 20));
    line->setVisualAlarm(state, Qt::red);
    // Sets the scene to the mode and phase of the data row, so it has to run before the picture is
    // taken.
    MapTest::applyBlinkRow(*m_scene);
    // The samples below read pixels as scene units. The fence runs from (20, 20) to (120, 20) and
    // down to (120, 80), which puts (70, 20) and (120, 50) on it.
    const QImage image = MapTest::render(*m_scene, QRectF(0, 0, 160, 100));
    // On the horizontal segment, on the vertical one, and between them.
    QCOMPARE(image.pixelColor(70, 20) == QColor(Qt::red), drawn);
    QCOMPARE(image.pixelColor(120, 50) == QColor(Qt::red), drawn);
    QVERIFY(image.pixelColor(70, 50) != QColor(Qt::red));
    // The lightning mark stays in every phase.
    QCOMPARE(image.pixelColor(31, 32), QColor(255, 200, 0));
}

void TestGraphicsLine::pictureForPeople()
{
    const int states[] = {0, 2, 9};
    for (int i = 0; i < 3; ++i) {
        // The lines stand 130 apart, at 10, 140 and 270. Each is 110 wide, so the last ends at
        // 380, inside the sheet's 400.
        GraphicsLine *line = place({{0, 0}, {80, 0}, {110, 40}}, QPointF(10 + i * 130, 10));
        line->setPenWidth(3);
        line->setVisualAlarm(states[i], i == 0 ? QColor(Qt::darkGreen) : QColor(Qt::red));
    }
    const QString path = MapTest::saveBlinkSheet(*m_scene, QRectF(0, 0, 400, 70), QStringLiteral("line"));
    // The test itself only asks that a path came back; the picture is for someone to look at, at
    // the path printed next.
    QVERIFY(!path.isEmpty());
    qInfo("fence lines in states 0, 2, 9; run mode phase on, phase off; design mode: %s",
          qPrintable(path));
}

QTEST_MAIN(TestGraphicsLine)
#include "tst_graphicsline.moc"
