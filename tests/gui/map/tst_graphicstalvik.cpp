/*
 * Checks the map item of an energizer site: the two node trees behind it, its XML form, the sector
 * actions that point at other nodes, its logo and its painting. Nearly all cases build the item
 * through the Site fixture, reach its device nodes and state rows by address, and compare node
 * columns after a call. XML cases either save through the scene and read the result into a second
 * fixture, or read hand-made elements with gaps and wrong values. Two cases wire tree models to a
 * scene, so that model testers watch every move while the test runs.
 */
#include "base/comms/ControlUnitQX.h"
#include "base/comms/EnergizerSite.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/settings/Configuration.h"
#include "gui/map/GraphicsScene.h"
#include "gui/map/GraphicsTalvik.h"
#include "gui/map/MapItemType.h"

#include "EnergizerMap.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QDomDocument>
#include <QImage>
#include <QAbstractItemModelTester>
#include <QPainter>
#include <QUndoStack>
#include <QtTest>

#include <memory>

namespace {

// A site item whose site node hangs under a workspace of an element tree, as
// when a workspace file is read; the trees go with the fixture.
struct Site
{
    Site()
        : Site(std::make_unique<GraphicsTalvik>())
    {
    }
    // Takes a ready item so that a test can choose the item's constructor. Members are built in
    // declaration order, so root and workspace exist before the item arrives.
    explicit Site(std::unique_ptr<GraphicsTalvik> made)
        : item(std::move(made))
    {
        // Column 2 is where a node keeps the uuid that Action elements refer to, so the workspace
        // gets one like any other node.
        workspace->columns = {QStringLiteral("Workspace"), QString(), QUuid::createUuid()};
        item->node()->setParent(workspace);
    }
    // The item goes in the destructor's body, while the element tree its node hangs in is still
    // alive; root frees that tree afterwards.
    ~Site()
    {
        // The fixture gives the state node no parent, so it is deleted here, and first, because it
        // can only be reached through the item.
        delete item->stateNode();
        delete item.release();
    }
    // Addresses count from 1 and children from 0, so address 33, the first IO card, is child 32.
    // There is no range check; valid addresses are 1 to 63.
    Node *device(int address) const { return item->node()->child(address - 1); }
    // The state row of the same address; it is the twin of device(address), so a test can change
    // one and check the other.
    Node *row(int address) const { return item->stateNode()->child(address - 1); }

    // Declared before workspace, whose initialiser already needs it as parent.
    std::unique_ptr<Node> root = std::make_unique<Node>(QStringLiteral("root"));
    Node *workspace = new Node(QStringLiteral("Workspace"), root.get());
    std::unique_ptr<GraphicsTalvik> item;
};

// A map item's node (a label or fence line) of the element tree.
Node *elementNode(Node *parent, int type, const QString &name)
{
    // The parent takes the node as its last child and frees it with the tree; tests later move it
    // under a sector.
    auto *node = new Node(name, parent);
    node->type = type;
    // The fresh uuid in column 2 is what a written Action carries as actRefObj and what the reader
    // looks for.
    node->columns = {name, QString(), QUuid::createUuid()};
    return node;
}

// Written as the workspace writer does it: through the scene's save of any map item.
QDomElement written(GraphicsTalvik &item, QDomDocument &doc)
{
    // The scene only returns the element; it has to be hung in the document before the document's
    // text can be compared.
    const QDomElement element = GraphicsScene::saveItem(&item, doc);
    doc.appendChild(element);
    return element;
}

// The returned element belongs to doc, so the caller keeps the document alive while it reads. A
// second call with the same doc replaces the earlier content.
QDomElement parsed(QDomDocument &doc, const QString &xml)
{
    doc.setContent(xml);
    return doc.documentElement();
}

// Width and height differ from the 250 by 150 of a new item, so a test can tell read values from
// defaults. There is no IP or Port unless the caller passes them in attributes.
QString siteXml(const QString &children, const QString &attributes = QString())
{
    // Both strings go in with one arg call, so a percent marker inside attributes is not replaced
    // by children.
    return QStringLiteral("<Item itemType=\"TalvikOrn\" name=\"North\" width=\"300\" height=\"200\" %1>%2</Item>")
        .arg(attributes, children);
}

// Id and latching code are cut to 16 bits, as in the item's own entries: 65569 would become 33 and
// 70000 becomes 4464. The coded values are signed and stay as given.
MapElement entry(int id, int latching, std::array<qint32, 8> values)
{
    MapElement e;
    e.id = quint16(id);
    e.latchingCode = quint16(latching);
    e.codedValue = values;
    return e;
}

// Column 0 of the direct children in their order, so one comparison checks names, count and order
// together.
QStringList captions(const Node *node)
{
    QStringList all;
    for (const Node *child : node->children)
        all << child->data(0).toString();
    return all;
}

} // namespace

// Qt Test runs the slots in the order declared here, with init before and cleanup after each data
// row. A slot ending in _data fills the table for the slot of the same name.
class TestGraphicsTalvik : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void newItem();
    void sitesShareTheirLogo_data();
    void sitesShareTheirLogo();
    void deviceTrees();
    void logo_data();
    void logo();
    void setIpTouchesOnlyIpColumns();
    void siteCaption();
    void writesNewSite();
    void sceneSavesTheWholeSite();
    void relayEntryRoundTrip();
    void ioCardMappingsSurviveWhateverTheirState_data();
    void ioCardMappingsSurviveWhateverTheirState();
    void entriesWithIdZero();
    void shortMapElementReadsZeros();
    void devicesMatchedByOrder();
    void readsSettingsWithDefaults();
    void actionsKeepTheirOrder();
    void actionOfUnreadElementIsLost();
    void actionNamingItsOwnBranchStaysPut_data();
    void actionNamingItsOwnBranchStaysPut();
    void soundAlarmActionIsACopy();
    void actionsReferringTo();
    void paintsCountersAndCaption();
    void deletingTheSiteTakesItsStateRowsOut();

private:
    std::unique_ptr<TempAppDir> m_dir;
    // Sound alarm actions are looked up in this configuration's soundAlarms although no test
    // passes it on, so it must exist before an element is read.
    std::unique_ptr<VelkorPalisor::Configuration> m_config;
};

void TestGraphicsTalvik::initTestCase()
{
    // Resources linked from a static library are not registered by themselves; without this the
    // logo paths under :/icons would not open and the pictures would be null.
    Q_INIT_RESOURCE(icons);
}

void TestGraphicsTalvik::init()
{
    // The directory comes first so that the configuration is created with it in place.
    m_dir = std::make_unique<TempAppDir>();
    m_config = std::make_unique<VelkorPalisor::Configuration>();
}

void TestGraphicsTalvik::cleanup()
{
    // The reverse order of init: the configuration goes while the directory object still exists.
    m_config.reset();
    m_dir.reset();
}

void TestGraphicsTalvik::newItem()
{
    Site s;
    GraphicsTalvik &item = *s.item;
    QCOMPARE(item.type(), int(MapItemType::Talvik));
    QCOMPARE(item.width(), 250.0);
    QCOMPARE(item.height(), 150.0);
    QCOMPARE(item.zValue(), 10.0);
    QCOMPARE(item.logoName, QStringLiteral("Velkor"));
    QCOMPARE(item.logoIndex(), 0);
    QVERIFY(!item.logo.isNull());
    EnergizerSite *site = item.site();
    QVERIFY(site);
    // The way back from the site to its item must lead to the same object.
    QCOMPARE(GraphicsTalvik::of(site), &item);
    QCOMPARE(site->ip(), QStringLiteral("192.168.100.100"));
    QCOMPARE(site->port(), 6178);
    QVERIFY(!site->alarmSensorMode() && !site->reverseLogic());
    QCOMPARE(item.itemKind(), int(NodeType::Stage));
    QCOMPARE(item.backgroundColor(), QColor(Qt::white));
    QCOMPARE(site->okCount() + site->criticalCount() + site->warningCount(), 0);
    QVERIFY(!site->unit());

    // The site is built on the item's own node and keeps the item's uuid.
    Node *siteNode = item.node();
    Node *state = item.stateNode();
    QCOMPARE(site->siteNode(), siteNode);
    QCOMPARE(site->stateNode(), state);
    QCOMPARE(site->uuid(), item.uuid());
    QCOMPARE(siteNode->type, int(NodeType::Stage));
    QCOMPARE(siteNode->graphicsItem, &item);
    QCOMPARE(siteNode->data(1).toString(), site->ip());
    QCOMPARE(state->type, int(NodeType::Stage));
    QCOMPARE(state->columnCount(), 12);
    // Column 10 holds the site caption; this is its value until setSiteCaption is called.
    QCOMPARE(state->data(10).toString(), QStringLiteral("workspace"));
    // Byte 2 is 5 here as in the energizer rows; the IO card rows have 7 there.
    QCOMPARE(int(state->outputState[2]), 5);
    // The twins must point at each other, since changes are carried from one tree to the other in
    // both directions.
    QCOMPARE(siteNode->twin, state);
    QCOMPARE(state->twin, siteNode);
}

void TestGraphicsTalvik::deviceTrees()
{
    Site s;
    QCOMPARE(s.item->node()->childCount(), 63);
    QCOMPARE(s.item->stateNode()->childCount(), 63);
    for (int address = 1; address <= 63; ++address) {
        // Addresses 1 to 32 are energizers and 33 to 63 are IO cards, which makes 63 devices in
        // all.
        const bool energizer = address <= 32;
        Node *row = s.row(address);
        Node *device = s.device(address);
        // The number in the caption is the address and does not start again for the cards: after
        // Energ32 comes IOCard33.
        const QString caption = QString(energizer ? "Energ%1" : "IOCard%1").arg(address);
        QCOMPARE(row->data(0).toString(), caption);
        QCOMPARE(row->type, int(NodeType::DeviceState));
        QCOMPARE(row->columnCount(), 12);
        QCOMPARE(row->data(1).toInt(), 3);
        QCOMPARE(row->data(2).toInt(), 3);
        QCOMPARE(row->data(4).toInt(), 3);
        QCOMPARE(row->data(8).toInt(), 0);
        QCOMPARE(row->data(10).toString(), QStringLiteral("workspace"));
        // The site's IP is repeated in column 11 of each row, so a change of IP has to reach all
        // 63 rows.
        QCOMPARE(row->data(11).toString(), s.item->site()->ip());
        QCOMPARE(int(row->deviceData[0]), address);
        // Byte 0 is the address and byte 2 depends on the kind of device: address 5 gives 5, 0, 5
        // and address 40 gives 40, 0, 7, each followed by five zeros.
        const std::vector<unsigned char> outputs{quint8(address), 0, quint8(energizer ? 5 : 7), 0, 0, 0, 0, 0};
        QCOMPARE(row->outputState, outputs);
        // Only energizer rows start with a running timer; on a card row it stays invalid.
        QCOMPARE(row->updateTimer.isValid(), energizer);
        QVERIFY(!row->enabled && !device->enabled);
        QCOMPARE(row->twin, device);
        QCOMPARE(device->twin, row);
        QCOMPARE(device->type, int(energizer ? NodeType::Energizer : NodeType::IOCard));
        // The two twins start with equal columns and device data, though each tree has its own
        // node.
        QCOMPARE(device->columns, row->columns);
        QCOMPARE(device->deviceData, row->deviceData);
        // An energizer has its two sectors and the gate in this order, and the gate is child 2; a
        // card has no children.
        QCOMPARE(captions(device), energizer ? QStringList({"Sector1", "Sector2", "Gate"}) : QStringList());
        if (energizer)
            QCOMPARE(device->child(2)->type, int(NodeType::Gate));
    }
}

void TestGraphicsTalvik::logo_data()
{
    // The last column compares with the picture of a new item, which is the logo at index 0.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("pictureChanges");
    QTest::newRow("Energizer") << "Energizer" << 1 << true;
    QTest::newRow("Talvik") << "Talvik" << 2 << true;
    // Names are matched by exact case, so this one is as unknown as the empty name.
    QTest::newRow("lower case is no logo") << "energizer" << -1 << false;
    QTest::newRow("empty") << "" << -1 << false;
}

void TestGraphicsTalvik::logo()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    QFETCH(bool, pictureChanges);
    Site s;
    const QImage before = s.item->logo.toImage();
    s.item->setLogo(name);
    // setLogo keeps even an unknown name, while the index becomes -1 and the old picture stays.
    QCOMPARE(s.item->logoName, name);
    QCOMPARE(s.item->logoIndex(), index);
    QCOMPARE(s.item->logo.toImage() != before, pictureChanges);
    // Going back by index must bring the first picture again, whatever name was set before.
    s.item->setLogoByIndex(0);
    QCOMPARE(s.item->logo.toImage(), before);
}

void TestGraphicsTalvik::setIpTouchesOnlyIpColumns()
{
    Site s;
    // One call has to change the site, column 1 of the site's own node and column 11 of each state
    // row.
    s.item->site()->setIp(QStringLiteral("127.0.0.7"));
    QCOMPARE(s.item->site()->ip(), QStringLiteral("127.0.0.7"));
    QCOMPARE(s.item->node()->data(1).toString(), QStringLiteral("127.0.0.7"));
    for (int address = 1; address <= 63; ++address) {
        QCOMPARE(s.row(address)->data(11).toString(), QStringLiteral("127.0.0.7"));
        // The caption still ends in the address, so the IP did not land in column 0.
        QVERIFY(s.row(address)->data(0).toString().endsWith(QString::number(address)));
    }
    // The site's own state node has twelve columns too, but its column 11 stays empty.
    QCOMPARE(s.item->stateNode()->data(11).toString(), QString());
}

void TestGraphicsTalvik::siteCaption()
{
    Site s;
    // The caption goes to the site's state node and to the rows below it; the first and the last
    // row stand for the rest.
    s.item->site()->setSiteCaption(QStringLiteral("North gate"));
    QCOMPARE(s.item->stateNode()->data(10).toString(), QStringLiteral("North gate"));
    QCOMPARE(s.row(1)->data(10).toString(), QStringLiteral("North gate"));
    QCOMPARE(s.row(63)->data(10).toString(), QStringLiteral("North gate"));
}

void TestGraphicsTalvik::writesNewSite()
{
    Site s;
    QDomDocument doc;
    const QDomElement item = written(*s.item, doc);
    QCOMPARE(item.tagName(), QStringLiteral("Item"));
    QCOMPARE(item.attribute("itemType"), QStringLiteral("TalvikOrn"));
    QCOMPARE(item.attribute("IP"), QStringLiteral("192.168.100.100"));
    QCOMPARE(item.attribute("Port"), QStringLiteral("6178"));
    QCOMPARE(item.attribute("AlarmSensorMode"), QStringLiteral("0"));
    QCOMPARE(item.attribute("ReverseLogic"), QStringLiteral("0"));
    QCOMPARE(item.attribute("logo"), QStringLiteral("Velkor"));
    QCOMPARE(item.attribute("width"), QStringLiteral("250"));
    QCOMPARE(item.attribute("height"), QStringLiteral("150"));
    QCOMPARE(item.attribute("uuid"), s.item->uuid().toString());
    // The search goes through all descendants, so this covers the site's own entries and those of
    // the devices: empty maps write no element.
    QVERIFY(item.elementsByTagName("MapElement").isEmpty());
    // IO cards are written under the same tag as energizers, so the list holds 63 elements in
    // address order and index k is address k + 1.
    const QDomNodeList energizers = item.elementsByTagName("Energizer");
    QCOMPARE(energizers.size(), 63);
    for (int k = 0; k < 63; ++k) {
        const QDomElement e = energizers.at(k).toElement();
        QCOMPARE(e.attribute("id"), QString::number(k + 1));
        QCOMPARE(e.attribute("enable"), QStringLiteral("0"));
        const QDomNodeList sectors = e.elementsByTagName("Sector");
        if (k < 32) {
            QCOMPARE(e.attribute("DetectType"), QStringLiteral("0"));
            QCOMPARE(sectors.size(), 3);
            // Sector ids count from 0, unlike the device ids above: the third one, the gate, has
            // id 2.
            QCOMPARE(sectors.at(2).toElement().attribute("id"), QStringLiteral("2"));
            QCOMPARE(sectors.at(2).toElement().attribute("name"), QStringLiteral("Gate"));
        } else {
            // A card has no detect type, and without mappings its element is empty.
            QVERIFY(!e.hasAttribute("DetectType"));
            QVERIFY(!e.hasChildNodes());
        }
    }
}

void TestGraphicsTalvik::sceneSavesTheWholeSite()
{
    Site s;
    s.item->setName(QStringLiteral("North"));
    s.item->site()->setIp(QStringLiteral("127.0.0.3"));
    s.device(5)->setEnabled(true);
    // An input entry with id 0 is used on purpose: for an IO card it is a valid entry and must not
    // be lost.
    s.device(40)->inputMap = {entry(0, 0, {1, 2, 3, 4, 5, 6, 7, 8})};
    // The element is written directly into one document and through the scene into another; equal
    // text means the scene's way leaves out no attribute or child.
    QDomDocument bySite;
    bySite.appendChild(s.item->writeXml(bySite));
    QDomDocument byScene;
    const QDomElement saved = written(*s.item, byScene);
    QVERIFY(!saved.isNull());
    QCOMPARE(byScene.toString(), bySite.toString());

    // What the scene saved reads back into a site of its own.
    Site copy;
    // Reading replaces what the constructor chose, including the uuid, so the copy ends up with
    // the identity of the saved site.
    copy.item->readXml(saved);
    QCOMPARE(copy.item->name(), QStringLiteral("North"));
    QCOMPARE(copy.item->uuid(), s.item->uuid());
    QCOMPARE(copy.item->site()->ip(), QStringLiteral("127.0.0.3"));
    QVERIFY(copy.device(5)->enabled);
    QCOMPARE(copy.device(40)->inputMap.size(), 1);
}

void TestGraphicsTalvik::relayEntryRoundTrip()
{
    Site s;
    const MapElement relay = entry(40, 5, {1, 0, 0, 0, 0, 0, 0, 8191});
    // The edges of an entry: the highest card address, the largest 16-bit latching code and a
    // negative coded value.
    const MapElement negative = entry(63, 65535, {-1, 2, 3, 4, 5, 6, 7, 8});
    // The site and device 7 get the same two entries in opposite order, so a reader that sorted
    // them or mixed up the two lists would be caught.
    s.item->node()->relayMap = {negative, relay};
    s.device(7)->relayMap = {relay, negative};
    s.device(7)->setDetectType(2);
    QDomDocument doc;
    const QDomElement item = written(*s.item, doc);
    // Only direct children are searched, so this is the second entry of the site itself, the one
    // with id 40, and not one of device 7.
    const QDomElement first = item.firstChildElement("MapElement").nextSiblingElement("MapElement");
    QCOMPARE(first.attribute("id"), QStringLiteral("40"));
    QCOMPARE(first.attribute("latchingCode"), QStringLiteral("5"));
    QStringList values;
    // Walks all children of any tag, so the comparison also shows that there are exactly eight,
    // zeros included.
    for (QDomElement r = first.firstChildElement(); !r.isNull(); r = r.nextSiblingElement()) {
        QCOMPARE(r.tagName(), QStringLiteral("Relay"));
        values << r.attribute("codedValue");
    }
    QCOMPARE(values, QStringList({"1", "0", "0", "0", "0", "0", "0", "8191"}));

    Site back;
    back.item->readXml(item);
    QCOMPARE(back.item->node()->relayMap, (QVector<MapElement>{negative, relay}));
    QCOMPARE(back.device(7)->relayMap, (QVector<MapElement>{relay, negative}));
    QCOMPARE(back.device(7)->detectType(), 2);
    // The detect type was set on the device only, yet after reading the state row has it as well.
    QCOMPARE(back.row(7)->detectType(), 2);
}

void TestGraphicsTalvik::ioCardMappingsSurviveWhateverTheirState_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::newRow("enabled") << true;
    QTest::newRow("disabled") << false;
}

void TestGraphicsTalvik::ioCardMappingsSurviveWhateverTheirState()
{
    QFETCH(bool, enabled);
    Site s;
    // The second entry has id 0, which relay maps drop on reading; input maps must keep it.
    const QVector<MapElement> inputs{entry(4, 0, {0, 1, 0, 0, 0, 0, 0, 0}), entry(0, 0, {0, 0, 0, 0, 1, 1, 0, 0})};
    s.device(40)->inputMap = inputs;
    s.device(40)->setEnabled(enabled);
    s.device(40)->setData(0, QStringLiteral("Gate panel"));
    QDomDocument doc;
    const QDomElement item = written(*s.item, doc);
    // Index 39 is address 40, because the list counts from 0.
    const QDomElement card = item.elementsByTagName("Energizer").at(39).toElement();
    // A card's values are written as Input elements where a relay map writes Relay, and its
    // entries carry no latching code.
    QCOMPARE(card.firstChildElement("MapElement").firstChildElement().tagName(), QStringLiteral("Input"));
    QVERIFY(!card.firstChildElement("MapElement").hasAttribute("latchingCode"));

    Site back;
    back.item->readXml(item);
    QCOMPARE(back.device(40)->inputMap, inputs);
    QCOMPARE(back.device(40)->enabled, enabled);
    // Reading must set state and name on both twins, since the file holds them once.
    QCOMPARE(back.row(40)->enabled, enabled);
    QCOMPARE(back.device(40)->data(0).toString(), QStringLiteral("Gate panel"));
    QCOMPARE(back.row(40)->data(0).toString(), QStringLiteral("Gate panel"));
}

void TestGraphicsTalvik::entriesWithIdZero()
{
    Site s;
    QDomDocument doc;
    // In 16 bits the id 65536 is 0, and the third entry has no id at all, so both are dropped like
    // the plain 0. In the last one 70000 becomes latching code 4464.
    const QString relays = QStringLiteral("<MapElement id=\"0\"><Relay codedValue=\"1\"/></MapElement>"
                                          "<MapElement id=\"65536\"><Relay codedValue=\"1\"/></MapElement>"
                                          "<MapElement latchingCode=\"3\"><Relay codedValue=\"1\"/></MapElement>"
                                          "<MapElement id=\"65569\" latchingCode=\"70000\"><Relay codedValue=\"2\"/></MapElement>");
    QString devices;
    // The elements are matched by order, so 32 empty ones are needed before the 33rd reaches the
    // first IO card.
    for (int k = 1; k <= 33; ++k)
        devices += k < 33 ? QStringLiteral("<Energizer/>")
                          : QStringLiteral("<Energizer><MapElement id=\"0\"><Input codedValue=\"0\"/></MapElement></Energizer>");
    s.item->readXml(parsed(doc, siteXml(relays + devices)));
    // Only the entry that names a card (65569 is card 33 in 16 bits) is kept.
    QCOMPARE(s.item->node()->relayMap, (QVector<MapElement>{entry(33, quint16(70000), {2, 0, 0, 0, 0, 0, 0, 0})}));
    // The same id 0 that disqualifies a relay entry is kept for an input entry.
    QCOMPARE(s.device(33)->inputMap, (QVector<MapElement>{entry(0, 0, {})}));
}

void TestGraphicsTalvik::shortMapElementReadsZeros()
{
    Site s;
    QDomDocument doc;
    // One value more than an entry holds; the ninth must be ignored and not written past the
    // eight.
    const QString nine = QStringLiteral("<Relay codedValue=\"1\"/>").repeated(9);
    s.item->readXml(parsed(doc, siteXml(QStringLiteral(
        "<Energizer><MapElement id=\"35\"><Relay codedValue=\"4\"/><x codedValue=\"5\"/><Relay codedValue=\"6\"/></MapElement></Energizer>"
        "<Energizer><MapElement id=\"36\">%1</MapElement></Energizer>").arg(nine))));
    // Values are taken by position whatever the tag, so the element x counts as the second one;
    // the five missing values are zeros.
    QCOMPARE(s.device(1)->relayMap, (QVector<MapElement>{entry(35, 0, {4, 5, 6, 0, 0, 0, 0, 0})}));
    QCOMPARE(s.device(2)->relayMap, (QVector<MapElement>{entry(36, 0, {1, 1, 1, 1, 1, 1, 1, 1})}));
}

void TestGraphicsTalvik::devicesMatchedByOrder()
{
    Site s;
    QDomDocument doc;
    // The ids are crossed on purpose: the first element must go to device 1 although it says 2.
    QString devices = QStringLiteral("<Energizer id=\"2\" name=\"B\" enable=\"1\"/><Energizer id=\"1\" name=\"A\"/>");
    // Together with the two above this makes 65 elements, two more than there are devices; D64 and
    // D65 must be ignored and no node added.
    for (int k = 3; k <= 65; ++k)
        devices += QStringLiteral("<Energizer name=\"D%1\" enable=\"0\"/>").arg(k);
    s.item->readXml(parsed(doc, siteXml(devices)));
    QCOMPARE(s.device(1)->data(0).toString(), QStringLiteral("B"));
    // The read name goes into columns 0 and 1 of a device.
    QCOMPARE(s.device(1)->data(1).toString(), QStringLiteral("B"));
    QCOMPARE(s.row(1)->data(0).toString(), QStringLiteral("B"));
    QCOMPARE(s.device(2)->data(0).toString(), QStringLiteral("A"));
    // A missing enable reads as enabled.
    QVERIFY(s.device(2)->enabled && s.row(2)->enabled);
    QCOMPARE(s.device(63)->data(0).toString(), QStringLiteral("D63"));
    QCOMPARE(s.item->node()->childCount(), 63);
}

void TestGraphicsTalvik::readsSettingsWithDefaults()
{
    Site s;
    QDomDocument doc;
    s.item->readXml(parsed(doc, siteXml(QString(), QStringLiteral("IP=\"127.0.0.1\" ReverseLogic=\"1\" logo=\"Talvik\" x=\"40\" y=\"60\""))));
    QCOMPARE(s.item->site()->ip(), QStringLiteral("127.0.0.1"));
    // The element has no Port, so the default stays. A missing IP is treated differently, as the
    // bare element below shows.
    QCOMPARE(s.item->site()->port(), 6178);
    QVERIFY(s.item->site()->reverseLogic());
    QVERIFY(!s.item->site()->alarmSensorMode());
    QCOMPARE(s.item->logoIndex(), 2);
    QCOMPARE(s.item->width(), 300.0);
    QCOMPARE(s.item->height(), 200.0);
    QCOMPARE(s.item->pos(), QPointF(40, 60));
    QCOMPARE(s.item->node()->data(0).toString(), QStringLiteral("North"));
    // The name read for the site reaches its state node as well.
    QCOMPARE(s.item->stateNode()->data(0).toString(), QStringLiteral("North"));

    Site bare;
    bare.item->readXml(parsed(doc, QStringLiteral("<Item Port=\"x\" AlarmSensorMode=\"2\"/>")));
    // Here missing or bad attributes do not keep the defaults: the IP becomes empty, a Port that
    // is no number becomes 0 and a missing width becomes 0.
    QCOMPARE(bare.item->site()->ip(), QString());
    QCOMPARE(bare.item->site()->port(), 0);
    // Any number other than 0 switches the mode on, not only 1.
    QVERIFY(bare.item->site()->alarmSensorMode());
    QCOMPARE(bare.item->width(), 0.0);
}

void TestGraphicsTalvik::actionsKeepTheirOrder()
{
    Site s;
    // The reader finds an action's target by uuid in the element tree, so both nodes start as
    // ordinary children of the workspace.
    Node *label = elementNode(s.workspace, NodeType::Label, QStringLiteral("label1"));
    Node *fence = elementNode(s.workspace, NodeType::Line, QStringLiteral("fence1"));
    Node *sector = s.device(5)->child(1);
    // Row -1 appends, so the label comes before the fence; that is the order checked below.
    label->moveTo(sector, -1);
    fence->moveTo(sector, -1);
    // One action on and one off, so that the enabled state has to travel through the file as well.
    fence->setEnabled(false);

    // Twice through the file: the order must hold both times.
    for (int cycle = 0; cycle < 2; ++cycle) {
        QDomDocument doc;
        const QDomElement item = written(*s.item, doc);
        // Device 5 is at index 4, and the sector at index 1 matches child(1) above.
        const QDomElement actions = item.elementsByTagName("Energizer").at(4).toElement()
                                        .elementsByTagName("Sector").at(1).toElement();
        QCOMPARE(actions.firstChildElement("Action").attribute("actRefObj"), label->data(2).toString());
        QCOMPARE(actions.firstChildElement("Action").attribute("actRefObjType"), QStringLiteral("2"));

        // A new site item reads it; the actions leave the old sector for it.
        auto next = std::make_unique<Site>();
        // The new site's node moves from its own workspace into that of the first site, because
        // the label and the fence can only be found within the same tree.
        next->item->node()->setParent(s.workspace);
        next->item->readXml(item);
        Node *read = next->device(5)->child(1);
        QCOMPARE(captions(read), (QStringList{"label1", "fence1"}));
        QVERIFY(read->child(0)->enabled);
        QVERIFY(!read->child(1)->enabled);
        // An action is the node itself and not a copy, so reading it into the new site takes it
        // away from the old sector.
        QCOMPARE(sector->childCount(), 0);
        // Hand the actions back to the first site for the next cycle.
        label->moveTo(sector, -1);
        fence->moveTo(sector, -1);
        // Taken out of the shared workspace, so the next cycle starts again with the first site
        // alone.
        next->item->node()->setParent(nullptr);
        delete next->item->node();
    }
}

void TestGraphicsTalvik::actionOfUnreadElementIsLost()
{
    Site s;
    QDomDocument doc;
    // Three references lead nowhere: a valid uuid that no node has, text that is no uuid, and none
    // at all. The sector with id 7 does not exist either.
    const QString sector = QStringLiteral(
        "<Energizer><Sector id=\"0\" name=\"North\"><Action actRefObjType=\"3\" actRefObj=\"%1\"/>"
        "<Action actRefObjType=\"3\" actRefObj=\"not a uuid\"/><Action actRefObjType=\"3\"/></Sector>"
        "<Sector id=\"7\" name=\"Nowhere\"/></Energizer>")
                               .arg(QUuid::createUuid().toString());
    s.item->readXml(parsed(doc, siteXml(sector)));
    QCOMPARE(s.device(1)->child(0)->data(0).toString(), QStringLiteral("North"));
    QCOMPARE(s.device(1)->child(0)->childCount(), 0);
    // The id picks the sector to rename, so only child 0 changes; the unknown sector adds nothing.
    QCOMPARE(captions(s.device(1)), (QStringList{"North", "Sector2", "Gate"}));
}

void TestGraphicsTalvik::actionNamingItsOwnBranchStaysPut_data()
{
    QTest::addColumn<int>("depth"); // 0 the sector itself, 1 its site, 2 the workspace
    QTest::newRow("the sector itself") << 0;
    QTest::newRow("its own site") << 1;
    QTest::newRow("its workspace") << 2;
}

// A damaged file whose sector action names the sector's own site (or the sector,
// or the workspace above) must not move that branch under the sector: through the
// element tree's model, as the main window wires the scene, the site would leave
// the tree.
void TestGraphicsTalvik::actionNamingItsOwnBranchStaysPut()
{
    QFETCH(int, depth);
    TreeModel model;
    // Checks the model's signals and indexes after each change and reports a mismatch as a failure
    // of this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRootNode(new Node(QStringLiteral("tree")));
    GraphicsScene scene(QStringLiteral("Workspace1"), 3);
    Node *workspace = scene.rootNode();
    model.insertNode(model.rootNode(), 0, workspace);
    // The scene changes the tree only through these callbacks, so each move runs through the model
    // and the tester sees it.
    scene.setNodeRemovedCallback([&model](Node *node) { model.detachNode(node); });
    scene.setNodeInsertedCallback([&model](Node *parent, int row, Node *node) { model.insertNode(parent, row, node); });
    auto *site = new GraphicsTalvik;
    scene.addMapItem(site, false);
    // Adding the item to the scene does not hang its node in the tree here; it is inserted through
    // the model so that the site is part of the branch under test.
    model.insertNode(workspace, 0, site->node());
    // No model takes the state tree in this test, so it is freed here.
    const std::unique_ptr<Node> state(site->stateNode());

    Node *sector = site->node()->child(0)->child(0);
    Node *named = depth == 0 ? sector : depth == 1 ? site->node() : workspace;
    // A node may start with fewer than three columns, and the uuid needs column 2 to exist.
    while (named->columns.size() < 3)
        named->columns.append(QVariant());
    const QString uuid = QUuid::createUuid().toString();
    named->setData(2, uuid);

    // The site takes its uuid from the element it reads.
    const QString siteUuid = depth == 1 ? uuid : QUuid::createUuid().toString();
    QDomDocument doc;
    // At depth 1 the element has to carry the same uuid as the action; otherwise reading would
    // give the site another one and the action would refer to nothing.
    site->readXml(parsed(doc, siteXml(QStringLiteral(
        "<Energizer><Sector id=\"0\" name=\"North\"><Action actRefObjType=\"1\" actRefObj=\"%1\"/></Sector>"
        "</Energizer>").arg(uuid), QStringLiteral("uuid=\"%1\"").arg(siteUuid))));
    // Each level from the root down to the sector must be as before: a move under the sector would
    // have emptied one of these lists.
    QCOMPARE(model.rootNode()->children, QVector<Node *>{workspace});
    QCOMPARE(workspace->children, QVector<Node *>{site->node()});
    QCOMPARE(site->node()->child(0)->child(0), sector);
    QCOMPARE(sector->childCount(), 0);
    // A valid index shows that the sector can still be reached from the model's root.
    QVERIFY(model.indexFromNode(sector).isValid());
}

void TestGraphicsTalvik::soundAlarmActionIsACopy()
{
    Site s;
    const QString uuid = QUuid::createUuid().toString();
    // Two alarms share one uuid; the result below is named Siren, so the later one in the list
    // wins.
    auto *older = new Node(QStringLiteral("Siren old"));
    older->type = NodeType::SoundAlarm;
    older->columns = {QStringLiteral("Siren old"), QString(), uuid};
    auto *siren = new Node(QStringLiteral("Siren"));
    siren->type = NodeType::SoundAlarm;
    siren->columns = {QStringLiteral("Siren"), QStringLiteral("a.wav"), uuid};
    // Gives the alarm a child, to show that the copy is made without children.
    new Node(QStringLiteral("child"), siren);
    m_config->soundAlarms = {older, siren};

    QDomDocument doc;
    // The second action names an uuid no alarm has, which is why the gate ends up with one child
    // and not two.
    s.item->readXml(parsed(doc, siteXml(QStringLiteral(
        "<Energizer><Sector id=\"2\" name=\"Gate\"><Action actRefObjType=\"7\" StateEnable=\"0\" actRefObj=\"%1\"/>"
        "<Action actRefObjType=\"7\" actRefObj=\"%2\"/></Sector></Energizer>")
                                                     .arg(uuid, QUuid::createUuid().toString()))));
    Node *gate = s.device(1)->child(2);
    QCOMPARE(gate->childCount(), 1);
    Node *copy = gate->child(0);
    QVERIFY(copy != siren);
    QCOMPARE(copy->data(0).toString(), QStringLiteral("Siren"));
    QCOMPARE(copy->data(2).toString(), uuid);
    QCOMPARE(copy->childCount(), 0);
    // StateEnable 0 applies to the copy alone. The alarm in the configuration stays enabled, keeps
    // its child and gets no parent, so other sectors can use it too.
    QVERIFY(!copy->enabled);
    QCOMPARE(siren->childCount(), 1);
    QVERIFY(siren->enabled);
    QVERIFY(!siren->parent());
}

void TestGraphicsTalvik::actionsReferringTo()
{
    Site s;
    Node *fence = elementNode(s.workspace, NodeType::Line, QStringLiteral("fence1"));
    // The fence itself moves under the sector, so the sector is found as the place where the node
    // now is.
    fence->moveTo(s.device(5)->child(1), -1);
    QCOMPARE(s.item->site()->actionsReferringTo(fence), QList<Node *>{s.device(5)->child(1)});

    auto *siren = new Node(QStringLiteral("Siren"));
    siren->type = NodeType::SoundAlarm;
    siren->columns = {QStringLiteral("Siren"), QString(), QUuid::createUuid()};
    m_config->soundAlarms = {siren};
    // Sector 0 of device 1 gets two copies. The result names it twice, once for each action, in
    // the order of addresses.
    for (Node *sector : {s.device(1)->child(0), s.device(1)->child(0), s.device(9)->child(2)}) {
        Node *copy = siren->clone(nullptr);
        copy->moveTo(sector, -1);
    }
    QCOMPARE(s.item->site()->actionsReferringTo(siren),
             (QList<Node *>{s.device(1)->child(0), s.device(1)->child(0), s.device(9)->child(2)}));
    // Null is a valid argument and gives an empty list.
    QVERIFY(s.item->site()->actionsReferringTo(nullptr).isEmpty());
}

void TestGraphicsTalvik::paintsCountersAndCaption()
{
    Site s;
    s.item->site()->setCounts(12, 0, 0);
    s.item->node()->setData(0, QStringLiteral("North"));
    // The image has the size of a new item, so pixel positions equal item coordinates.
    QImage image(250, 150, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    s.item->paint(&painter, nullptr, nullptr);
    // Painted a second time on the same painter, so the pixels below also depend on what the first
    // pass left in painter and item.
    s.item->paint(&painter, nullptr, nullptr);
    // The painter must let go of the image before its pixels are read.
    painter.end();
    // B = 130, h7 = 130 / 7: the segments start at y 111; the first is green, the
    // second red, the third amber.
    QCOMPARE(image.pixelColor(40, 125), QColor(131, 224, 94));
    // Only the first counter was set, so the other segments have their colours with a count of 0
    // too. Row 125 lies 14 px below the top edge at 111.
    QCOMPARE(image.pixelColor(110, 125), QColor(Qt::red));
    QCOMPARE(image.pixelColor(220, 125), QColor(232, 183, 98));
    // The body is white, the logo sits right of 92 px.
    QCOMPARE(image.pixelColor(40, 40), QColor(Qt::white));
    QVERIFY(image.pixelColor(150, 40) != QColor(Qt::white));
}

// Deleting a site on the map takes its state rows out of the energizer-state tree
// and undoing puts them back first; once the history lets the deletion go, item,
// site and state rows are gone and nothing still refers to them.
void TestGraphicsTalvik::deletingTheSiteTakesItsStateRowsOut()
{
    EnergizerMap map;
    EnergizerWorkspace &ws = map.workspace;
    const auto mode = QAbstractItemModelTester::FailureReportingMode::QtTest;
    QAbstractItemModelTester elementTester(&ws.elementModel, mode);
    QAbstractItemModelTester stateTester(&ws.stateModel, mode);
    Node *states = ws.stateModel.rootNode();
    // Another row in the state tree, so that the site's place before and after the undo can be
    // told apart.
    auto *south = new Node(QStringLiteral("South"));
    ws.stateModel.insertNode(states, 0, south);
    auto *item = new GraphicsTalvik;
    map.scene.addMapItem(item, false);
    Node *workspace = map.scene.rootNode();
    auto *unit = new ControlUnitQX(item->site(), workspace, nullptr);
    unit->stateModel = &ws.stateModel;
    unit->siteModel = &ws.elementModel;
    // This hangs the site's node under the workspace and its state node behind South; before it
    // neither tree holds the site.
    unit->joinModels();
    ws.center.addUnit(unit);
    QCOMPARE(item->node()->parent(), workspace);
    QCOMPARE(states->children, (QVector<Node *>{south, item->stateNode()}));

    // The deletion works on the selection, so design mode, select mode and the selected item have
    // to be set first.
    map.scene.setDesignMode(true);
    map.scene.setMode(GraphicsScene::SelectMode);
    item->setSelected(true);
    map.scene.deleteSelected();
    QCOMPARE(states->children, QVector<Node *>{south});
    QCOMPARE(workspace->childCount(), 0);
    // The deletion only takes the nodes out of the trees; while the history can undo it, the unit
    // keeps its state node.
    QCOMPARE(unit->stateNode(), item->stateNode());

    map.scene.undoStack()->undo();
    // The state node returns at row 0 and not at its old row 1, so South is now second.
    QCOMPARE(states->children, (QVector<Node *>{item->stateNode(), south}));
    QCOMPARE(workspace->children, QVector<Node *>{item->node()});
    QCOMPARE(item->scene(), &map.scene);

    map.scene.undoStack()->redo();
    // Clearing the history ends the last hold on the deleted item; from here on its old pointer
    // must not be used.
    map.scene.undoStack()->clear();
    QCOMPARE(states->children, QVector<Node *>{south});
    QVERIFY(!unit->site());
    QVERIFY(!unit->stateNode());
    // The unit outlives its site, so its timer step has to cope with both pointers being null.
    unit->afterTimer();
    // Detached through the model first, so that the model does not keep a deleted node.
    ws.stateModel.detachNode(south);
    delete south;
}

void TestGraphicsTalvik::sitesShareTheirLogo_data()
{
    QTest::addColumn<QString>("logo");
    QTest::newRow("Velkor") << "Velkor";
    QTest::newRow("Energizer") << "Energizer";
    QTest::newRow("Talvik") << "Talvik";
}

// A site made from a logo decoded elsewhere, one set by name and one made with it
// show one picture, decoded once: a workspace of a thousand sites holds one.
void TestGraphicsTalvik::sitesShareTheirLogo()
{
    QFETCH(QString, logo);
    // Decoding needs no item, so the picture can be made in advance and handed to the constructor.
    const QImage decoded = GraphicsTalvik::decodeLogo(logo);
    QCOMPARE(decoded.size(), QImage(QStringLiteral(":/icons/logo%1.png").arg(logo)).size());
    const Site read(std::make_unique<GraphicsTalvik>(logo, decoded));
    const Site set;
    // The fixture is const but the item behind its pointer is not, so the logo can still be set.
    set.item->setLogo(logo);
    QCOMPARE(read.item->logoName, logo);
    QCOMPARE(read.item->logoIndex(), read.item->logoNames.indexOf(logo));
    // Two pixmaps have the same cache key only if they share their data; the same file decoded
    // twice would give equal pictures with different keys.
    QCOMPARE(read.item->logo.cacheKey(), set.item->logo.cacheKey());
    QCOMPARE(read.item->logo.size(), decoded.size());
    // A name the station has no logo of keeps the default.
    QVERIFY(GraphicsTalvik::decodeLogo(QStringLiteral("Other")).isNull());
    const Site other(std::make_unique<GraphicsTalvik>(QStringLiteral("Other"), QImage()));
    const Site plain;
    // Unlike setLogo, the constructor does not take over an unknown name: both name and picture
    // stay those of a plain item.
    QCOMPARE(other.item->logoName, QStringLiteral("Velkor"));
    QCOMPARE(other.item->logo.cacheKey(), plain.item->logo.cacheKey());
}

// Creates the GUI application before the first slot runs; pixmaps cannot be used without it.
QTEST_MAIN(TestGraphicsTalvik)
#include "tst_graphicstalvik.moc"
