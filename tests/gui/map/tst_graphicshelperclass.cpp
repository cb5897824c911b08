/*
 * Checks how a map item keeps its name and uuid in step with its tree node, how it writes and
 * reads its attributes, and when it blinks or takes input. Most tests make an item, change it
 * through setters, an XML element or a timer tick, and compare the getters with the data of the
 * node. A function ending in _data supplies the rows for the test of the same name, which Qt Test
 * then runs once per row. The round trip goes furthest: it ends in a scene, where the item is
 * dragged with the mouse.
 */
#include "MapTestItems.h"
#include "base/model/Node.h"
#include "gui/map/GraphicsScene.h"

#include <QDomDocument>
#include <QGraphicsRectItem>
#include <QtTest>

// Identity of a map item: name and uuid in its own tree node, the common attributes of
// its "Item" element, the blink rule of its alarm look and its design mode.
class TestGraphicsHelperClass : public QObject
{
    Q_OBJECT

private slots:
    void newItemHasOwnNode();
    void nameAndUuidReachNode();
    void writesCommonAttributes();
    void readsCommonAttributes_data();
    void readsCommonAttributes();
    void commonAttributesRoundTrip();
    void blinkRule_data();
    void blinkRule();
    void designModeEnablesItem();
    void fenceLineIconStaysEnabled();
    void crossCastFindsOnlyMapItems();
    void typesAreStable();
};

namespace {
// Items made here are never hung into a tree: each test deletes its node with it.
struct OwnedItem
{
    // The item and its node both belong to this struct, so keep it a local and do not copy it: a
    // copy would delete them a second time.
    TestMapItem *item;
    explicit OwnedItem(int type = MapItemType::Label, int kind = 2)
        : item(new TestMapItem(type, kind))
    {
    }
    ~OwnedItem()
    {
        // The node goes first because it is reached through the item, which must still be alive to
        // be asked for it.
        delete item->node();
        delete item;
    }
};
} // namespace

void TestGraphicsHelperClass::newItemHasOwnNode()
{
    OwnedItem owned;
    Node *node = owned.item->node();
    QVERIFY(node);
    // An item does not hang itself into a tree; whoever places it sets the parent, as
    // commonAttributesRoundTrip() does.
    QVERIFY(!node->parent());
    // Column 0 holds the name, still empty here, and column 2 the uuid, which is made together
    // with the item.
    QCOMPARE(node->columnCount(), 3);
    QCOMPARE(node->data(0).toString(), QString());
    QCOMPARE(node->data(1).toString(), QString());
    QCOMPARE(node->data(2).toUuid(), owned.item->uuid());
    QVERIFY(!owned.item->uuid().isNull());
    QCOMPARE(owned.item->visualAlarmState(), 8);
    // Visible before the first timer tick, although state 8 with the phase off gives 0 in
    // blinkRule().
    QCOMPARE(owned.item->alarmVisible(), 1);
}

void TestGraphicsHelperClass::nameAndUuidReachNode()
{
    OwnedItem owned;
    owned.item->setName(QStringLiteral("label7"));
    QCOMPARE(owned.item->node()->data(0).toString(), QStringLiteral("label7"));
    // The name has to arrive in two places, the data of column 0 and the caption field.
    QCOMPARE(owned.item->node()->caption, QStringLiteral("label7"));
    const QUuid uuid = QUuid::createUuid();
    owned.item->setUuid(uuid);
    QCOMPARE(owned.item->node()->data(2).toUuid(), uuid);
}

void TestGraphicsHelperClass::writesCommonAttributes()
{
    OwnedItem owned;
    owned.item->setName(QStringLiteral("north gate"));
    owned.item->setPosition(QPointF(12.7, -3.9));
    owned.item->setZValue(2);
    QDomDocument doc;
    QDomElement element = doc.createElement(QStringLiteral("Item"));
    owned.item->writeCommonAttributes(element);
    QCOMPARE(element.attribute(QStringLiteral("name")), QStringLiteral("north gate"));
    // Coordinates lose their fraction toward zero: 12.7 becomes 12, and -3.9 becomes -3, where
    // rounding down would give -4.
    QCOMPARE(element.attribute(QStringLiteral("x")), QStringLiteral("12"));
    QCOMPARE(element.attribute(QStringLiteral("y")), QStringLiteral("-3"));
    QCOMPARE(element.attribute(QStringLiteral("zvalue")), QStringLiteral("2"));
    const QString uuid = element.attribute(QStringLiteral("uuid"));
    // The uuid is written in braces with lowercase hex digits; the comparison below then shows
    // that this text parses back to the same uuid.
    QVERIFY(QRegularExpression(QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-"
                                              "[0-9a-f]{12}\\}$"))
                .match(uuid)
                .hasMatch());
    QCOMPARE(QUuid(uuid), owned.item->uuid());
}

void TestGraphicsHelperClass::readsCommonAttributes_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("uuid");     // "fresh": a new one; "null": the null uuid
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<double>("z");
    const QString given = QStringLiteral("{0f6e2c1a-5b7d-4e8f-9a0b-1c2d3e4f5a6b}");
    QTest::newRow("all given")
        << QStringLiteral("name=\"gate\" uuid=\"%1\" x=\"40\" y=\"-7\" zvalue=\"3\"").arg(given)
        << QStringLiteral("gate") << given << QPointF(40, -7) << 3.0;
    QTest::newRow("uuid without braces")
        << QStringLiteral("uuid=\"0f6e2c1a-5b7d-4e8f-9a0b-1c2d3e4f5a6b\"") << QString() << given
        << QPointF(0, 0) << 0.0;
    // A missing uuid and a malformed one end differently: the first gives a new uuid, the second
    // in the next row gives the null uuid.
    QTest::newRow("nothing given") << QString() << QString() << QStringLiteral("fresh")
                                   << QPointF(0, 0) << 0.0;
    QTest::newRow("malformed uuid") << QStringLiteral("uuid=\"gate-7\"") << QString()
                                    << QStringLiteral("null") << QPointF(0, 0) << 0.0;
    // Reading does not cut fractions off as writing does: "12.5" is no integer at all, so it gives
    // 0 and not 12.
    QTest::newRow("non-integer numbers read as 0")
        << QStringLiteral("x=\"12.5\" y=\"north\" zvalue=\"2.5\"") << QString()
        << QStringLiteral("fresh") << QPointF(0, 0) << 0.0;
    QTest::newRow("negative integers") << QStringLiteral("x=\"-25\" y=\"-50\" zvalue=\"-1\"")
                                       << QString() << QStringLiteral("fresh") << QPointF(-25, -50)
                                       << -1.0;
}

void TestGraphicsHelperClass::readsCommonAttributes()
{
    QFETCH(QString, attributes);
    QFETCH(QString, name);
    QFETCH(QString, uuid);
    QFETCH(QPointF, position);
    QFETCH(double, z);
    QDomDocument doc;
    QVERIFY(doc.setContent(QStringLiteral("<Item itemType=\"Text\" %1/>").arg(attributes)));
    OwnedItem owned;
    // These values occur in no row, so a missing attribute must really reset the position to (0,
    // 0) and z to 0; leaving the old value would fail.
    owned.item->setPosition(QPointF(300, 300));
    owned.item->setZValue(5);
    // Kept so that a "fresh" uuid can be told from the one the item was made with.
    const QUuid before = owned.item->uuid();
    owned.item->readCommonAttributes(doc.documentElement());
    QCOMPARE(owned.item->name(), name);
    if (uuid == QLatin1String("fresh")) {
        QVERIFY(!owned.item->uuid().isNull());
        QVERIFY(owned.item->uuid() != before);
    } else if (uuid == QLatin1String("null")) {
        QVERIFY(owned.item->uuid().isNull());
    } else {
        QCOMPARE(owned.item->uuid(), QUuid(uuid));
    }
    QCOMPARE(owned.item->node()->data(2).toUuid(), owned.item->uuid());
    QCOMPARE(owned.item->pos(), position);
    QCOMPARE(owned.item->zValue(), z);
}

void TestGraphicsHelperClass::commonAttributesRoundTrip()
{
    OwnedItem written;
    written.item->setName(QStringLiteral("label3"));
    written.item->setPosition(QPointF(99.9, 150.2));
    written.item->setZValue(4);
    QDomDocument doc;
    QDomElement element = doc.createElement(QStringLiteral("Item"));
    written.item->writeCommonAttributes(element);

    OwnedItem read;
    read.item->readCommonAttributes(element);
    QCOMPARE(read.item->name(), QStringLiteral("label3"));
    QCOMPARE(read.item->uuid(), written.item->uuid());
    // The fractions were lost in writing, so 99.9 and 150.2 come back as 99 and 150.
    QCOMPARE(read.item->pos(), QPointF(99, 150));
    QCOMPARE(read.item->zValue(), 4.0);

    // The item drags on from where it was read, not from where it was made.
    Node tree;
    GraphicsScene scene(QStringLiteral("ws"), 3);
    scene.rootNode()->setParent(&tree);
    scene.setDesignMode(true);
    auto *placed = new TestMapItem;
    placed->readCommonAttributes(element);
    scene.addMapItem(placed, false);
    placed->node()->setParent(scene.rootNode());
    // The mouse moves by (10, 5), so the item goes from (99, 150) to (109, 155). A drag that
    // started from a stale position would end elsewhere.
    MapTest::drag(scene, QPointF(109, 160), QPointF(119, 165));
    QCOMPARE(placed->pos(), QPointF(109, 155));
}

void TestGraphicsHelperClass::blinkRule_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("phase");
    QTest::addColumn<int>("visible");
    // These states follow the phase: hidden while it is off, visible while it is on.
    for (int state : {1, 2, 3, 4, 7, 8}) {
        QTest::addRow("state %d, phase off", state) << state << false << 0;
        QTest::addRow("state %d, phase on", state) << state << true << 1;
    }
    // States 0 and 9 do not blink. The off phase is the one that shows it, since a blinking state
    // would give 0 here.
    QTest::newRow("no alarm, phase off") << 0 << false << 1;
    QTest::newRow("steady, phase off") << 9 << false << 1;
}

void TestGraphicsHelperClass::blinkRule()
{
    QFETCH(int, state);
    QFETCH(bool, phase);
    QFETCH(int, visible);
    OwnedItem owned;
    owned.item->setVisualAlarmState(state);
    owned.item->timerTick(phase);
    QCOMPARE(owned.item->alarmVisible(), visible);
}

// Unless its kind says otherwise (tst_mapkinds), an item takes input in design mode only.
void TestGraphicsHelperClass::designModeEnablesItem()
{
    OwnedItem owned;
    owned.item->setDesignMode(false);
    QVERIFY(!owned.item->isEnabled());
    QVERIFY(!owned.item->designMode());
    owned.item->setDesignMode(true);
    QVERIFY(owned.item->isEnabled());
    QVERIFY(owned.item->designMode());
}

// Leaving design mode must not disable the icon along with its line, so the icon can still take
// input while the line cannot.
void TestGraphicsHelperClass::fenceLineIconStaysEnabled()
{
    TestFenceLine line;
    line.setDesignMode(false);
    QVERIFY(!line.isEnabled());
    QVERIFY(line.icon()->isEnabled());
    line.setDesignMode(true);
    QVERIFY(line.isEnabled());
    // The line is a local, so just the node is deleted by hand, while the line can still be asked
    // for it.
    delete line.node();
}

void TestGraphicsHelperClass::crossCastFindsOnlyMapItems()
{
    QGraphicsRectItem plain;
    QVERIFY(!GraphicsHelperClass::of(&plain));
    QVERIFY(!GraphicsHelperClass::of(nullptr));
    OwnedItem owned;
    // The upcast gives the address of the helper base inside the item, which may differ from the
    // address of its graphics item base; of() has to find that same address.
    QCOMPARE(GraphicsHelperClass::of(owned.item), static_cast<GraphicsHelperClass *>(owned.item));
}

// Map items are told apart by these numbers everywhere in the station.
void TestGraphicsHelperClass::typesAreStable()
{
    // The numbers are written out so that an entry inserted or moved in MapItemType fails here.
    // The checked values skip 10003, 10005 and 10006.
    QCOMPARE(int(MapItemType::Talvik), 10000);
    QCOMPARE(int(MapItemType::Line), 10001);
    QCOMPARE(int(MapItemType::Box), 10002);
    QCOMPARE(int(MapItemType::Circle), 10004);
    QCOMPARE(int(MapItemType::Label), 10007);
    QCOMPARE(int(MapItemType::Triangle), 10008);
}

QTEST_MAIN(TestGraphicsHelperClass)
#include "tst_graphicshelperclass.moc"
