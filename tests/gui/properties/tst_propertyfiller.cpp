/*
 * Checks which rows a property panel gets for each kind of map item or tree node, and what those
 * rows show. A Fixture builds a map, a site described by a controller simulator and a taut-wire
 * tree; its fill() turns a Target into an item or a node and hands that to a PropertyFiller, and
 * the tests then read the panel, the text tool bar or the filler's signals. The simulator is
 * started once for the whole run, while the fixture is built anew for each data row, so device
 * bytes and fonts set by one row do not reach the next. State has to be set before fill(), because
 * the tests compare what the panel holds after it.
 */
#include "BoundPanel.h"
#include "ControllerSimulator.h"
#include "EnergizerMap.h"

#include "base/comms/ControlUnitQX.h"
#include "base/comms/EnergizerSite.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/MetaTypes.h"
#include "base/model/Node.h"
#include "base/settings/Configuration.h"
#include "base/vocabulary/Velkor.h"
#include "gui/map/GraphicsBox.h"
#include "gui/map/GraphicsCircle.h"
#include "gui/map/GraphicsLabel.h"
#include "gui/map/GraphicsLine.h"
#include "gui/map/GraphicsTalvik.h"
#include "gui/properties/FileEdit.h"
#include "gui/properties/PropertyFiller.h"
#include "gui/properties/VariantFactory.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// What a panel can be filled for: map items on a workspace's map, elements of an
// energizer-controller site, taut-wire trees and the workspace itself.
enum Target {
    // The first six are handed to the filler as a map item with a null node, the others as a node
    // with a null item. A new value needs a case in Fixture::target(), or it falls through to a
    // pair of nulls.
    LabelItem, PictureItem, ButtonItem, SiteItem, LineItem, TautWireSectorItem,
    TautWireSectorNode, LonelyTautWireSectorNode, SiteNode, LineNode,
    NodeControllerUnit, NodeControllerNode, ChannelSensor, SensorUnit, Sensor,
    Energizer, R40Energizer, FirstSector, SecondSector, Gate, IOCard, SoundAlarm, Workspace,
};

// A null parent makes a root, which the caller must own. The second column holds the address that
// the sensor unit's IPTW row is expected to show.
Node *newNode(const QString &caption, int type, Node *parent)
{
    auto *node = new Node(caption, parent);
    node->type = type;
    node->columns = {caption, QStringLiteral("127.0.0.9"), QVariant(), QVariant()};
    return node;
}

// One workspace on a map with one item of each kind and one site, the site's unit
// registered but not connected; beside it a taut-wire tree whose sensors have state
// rows, and the text tool bar the filler follows.
struct Fixture
{
    // The addresses match the simulator's arguments in initTestCase(): energizers at 1 and 2, the
    // I/O card at 33. The filler is made last, once the tool bar and the tab it is given are
    // complete.
    Fixture(const ControllerSimulator &simulator)
    {
        unit = map.workspace.addSite(simulator, {1, 2, 33});
        site = GraphicsTalvik::of(unit->site());
        label = adopt(new GraphicsLabel);
        picture = adopt(new GraphicsBox(GraphicsBox::BackgroundPicture));
        button = adopt(new GraphicsBox(GraphicsBox::ActionButton));
        line = adopt(new GraphicsLine);
        sector = adopt(new GraphicsCircle);
        label->setName(QStringLiteral("label1"));
        button->setName(QStringLiteral("box1"));

        // target() finds these nodes by position, so their order is fixed: West gate is child 0,
        // East 1, the sensor's state row 2, Siren 3 and Sector 9 4. A node added anywhere but at
        // the end shifts the ones after it, and the tests would fill the panel for the wrong node.
        tautWire.reset(newNode(QStringLiteral("Name"), NodeType::Workspace, nullptr));
        Node *nodeController = newNode(QStringLiteral("West gate"), NodeType::TWNCUnit, tautWire.get());
        Node *twNode = newNode(QStringLiteral("Node 1"), NodeType::TWNode, nodeController);
        newNode(QStringLiteral("Ch1"), NodeType::TWSensor, twNode);
        Node *sensorUnit = newNode(QStringLiteral("East"), NodeType::TWSUnit, tautWire.get());
        Node *sensor = newNode(QStringLiteral("Sensor 1"), NodeType::TWSensor, sensorUnit);
        // The sensor's state row; the tree holds it only to own it.
        sensor->twin = newNode(QStringLiteral("Sensor 1"), NodeType::DeviceState, tautWire.get());
        // This code is what the sensor's SensorState row is expected to show as the word "Alarm".
        sensor->twin->setData(1, int(Velkor::SensorState::Alarm));
        newNode(QStringLiteral("Siren"), NodeType::SoundAlarm, tautWire.get());
        // Unlike the sector adopted above, this one gets no map item, which is the case
        // LonelyTautWireSectorNode stands for.
        newNode(QStringLiteral("Sector 9"), NodeType::TWSector, tautWire.get());

        toolBar.fontCombo = &fontCombo;
        toolBar.fontSizeCombo = &fontSizeCombo;
        toolBar.bold = &bold;
        toolBar.italic = &italic;
        toolBar.underline = &underline;
        toolBar.alignLeft = &alignLeft;
        toolBar.alignCenter = &alignCenter;
        toolBar.alignRight = &alignRight;
        // An action that is not checkable reports isChecked() as false whatever is set on it, so
        // the tests could not see the filler check one.
        for (QAction *action : {&bold, &italic, &underline, &alignLeft, &alignCenter, &alignRight})
            action->setCheckable(true);
        // The combo has no entries, so it can show a size such as 13 only as edited text.
        fontSizeCombo.setEditable(true);
        // The first tab added to an empty tab widget becomes the current one; its text is what the
        // WorkspaceCaption row is expected to show.
        tabs.addTab(new QWidget, QStringLiteral("North"));
        filler = std::make_unique<PropertyFiller>(toolBar, &tabs);
    }

    // Puts the item on the scene and appends its node as the last child of the scene's root. The
    // item comes back with its own type, so that it can be made and stored in one statement.
    template <class Item>
    Item *adopt(Item *item)
    {
        map.scene.addMapItem(item, false);
        map.workspace.elementModel.insertNode(map.scene.rootNode(), map.scene.rootNode()->childCount(), item->node());
        return item;
    }

    // Position stands for the address, counted from one: address 33 is child 32. The site's tree
    // must therefore hold a child for the addresses in between too, although the fixture names no
    // device there. Address 0 would ask for child -1.
    Node *element(int address) const { return unit->siteNode()->child(address - 1); }

    // The item and the node a panel is filled for.
    std::pair<QGraphicsItem *, Node *> target(Target which)
    {
        // An energizer's children are read by position below: 0 and 1 are its two sectors, 2 is
        // its gate.
        Node *energizer = element(1);
        Node *taut = tautWire.get();
        switch (which) {
        case LabelItem: return {label, nullptr};
        case PictureItem: return {picture, nullptr};
        case ButtonItem: return {button, nullptr};
        case SiteItem: return {site, nullptr};
        case LineItem: return {line, nullptr};
        case TautWireSectorItem: return {sector, nullptr};
        // The node of the sector that is on the map; the filler gets no item with it and is
        // expected to find the item from the node.
        case TautWireSectorNode: return {nullptr, sector->node()};
        case LonelyTautWireSectorNode: return {nullptr, taut->child(4)};
        case SiteNode: return {nullptr, unit->siteNode()};
        case LineNode: return {nullptr, line->node()};
        case NodeControllerUnit: return {nullptr, taut->child(0)};
        case NodeControllerNode: return {nullptr, taut->child(0)->child(0)};
        case ChannelSensor: return {nullptr, taut->child(0)->child(0)->child(0)};
        case SensorUnit: return {nullptr, taut->child(1)};
        case Sensor: return {nullptr, taut->child(1)->child(0)};
        case Energizer: return {nullptr, energizer};
        case R40Energizer:
            // Asking for this target changes the tree: the second energizer stays an R40 until the
            // fixture is rebuilt. The first one is left alone, so the Energizer target keeps its
            // ordinary rows even after this one was asked for.
            element(2)->setDetectType(DetectType::R40);
            return {nullptr, element(2)};
        case FirstSector: return {nullptr, energizer->child(0)};
        case SecondSector: return {nullptr, energizer->child(1)};
        case Gate: return {nullptr, energizer->child(2)};
        case IOCard: return {nullptr, element(33)};
        case SoundAlarm: return {nullptr, taut->child(3)};
        case Workspace: return {nullptr, map.scene.rootNode()};
        }
        // Reached only by a value that is no enumerator, such as a wrong number cast from a data
        // row.
        return {nullptr, nullptr};
    }

    // The set is told its node before the rows are made. For a map item that node is null, which
    // also clears the node left by an earlier fill.
    void fill(Target which)
    {
        const auto [item, node] = target(which);
        panel.set.currentNode = node;
        filler->fill(&panel.set, item, node);
    }

    // Members are destroyed in reverse order: the panel first, then the filler, then the tool bar
    // and the widgets it points to, and the map last. Moving the filler or the panel up would
    // leave them alive after things they were given pointers to.
    EnergizerMap map;
    // Borrowed pointers, set in the constructor and not deleted by the fixture.
    ControlUnitQX *unit = nullptr;
    GraphicsTalvik *site = nullptr;
    GraphicsLabel *label = nullptr;
    GraphicsBox *picture = nullptr;
    GraphicsBox *button = nullptr;
    GraphicsLine *line = nullptr;
    GraphicsCircle *sector = nullptr;
    // Owns the root, and through it the nodes made with a parent, the sensor's state row included.
    std::unique_ptr<Node> tautWire;

    QFontComboBox fontCombo;
    QComboBox fontSizeCombo;
    QAction bold, italic, underline, alignLeft, alignCenter, alignRight;
    QTabWidget tabs;
    PropertyFiller::TextToolBar toolBar;
    std::unique_ptr<PropertyFiller> filler;
    BoundPanel panel;
};

// The order is part of the expectation, as the list is compared whole with the panel's keys.
// rowsOfEachKind_data() also relies on EnergizerName being at index 1, where it puts the R40's own
// name row.
const QStringList energizerRows = {
    "ID", "EnergizerName", "Status", "Duration", "Attempts", "LastTried", "Tamper", "MainFail", "BatteryVoltage",
    "FenceReturnVolt1", "FenceReturnVolt2", "FenceCondition1", "FenceCondition2", "FenceStatus1", "FenceStatus2",
    "FenceOn1", "FenceOn2", "LowVoltageZone1", "LowVoltageZone2", "GateStatus", "ClearAlarm"};

// The rows of names: their editors take no more than the bound on names. Captions of
// labels and of the text alarm, addresses and ports are no names.
const QStringList nameRows = {"ObjectName", "TWSectorName", "TWNC Name",     "TWNodeName",    "TWS Name",
                              "SensorName", "SectorName",   "EnergizerName", "LVMonitorName", "IOCardName",
                              "WorkspaceCaption", "BtnCaption"};

// Gives the prefix with 1 to 8 appended, so "Relay" becomes Relay1 up to Relay8, in the order the
// I/O card's rows are expected.
QStringList numbered(const QString &prefix)
{
    QStringList keys;
    for (int n = 1; n <= 8; ++n)
        keys << prefix + QString::number(n);
    return keys;
}

} // namespace

// QtTest runs the private slots in the order they are declared and pairs each test with the slot
// of the same name ending in _data. The four slots at the top are called by QtTest itself, around
// the whole run or around each data row.
class TestPropertyFiller : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void rowsOfEachKind_data();
    void rowsOfEachKind();
    void valuesOfDeviceRows_data();
    void valuesOfDeviceRows();
    void textToolBarFollowsTheSelection_data();
    void textToolBarFollowsTheSelection();
    void workspaceRowsShowTheSettings();
    void clicksLeaveWithTheirPanel();
    void commandKeyNames_data();
    void commandKeyNames();

private:
    // Declared before the fixture so that it also outlives it when the test object is destroyed.
    std::unique_ptr<ControllerSimulator> m_simulator;
    std::unique_ptr<Fixture> m_fixture;
};

// When a check fails here, QtTest runs none of the test functions, so none of them meets a null
// simulator.
void TestPropertyFiller::initTestCase()
{
    MetaTypes::registerSiteTreeTypes();
    // QSignalSpy can record an argument only if its type is registered;
    // clicksLeaveWithTheirPanel() reads the panel's set back from such a record.
    qRegisterMetaType<PropertySet *>();
    QVERIFY(ControllerSimulator::isBuilt());
    // Two energizers and one card, the devices the fixture registers at addresses 1, 2 and 33.
    // Change both places together.
    m_simulator = std::make_unique<ControllerSimulator>(
        QStringList{"--kind", "qx5", "--push-ms", "0", "--energizers", "2", "--iocards", "1"});
}

void TestPropertyFiller::cleanupTestCase()
{
    m_simulator.reset();
}

void TestPropertyFiller::init()
{
    // Runs before each data row but after the _data slot, so a _data slot may use the simulator
    // and not the fixture.
    m_fixture = std::make_unique<Fixture>(*m_simulator);
}

void TestPropertyFiller::cleanup()
{
    m_fixture.reset();
}

void TestPropertyFiller::rowsOfEachKind_data()
{
    // The enum is not declared as a meta type, so the column carries an int and the test casts it
    // back.
    QTest::addColumn<int>("target");
    QTest::addColumn<QStringList>("keys");
    // An R40 is expected to show 19 of the 21 energizer rows: the name row goes by another key and
    // the two low-voltage rows are gone.
    QStringList r40Rows = energizerRows;
    r40Rows.replace(1, "LVMonitorName");
    r40Rows.removeAll("LowVoltageZone1");
    r40Rows.removeAll("LowVoltageZone2");
    // A sector shows the energizer's rows of one zone, under the same keys and with the zone's
    // number kept; only the name row is its own.
    const QStringList zone1 = {"SectorName", "FenceReturnVolt1", "FenceCondition1", "FenceStatus1", "FenceOn1",
                               "LowVoltageZone1"};
    const QStringList zone2 = {"SectorName", "FenceReturnVolt2", "FenceCondition2", "FenceStatus2", "FenceOn2",
                               "LowVoltageZone2"};

    QTest::newRow("text label") << int(LabelItem)
                                << QStringList{"Alignment", "BackgroundColor", "Font", "FontColor", "BorderColor",
                                               "Caption", "ShowBorder", "StateEnable", "ObjectName"};
    QTest::newRow("background picture") << int(PictureItem) << QStringList{"ObjectName"};
    QTest::newRow("action button")
        << int(ButtonItem) << QStringList{"ObjectName", "Font", "BtnCaption", "BtnCheckable", "Command", "CmdTarget"};
    QTest::newRow("energizer site")
        << int(SiteItem) << QStringList{"ObjectName", "Logo", "IP", "Port", "GlobalCommand", "ClearAlarm"};
    QTest::newRow("fence line") << int(LineItem) << QStringList{"ObjectName", "StateEnable"};
    QTest::newRow("taut-wire sector") << int(TautWireSectorItem) << QStringList{"TWSectorName", "StateEnable"};
    QTest::newRow("taut-wire sector's node: its item")
        << int(TautWireSectorNode) << QStringList{"TWSectorName", "StateEnable"};
    // An empty list means that the panel must end up with no rows at all. The site and the fence
    // line below do have items on the map, but are filled here from the node alone, and unlike the
    // taut-wire sector they are not expected to be traced back to them.
    QTest::newRow("taut-wire sector node without item") << int(LonelyTautWireSectorNode) << QStringList();
    QTest::newRow("site node without its item") << int(SiteNode) << QStringList();
    QTest::newRow("fence-line node without its item") << int(LineNode) << QStringList();
    QTest::newRow("node-controller unit") << int(NodeControllerUnit) << QStringList{"TWNC Name", "IPTWNC", "PortTWNC"};
    QTest::newRow("node of a node controller") << int(NodeControllerNode) << QStringList{"TWNodeName"};
    // Ch1 has no state row in the fixture and no SensorState is expected; Sensor 1 has one and
    // shows it.
    QTest::newRow("channel sensor Ch1") << int(ChannelSensor) << QStringList{"SensorName", "StateEnable"};
    QTest::newRow("sensor unit") << int(SensorUnit) << QStringList{"TWS Name", "IPTW", "PortTW", "ClearAlarm"};
    QTest::newRow("sensor") << int(Sensor) << QStringList{"SensorName", "StateEnable", "SensorState"};
    QTest::newRow("energizer") << int(Energizer) << energizerRows;
    QTest::newRow("R40 energizer") << int(R40Energizer) << r40Rows;
    QTest::newRow("Sector1") << int(FirstSector) << zone1;
    QTest::newRow("Sector2") << int(SecondSector) << zone2;
    QTest::newRow("gate") << int(Gate) << QStringList{"SectorName", "GateStatus"};
    // 19 rows: three of the card itself, eight relays and eight inputs.
    QTest::newRow("I/O card") << int(IOCard)
                              << QStringList{"ID", "IOCardName", "BatteryVoltage"} + numbered("Relay")
                                     + numbered("Input");
    QTest::newRow("sound alarm") << int(SoundAlarm) << QStringList{"StateEnable"};
    QTest::newRow("workspace") << int(Workspace)
                               << QStringList{"WorkspaceCaption", "Bground image", "SoundAlarmActive",
                                              "TextAlarmBackground", "TextAlarmCaption", "TextAlarmMode"};
}

void TestPropertyFiller::rowsOfEachKind()
{
    QFETCH(int, target);
    QFETCH(QStringList, keys);
    Fixture &f = *m_fixture;
    // A panel filled before keeps none of its rows.
    f.fill(Energizer);
    // Replaces the energizer's 21 rows. A row left from them would show as an extra key, most
    // plainly for the targets that expect none.
    f.fill(Target(target));
    QCOMPARE(f.panel.keys(), keys);
    // The set's own record of keys has to shrink with the panel, or a later lookup could reach a
    // row that is gone.
    QCOMPARE(f.panel.set.propertyKeys.size(), keys.size());
    QVERIFY(f.panel.browser.propertiesWithoutValueMarked() || keys.isEmpty());
    // A row without the attribute gives an invalid variant, which reads as 0, so 0 stands for no
    // bound. EnergizerName must give MaxNameLength, while a label's Caption must give 0.
    for (const QString &key : keys)
        QVERIFY2(f.panel.set.propertyOf(key)->attributeValue(QStringLiteral("maxLength")).toInt()
                     == (nameRows.contains(key) ? Velkor::MaxNameLength : 0),
                 qPrintable(key));
}

void TestPropertyFiller::valuesOfDeviceRows_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("readOnly");

    // Zone 1 on and high, zone 2 off and low: the output bytes of the state row.
    QTest::newRow("energizer's zone 1 on") << int(Energizer) << "FenceOn1" << QVariant(true) << false;
    QTest::newRow("energizer's zone 2 off") << int(Energizer) << "FenceOn2" << QVariant(false) << false;
    // The row asks whether the zone is low, so a zone that is high shows false.
    QTest::newRow("energizer's zone 1 high") << int(Energizer) << "LowVoltageZone1" << QVariant(false) << false;
    QTest::newRow("energizer's zone 2 low") << int(Energizer) << "LowVoltageZone2" << QVariant(true) << false;
    // A sector shows what its energizer's rows show, from the same bytes.
    QTest::newRow("Sector1 on") << int(FirstSector) << "FenceOn1" << QVariant(true) << false;
    QTest::newRow("Sector1 high") << int(FirstSector) << "LowVoltageZone1" << QVariant(false) << false;
    QTest::newRow("Sector2 off") << int(SecondSector) << "FenceOn2" << QVariant(false) << false;
    QTest::newRow("Sector2 low") << int(SecondSector) << "LowVoltageZone2" << QVariant(true) << false;
    QTest::newRow("Sector2's status word") << int(SecondSector) << "FenceStatus2" << QVariant("Critical") << true;
    QTest::newRow("energizer's address") << int(Energizer) << "ID" << QVariant("1") << true;
    QTest::newRow("energizer's name") << int(Energizer) << "EnergizerName" << QVariant("Energ1") << false;
    QTest::newRow("energizer's status word") << int(Energizer) << "Status" << QVariant("Failure") << true;
    QTest::newRow("I/O card's address") << int(IOCard) << "ID" << QVariant("33") << true;
    QTest::newRow("I/O card's relay 2 on") << int(IOCard) << "Relay2" << QVariant(true) << false;
    QTest::newRow("I/O card's relay 1 off") << int(IOCard) << "Relay1" << QVariant(false) << false;
    QTest::newRow("sensor's state") << int(Sensor) << "SensorState" << QVariant("Alarm") << true;
    QTest::newRow("sensor unit's host") << int(SensorUnit) << "IPTW" << QVariant("127.0.0.9") << false;
    QTest::newRow("button without target") << int(ButtonItem) << "CmdTarget" << QVariant(QString()) << true;
    QTest::newRow("button's command") << int(ButtonItem) << "Command" << QVariant("Empty") << false;
    // The port is known only once the simulator runs, which initTestCase() has seen to before this
    // slot is called.
    QTest::newRow("site's port") << int(SiteItem) << "Port" << QVariant(QString::number(m_simulator->port()))
                                 << false;
    QTest::newRow("site's logo") << int(SiteItem) << "Logo" << QVariant(0) << false;
}

void TestPropertyFiller::valuesOfDeviceRows()
{
    QFETCH(int, target);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(bool, readOnly);
    Fixture &f = *m_fixture;
    // The bytes are written to the twin, the state row of the energizer, and before the fill, as
    // the rows take their values from it.
    Node *row = f.element(1)->twin;
    // One bit per zone: 0x01 sets bit 0 for zone 1 and leaves bit 1 clear for zone 2, so FenceOn1
    // is true and FenceOn2 false.
    row->outputState[4] = 0x01; // zone 1 on, zone 2 off
    // Here a set bit means high, the opposite of the row's sense: zone 1 gives LowVoltageZone1
    // false, and zone 2, with its bit clear, gives LowVoltageZone2 true.
    row->outputState[3] = 0x01; // zone 1 high, zone 2 low
    row->setData(2, 1);         // zone 1 OK
    row->setData(4, 2);         // zone 2 critical
    // Relays count from bit 0: 0x02 has only bit 1 set, so Relay2 is on and Relay1 off.
    f.element(33)->twin->outputState[3] = 0x02;

    f.fill(Target(target));
    // Compared as text, so that one column serves bools, numbers and words. A bool row with no
    // value would give an empty text, not "false", and fail.
    QCOMPARE(f.panel.value(key).toString(), value.toString());
    QCOMPARE(f.panel.manager.attributeValue(f.panel.property(key), "readOnly").toBool(), readOnly);
}

// The alignment is the number set on the label, the choice the index expected in its Alignment
// row: 1 gives choice 0, 132 choice 1 and 2 choice 2. An empty checkedAlignment means that none of
// the three buttons may be checked.
void TestPropertyFiller::textToolBarFollowsTheSelection_data()
{
    QTest::addColumn<bool>("button");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("weight");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("checkedAlignment");
    QTest::addColumn<bool>("bold");
    QTest::newRow("label left, bold") << false << 1 << 75 << false << 0 << "left" << true;
    QTest::newRow("label centred, italic") << false << 132 << 50 << true << 1 << "center" << false;
    QTest::newRow("label right") << false << 2 << 50 << false << 2 << "right" << false;
    QTest::newRow("label aligned to the top") << false << 4 << 50 << false << 0 << "" << false;
    // 63 lies between the normal weight 50 and the bold 75, and must not check the Bold button.
    QTest::newRow("label of weight 63") << false << 1 << 63 << false << 0 << "left" << false;
    // The choice of -1 is never compared, as a button has no Alignment row.
    QTest::newRow("button in bold") << true << 0 << 75 << true << -1 << "" << true;
}

void TestPropertyFiller::textToolBarFollowsTheSelection()
{
    QFETCH(bool, button);
    QFETCH(int, alignment);
    QFETCH(int, weight);
    QFETCH(bool, italic);
    QFETCH(int, choice);
    QFETCH(QString, checkedAlignment);
    QFETCH(bool, bold);
    Fixture &f = *m_fixture;
    QFont font(QStringLiteral("DejaVu Serif"), 13);
    font.setWeight(weight);
    font.setItalic(italic);
    font.setUnderline(true);
    // The label and the button get the same font whichever is selected; only the one filled for
    // below decides what the tool bar shows.
    f.label->setAlignment(alignment);
    f.label->setFont(font);
    f.button->createWidgets();
    f.button->pushButton()->setFont(font);
    // Starts from the opposite of what is expected, so the check passes only if the filler sets
    // the action, both when turning it on and when turning it off.
    f.bold.setChecked(!bold);

    f.fill(button ? ButtonItem : LabelItem);

    QCOMPARE(f.fontCombo.currentFont().family(), font.family());
    QCOMPARE(f.fontSizeCombo.currentText(), QStringLiteral("13"));
    QCOMPARE(f.bold.isChecked(), bold);
    QCOMPARE(f.italic.isChecked(), italic);
    QVERIFY(f.underline.isChecked());
    const QMap<QString, QAction *> actions{
        {"left", &f.alignLeft}, {"center", &f.alignCenter}, {"right", &f.alignRight}};
    // Goes through all three buttons, so a second one left checked beside the right one fails as
    // well.
    for (auto it = actions.cbegin(); it != actions.cend(); ++it)
        QCOMPARE(it.value()->isChecked(), it.key() == checkedAlignment);
    if (!button) {
        QCOMPARE(f.panel.value("Alignment").toInt(), choice);
        // The row's value is an index into these names, so their order gives the choices their
        // meaning: 0 is Left, 1 Center, 2 Right.
        QCOMPARE(f.panel.manager.attributeValue(f.panel.property("Alignment"), "enumNames").toStringList(),
                 (QStringList{"Left", "Center", "Right"}));
    }
}

void TestPropertyFiller::workspaceRowsShowTheSettings()
{
    Fixture &f = *m_fixture;
    // The filler is not passed this object, so the values have to be in place before the fill.
    VelkorPalisor::Configuration settings;
    settings.soundAlarmActive = true;
    settings.textAlarmBGColorMode = QColor(Qt::magenta);
    settings.alarmCaption = QStringLiteral("INTRUDER");
    settings.textAlarmMode = 1;

    f.fill(Workspace);

    QCOMPARE(f.panel.value("WorkspaceCaption").toString(), QStringLiteral("North"));
    QCOMPARE(f.panel.value("SoundAlarmActive").toBool(), true);
    QCOMPARE(f.panel.value("TextAlarmBackground").value<QColor>(), QColor(Qt::magenta));
    QCOMPARE(f.panel.value("TextAlarmCaption").toString(), QStringLiteral("INTRUDER"));
    QCOMPARE(f.panel.value("TextAlarmMode").toInt(), 1);
    // The group is named for the operator and folded; its rows carry names of their own.
    QtBrowserItem *group = f.panel.browser.topLevelItems().last();
    QCOMPARE(group->property()->propertyName(), QStringLiteral("Text alarm"));
    // Folded rows still count as rows: the panel's keys in rowsOfEachKind() include those of this
    // group.
    QVERIFY(!f.panel.browser.isExpanded(group));
    QStringList names;
    for (QtBrowserItem *row : group->children())
        names << row->property()->propertyName();
    QCOMPARE(names, (QStringList{"Blinking background", "Blinking caption", "Blinking caption"}));
}

// The factory attached at each filling reports clicks with the panel it was filled
// for; only the newest factory serves the panel.
void TestPropertyFiller::clicksLeaveWithTheirPanel()
{
    // Two fillings before the spies attach: if the first factory still served the panel, one click
    // could be reported twice.
    Fixture &f = *m_fixture;
    f.fill(Energizer);
    f.fill(Energizer);
    QSignalSpy checks(f.filler.get(), &PropertyFiller::checkBoxClicked);
    QSignalSpy buttons(f.filler.get(), &PropertyFiller::buttonClicked);
    f.panel.browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.panel.browser));

    // Space toggles the check box. The zone is off in a new fixture, so the signal must carry
    // true.
    QTest::keyClick(f.panel.openEditor<QtBoolEdit>("FenceOn2")->findChild<QCheckBox *>(), Qt::Key_Space);
    QTest::mouseClick(f.panel.openEditor<FileEdit>("ClearAlarm")->findChild<QToolButton *>(), Qt::LeftButton);

    QCOMPARE(checks.size(), 1);
    // The set's address tells which panel was clicked; the property beside it tells the row.
    QCOMPARE(checks.at(0).at(0).value<PropertySet *>(), &f.panel.set);
    QCOMPARE(checks.at(0).at(1).value<QtProperty *>(), f.panel.property("FenceOn2"));
    QCOMPARE(checks.at(0).at(2).toBool(), true);
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.at(0).at(1).value<QtProperty *>(), f.panel.property("ClearAlarm"));
    // The factories are children of the browser, so one left over from the first filling would be
    // counted here.
    QCOMPARE(f.panel.browser.findChildren<VariantFactory *>().size(), 1);
}

// The command is a plain int so that a number outside the enumeration can be tried: 999 must give
// an empty name. 0 must give "Empty", the word a new button shows in its Command row.
void TestPropertyFiller::commandKeyNames_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("key");
    QTest::newRow("0") << 0 << "Empty";
    QTest::newRow("zone 2") << int(Velkor::ActivateEnergZone2) << "ActivateEnergZone2";
    QTest::newRow("relay 8") << int(Velkor::ActivateRelay8) << "ActivateRelay8";
    QTest::newRow("no such command") << 999 << "";
}

void TestPropertyFiller::commandKeyNames()
{
    QFETCH(int, command);
    QFETCH(QString, key);
    QCOMPARE(commandSendKeyName(command), key);
}

// The main function made here creates the QApplication that the fixture's widgets need before any
// test runs.
QTEST_MAIN(TestPropertyFiller)
#include "tst_propertyfiller.moc"
