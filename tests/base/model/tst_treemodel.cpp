/*
 * Exercises the tree model over two linked trees: m_elements holds a site's elements, m_states the
 * table of their states, and twin pointers join an element to its row. init() builds both trees by
 * hand, completes the columns and only then attaches model testers, which check the announcements
 * made from there on. The tests change a node or call the model and compare what an index returns,
 * which signals were spied and where the nodes hang. A test that frees a node or takes it away for
 * good also mends the pointers to it that the fixture still holds.
 */
#include "SiteFixture.h"
#include "TestPresentation.h"
#include "base/comms/DataCenter.h"
#include "base/model/AlarmStatus.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/vocabulary/Velkor.h"

#include <QAbstractItemModelTester>
#include <QIcon>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>
#include <memory>

namespace {

const QColor okColour(0, 200, 0);

// Tests name columns by number: 1 is the status, 2 and 4 the zones, 3 and 5 their voltages, 6 the
// gate and 11 the last. The state tree's root carries these texts as its own cells, and the model
// takes its header from there.
const QStringList energizerHeaders = {"Name",     "Status",   "Sector1",  "Voltage1", "Sector2", "Voltage2",
                                      "Gate",     "Duration", "Attemts",  "Last Try", "Workspace", "IP"};

Node *makeNode(const QString &caption, int type, Node *parent)
{
    // Hangs the node straight under the parent without going through a model. With a null parent
    // it stays loose, as rowsPutOffAreMadeOnFetch() needs it.
    auto *node = new Node(caption, parent);
    node->type = type;
    if (type == NodeType::TWSUnit || type == NodeType::TWNCUnit || type == NodeType::TWNode)
        node->columns = {caption, 0, 0, QString()};
    return node;
}

// A site's row in the energizer state model: its caption and empty cells.
void giveStateColumns(Node *site)
{
    site->columns = QVector<QVariant>(energizerHeaders.size(), QString());
    site->setData(0, site->caption);
}

// Sets the record bit that makes the parameter read 1, wherever the decoder keeps it.
void setFlag(Node *row, int param, bool ioCard = false)
{
    auto read = [&] { return ioCard ? row->ioCardParam(param).toInt() : row->energizerParam(param).toInt(); };
    // Flips one bit after another from byte 3 on and keeps the first that turns the reading from 0
    // to 1. The parameter must read 0 on entry: if it is 1 already, no flip qualifies and the
    // search ends in QFAIL. QFAIL returns from this helper only, so the calling test goes on after
    // the failure is noted.
    for (int byte = 3; byte < int(row->deviceData.size()); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            const int before = read();
            row->deviceData[byte] ^= 1 << bit;
            if (read() == 1 && before == 0)
                return;
            // The second flip undoes the first, so a bit that does not match leaves the record as
            // it was.
            row->deviceData[byte] ^= 1 << bit;
        }
    }
    QFAIL("no record bit sets the parameter");
}

// Writes the value into the record byte that the parameter is read from.
void setByte(Node *row, int param, unsigned char value)
{
    for (int byte = 3; byte < int(row->deviceData.size()); ++byte) {
        // The byte is found by its effect: it is kept when writing the value changes the reading.
        // The value must therefore differ from what the parameter reads already, or the right byte
        // goes unnoticed and is put back.
        const QVariant before = row->energizerParam(param);
        const unsigned char kept = row->deviceData[byte];
        row->deviceData[byte] = value;
        if (row->energizerParam(param) != before)
            return;
        row->deviceData[byte] = kept;
    }
    QFAIL("no record byte holds the parameter");
}

// Compared premultiplied, the form a pixmap keeps: taking the alpha back out
// rounds differently on different processors.
QImage imageOf(const QVariant &decoration)
{
    return qvariant_cast<QIcon>(decoration).pixmap(32, 32).toImage().convertToFormat(
        QImage::Format_ARGB32_Premultiplied);
}

} // namespace

class TestTreeModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void lookupsOfRootAndNull();
    void setDataStoresTextOnlyForEdit();
    void renameHeldToTheBoundOnNames_data();
    void renameHeldToTheBoundOnNames();
    void headerIsTheRootRow();
    void flags();
    void energizerRowTexts_data();
    void energizerRowTexts();
    void voltagesAreTheZonesReturnVoltages();
    void otherRowTexts_data();
    void otherRowTexts();
    void icons_data();
    void icons();
    void toolTips_data();
    void toolTips();
    void ioCardToolTipChangesNothing();
    void backgrounds_data();
    void backgrounds();
    void insertAndRemoveRows();
    void removeRowsOutOfRangeIsRefused();
    void insertSiteWithItsRows();
    void rowsPutOffAreMadeOnFetch();
    void detachKeepsTheNodeAndItsParentLink();
    void reinsertDetachedNode();
    void insertOfAListedNodeMovesIt();
    void moveNode();
    void moveNodeOntoItsPlaceAnnouncesNothing();
    void refreshIsARangedDataChange();
    void refreshOfADetachedNodeAnnouncesNothing();
    void refreshRowsIsOneRangedChange();
    void findNodeDepthFirst();
    void detachAllAndClear();
    void modelWithoutRoot();
    void dragAndDropWithinTheModel();
    void dropIntoAnotherModel();
    void foreignDropIsRefused_data();
    void foreignDropIsRefused();
    void dropOfARowThatLeftItsModelIsRefused();

private:
    QModelIndex indexOf(Node *node, int column = 0) const;

    std::unique_ptr<TestPresentation> m_presentation;
    std::unique_ptr<DataCenter> m_center;
    std::unique_ptr<TreeModel> m_elements;
    std::unique_ptr<TreeModel> m_states;
    // Keeps plain pointers to the site's nodes in both trees; tests set one to null when its node
    // is gone.
    std::unique_ptr<TestSite> m_site;
    std::unique_ptr<QAbstractItemModelTester> m_elementTester;
    std::unique_ptr<QAbstractItemModelTester> m_stateTester;
};

void TestTreeModel::initTestCase()
{
    // Makes sure the resource collection is registered before an icon is loaded. When resources
    // sit in a static library, the linker can otherwise leave the registration out.
    Q_INIT_RESOURCE(icons);
}

void TestTreeModel::init()
{
    m_presentation = std::make_unique<TestPresentation>();
    // One entry is enough, since these tests store levels and colours in the nodes themselves
    // instead of evaluating a record.
    m_presentation->alarmConditions = {activeCondition("StateIsOK", 0, okColour)};
    m_center = std::make_unique<DataCenter>();
    // The site's alarm-sensor mode as the station answers it: from the registry.
    m_presentation->visualizer.setAlarmSensorModeQuestion(
        [center = m_center.get()](const Node *row) { return center->alarmSensorModeOf(row); });
    m_elements = std::make_unique<TreeModel>();
    m_elements->setRootNode(new Node(QStringLiteral("Workspace")));
    m_states = std::make_unique<TreeModel>();
    auto *stateRoot = new Node(QStringLiteral("Name"));
    stateRoot->columns = QVector<QVariant>(energizerHeaders.cbegin(), energizerHeaders.cend());
    m_states->setRootNode(stateRoot);

    // One site with three energizers and an I/O card at address 33.
    m_site = std::make_unique<TestSite>(*m_center, *m_elements->rootNode(), *stateRoot, QStringLiteral("North"), 3);
    // Addresses 4 to 32 are filled with energizers so that the card at 33 becomes child 32 and
    // address n is child n - 1. The site then has 33 rows, the number that later tests count from.
    for (int address = 4; address <= 33; ++address) {
        const bool card = address == 33;
        const QString caption = (card ? QStringLiteral("IOCard%1") : QStringLiteral("Energ%1")).arg(address);
        Node *element = makeNode(caption, card ? NodeType::IOCard : NodeType::Energizer, m_site->site);
        Node *row = makeNode(caption, NodeType::DeviceState, m_site->state);
        row->twin = element;
        element->twin = row;
    }
    giveStateColumns(m_site->state);
    for (Node *row : m_site->state->children) {
        // Twelve cells to match the header, for the first three rows too. Cells 3 and 5 stay
        // invalid, so a voltage seen there must come from the record.
        row->columns = {row->caption, 0, 0, QVariant(), 0, QVariant(), 0, QString(), 0, QString(),
                        QStringLiteral("Main"), QStringLiteral("127.0.0.1")};
    }
    // Attached last, because the trees above grow without announcements, which a tester watching
    // from the start would object to. In this mode its failures fail the running test.
    m_elementTester = std::make_unique<QAbstractItemModelTester>(
        m_elements.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_stateTester = std::make_unique<QAbstractItemModelTester>(
        m_states.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestTreeModel::cleanup()
{
    // The testers go first, so that no check runs while the models are taken down. m_site follows,
    // as it was built on the registry and on both root nodes.
    m_elementTester.reset();
    m_stateTester.reset();
    m_site.reset();
    m_center.reset();
    m_elements.reset();
    m_states.reset();
    m_presentation.reset();
}

QModelIndex TestTreeModel::indexOf(Node *node, int column) const
{
    // Climbs to the root to learn which model the node belongs to; whatever does not hang under
    // the state root is looked up among the elements. indexFromNode() takes no column, so the
    // sibling is picked afterwards.
    const Node *top = node;
    while (top->parent())
        top = top->parent();
    const TreeModel *model = top == m_states->rootNode() ? m_states.get() : m_elements.get();
    return model->indexFromNode(node).siblingAtColumn(column);
}

void TestTreeModel::lookupsOfRootAndNull()
{
    // The root has no index of its own: it stands behind the invalid index, and nodeFromIndex()
    // turns that back into the root. The static nodeOf() has no model to ask and gives null.
    QVERIFY(!m_states->indexFromNode(m_states->rootNode()).isValid());
    QVERIFY(!m_states->indexFromNode(nullptr).isValid());
    QCOMPARE(m_states->nodeFromIndex(QModelIndex()), m_states->rootNode());
    QCOMPARE(m_states->nodeFromIndex(indexOf(m_site->row(2))), m_site->row(2));
    QCOMPARE(TreeModel::nodeOf(indexOf(m_site->row(2))), m_site->row(2));
    QCOMPARE(TreeModel::nodeOf(QModelIndex()), nullptr);
    // An index of another model does not carry a Node, so both lookups have to notice that and
    // answer null.
    QStandardItemModel other(5, 5);
    QCOMPARE(m_states->nodeFromIndex(other.index(1, 1)), nullptr);
    QCOMPARE(TreeModel::nodeOf(other.index(1, 1)), nullptr);
}

void TestTreeModel::setDataStoresTextOnlyForEdit()
{
    const QModelIndex cell = indexOf(m_site->row(1), 7);
    QSignalSpy changed(m_states.get(), &QAbstractItemModel::dataChanged);
    // Another role than EditRole is refused without a signal. In the edit role the number 5 is
    // stored as the text 5 and announced once, for this cell.
    QVERIFY(!m_states->setData(cell, 5, Qt::DisplayRole));
    QCOMPARE(changed.count(), 0);
    QVERIFY(m_states->setData(cell, 5, Qt::EditRole));
    QCOMPARE(m_site->row(1)->data(7), QVariant(QStringLiteral("5")));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), cell);
}

void TestTreeModel::renameHeldToTheBoundOnNames_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("character");
    QTest::addColumn<bool>("stored");

    const QString letter = QStringLiteral("N");
    // One character, two UTF-16 units.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x94\xA5");
    // The bound counts characters and not QString units: MaxNameLength emoji take 2 *
    // MaxNameLength units and are still stored.
    QTest::newRow("name at the bound") << 0 << Velkor::MaxNameLength << letter << true;
    QTest::newRow("name past the bound") << 0 << Velkor::MaxNameLength + 1 << letter << false;
    QTest::newRow("emoji at the bound") << 0 << Velkor::MaxNameLength << emoji << true;
    QTest::newRow("emoji past the bound") << 0 << Velkor::MaxNameLength + 1 << emoji << false;
    // Only column 0 holds the name.
    QTest::newRow("other cell past it") << 7 << Velkor::MaxNameLength + 1 << letter << true;
}

// An edit in place renames an element only within the bound the station shows and
// prints names to; a longer name is refused and nothing changes.
void TestTreeModel::renameHeldToTheBoundOnNames()
{
    QFETCH(int, column);
    QFETCH(int, length);
    QFETCH(QString, character);
    QFETCH(bool, stored);

    Node *row = m_site->row(1);
    const QModelIndex cell = indexOf(row, column);
    const QVariant before = row->data(column);
    const QString name = character.repeated(length);
    QSignalSpy changed(m_states.get(), &QAbstractItemModel::dataChanged);

    QCOMPARE(m_states->setData(cell, name, Qt::EditRole), stored);
    QCOMPARE(row->data(column), stored ? QVariant(name) : before);
    QCOMPARE(changed.count(), stored ? 1 : 0);
}

void TestTreeModel::headerIsTheRootRow()
{
    // The text is the root's cell of that column. A vertical header or a tool tip role gets an
    // invalid QVariant.
    QCOMPARE(m_states->headerData(10, Qt::Horizontal).toString(), QStringLiteral("Workspace"));
    QVERIFY(!m_states->headerData(10, Qt::Vertical).isValid());
    QVERIFY(!m_states->headerData(10, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

void TestTreeModel::flags()
{
    // The invalid index stands for the top level, so it must accept drops or no row could be
    // dropped there.
    QCOMPARE(m_states->flags(QModelIndex()), Qt::ItemIsDropEnabled);
    QCOMPARE(m_states->flags(indexOf(m_site->row(1))),
             Qt::ItemIsEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                 | Qt::ItemIsDragEnabled);
    QCOMPARE(m_states->supportedDropActions(), Qt::MoveAction);
    QCOMPARE(m_states->mimeTypes(), QStringList{QStringLiteral("application/vnd.text.list")});
}

void TestTreeModel::energizerRowTexts_data()
{
    // The stored column is the level put in cell 1. The test itself puts 1 in cell 2 and 2 in cell
    // 4, which is why zone 1 reads Warning and zone 2 Critical while both are on.
    QTest::addColumn<int>("stored");
    QTest::addColumn<QList<int>>("flags");
    QTest::addColumn<bool>("latched");
    QTest::addColumn<bool>("sensorMode");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");

    const QList<int> zonesOn{Velkor::FenceOnOff_1, Velkor::FenceOnOff_2};
    QTest::newRow("status") << 1 << zonesOn << false << false << 1 << "Warning";
    QTest::newRow("latched shows critical") << 0 << zonesOn << true << false << 1 << "Critical";
    QTest::newRow("latched in alarm-sensor mode") << 0 << zonesOn << true << true << 1 << "OK";
    // A lost link reads as one, latched alarm or not; the latch shows again after.
    QTest::newRow("latched, link lost") << 3 << zonesOn << true << false << 1 << "Failure";
    // A stored 3 is a lost link. Status, both zones and the gate then read Failure in place of
    // their own texts.
    for (int column : {1, 2, 4, 6})
        QTest::newRow(qPrintable(QStringLiteral("failure, column %1").arg(column))) << 3 << zonesOn << false << false
                                                                                    << column << "Failure";
    QTest::newRow("zone 1 level") << 0 << zonesOn << false << false << 2 << "Warning";
    QTest::newRow("zone 2 level") << 0 << zonesOn << false << false << 4 << "Critical";
    QTest::newRow("zone 1 off") << 0 << QList<int>{Velkor::FenceOnOff_2} << false << false << 2 << "Off";
    QTest::newRow("zone 2 off") << 0 << QList<int>{Velkor::FenceOnOff_1} << false << false << 4 << "Off";
    QTest::newRow("gate closed") << 0 << zonesOn << false << false << 6 << "Closed";
    // The gate's text is made from record bits, not from cell 6: first open or closed, then Alarm
    // or History, where a present alarm hides the history.
    QTest::newRow("gate open with history")
        << 0 << QList<int>{Velkor::Gate, Velkor::GateAlarmHsty} << false << false << 6 << "Opened, History";
    QTest::newRow("gate alarm wins over history")
        << 0 << QList<int>{Velkor::GateAlarm, Velkor::GateAlarmHsty} << false << false << 6 << "Closed, Alarm";
    QTest::newRow("stored columns") << 0 << zonesOn << false << false << 10 << "Main";
}

void TestTreeModel::energizerRowTexts()
{
    QFETCH(int, stored);
    QFETCH(QList<int>, flags);
    QFETCH(bool, latched);
    QFETCH(bool, sensorMode);
    QFETCH(int, column);
    QFETCH(QString, text);

    Node *row = m_site->row(2);
    // The text is worked out when the cell is read, so no evaluation is called here; storing
    // levels, record bits and latch 0 is enough.
    row->setData(1, stored);
    row->setData(2, 1);
    row->setData(4, 2);
    for (int param : flags)
        setFlag(row, param);
    row->setAlarmLatch(0, latched);
    m_site->unit->setAlarmSensorMode(sensorMode);
    QCOMPARE(indexOf(row, column).data().toString(), text);
}

void TestTreeModel::voltagesAreTheZonesReturnVoltages()
{
    Node *row = m_site->row(1);
    // Two different raw values, so that swapped columns would show. The expected numbers are read
    // back through the decoder and not assumed to equal 40 and 90.
    setByte(row, Velkor::FenceReturnVoltage_1, 40);
    setByte(row, Velkor::FenceReturnVoltage_2, 90);
    const int zone1 = row->energizerParam(Velkor::FenceReturnVoltage_1).toInt();
    const int zone2 = row->energizerParam(Velkor::FenceReturnVoltage_2).toInt();
    QVERIFY(zone1 != zone2);
    QCOMPARE(indexOf(row, 3).data(), QVariant(zone1));
    QCOMPARE(indexOf(row, 5).data(), QVariant(zone2));
}

void TestTreeModel::otherRowTexts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("text");

    QTest::newRow("card status") << "card" << 1 << QVariant("OK");
    QTest::newRow("card zone 1 empty") << "card" << 2 << QVariant(QString());
    QTest::newRow("card zone 2 empty") << "card" << 4 << QVariant(QString());
    // A card has no text of its own for column 6, so the stored 0 shows through.
    QTest::newRow("card stored column") << "card" << 6 << QVariant(0);
    QTest::newRow("sensor state") << "tws sensor" << 1 << QVariant("Alarm");
    QTest::newRow("latched sensor") << "latched tws sensor" << 1 << QVariant("Critical");
    // Cells 2 and 3 hold Inactive and Main, yet the row of a unit's sensor shows nothing there.
    QTest::newRow("sensor column 2 empty") << "tws sensor" << 2 << QVariant(QString());
    QTest::newRow("sensor column 3 empty") << "tws sensor" << 3 << QVariant(QString());
    QTest::newRow("node sensor") << "twnc sensor" << 1 << QVariant("Alarm");
    QTest::newRow("node sensor channel 2") << "twnc sensor" << 2 << QVariant("Inactive");
    // The node's last record reports no sensor on either channel.
    QTest::newRow("node sensor not reported") << "unreported twnc sensor" << 2 << QVariant(QString());
    // The Alarm in column 1 stays visible although the record does not report the sensor, while
    // the Inactive of channel 2 above is blanked.
    QTest::newRow("latched alarm of a sensor not reported") << "unreported twnc sensor" << 1 << QVariant("Alarm");
    // A node's row shows its most severe sensor, as its unit keeps it.
    QTest::newRow("node row") << "twnc node" << 1 << QVariant("Alarm");
    QTest::newRow("element caption") << "element" << 0 << QVariant("Energ1");
}

void TestTreeModel::otherRowTexts()
{
    QFETCH(QString, kind);
    QFETCH(int, column);
    QFETCH(QVariant, text);

    Node *node = m_site->element(1);
    if (kind == QLatin1String("card")) {
        node = m_site->row(33);
    } else if (kind != QLatin1String("element")) {
        // Words in kind steer the setup: twnc picks the parent's type, a leading latched or
        // unreported prepares the state, and a trailing node asks for the parent's row instead of
        // the sensor's. A new kind has to keep to these positions.
        Node *parent = makeNode(QStringLiteral("Unit"), kind.contains("twnc") ? NodeType::TWNode : NodeType::TWSUnit,
                                m_states->rootNode());
        node = makeNode(QStringLiteral("Sn1"), NodeType::TWSensor, parent);
        node->columns = {QStringLiteral("Sn1"), QVariant::fromValue(Velkor::SensorState::Alarm),
                         QVariant::fromValue(Velkor::SensorState::Inactive), QStringLiteral("Main")};
        node->setAlarmLatch(0, kind.startsWith("latched"));
        // The parent repeats the states of its one sensor in the same columns.
        parent->columns = {QStringLiteral("Unit"), node->columns.at(1), node->columns.at(2), QString()};
        if (kind.startsWith("unreported")) {
            parent->deviceData = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            parent->hasData = true;
        }
        if (kind.endsWith("node"))
            node = parent;
    }
    QCOMPARE(indexOf(node, column).data(), text);
}

void TestTreeModel::icons_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("picture");

    // Pairs of node type and resource name. An empty name means that a null icon is expected,
    // which is still a QVariant that converts to QIcon.
    const QList<QPair<int, QString>> pictures = {
        {NodeType::Workspace, "workplace"},       {NodeType::Stage, "stage"},
        {NodeType::Label, "label"},               {NodeType::Line, "line"},
        {NodeType::Button, "button"},             {NodeType::ActionFrontEnd, "actionFrontEnd"},
        {NodeType::ActionBackEnd, "actionBackEnd"}, {NodeType::SoundAlarm, "soundAlarm"},
        {NodeType::Energizer, "energizer"},       {NodeType::IOCard, "network_adapter"},
        {NodeType::Sector, "lightning"},          {NodeType::Gate, "door_in"},
        {NodeType::TWSUnit, "network_hub"},       {NodeType::TWSensor, "sensor_BW"},
        {NodeType::TWSector, "light_circle_green"}, {NodeType::TWNCUnit, "network_ethernet"},
        {NodeType::TWNode, "network_hub"},        {NodeType::Picture, QString()},
        {NodeType::Triangle, QString()}};
    for (const auto &[type, picture] : pictures)
        QTest::newRow(qPrintable(QStringLiteral("type %1").arg(type))) << type << 0 << picture;
    // State rows take their picture from the level in column 1. Levels 0, 1 and 2 have one, while
    // 3 and 8 are expected to give a null icon.
    QTest::newRow("state OK") << int(NodeType::DeviceState) << 0 << "okStatus";
    QTest::newRow("state warning") << int(NodeType::DeviceState) << 1 << "warningStatus";
    QTest::newRow("state critical") << int(NodeType::DeviceState) << 2 << "criticalStatus";
    QTest::newRow("state failure") << int(NodeType::DeviceState) << 3 << QString();
    QTest::newRow("state offline") << int(NodeType::DeviceState) << 8 << QString();
}

void TestTreeModel::icons()
{
    QFETCH(int, type);
    QFETCH(int, level);
    QFETCH(QString, picture);

    Node *node = makeNode(QStringLiteral("Item"), type, m_elements->rootNode());
    // Cell 1 carries the level that state rows need. Those rows are tried in the element model
    // too, since the icon follows the node's type and not the model.
    node->columns = {QStringLiteral("Item"), level};
    const QModelIndex index = m_elements->indexFromNode(node);
    const QVariant decoration = index.data(Qt::DecorationRole);
    QVERIFY(decoration.canConvert<QIcon>());
    if (picture.isEmpty()) {
        QVERIFY(qvariant_cast<QIcon>(decoration).isNull());
    } else {
        const QImage expected(QStringLiteral(":/icons/%1.png").arg(picture));
        // A wrong resource name gives a null image; this check reports it as such before the
        // pictures are compared.
        QVERIFY(!expected.isNull());
        QCOMPARE(imageOf(decoration), expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    // Only the caption column is decorated; the neighbouring cell gives no icon at all, not even a
    // null one.
    QVERIFY(!index.siblingAtColumn(1).data(Qt::DecorationRole).isValid());
}

void TestTreeModel::toolTips_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("tip");

    // The test switches on relays 1 and 3. The tip lists all eight, each on its own line, and ends
    // with a line break.
    QTest::newRow("I/O card") << "card"
                              << QVariant("IOCard IOCard33\nStatus: OK\nRelay1: Active\nRelay2: NotActive\n"
                                          "Relay3: Active\nRelay4: NotActive\nRelay5: NotActive\n"
                                          "Relay6: NotActive\nRelay7: NotActive\nRelay8: NotActive\n");
    QTest::newRow("energizer") << "energizer" << QVariant("Energizer Energ2\nstatus: Warning\nPanic");
    // The same row as above with another detect type, which alone changes the word Energizer to
    // LVMonitor.
    QTest::newRow("R40 energizer") << "r40" << QVariant("LVMonitor Energ2\nstatus: Warning\nPanic");
    QTest::newRow("node sensor channel 1") << "twnc 0" << QVariant("TWNC: South, Node1, Ch1");
    QTest::newRow("node sensor channel 2") << "twnc 1" << QVariant("TWNC: South, Node1, Ch2");
    // The channel number must not be written into a caption that looks like a marker.
    QTest::newRow("node caption holding a marker") << "twnc %2" << QVariant("TWNC: South, Node %2, Ch1");
    QTest::newRow("unit sensor") << "tws" << QVariant("TWS: East");
    QTest::newRow("element") << "element" << QVariant();
}

void TestTreeModel::toolTips()
{
    QFETCH(QString, kind);
    QFETCH(QVariant, tip);

    Node *node = m_site->element(2);
    if (kind == QLatin1String("card")) {
        node = m_site->row(33);
        setFlag(node, Velkor::Relay1, true);
        setFlag(node, Velkor::Relay3, true);
    } else if (kind == QLatin1String("energizer") || kind == QLatin1String("r40")) {
        node = m_site->row(2);
        node->setData(1, 1);
        node->statusText = QStringLiteral("Panic");
        if (kind == QLatin1String("r40"))
            node->setDetectType(DetectType::R40);
    } else if (kind.startsWith(QLatin1String("twnc"))) {
        // The names in the tip come from the element side: the state row's twin is the sensor,
        // whose owner and unit give Node1 and South. The row's own caption, Ch, does not appear.
        Node *unit = makeNode(QStringLiteral("South"), NodeType::TWNCUnit, m_elements->rootNode());
        // QString::arg() replaces the lowest marker still in the text. In a chain of calls, a %2
        // brought in by this caption would be taken for a marker by the next one.
        const QString ownerCaption = kind.contains('%') ? QStringLiteral("Node %2") : QStringLiteral("Node1");
        Node *owner = makeNode(ownerCaption, NodeType::TWNode, unit);
        Node *sensor = makeNode(QStringLiteral("Sensor"), NodeType::TWSensor, owner);
        Node *stateUnit = makeNode(QStringLiteral("South"), NodeType::TWNCUnit, m_states->rootNode());
        for (int channel = 0; channel < 2; ++channel) {
            Node *row = makeNode(QStringLiteral("Ch"), NodeType::TWSensor, stateUnit);
            row->twin = sensor;
            // The position in stateNodes gives the channel: index 0 reads Ch1 and index 1 reads
            // Ch2.
            sensor->stateNodes.append(row);
        }
        node = sensor->stateNodes.at(kind.endsWith('1') ? 1 : 0);
    } else if (kind == QLatin1String("tws")) {
        Node *unit = makeNode(QStringLiteral("East"), NodeType::TWSUnit, m_elements->rootNode());
        Node *sensor = makeNode(QStringLiteral("Sensor"), NodeType::TWSensor, unit);
        // This row hangs straight below the state root, so East can only come from the unit above
        // its twin.
        node = makeNode(QStringLiteral("Sn1"), NodeType::TWSensor, m_states->rootNode());
        node->twin = sensor;
    }
    QCOMPARE(indexOf(node).data(Qt::ToolTipRole), tip);
}

void TestTreeModel::ioCardToolTipChangesNothing()
{
    // Showing a tool tip must not recolour the row behind the views' back.
    Node *card = m_site->row(33);
    // Node::setStatusOk() writes both of these fields. The marks show that the tip arrives at its
    // OK without leaving such a trace.
    card->cardColor = Qt::magenta;
    card->statusText = QStringLiteral("before");
    QVERIFY(indexOf(card).data(Qt::ToolTipRole).toString().contains(QLatin1String("Status: OK")));
    QCOMPARE(card->cardColor, QColor(Qt::magenta));
    QCOMPARE(card->statusText, QStringLiteral("before"));
}

void TestTreeModel::backgrounds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("colour");

    // An energizer's status, zones and gate are painted from the four colour fields of its node.
    // Voltage and workspace give an invalid QVariant, which leaves the cell to the view's own
    // style.
    QTest::newRow("energizer status") << "energizer" << 1 << QVariant(QColor(Qt::red));
    QTest::newRow("energizer zone 1") << "energizer" << 2 << QVariant(QColor(Qt::green));
    QTest::newRow("energizer voltage") << "energizer" << 3 << QVariant();
    QTest::newRow("energizer zone 2") << "energizer" << 4 << QVariant(QColor(Qt::blue));
    QTest::newRow("energizer gate") << "energizer" << 6 << QVariant(QColor(Qt::yellow));
    QTest::newRow("energizer workspace") << "energizer" << 10 << QVariant();
    QTest::newRow("card status") << "card" << 1 << QVariant(QColor(Qt::cyan));
    QTest::newRow("card zone") << "card" << 2 << QVariant();
    // The test stores Alarm in cell 1 and Inactive in cell 2; their colours are looked up here
    // under the numbers 2 and 4.
    QTest::newRow("node sensor channel 1") << "twnc" << 1 << QVariant(AlarmVisualizer::sensorColor(2));
    QTest::newRow("node sensor channel 2") << "twnc" << 2 << QVariant(AlarmVisualizer::sensorColor(4));
    // Not in a fault colour: the node does not have the sensor.
    QTest::newRow("node sensor not reported") << "twnc unreported" << 2 << QVariant();
    QTest::newRow("unit sensor") << "tws" << 1 << QVariant(AlarmVisualizer::sensorColor(2));
    QTest::newRow("unit sensor column 2") << "tws" << 2 << QVariant();
    QTest::newRow("element") << "element" << 1 << QVariant();
}

void TestTreeModel::backgrounds()
{
    QFETCH(QString, kind);
    QFETCH(int, column);
    QFETCH(QVariant, colour);

    Node *node = m_site->element(1);
    if (kind == QLatin1String("energizer")) {
        node = m_site->row(1);
        // Four different colours, so that a column painted from the wrong field shows.
        node->statusColor = Qt::red;
        node->zone1Color = Qt::green;
        node->zone2Color = Qt::blue;
        node->gateColor = Qt::yellow;
    } else if (kind == QLatin1String("card")) {
        node = m_site->row(33);
        node->cardColor = Qt::cyan;
    } else if (kind != QLatin1String("element")) {
        Node *parent = makeNode(QStringLiteral("Unit"), kind.startsWith("twnc") ? NodeType::TWNode : NodeType::TWSUnit,
                                m_states->rootNode());
        node = makeNode(QStringLiteral("Sn1"), NodeType::TWSensor, parent);
        node->columns = {QStringLiteral("Sn1"), QVariant::fromValue(Velkor::SensorState::Alarm),
                         QVariant::fromValue(Velkor::SensorState::Inactive), QStringLiteral("Main")};
        if (kind.endsWith("unreported")) {
            parent->deviceData = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            parent->hasData = true;
        }
    }
    QCOMPARE(indexOf(node, column).data(Qt::BackgroundRole), colour);
}

void TestTreeModel::insertAndRemoveRows()
{
    Node *energizer = m_site->element(1); // Sector1, Sector2, Gate
    const QModelIndex parent = m_elements->indexFromNode(energizer);
    // Three children become five: the new nodes take places 1 and 2, and Sector2 moves from 1 to
    // 3.
    QVERIFY(m_elements->insertRows(1, 2, parent));
    QCOMPARE(energizer->childCount(), 5);
    QCOMPARE(energizer->child(0)->caption, QStringLiteral("Sector1"));
    QCOMPARE(energizer->child(1)->caption, QStringLiteral("No Data"));
    QCOMPARE(energizer->child(2)->caption, QStringLiteral("No Data"));
    QCOMPARE(energizer->child(2)->type, int(NodeType::Workspace));
    QCOMPARE(energizer->child(3)->caption, QStringLiteral("Sector2"));
    // The first call removes the two new nodes. The second finds Sector2 and Gate in the same
    // places and removes them, so only Sector1 is left.
    QVERIFY(m_elements->removeRows(1, 2, parent));
    QVERIFY(m_elements->removeRows(1, 2, parent));
    QCOMPARE(energizer->childCount(), 1);
    QCOMPARE(energizer->child(0)->caption, QStringLiteral("Sector1"));
}

void TestTreeModel::removeRowsOutOfRangeIsRefused()
{
    // Announcing rows that do not exist would corrupt every view.
    const QModelIndex parent = m_elements->indexFromNode(m_site->element(1));
    QSignalSpy removing(m_elements.get(), &QAbstractItemModel::rowsAboutToBeRemoved);
    // With three children, rows 2 and 3 are asked for but 3 does not exist. The range is refused
    // as a whole, so child 2 stays too. Inserting at 5 lies past the end.
    QVERIFY(!m_elements->removeRows(2, 2, parent));
    QVERIFY(!m_elements->insertRows(5, 1, parent));
    QCOMPARE(removing.count(), 0);
    QCOMPARE(m_site->element(1)->childCount(), 3);
}

void TestTreeModel::insertSiteWithItsRows()
{
    // A site is built off the model and inserted at once with its 63 rows.
    Node scratch(QStringLiteral("scratch"));
    Node scratchStates(QStringLiteral("scratch"));
    TestSite south(*m_center, scratch, scratchStates, QStringLiteral("South"), 63);
    // Both nodes are unhooked from the scratch roots, which are locals and end with this test,
    // while the nodes live on in the models.
    south.site->setParent(nullptr);
    south.state->setParent(nullptr);

    QSignalSpy inserted(m_states.get(), &QAbstractItemModel::rowsInserted);
    m_states->insertNode(m_states->rootNode(), 0, south.state);
    m_elements->insertNode(m_elements->rootNode(), 1, south.site);
    // The 63 rows are already below the site when it is inserted, so a single announcement covers
    // the whole subtree.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    QCOMPARE(m_states->rowCount(), 2);
    QCOMPARE(m_states->rowCount(m_states->index(0, 0)), 63);
    QCOMPARE(m_states->index(5, 0, m_states->index(0, 0)).data().toString(), QStringLiteral("Energ6"));
    QCOMPARE(m_elements->rootNode()->child(1), south.site);
}

// A node whose rows are put off offers children to a view, and a fetch makes
// them once, announced under it; nodes appended below a detached parent are
// listed without a word.
void TestTreeModel::rowsPutOffAreMadeOnFetch()
{
    // A tester walks every node and would fetch the rows itself.
    m_elementTester.reset();
    int made = 0;
    Node *unit = makeNode(QStringLiteral("Yard"), NodeType::TWNCUnit, nullptr);
    // The callback runs at the first fetch and not here. It refers to locals of this test, so the
    // fetch has to happen before the test ends.
    unit->deferRows([&] {
        ++made;
        Node *detached = new Node(QStringLiteral("Node 1"));
        QSignalSpy quiet(m_elements.get(), &QAbstractItemModel::rowsInserted);
        // This parent is not in the model yet, so its sensor is added silently. It becomes visible
        // together with the parent in the call below, which announces rows 0 and 1 under the unit.
        m_elements->appendNodes(detached, {new Node(QStringLiteral("Sensor 1"))});
        QCOMPARE(quiet.count(), 0);
        m_elements->appendNodes(unit, {detached, new Node(QStringLiteral("Node 2"))});
    });
    m_elements->insertNode(m_elements->rootNode(), -1, unit);
    const QModelIndex index = m_elements->indexFromNode(unit);
    // hasChildren() says yes while rowCount() is still 0, which lets a view draw an expander
    // without having the rows made.
    QVERIFY(m_elements->hasChildren(index));
    QCOMPARE(m_elements->rowCount(index), 0);
    QVERIFY(m_elements->canFetchMore(index));
    QVERIFY(!m_elements->canFetchMore(indexOf(m_site->site)));

    QSignalSpy inserts(m_elements.get(), &QAbstractItemModel::rowsInserted);
    m_elements->fetchMore(index);
    // The second fetch must find nothing to do, so the callback count and the spy both stay at 1.
    m_elements->fetchMore(index);
    QCOMPARE(made, 1);
    QCOMPARE(inserts.count(), 1);
    QCOMPARE(inserts.at(0), (QList<QVariant>{index, 0, 1}));
    QVERIFY(!m_elements->canFetchMore(index));
    QCOMPARE(m_elements->rowCount(index), 2);
    QCOMPARE(m_elements->index(0, 0, m_elements->index(0, 0, index)).data().toString(), QStringLiteral("Sensor 1"));
    // A tester checks the model as it is constructed, so a temporary is enough for one pass over
    // the finished rows.
    QAbstractItemModelTester(m_elements.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestTreeModel::detachKeepsTheNodeAndItsParentLink()
{
    Node *site = m_site->site;
    QSignalSpy removed(m_elements.get(), &QAbstractItemModel::rowsRemoved);
    // Detaching takes the node out of its parent's list, but parent() still names the old parent.
    // A parent link alone therefore does not prove that a node is in the tree.
    m_elements->detachNode(site);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(m_elements->rowCount(), 0);
    QCOMPARE(site->parent(), m_elements->rootNode());
    QCOMPARE(m_elements->findNode(QModelIndex(), 0, QStringLiteral("Energ1")), nullptr);
    m_elements->detachNode(site); // a second time: nothing left to remove
    m_elements->detachNode(nullptr);
    QCOMPARE(removed.count(), 1);
    // A detached node is no longer reached from the tree, so the test frees it and clears the
    // fixture's pointer, which would dangle.
    delete site;
    m_site->site = nullptr;
}

void TestTreeModel::reinsertDetachedNode()
{
    Node *row = m_site->row(2);
    m_states->detachNode(row);
    QCOMPARE(m_site->state->childCount(), 32);
    // The stale parent link does not make the node count twice.
    m_states->insertNode(m_site->state, 0, row);
    QCOMPARE(m_site->state->childCount(), 33);
    QCOMPARE(m_site->state->child(0), row);
    QCOMPARE(m_site->state->children.count(row), 1);
}

void TestTreeModel::insertOfAListedNodeMovesIt()
{
    // A node still listed in this tree is moved with an announcement, not listed twice.
    Node *gate = m_site->element(1)->child(2);
    QSignalSpy moved(m_elements.get(), &QAbstractItemModel::rowsMoved);
    m_elements->insertNode(m_site->element(2), 1, gate);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(m_site->element(2)->child(1), gate);
    QCOMPARE(m_site->element(1)->childCount(), 2);
}

void TestTreeModel::moveNode()
{
    Node *energizer = m_site->element(2);
    Node *gate = energizer->child(2);
    QSignalSpy moved(m_elements.get(), &QAbstractItemModel::rowsMoved);
    // The first argument is the new parent, and the node lands at its row 0, here coming from row
    // 2 of the same parent.
    QVERIFY(m_elements->moveNode(energizer, gate));
    QCOMPARE(moved.count(), 1);
    QCOMPARE(energizer->child(0), gate);

    Node *other = m_site->element(3);
    QVERIFY(m_elements->moveNode(other, gate));
    QCOMPARE(other->child(0), gate);
    QCOMPARE(energizer->childCount(), 2);
    QCOMPARE(moved.count(), 2);

    // Into its own subtree: refused without an announcement.
    QVERIFY(m_elements->moveNode(gate, m_site->site));
    QCOMPARE(moved.count(), 2);
    // False is the answer to a null argument. True does not mean that something moved, as the
    // refused case above returns it as well.
    QVERIFY(!m_elements->moveNode(nullptr, gate));
    QVERIFY(!m_elements->moveNode(energizer, nullptr));
}

void TestTreeModel::moveNodeOntoItsPlaceAnnouncesNothing()
{
    Node *energizer = m_site->element(1);
    QSignalSpy moving(m_elements.get(), &QAbstractItemModel::rowsAboutToBeMoved);
    // Qt does not allow a move onto the row's own place to be announced, so the model has to see
    // beforehand that nothing changes. The call still returns true.
    QVERIFY(m_elements->moveNode(energizer, energizer->child(0)));
    QCOMPARE(moving.count(), 0);
}

void TestTreeModel::refreshIsARangedDataChange()
{
    Node *row = m_site->row(3);
    row->columns[0] = 42; // a non-text caption becomes its text
    row->caption = QStringLiteral("42");
    QSignalSpy changed(m_states.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy layout(m_states.get(), &QAbstractItemModel::layoutChanged);
    QVERIFY(m_states->refreshNode(row));
    // refreshNode() and updateNode() each announce one change across cells 0 to 11. No
    // layoutChanged may come, since it would make views work out their whole layout again.
    QVERIFY(m_states->updateNode(row));
    QVERIFY(!m_states->refreshNode(nullptr));
    QCOMPARE(layout.count(), 0);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), indexOf(row, 0));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), indexOf(row, 11));
    QCOMPARE(row->data(0), QVariant(QStringLiteral("42")));
}

void TestTreeModel::refreshOfADetachedNodeAnnouncesNothing()
{
    Node *row = m_site->row(3);
    m_states->detachNode(row);
    QSignalSpy changed(m_states.get(), &QAbstractItemModel::dataChanged);
    // True is returned without a signal: a detached node has no place that an index could name.
    QVERIFY(m_states->refreshNode(row));
    QCOMPARE(changed.count(), 0);
    // The row left the tree, so the test has to free it.
    delete row;
}

void TestTreeModel::refreshRowsIsOneRangedChange()
{
    Node *state = m_site->state;
    QSignalSpy changed(m_states.get(), &QAbstractItemModel::dataChanged);
    // Rows 1 to 3 are addresses 2 to 4. When no columns are given, the change spans all twelve.
    m_states->refreshRows(state, 1, 3);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), indexOf(m_site->row(2), 0));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), indexOf(m_site->row(4), 11));

    // Only the columns named, the last one standing for any beyond the row.
    m_states->refreshRows(state, 1, 3, 7, 9);
    m_states->refreshRows(state, 1, 3, 7, 40);
    QCOMPARE(changed.count(), 3);
    QCOMPARE(changed.at(1).at(0).toModelIndex(), indexOf(m_site->row(2), 7));
    QCOMPARE(changed.at(1).at(1).toModelIndex(), indexOf(m_site->row(4), 9));
    QCOMPARE(changed.at(2).at(1).toModelIndex(), indexOf(m_site->row(4), 11));
    changed.clear();
    // A reversed column range announces nothing. The plain call after it shows that the model
    // still answers and brings the count to 1, which the refused calls below must not raise.
    m_states->refreshRows(state, 1, 3, 9, 7);
    QCOMPARE(changed.count(), 0);
    m_states->refreshRows(state, 1, 3);
    QCOMPARE(changed.count(), 1);

    // Rows that are not all there, and rows of a detached node, announce nothing.
    m_states->refreshRows(state, 3, 1);
    m_states->refreshRows(state, -1, 2);
    // childCount() is 33 and the last row is 32, so this range runs one past the end.
    m_states->refreshRows(state, 30, state->childCount());
    m_states->refreshRows(nullptr, 0, 0);
    m_states->detachNode(state);
    m_states->refreshRows(state, 0, 0);
    QCOMPARE(changed.count(), 1);
    // Hung in again, so that the state tree holds the site's rows when cleanup() takes it down.
    m_states->insertNode(m_states->rootNode(), 0, state);
}

void TestTreeModel::findNodeDepthFirst()
{
    // A second node with the caption Gate, directly at the top level. A search going level by
    // level would meet it first.
    makeNode(QStringLiteral("Gate"), NodeType::Gate, m_elements->rootNode());
    // The first energizer's gate comes before the later top-level node.
    QCOMPARE(m_elements->findNode(QModelIndex(), 0, QStringLiteral("Gate")), m_site->element(1)->child(2));
    // A valid start index confines the search to what lies below it, so the gates of energizers 1
    // and 2 are passed over.
    QCOMPARE(m_elements->findNode(m_elements->indexFromNode(m_site->element(3)), 0, QStringLiteral("Gate")),
             m_site->element(3)->child(2));
    QCOMPARE(m_elements->findNode(QModelIndex(), 0, QStringLiteral("none")), nullptr);
    QCOMPARE(m_elements->findNode(QModelIndex(), 0, QStringLiteral("North")), m_site->site);
}

void TestTreeModel::detachAllAndClear()
{
    Node *site = m_site->site;
    QSignalSpy reset(m_elements.get(), &QAbstractItemModel::modelReset);
    // Unlike detachNode(), this also clears the parent link, and it announces one reset instead of
    // removed rows.
    m_elements->detachAll();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(m_elements->rowCount(), 0);
    QCOMPARE(site->parent(), nullptr);
    site->setParent(m_elements->rootNode()); // hung in again, as a workspace load does
    m_states->clear();
    QCOMPARE(m_states->rowCount(), 0);
    // The state node went with clear(), so the fixture must forget it.
    m_site->state = nullptr;
}

// A model before its owner gives it a root (or after a workspace change took it)
// answers as an empty model.
void TestTreeModel::modelWithoutRoot()
{
    TreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Without a root there is nothing to take away, so neither call may announce a reset.
    model.detachAll();
    model.clear();
    QCOMPARE(reset.count(), 0);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 0);
    QCOMPARE(model.headerData(0, Qt::Horizontal), QVariant());
    Node stray(QStringLiteral("stray"));
    // A null parent is refused and the node is left alone. stray is a local, so a model that
    // adopted it would be left with a dangling pointer.
    model.insertNode(nullptr, 0, &stray);
    QCOMPARE(stray.parent(), nullptr);
    QCOMPARE(model.rowCount(), 0);
}

void TestTreeModel::dragAndDropWithinTheModel()
{
    Node *energizer = m_site->element(3);
    // This one drag serves all the drops below, which works as long as the dragged node stays in
    // the model.
    std::unique_ptr<QMimeData> drag(m_elements->mimeData({m_elements->indexFromNode(energizer)}));
    QVERIFY(drag->hasFormat(QStringLiteral("application/vnd.text.list")));
    const QModelIndex target = m_elements->indexFromNode(m_site->site);
    QVERIFY(m_elements->dropMimeData(drag.get(), Qt::MoveAction, 0, 0, target));
    QCOMPARE(m_site->site->child(0), energizer);
    // Dropped on its own parent without a row: nothing moves.
    QVERIFY(m_elements->dropMimeData(drag.get(), Qt::MoveAction, -1, 0, target));
    QCOMPARE(m_site->site->child(0), energizer);
    // Copied: a clone at row 0 of the target.
    Node *gate = m_site->element(1)->child(2);
    // A row of -1 means dropped on the item itself. The clone brings its three children along, and
    // the original stays where it is.
    QVERIFY(m_elements->dropMimeData(drag.get(), Qt::CopyAction, -1, 0, m_elements->indexFromNode(gate)));
    QCOMPARE(gate->childCount(), 1);
    QCOMPARE(gate->child(0)->caption, QStringLiteral("Energ3"));
    QCOMPARE(gate->child(0)->childCount(), 3);
    // An ignored drop counts as handled, so it returns true.
    QVERIFY(m_elements->dropMimeData(drag.get(), Qt::IgnoreAction, -1, 0, target));
    // Moved onto the root: a copy joins the top level, the dragged node stays.
    QVERIFY(m_elements->dropMimeData(drag.get(), Qt::MoveAction, 0, 0, QModelIndex()));
    QCOMPARE(m_elements->rowCount(), 2);
    QCOMPARE(m_elements->rootNode()->child(0)->caption, QStringLiteral("Energ3"));
    QVERIFY(m_elements->rootNode()->child(0) != energizer);
    QCOMPARE(m_site->site->child(0), energizer);
}

void TestTreeModel::dropIntoAnotherModel()
{
    TreeModel other;
    other.setRootNode(new Node(QStringLiteral("Workspace")));
    QAbstractItemModelTester tester(&other, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // With this flag set, a move between models also takes the row out of its source: the site
    // falls from 33 elements to 32 and Energ2 is no longer found there.
    other.removeSourceOnMove = true;
    Node *energizer = m_site->element(2);
    std::unique_ptr<QMimeData> drag(m_elements->mimeData({m_elements->indexFromNode(energizer)}));
    QVERIFY(other.dropMimeData(drag.get(), Qt::MoveAction, -1, 0, QModelIndex()));
    QCOMPARE(other.rowCount(), 1);
    QCOMPARE(other.rootNode()->child(0)->caption, QStringLiteral("Energ2"));
    QCOMPARE(m_site->site->childCount(), 32);
    QCOMPARE(m_elements->findNode(QModelIndex(), 0, QStringLiteral("Energ2")), nullptr);
    // Child 1 is the state row of Energ2. Its element has left the tree, so the link is cut by
    // hand.
    m_site->state->child(1)->twin = nullptr;
}

void TestTreeModel::foreignDropIsRefused_data()
{
    QTest::addColumn<QString>("forgery");
    QTest::newRow("bytes of a real drag in other mime data") << "copied bytes";
    QTest::newRow("a pointer in the payload") << "pointer";
    QTest::newRow("garbage") << "garbage";
    QTest::newRow("another format") << "format";
}

void TestTreeModel::foreignDropIsRefused()
{
    QFETCH(QString, forgery);
    Node *energizer = m_site->element(3);
    std::unique_ptr<QMimeData> real(m_elements->mimeData({m_elements->indexFromNode(energizer)}));
    const QString format = QStringLiteral("application/vnd.text.list");
    QMimeData foreign;
    if (forgery == QLatin1String("copied bytes")) {
        // The same bytes under the same format name, but in another QMimeData object: the content
        // alone must not make a drop acceptable.
        foreign.setData(format, real->data(format));
    } else if (forgery == QLatin1String("pointer")) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // Both pointers are genuine, so a model that took nodes straight from the payload would
        // accept this drop.
        out << quintptr(m_elements.get()) << quintptr(energizer);
        foreign.setData(format, qCompress(bytes, 9));
    } else if (forgery == QLatin1String("garbage")) {
        // The length is given because the data begins with a zero byte, where a plain C string
        // would end: four bytes and the seven letters of the word make 11.
        foreign.setData(format, QByteArray("\x00\x00\x00\x10garbage", 11));
    } else {
        foreign.setText(QStringLiteral("Energ3"));
    }
    // Watching the signals sent before a change also catches one that is announced and then given
    // up.
    QSignalSpy moving(m_elements.get(), &QAbstractItemModel::rowsAboutToBeMoved);
    QSignalSpy inserting(m_elements.get(), &QAbstractItemModel::rowsAboutToBeInserted);
    QVERIFY(!m_elements->dropMimeData(&foreign, Qt::MoveAction, 0, 0, m_elements->indexFromNode(m_site->site)));
    QVERIFY(!m_elements->dropMimeData(&foreign, Qt::CopyAction, 0, 0, QModelIndex()));
    QCOMPARE(moving.count() + inserting.count(), 0);
    QCOMPARE(m_site->site->child(2), energizer);
}

void TestTreeModel::dropOfARowThatLeftItsModelIsRefused()
{
    Node *energizer = m_site->element(3);
    std::unique_ptr<QMimeData> drag(m_elements->mimeData({m_elements->indexFromNode(energizer)}));
    // The state row's link is cut first, because the next call removes the element it points to.
    // Address 3 is child 2.
    m_site->row(3)->twin = nullptr;
    QVERIFY(m_elements->removeRows(2, 1, m_elements->indexFromNode(m_site->site)));
    QSignalSpy inserting(m_elements.get(), &QAbstractItemModel::rowsAboutToBeInserted);
    // The drag was made while the row was still in the model. Now that the row is gone, even a
    // copy has to be refused, as there is no node left to clone.
    QVERIFY(!m_elements->dropMimeData(drag.get(), Qt::CopyAction, 0, 0, QModelIndex()));
    QCOMPARE(inserting.count(), 0);
}

// Unlike the node state test, this one needs a GUI application, because the icon checks create
// pixmaps.
QTEST_MAIN(TestTreeModel)
#include "tst_treemodel.moc"
