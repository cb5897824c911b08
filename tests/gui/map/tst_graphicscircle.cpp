/*
 * Runs a GraphicsCircle through Qt Test on a real GraphicsScene and checks three sides of it: the
 * item on the map, the node it has in the element tree and the XML it is saved as. Before a test
 * function, and again before each of its data rows, a new configuration, state tree and workspace
 * are built; afterwards they are deleted, so no test depends on another. Helpers fill that
 * workspace with sectors, fence lines and sensors. A sensor is a pair of nodes, an element under
 * the unit and a state row in a separate tree, linked through twin. Moving the element under a
 * sector's node makes it a member, and the sector then gets its state from the linked row.
 */
#include "MapTestItems.h"
#include "TestSupport.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/model/Utilities.h"
#include "base/settings/Configuration.h"
#include "base/settings/SoundPaths.h"
#include "base/vocabulary/Velkor.h"
#include "gui/map/FenceLineIndex.h"
#include "gui/map/GraphicsCircle.h"
#include "gui/map/GraphicsLine.h"
#include "gui/map/GraphicsScene.h"

#include <QDomDocument>
#include <QPainter>
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using Velkor::SensorState;

namespace {

// A "TWSector" element whose members are the two sensors, in this order.
QString sectorOfMembers(const Node *first, const Node *second)
{
    // Column 2 of a node holds its uuid as text, and actRefObj refers to a node by it. Type 16 is
    // the number a sensor member is saved with, as membersKeepTheirOrder checks.
    return QStringLiteral("<Item itemType='TWSector'>"
                          "<Action actRefObjType='16' actRefObj='%1'/>"
                          "<Action actRefObjType='16' actRefObj='%2'/></Item>")
        .arg(first->data(2).toString(), second->data(2).toString());
}

} // namespace

// The taut-wire sector: its look by state and blink phase, attaching to fence lines,
// its members and their order in the "TWSector" element, and its state from its
// sensors.
class TestGraphicsCircle : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name. initTestCase runs once, init and cleanup run around each
    // test function and each data row, and a slot ending in _data supplies the rows of the slot
    // named before the suffix. Renaming one of such a pair without the other separates the test
    // from its rows.
    void initTestCase();
    void init();
    void cleanup();

    void startsGreyAndBlinking();
    void colourOnlyOnScene();
    void sceneHandsAttachFlag();
    void releaseAttachesToUpperLine();
    void releaseWithoutEventSelects();
    void indexFindsTheLineBelow_data();
    void indexFindsTheLineBelow();
    void detachesInPlace_data();
    void detachesInPlace();
    void lineCarriesAttachedSector();
    void roundTripSizeAndColours_data();
    void roundTripSizeAndColours();
    void membersKeepTheirOrder();
    void membersMoveThroughTheTreeCallback();
    void membersMoveInTheElementTreeModel();
    void skipsActionsWithoutValidReference_data();
    void skipsActionsWithoutValidReference();
    void disabledActionDisablesSensorAndRow();
    void soundAlarmIsCopiedEachTime();
    void cloneHasNoMembers();
    void stateOfSensors_data();
    void stateOfSensors();
    void nodeControllerMembersReadTheirOwnChannel_data();
    void nodeControllerMembersReadTheirOwnChannel();
    void showsSensorStateInItsColour();
    void disabledSectorTurnsBlue();
    void render_data();
    void render();
    void pictureForPeople();

private:
    // init sets these pointers anew for each run. m_scene points into m_workspace and m_unit hangs
    // in the workspace's tree, so cleanup does not delete these two itself.
    TempAppDir *m_appDir = nullptr;
    VelkorPalisor::Configuration *m_config = nullptr;
    TestWorkspace *m_workspace = nullptr;
    GraphicsScene *m_scene = nullptr;
    Node *m_unit = nullptr;
    Node *m_states = nullptr;   // the state tree's rows

    GraphicsCircle *place(QPointF at);
    GraphicsLine *fence(QPointF at, double z, QPointF to = QPointF(200, 0));
    Node *sensor(const QString &name, SensorState state);
    Node *member(int type, const QString &name, Node *parent);
    static QStringList memberNames(const GraphicsCircle *sector);
};

void TestGraphicsCircle::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariant and needs the pointer type registered.
    // releaseWithoutEventSelects reads such an argument back.
    qRegisterMetaType<QGraphicsItem *>();
}

void TestGraphicsCircle::init()
{
    m_appDir = new TempAppDir;
    m_config = new VelkorPalisor::Configuration;
    m_states = new Node(QStringLiteral("states"));
    m_workspace = new TestWorkspace;
    // Borrowed: the scene is a member of the workspace and ends with it.
    m_scene = &m_workspace->scene;
    m_scene->setSceneRect(0, 0, 300, 200);
    // The unit is the sensors' first home. Tests of membership check that a sensor leaves it when
    // a sector takes it over.
    m_unit = member(NodeType::TWSUnit, QStringLiteral("unit"), m_scene->rootNode());
}

void TestGraphicsCircle::cleanup()
{
    // The reverse of the order in init. Elements in the workspace's tree point through twin at
    // rows under m_states, so the workspace has to go while those rows still exist.
    delete m_workspace;
    delete m_states;
    delete m_config;
    delete m_appDir;
}

GraphicsCircle *TestGraphicsCircle::place(QPointF at)
{
    auto *sector = new GraphicsCircle;
    // These are scene coordinates, because the sector has no parent item yet. Once it is attached
    // to a line, the same call takes coordinates of that line.
    sector->setPosition(at);
    return m_workspace->adopt(sector);
}

GraphicsLine *TestGraphicsCircle::fence(QPointF at, double z, QPointF to)
{
    auto *line = new GraphicsLine;
    // The points are relative to the line's own position. For example, fence({0, 50}, 5) runs from
    // (0, 50) to (200, 50) in the scene, and a third argument replaces the offset (200, 0) of the
    // far end.
    line->setPoints({{0, 0}, to});
    line->setLinePos(at);
    m_scene->addMapItem(line, false);
    // Set after the line has joined the scene, so the height the test asked for is the last one
    // written.
    line->setZValue(z);
    line->node()->setParent(m_scene->rootNode());
    return line;
}

Node *TestGraphicsCircle::member(int type, const QString &name, Node *parent)
{
    auto *node = new Node(name, parent);
    // The columns are the name, an empty value and a new uuid. Without the uuid in column 2 no
    // Action element could refer to the node.
    node->columns = {name, QString(), QUuid::createUuid().toString()};
    node->type = type;
    return node;
}

// A sensor element of the unit with its state row.
Node *TestGraphicsCircle::sensor(const QString &name, SensorState state)
{
    Node *element = member(NodeType::TWSensor, name, m_unit);
    auto *row = new Node(name, m_states);
    // Column 1 of the row carries the sensor's state. The element itself holds none, so a sector
    // has to reach it through twin.
    row->columns = {name, QVariant::fromValue(state)};
    row->type = NodeType::DeviceState;
    // The link is needed both ways: from the element to its state, and from the row back to the
    // element it belongs to.
    element->twin = row;
    row->twin = element;
    return element;
}

QStringList TestGraphicsCircle::memberNames(const GraphicsCircle *sector)
{
    // The order of the node's children is the order of the members, so comparing this list checks
    // order as well as membership.
    QStringList names;
    for (const Node *child : qAsConst(sector->node()->children))
        names << child->caption;
    return names;
}

void TestGraphicsCircle::startsGreyAndBlinking()
{
    GraphicsCircle sector;
    QCOMPARE(sector.type(), int(MapItemType::Circle));
    QCOMPARE(sector.width(), 40.0);
    QCOMPARE(sector.height(), 40.0);
    QCOMPARE(sector.zValue(), 15.0);
    QCOMPARE(sector.backgroundColor(), QColor(Qt::lightGray));
    QCOMPARE(sector.borderColor(), QColor(Qt::black));
    // State 8 is the state before any alarm has been set; a clone starts in it too.
    QCOMPARE(sector.visualAlarmState(), 8);
    QCOMPARE(sector.itemKind(), int(NodeType::TWSector));
    QCOMPARE(sector.node()->type, int(NodeType::TWSector));
    QCOMPARE(sector.node()->graphicsItem, &sector);
    QVERIFY(sector.attachToLine());
    QVERIFY(sector.acceptHoverEvents());
    // A disabled graphics item gets no mouse events. The tests that click or drag therefore switch
    // the scene to design mode first.
    QVERIFY(!sector.isEnabled());
    // This sector was never handed to the workspace, so the test deletes its node itself.
    delete sector.node();
}

void TestGraphicsCircle::colourOnlyOnScene()
{
    GraphicsCircle loose;
    // Outside a scene the state is recorded but the colour stays as it was. On a scene both
    // change, and even an invalid colour is taken over as it is.
    loose.setVisualAlarm(2, Qt::red);
    QCOMPARE(loose.backgroundColor(), QColor(Qt::lightGray));
    QCOMPARE(loose.visualAlarmState(), 2);
    delete loose.node();
    GraphicsCircle *sector = place({10, 10});
    sector->setVisualAlarm(3, QColor());
    QCOMPARE(sector->backgroundColor(), QColor());
    QCOMPARE(sector->visualAlarmState(), 3);
}

void TestGraphicsCircle::sceneHandsAttachFlag()
{
    // A new sector starts with the flag set, so the false case is the one that shows the scene's
    // value being handed over. The flag must be set on the scene before the sector is placed.
    m_scene->setAttachToLine(false);
    QVERIFY(!place({10, 10})->attachToLine());
    m_scene->setAttachToLine(true);
    QVERIFY(place({60, 10})->attachToLine());
}

void TestGraphicsCircle::releaseAttachesToUpperLine()
{
    m_scene->setDesignMode(true);
    // Both lines pass under the sector, at y 50 and y 52. The one with the greater z value, 6
    // against 5, has to win.
    fence({0, 50}, 5);
    GraphicsLine *upper = fence({0, 52}, 6);
    GraphicsCircle *sector = place({40, 40});
    MapTest::click(*m_scene, QPointF(50, 50));
    QCOMPARE(sector->parentItem(), upper);
    QCOMPARE(sector->scenePos(), QPointF(40, 40));
    // Attaching keeps the place in the scene and converts the position to the line's coordinates:
    // y 40 minus the line's 52 gives -12.
    QCOMPARE(sector->pos(), QPointF(40, -12));
    QVERIFY(sector->isSelected());

    m_scene->recordItemState(sector);
    // A second release over the same line must leave the position alone. Converting it again would
    // subtract 52 once more and give y -64.
    sector->mouseReleaseEvent(nullptr);
    QCOMPARE(sector->parentItem(), upper);
    QCOMPARE(sector->pos(), QPointF(40, -12));
}

void TestGraphicsCircle::releaseWithoutEventSelects()
{
    m_scene->setDesignMode(true);
    GraphicsLine *line = fence({0, 50}, 5);
    GraphicsCircle *sector = place({40, 40});
    QSignalSpy selected(sector, &AbstractGraphics::selected);
    // The handler must accept a null event and still do its whole work: emit the signal, select
    // the sector and attach it to the line below.
    sector->mouseReleaseEvent(nullptr);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).value<QGraphicsItem *>(), sector);
    QVERIFY(sector->isSelected());
    QVERIFY(sector->grabber(0));
    QVERIFY(!sector->grabber(4));
    QCOMPARE(sector->parentItem(), line);
}

// The workspace reader finds the line under each marker it reads through an index
// of its own: it must pick the line the scene's collision search picks.
void TestGraphicsCircle::indexFindsTheLineBelow_data()
{
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<QString>("line");
    // The lines lie at y 50 with z 5 and at y 52 with z 6, so the second one is expected.
    QTest::newRow("upper of two crossing heights") << QPointF(40, 40) << "upper";
    // Both lines have z 5. Among equal heights the one added last lies on top, as in Qt's stacking
    // order.
    QTest::newRow("later of two at one height") << QPointF(40, 140) << "later";
    // This line runs from x -20000 to 20000 at y 300, so the sector lies far from both of its
    // ends.
    QTest::newRow("line spanning the map") << QPointF(1000, 290) << "span";
    // The short line covers x 90 to 130 with z 8, above the spanning line with z 4.
    QTest::newRow("short line over the spanning one") << QPointF(100, 290) << "short";
    // The line starts at x 250, right of the sector's own position at x 240. A lookup by the
    // position alone could miss it.
    QTest::newRow("across the edge of a cell") << QPointF(240, 30) << "edge";
    // Negative coordinates need a row of their own, since a cell number rounded towards zero would
    // differ there from one rounded down.
    QTest::newRow("left of and above the origin") << QPointF(-300, -10) << "negative";
    QTest::newRow("over no line") << QPointF(40, 90) << QString();
    // The nearest line ends at (5200, 5000), 100 to the left of the sector's position and 100
    // below it. Being close is not enough for a hit.
    QTest::newRow("near a line, not on it") << QPointF(5300, 4900) << QString();
}

void TestGraphicsCircle::indexFindsTheLineBelow()
{
    QFETCH(QPointF, at);
    QFETCH(QString, line);
    // A braced list is evaluated from left to right, so the lines enter the scene in this order,
    // and the index below is filled in the same order. "later" has to follow "earlier", because at
    // equal height the order of adding decides.
    const QList<QPair<QString, GraphicsLine *>> lines = {
        {QStringLiteral("lower"), fence({0, 50}, 5)},
        {QStringLiteral("upper"), fence({0, 52}, 6)},
        {QStringLiteral("earlier"), fence({0, 150}, 5)},
        {QStringLiteral("later"), fence({0, 152}, 5)},
        {QStringLiteral("span"), fence({-20000, 300}, 4, {40000, 0})},
        {QStringLiteral("short"), fence({90, 298}, 8, {40, 0})},
        {QStringLiteral("edge"), fence({250, 40}, 3)},
        {QStringLiteral("negative"), fence({-400, 0}, 2)},
        {QStringLiteral("far"), fence({5000, 5000}, 9)},
    };
    FenceLineIndex index;
    for (const auto &named : lines)
        index.add(named.second);
    GraphicsCircle *sector = place(at);
    // Stays null when the row names none of the lines; both searches must then find nothing.
    QGraphicsItem *expected = nullptr;
    for (const auto &named : lines) {
        if (named.first == line)
            expected = named.second;
    }
    QCOMPARE(sector->lineBelow(), expected);
    QCOMPARE(index.topmostUnder(*sector), expected);
}

void TestGraphicsCircle::detachesInPlace_data()
{
    QTest::addColumn<QPointF>("onLine");
    QTest::addColumn<bool>("attach");
    QTest::addColumn<QPointF>("inScene");
    // The position on the line is relative to the line at (0, 50), so (40, 80) there is (40, 130)
    // in the scene, clear of the line.
    QTest::newRow("dragged off the fence") << QPointF(40, 80) << true << QPointF(40, 130);
    // Here the sector still lies over the line, at (40, 40) in the scene, so the cleared flag
    // alone has to detach it.
    QTest::newRow("attach flag off") << QPointF(40, -10) << false << QPointF(40, 40);
}

void TestGraphicsCircle::detachesInPlace()
{
    QFETCH(QPointF, onLine);
    QFETCH(bool, attach);
    QFETCH(QPointF, inScene);
    m_scene->setDesignMode(true);
    GraphicsLine *line = fence({0, 50}, 5);
    GraphicsCircle *sector = place({40, 40});
    sector->mouseReleaseEvent(nullptr);
    QCOMPARE(sector->parentItem(), line);
    // The sector is now a child of the line, so this position is in the line's coordinates.
    sector->setPosition(onLine);
    sector->setAttachToLine(attach);
    sector->mouseReleaseEvent(nullptr);
    // Detaching has to convert the position back to the scene. Without that the sector would jump
    // by the line's offset of 50.
    QCOMPARE(sector->parentItem(), nullptr);
    QCOMPARE(sector->pos(), inScene);
}

void TestGraphicsCircle::lineCarriesAttachedSector()
{
    m_scene->setDesignMode(true);
    GraphicsLine *line = fence({0, 50}, 5);
    GraphicsCircle *sector = place({40, 40});
    sector->mouseReleaseEvent(nullptr);
    // The drag takes the line at its right end, away from the sector, and moves it by (30, 10).
    // The sector is a child item and goes along, from (40, 40) to (70, 50).
    MapTest::drag(*m_scene, QPointF(200, 50), QPointF(230, 60));
    QCOMPARE(line->pos(), QPointF(30, 60));
    QCOMPARE(sector->scenePos(), QPointF(70, 50));
}

void TestGraphicsCircle::roundTripSizeAndColours_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("border");
    QTest::newRow("given") << QStringLiteral("width='60' height='30' backgroundColor='rgba(1,2,3,4)' "
                                             "borderColor='rgba(5,6,7,8)'")
                           << QSizeF(60, 30) << QColor(1, 2, 3, 4) << QColor(5, 6, 7, 8);
    // The colours used for absent attributes are not those of a new sector, which starts light
    // grey with a black border. The size does fall back to the same 40 by 40.
    QTest::newRow("absent") << QString() << QSizeF(40, 40) << QColor(150, 150, 150)
                            << QColor(50, 50, 50);
    // Text that is no integer gives 0, not the default 40. This holds for '6.5' too, which is not
    // cut to 6.
    QTest::newRow("no integer") << QStringLiteral("width='6.5' height='x'") << QSizeF(0, 0)
                                << QColor(150, 150, 150) << QColor(50, 50, 50);
}

void TestGraphicsCircle::roundTripSizeAndColours()
{
    QFETCH(QString, attributes);
    QFETCH(QSizeF, size);
    QFETCH(QColor, background);
    QFETCH(QColor, border);
    QDomDocument doc;
    QVERIFY(doc.setContent(QStringLiteral("<Item itemType='TWSector' name='twsector3' x='12' "
                                          "y='7' zvalue='15' %1/>").arg(attributes)));
    GraphicsCircle *sector = place({});
    sector->readXml(doc.documentElement());
    QCOMPARE(QSizeF(sector->width(), sector->height()), size);
    QCOMPARE(sector->backgroundColor(), background);
    QCOMPARE(sector->borderColor(), border);
    QCOMPARE(sector->pos(), QPointF(12, 7));

    QDomDocument out;
    const QDomElement written = GraphicsScene::saveItem(sector, out);
    QCOMPARE(written.attribute("itemType"), QStringLiteral("TWSector"));
    QCOMPARE(written.attribute("name"), QStringLiteral("twsector3"));
    QCOMPARE(written.attribute("width"), QString::number(size.width()));
    QCOMPARE(written.attribute("height"), QString::number(size.height()));
    // The written element goes into a second sector, which shows that saving and reading agree
    // even for size 0.
    GraphicsCircle *again = place({});
    again->readXml(written);
    QCOMPARE(QSizeF(again->width(), again->height()), size);
    QCOMPARE(again->backgroundColor(), background);
    QCOMPARE(again->borderColor(), border);
    // The source element has no uuid, so the first sector saves its own and the second has to take
    // it over.
    QCOMPARE(again->uuid(), sector->uuid());
}

void TestGraphicsCircle::membersKeepTheirOrder()
{
    GraphicsCircle *sector = place({10, 10});
    Node *a = sensor(QStringLiteral("A"), SensorState::Ready);
    // A label between two sensors shows that members of different types share one order and are
    // not grouped by type.
    Node *label = member(NodeType::Label, QStringLiteral("B"), m_scene->rootNode());
    Node *c = sensor(QStringLiteral("C"), SensorState::Alarm);
    for (Node *n : {a, label, c})
        n->moveTo(sector->node(), -1);
    // The disabled member has to come out as StateEnable 0 in the saved element.
    c->setEnabled(false);

    QDomDocument doc;
    const QDomElement element = GraphicsScene::saveItem(sector, doc);
    const QDomNodeList actions = element.elementsByTagName(QStringLiteral("Action"));
    QCOMPARE(actions.size(), 3);
    QCOMPARE(actions.at(0).toElement().attribute("actRefObjType"), QStringLiteral("16"));
    QCOMPARE(actions.at(1).toElement().attribute("actRefObjType"), QStringLiteral("2"));
    QCOMPARE(actions.at(0).toElement().attribute("actRefObj"), a->data(2).toString());
    QCOMPARE(actions.at(0).toElement().attribute("StateEnable"), QStringLiteral("1"));
    QCOMPARE(actions.at(2).toElement().attribute("StateEnable"), QStringLiteral("0"));

    // The file is read into a fresh workspace: members back under their owners.
    for (Node *n : {a, c})
        n->moveTo(m_unit, -1);
    label->moveTo(m_scene->rootNode(), -1);
    GraphicsCircle *read = place({});
    read->readXml(element);
    QCOMPARE(memberNames(read), (QStringList{"A", "B", "C"}));
    QCOMPARE(a->parent(), read->node());
    QVERIFY(!m_unit->children.contains(a));
    QVERIFY(!c->enabled);
    QVERIFY(!c->twin->enabled);
    QVERIFY(a->enabled);
    QVERIFY(sector->node()->children.isEmpty());
}

void TestGraphicsCircle::membersMoveThroughTheTreeCallback()
{
    QList<QPair<Node *, int>> inserted;
    // The callback gets the new parent, the row and the node, and does the move itself.
    m_scene->setNodeInsertedCallback([&inserted](Node *parent, int row, Node *node) {
        inserted.append({parent, row});
        node->moveTo(parent, row);
    });
    Node *a = sensor(QStringLiteral("A"), SensorState::Ready);
    Node *b = sensor(QStringLiteral("B"), SensorState::Ready);
    QDomDocument doc;
    QVERIFY(doc.setContent(sectorOfMembers(a, b)));
    GraphicsCircle *sector = place({});
    sector->readXml(doc.documentElement());
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(inserted.at(0).first, sector->node());
    // The row is the number of members the sector already has, so the first goes to row 0 and the
    // second to row 1.
    QCOMPARE(inserted.at(0).second, 0);
    QCOMPARE(inserted.at(1).second, 1);
    QCOMPARE(memberNames(sector), (QStringList{"A", "B"}));
}

// As the main window wires it: the scene's tree callbacks are the element tree
// model's, so that the model moves the sensors from their unit to the sector.
void TestGraphicsCircle::membersMoveInTheElementTreeModel()
{
    TreeModel model;
    // The tester watches the model's signals and, in this mode, turns a breach of the item model
    // rules during a move into a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    Node *workspace = m_scene->rootNode();
    // The model takes in the scene's own root node, so scene and model work on the same nodes and
    // a member moved by one is seen by the other.
    model.insertNode(model.rootNode(), 0, workspace);
    int calls = 0;
    m_scene->setNodeInsertedCallback([&model, &calls](Node *parent, int row, Node *node) {
        ++calls;
        model.insertNode(parent, row, node);
    });
    GraphicsCircle *sector = place({});
    Node *a = sensor(QStringLiteral("A"), SensorState::Ready);
    Node *b = sensor(QStringLiteral("B"), SensorState::Ready);
    QDomDocument doc;
    // The sensors are named in the reverse of their order under the unit, so the expected result
    // B, A can come from the XML alone.
    QVERIFY(doc.setContent(sectorOfMembers(b, a)));
    sector->readXml(doc.documentElement());
    QCOMPARE(calls, 2);
    QCOMPARE(memberNames(sector), (QStringList{"B", "A"}));
    QCOMPARE(model.rowCount(model.indexFromNode(m_unit)), 0);
    const QModelIndex sectorIndex = model.indexFromNode(sector->node());
    QCOMPARE(model.rowCount(sectorIndex), 2);
    QCOMPARE(TreeModel::nodeOf(model.index(1, 0, sectorIndex)), a);
    // The workspace goes back to its own tree before the model goes.
    model.detachNode(workspace);
    workspace->setParent(&m_workspace->tree);
}

void TestGraphicsCircle::skipsActionsWithoutValidReference_data()
{
    QTest::addColumn<QString>("reference");
    // This row leaves the attribute out altogether; the next one has it with nothing in it.
    QTest::newRow("absent") << QString();
    QTest::newRow("empty") << QStringLiteral("actRefObj=''");
    QTest::newRow("malformed") << QStringLiteral("actRefObj='{12-zz}'");
    // A well-formed uuid that belongs to no node: it can be parsed, but the lookup finds nothing.
    QTest::newRow("unknown") << QStringLiteral("actRefObj='%1'").arg(QUuid::createUuid().toString());
}

void TestGraphicsCircle::skipsActionsWithoutValidReference()
{
    QFETCH(QString, reference);
    Node *a = sensor(QStringLiteral("A"), SensorState::Ready);
    QDomDocument doc;
    QVERIFY(doc.setContent(QStringLiteral("<Item itemType='TWSector'>"
                                          "<Action actRefObjType='16' %1/>"
                                          "<Action actRefObjType='16' actRefObj='%2'/></Item>")
                               .arg(reference, a->data(2).toString())));
    GraphicsCircle *sector = place({});
    sector->readXml(doc.documentElement());
    // The bad action is skipped without ending the loop, so the valid one after it still adds its
    // sensor.
    QCOMPARE(memberNames(sector), QStringList{"A"});
}

void TestGraphicsCircle::disabledActionDisablesSensorAndRow()
{
    Node *a = sensor(QStringLiteral("A"), SensorState::Ready);
    QDomDocument doc;
    QVERIFY(doc.setContent(QStringLiteral("<Item itemType='TWSector'><Action actRefObjType='16' "
                                          "StateEnable='0' actRefObj='%1'/></Item>")
                               .arg(a->data(2).toString())));
    place({})->readXml(doc.documentElement());
    QVERIFY(!a->enabled);
    // The switch has to reach the state row as well, since element and row each keep a flag of
    // their own.
    QVERIFY(!a->twin->enabled);
}

void TestGraphicsCircle::soundAlarmIsCopiedEachTime()
{
    auto *siren = new Node(QStringLiteral("Siren"));
    siren->type = NodeType::SoundAlarm;
    const QUuid uuid = QUuid::createUuid();
    // Column 1 holds the sound paths. The last of the four, "c.wav", is read back below as
    // criticalSound.
    siren->columns = {QStringLiteral("Siren"), QVariant::fromValue(SoundPaths{"Siren", "", "", "c.wav"}),
                      uuid.toString()};
    // This child shows how deep the copy goes: the copies must come without it and the configured
    // node must keep it.
    new Node(QStringLiteral("kept"), siren);
    m_config->soundAlarms = {siren};

    QDomDocument doc;
    // The same sound alarm is referred to twice. A sensor is moved and can have one owner, while a
    // sound alarm is copied, so both actions give a member.
    QVERIFY(doc.setContent(QStringLiteral("<Item itemType='TWSector'>"
                                          "<Action actRefObjType='7' actRefObj='%1'/>"
                                          "<Action actRefObjType='7' actRefObj='%1'/></Item>")
                               .arg(uuid.toString())));
    GraphicsCircle *sector = place({});
    sector->readXml(doc.documentElement());
    QCOMPARE(sector->node()->childCount(), 2);
    Node *first = sector->node()->child(0);
    Node *second = sector->node()->child(1);
    QVERIFY(first != siren && second != siren && first != second);
    for (Node *copy : {first, second}) {
        QCOMPARE(copy->type, int(NodeType::SoundAlarm));
        QCOMPARE(copy->data(2).toString(), uuid.toString());
        QCOMPARE(copy->data(1).value<SoundPaths>().criticalSound, QStringLiteral("c.wav"));
        QCOMPARE(copy->childCount(), 0);
        QCOMPARE(copy->parent(), sector->node());
    }
    // The configured node stays as it was: still with its child, without a parent and alone in the
    // list.
    QCOMPARE(siren->childCount(), 1);
    QCOMPARE(siren->parent(), nullptr);
    QCOMPARE(m_config->soundAlarms.size(), 1);

    // A copy is written by the uuid it shares with the configured sound alarm.
    QDomDocument out;
    const QDomElement written = GraphicsScene::saveItem(sector, out);
    QCOMPARE(written.firstChildElement().attribute("actRefObj"), uuid.toString());
}

void TestGraphicsCircle::cloneHasNoMembers()
{
    GraphicsCircle *sector = place({10.7, 20.2});
    sector->setWidth(60);
    // The given colour and the alarm colour are set apart on purpose, so that the clone shows
    // which of the two it takes.
    sector->setConfiguredBackground(Qt::green);
    sector->setVisualAlarm(2, Qt::red);
    sector->setBorderColor(Qt::blue);
    for (const char *name : {"A", "B", "C"})
        sensor(name, SensorState::Ready)->moveTo(sector->node(), -1);
    auto *copy = dynamic_cast<GraphicsCircle *>(GraphicsScene::cloneItem(sector));
    QVERIFY(copy);
    // The clone is shifted by 25 both ways and its position cut to whole numbers: 10.7 becomes 35
    // and 20.2 becomes 45. Rounding would give 36 for the first.
    QCOMPARE(copy->pos(), QPointF(35, 45));
    QCOMPARE(copy->width(), 60.0);
    // The colour it was given, not the alarm it shows: the state is not copied.
    QCOMPARE(copy->backgroundColor(), QColor(Qt::green));
    QCOMPARE(copy->configuredBackground(), QColor(Qt::green));
    QCOMPARE(copy->borderColor(), QColor(Qt::blue));
    QCOMPARE(copy->visualAlarmState(), 8);
    QCOMPARE(copy->node()->childCount(), 0);
    QCOMPARE(sector->node()->childCount(), 3);
    // The clone was never added to the scene, so the test deletes it. The node goes first, because
    // it is reached through the clone.
    delete copy->node();
    delete copy;
}

void TestGraphicsCircle::stateOfSensors_data()
{
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<int>("expected");
    const int ready = int(SensorState::Ready);
    const int alarm = int(SensorState::Alarm);
    const int maintenance = int(SensorState::Maintenance);
    const int inactive = int(SensorState::Inactive);
    // The rows fix the precedence: alarm, then maintenance, then inactive, then ready. The
    // deciding state stands first, last or in the middle, so taking just the first or the last
    // sensor would fail.
    QTest::newRow("alarm over inactive") << QList<int>{alarm, inactive} << alarm;
    QTest::newRow("inactive over ready") << QList<int>{ready, inactive} << inactive;
    QTest::newRow("maintenance over inactive") << QList<int>{inactive, maintenance} << maintenance;
    QTest::newRow("alarm over maintenance") << QList<int>{maintenance, alarm, ready} << alarm;
    QTest::newRow("all ready") << QList<int>{ready, ready} << ready;
    // Without sensors there is nothing to rank, and the result is a value of its own rather than
    // ready.
    QTest::newRow("no sensors") << QList<int>{} << int(SensorState::Undefinied);
}

void TestGraphicsCircle::stateOfSensors()
{
    QFETCH(QList<int>, states);
    QFETCH(int, expected);
    GraphicsCircle *sector = place({});
    for (int i = 0; i < states.size(); ++i)
        sensor(QString::number(i), SensorState(states.at(i)))->moveTo(sector->node(), -1);
    // Alarm actions take no part.
    member(NodeType::Label, QStringLiteral("label"), sector->node());
    QCOMPARE(sector->sensorState(), expected);
}

void TestGraphicsCircle::nodeControllerMembersReadTheirOwnChannel_data()
{
    QTest::addColumn<SensorState>("channel1");
    QTest::addColumn<SensorState>("channel2");
    QTest::addColumn<QStringList>("members");
    QTest::addColumn<SensorState>("expected");
    using S = SensorState;
    // The alarm is on channel 1, which is no member. Reading column 1 for both channels would
    // wrongly give an alarm here, and the next row is the mirror case for column 2.
    QTest::newRow("Ch2 alone") << S::Alarm << S::Ready << QStringList{"Ch2"} << S::Ready;
    QTest::newRow("Ch1 alone") << S::Ready << S::Alarm << QStringList{"Ch1"} << S::Ready;
    // With both channels as members the usual precedence applies, so the alarm of channel 2 beats
    // the maintenance of channel 1.
    QTest::newRow("both channels") << S::Maintenance << S::Alarm << QStringList{"Ch1", "Ch2"} << S::Alarm;
    // The unit's sensor is ready and channel 2 is inactive, which gives inactive. The alarm of
    // channel 1 must stay out.
    QTest::newRow("Ch2 beside a sensor unit's sensor")
        << S::Alarm << S::Inactive << QStringList{"Ch2", "unit"} << S::Inactive;
}

// A node controller's post has one state row with a column per channel; each
// channel's sensor element is a member of its own.
void TestGraphicsCircle::nodeControllerMembersReadTheirOwnChannel()
{
    QFETCH(SensorState, channel1);
    QFETCH(SensorState, channel2);
    QFETCH(QStringList, members);
    QFETCH(SensorState, expected);
    auto *row = new Node(QStringLiteral("Sensor 1"), m_states);
    // Column 1 is the state of channel 1 and column 2 that of channel 2.
    row->columns = {row->caption, QVariant::fromValue(channel1), QVariant::fromValue(channel2)};
    row->type = NodeType::TWSensor;
    Node *ch1 = member(NodeType::TWSensor, QStringLiteral("Ch1"), m_unit);
    Node *ch2 = member(NodeType::TWSensor, QStringLiteral("Ch2"), m_unit);
    ch1->twin = row;
    ch2->twin = row;
    // A row has a single twin, here the second channel, so twin alone cannot tell the channels
    // apart. stateNodes lists both elements in the order of their columns: the first belongs to
    // column 1, the second to column 2.
    row->twin = ch2;
    row->stateNodes = {ch1, ch2};
    Node *unitSensor = sensor(QStringLiteral("unit"), SensorState::Ready);

    GraphicsCircle *sector = place({});
    for (const QString &name : members)
        (name == "Ch1" ? ch1 : name == "Ch2" ? ch2 : unitSensor)->moveTo(sector->node(), -1);
    QCOMPARE(SensorState(sector->sensorState()), expected);
}

void TestGraphicsCircle::showsSensorStateInItsColour()
{
    GraphicsCircle *sector = place({});
    sector->setConfiguredBackground(Qt::green);
    sensor(QStringLiteral("A"), SensorState::Alarm)->moveTo(sector->node(), -1);
    sensor(QStringLiteral("B"), SensorState::Inactive)->moveTo(sector->node(), -1);
    sector->showSensorState();
    // The expected level and colour come from the visualizer, so the test holds when its table of
    // looks changes.
    const AlarmStateInfo alarm = AlarmVisualizer::sensorStateInfo(int(SensorState::Alarm));
    QCOMPARE(sector->visualAlarmState(), alarm.level);
    QCOMPARE(sector->backgroundColor(), alarm.color);
    // Only painted: a save writes the colour the sector was given.
    QDomDocument out;
    QCOMPARE(GraphicsScene::saveItem(sector, out).attribute("backgroundColor"), colorToText(Qt::green));

    sector->node()->setEnabled(false);
    // With A now ready and B inactive, an enabled sector would turn to inactive. A disabled one
    // must ignore its sensors and keep the alarm level it had.
    sector->node()->child(0)->twin->columns[1] = QVariant::fromValue(SensorState::Ready);
    sector->showSensorState();
    QCOMPARE(sector->visualAlarmState(), alarm.level);
}

void TestGraphicsCircle::disabledSectorTurnsBlue()
{
    GraphicsCircle *sector = place({20, 20});
    sector->setVisualAlarm(0, Qt::green);
    // Disabling changes the colour at once, without a new alarm being set.
    sector->node()->setEnabled(false);
    QCOMPARE(MapTest::render(*m_scene, QRectF(20, 20, 40, 40)).pixelColor(13, 13), QColor(Qt::blue));
    sector->node()->setEnabled(true);
    // Enabling does not bring the old colour back. The sector stays blue until setVisualAlarm is
    // called again.
    QCOMPARE(MapTest::render(*m_scene, QRectF(20, 20, 40, 40)).pixelColor(13, 13), QColor(Qt::blue));
    sector->setVisualAlarm(0, Qt::green);
    QCOMPARE(MapTest::render(*m_scene, QRectF(20, 20, 40, 40)).pixelColor(13, 13), QColor(Qt::green));
}

void TestGraphicsCircle::render_data()
{
    MapTest::addBlinkRows({1, 2, 3, 4, 7, 8});
}

void TestGraphicsCircle::render()
{
    QFETCH(int, state);
    QFETCH(bool, drawn);
    place({20, 20})->setVisualAlarm(state, Qt::red);
    MapTest::applyBlinkRow(*m_scene);
    const QImage image = MapTest::render(*m_scene, QRectF(20, 20, 40, 40));
    // Compared with drawn in both directions: in a phase that hides the sector, neither the fill
    // nor the outline may show.
    QCOMPARE(image.pixelColor(13, 13) == QColor(Qt::red), drawn);   // the centre
    QCOMPARE(image.pixelColor(13, 3) == QColor(Qt::black), drawn);  // the outline's top
    // The point lies 17 right of and 17 below the centre, about 24 pixels away, while the
    // outline's top is 10 from it. Red here would mean that more than the circle was filled.
    QVERIFY(image.pixelColor(30, 30) != QColor(Qt::red));           // outside the circle
}

void TestGraphicsCircle::pictureForPeople()
{
    const std::pair<int, QColor> looks[] = {{0, Qt::green}, {2, Qt::red}, {8, QColor(196, 196, 196)}};
    for (int i = 0; i < 3; ++i) {
        // The step of 50 equals the width, so the sectors stand side by side at x 10, 60 and 110,
        // and the last ends at 160, the right edge of the sheet.
        GraphicsCircle *sector = place({10.0 + i * 50, 5});
        sector->setWidth(50);
        sector->setHeight(50);
        sector->setVisualAlarm(looks[i].first, looks[i].second);
    }
    const QString path = MapTest::saveBlinkSheet(*m_scene, QRectF(0, 0, 160, 45), QStringLiteral("sector"));
    // The test checks just that a picture was saved. The look is judged by eye, from the path
    // printed below.
    QVERIFY(!path.isEmpty());
    qInfo("sectors in states 0, 2, 8; run mode phase on, phase off; design mode: %s",
          qPrintable(path));
}

// Graphics items need a QApplication, which this macro creates before it runs the tests. The moc
// file is included below because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestGraphicsCircle)
#include "tst_graphicscircle.moc"
