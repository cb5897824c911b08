#include "base/comms/ClientQX5NC.h"
#include "base/comms/ControlUnitTWNC.h"
#include "base/diagnostics/Clock.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"

#include "ControllerSimulator.h"
#include "TestSupport.h"
#include "UnitSite.h"
#include "WaitLimits.h"

#include <QDomDocument>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

using TestSupport::parseElement;
using Velkor::SensorState;

const QStringList kStateHeaders = {"Name", "Status Ch1", "Status Ch2", "Workplace", "WorkplaceID"};

// A node controller's site, with its nodes and sensor rows by number, made as
// they are once anything wanted them.
struct NodeControllerSite : UnitSite<ControlUnitTWNC>
{
    explicit NodeControllerSite(WorkspaceModels::Checking checking = WorkspaceModels::Unchecked)
        : UnitSite(kStateHeaders, checking)
    {
        unit.ensureRows();
        for (Node *node : unit.stateNode()->children)
            node->fetchRows();
    }

    Node *node(int address) { return unit.stateNode()->child(address - 1); }
    Node *row(int address, int sensor) { return node(address)->child(sensor - 1); }
    void enable(std::initializer_list<int> addresses)
    {
        for (int address : addresses)
            node(address)->setEnabled(true);
    }
};

// A model tester walks its whole tree when made and at every announcement; one
// that reports through QtTest formats both sides of every comparison that
// passes, which at a unit's six thousand rows is most of a test's time. These
// testers end the run at their first fault instead, and format nothing until then.
constexpr auto kTesterMode = QAbstractItemModelTester::FailureReportingMode::Fatal;

// A node controller's site whose models testers watch from here on
// (fullControllerUnderModelTesters watches a site being built).
struct WatchedNodeControllerSite : NodeControllerSite
{
    QAbstractItemModelTester siteTester{&models.siteModel, kTesterMode};
    QAbstractItemModelTester stateTester{&models.stateModel, kTesterMode};
};

// A node record: address, 0, 0, four node values, 0, the two counts, the status
// bytes of channel 1 and then of channel 2.
DeviceData nodeRecord(int address, const DeviceData &channel1, const DeviceData &channel2)
{
    const uchar header[] = {uchar(address), 0, 0, 240, 21, 0, 0, 0, uchar(channel1.size()), uchar(channel2.size())};
    DeviceData record(std::size(header) + channel1.size() + channel2.size());
    const auto statuses = std::copy(std::begin(header), std::end(header), record.begin());
    std::copy(channel2.begin(), channel2.end(), std::copy(channel1.begin(), channel1.end(), statuses));
    return record;
}

SensorState shown(const Node *row, int channel)
{
    return row->data(channel).value<SensorState>();
}

} // namespace

class TestControlUnitTWNC : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void constructionAlone();
    void treeShape();
    void treeJoinsEachModelAsOneRow();
    void rowsWaitUntilWanted_data();
    void rowsWaitUntilWanted();
    void sensorRowsComeWithTheirNode_data();
    void sensorRowsComeWithTheirNode();
    void bareUnitSavesEveryRowWithStableUuids();
    void untouchedRowsShareTheirColumns();
    void firstRecordSetsEveryChannelSilently();
    void sameRecordAgainEmitsNothing();
    void neighbouringChangedRowsAreOneAnnouncement();
    void nodeAndUnitRowsShowTheirMostSevereSensor_data();
    void nodeAndUnitRowsShowTheirMostSevereSensor();
    void latchFollowsAlarmSensorMode_data();
    void latchFollowsAlarmSensorMode();
    void droppedRecords_data();
    void droppedRecords();
    void clearAlarmsKeepsColumnsAndDropsLatches();
    void ticksOnceWhileANodeIsEnabled();
    void saveAndLoadKeepDisabledNodes();
    void sensorUuidTextSurvivesSaveAndLoad_data();
    void sensorUuidTextSurvivesSaveAndLoad();
    void loadDefaults_data();
    void loadDefaults();
    void fullControllerUnderModelTesters();
    void loopbackPushesClearAndLinkLoss();
};

void TestControlUnitTWNC::initTestCase()
{
    QVERIFY2(ControllerSimulator::isBuilt(), "controller simulator not built");
}

void TestControlUnitTWNC::constructionAlone()
{
    ControlUnitTWNC unit(nullptr, nullptr);
    QCOMPARE(unit.port(), 6180);
    QCOMPARE(unit.objectName(), QStringLiteral("ControlUnitTWNC"));
    QCOMPARE(unit.siteType(), ControlUnitAbstract::TWNC);
    QVERIFY(qobject_cast<ClientQX5NC *>(unit.client()));
    QCOMPARE(unit.host(), ControlUnitTWNC::defaultHost());
    QVERIFY(!unit.siteUuid().isNull());
    QVERIFY(!unit.stateNode());
    QVERIFY(!unit.siteNode());

    // Without a tree, nothing walks any node.
    QSignalSpy beats(&unit, &ControlUnitTWNC::sensorHearbeat);
    QSignalSpy ticks(&unit, &ControlUnitAbstract::tick);
    unit.afterTimer();
    unit.dataUpdate(nodeRecord(1, {0}, {}));
    unit.command(nullptr, Velkor::CommandSend::ClrAlms, QVariant());
    QCOMPARE(beats.count(), 0);
    QCOMPARE(ticks.count(), 0);
}

void TestControlUnitTWNC::treeShape()
{
    NodeControllerSite site;
    Node *state = site.unit.stateNode();
    Node *siteNode = site.unit.siteNode();
    QCOMPARE(state->caption, QStringLiteral("TWNC"));
    QCOMPARE(state->type, int(NodeType::TWNCUnit));
    QCOMPARE(state->columnCount(), 5);
    QCOMPARE(state->data(3).toString(), QStringLiteral("North"));
    QCOMPARE(state->data(4).value<Node *>(), site.models.workspace);
    QVERIFY(!state->enabled);
    QCOMPARE(state->parent(), site.models.stateModel.rootNode());
    QCOMPARE(siteNode->parent(), site.models.workspace);
    QCOMPARE(siteNode->columns, (QVector<QVariant>{"TWNC", site.unit.host(), QString()}));
    QCOMPARE(state->twin, siteNode);
    QCOMPARE(siteNode->twin, state);

    QCOMPARE(state->childCount(), 63);
    QCOMPARE(siteNode->childCount(), 63);
    QSet<QString> uuids;
    for (int i = 1; i <= 63; ++i) {
        Node *node = site.node(i);
        Node *siteTw = siteNode->child(i - 1);
        const QString caption = QStringLiteral("TWNode %1").arg(i);
        QCOMPARE(node->caption, caption);
        QCOMPARE(node->type, int(NodeType::TWNode));
        QCOMPARE(node->address(), i);
        QVERIFY(!node->enabled);
        QCOMPARE(node->deviceData, DeviceData(72, 0));
        QCOMPARE(node->columns, (QVector<QVariant>{caption, QString(), QString(), QString(), QString()}));
        QCOMPARE(siteTw->columns, (QVector<QVariant>{caption, caption, QString()}));
        QVERIFY(!siteTw->enabled);
        QCOMPARE(node->twin, siteTw);
        QCOMPARE(siteTw->twin, node);
        QCOMPARE(siteTw->childCount(), 2);
        Node *ch1 = siteTw->child(0);
        Node *ch2 = siteTw->child(1);
        QCOMPARE(ch1->caption, QStringLiteral("Ch1"));
        QCOMPARE(ch2->caption, QStringLiteral("Ch2"));
        QCOMPARE(ch1->type, int(NodeType::TWSensor));
        QCOMPARE(node->childCount(), 31);
        QCOMPARE(ch1->childCount(), 31);
        QCOMPARE(ch2->childCount(), 31);
        for (int j = 1; j <= 31; ++j) {
            Node *row = node->child(j - 1);
            const QString sensor = QStringLiteral("Sensor %1").arg(j);
            QCOMPARE(row->caption, sensor);
            QCOMPARE(row->type, int(NodeType::TWSensor));
            QVERIFY(row->enabled);
            QCOMPARE(row->data(1).userType(), qMetaTypeId<SensorState>());
            QCOMPARE(shown(row, 1), SensorState::Inactive);
            QCOMPARE(shown(row, 2), SensorState::Inactive);
            Node *sensor1 = ch1->child(j - 1);
            Node *sensor2 = ch2->child(j - 1);
            QCOMPARE(sensor1->data(1).toString(), sensor);
            QCOMPARE(sensor1->twin, row);
            QCOMPARE(sensor2->twin, row);
            QCOMPARE(row->twin, sensor2);
            QCOMPARE(row->stateNodes, (QVector<Node *>{sensor1, sensor2}));
            uuids << sensor1->data(2).toString() << sensor2->data(2).toString();
        }
    }
    QCOMPARE(uuids.size(), 63 * 62);
    QVERIFY(!QUuid(*uuids.begin()).isNull());
}

// Model testers would expand the site node as they walk: they check the trees
// once the rows are in.
void TestControlUnitTWNC::treeJoinsEachModelAsOneRow()
{
    WorkspaceModels models(QStringLiteral("North"), kStateHeaders, WorkspaceModels::Unchecked);
    ControlUnitTWNC unit(models.workspace, nullptr);
    models.attach(unit);
    QSignalSpy stateInserts(&models.stateModel, &QAbstractItemModel::rowsInserted);
    QSignalSpy siteInserts(&models.siteModel, &QAbstractItemModel::rowsInserted);
    unit.buildTree();
    QCOMPARE(stateInserts.count(), 1);
    QCOMPARE(stateInserts.at(0).at(0).toModelIndex(), QModelIndex());
    QCOMPARE(siteInserts.count(), 1);
    QCOMPARE(siteInserts.at(0).at(0).toModelIndex(), models.siteModel.indexFromNode(models.workspace));
    QCOMPARE(models.stateModel.rowCount(models.stateModel.indexFromNode(unit.stateNode())), 0);

    // The node rows come later, one announcement in each model for all 63.
    stateInserts.clear();
    siteInserts.clear();
    unit.ensureRows();
    QCOMPARE(stateInserts.count(), 1);
    QCOMPARE(stateInserts.at(0), (QList<QVariant>{models.stateModel.indexFromNode(unit.stateNode()), 0, 62}));
    QCOMPARE(siteInserts.count(), 1);
    QCOMPARE(siteInserts.at(0), (QList<QVariant>{models.siteModel.indexFromNode(unit.siteNode()), 0, 62}));
    QCOMPARE(models.stateModel.rowCount(models.stateModel.indexFromNode(unit.stateNode())), 63);
    unit.ensureRows();
    QCOMPARE(stateInserts.count(), 1);
    QCOMPARE(unit.stateNode()->childCount(), 63);
    for (QAbstractItemModel *model : {static_cast<QAbstractItemModel *>(&models.stateModel),
                                      static_cast<QAbstractItemModel *>(&models.siteModel)})
        QAbstractItemModelTester(model, kTesterMode);
}

// A unit has its node rows made by whatever first wants them, and each model
// that shows the unit hears of them: a view that expands the site node, a
// record from the link, a file that configures a node, a save. Until then the
// element tree offers to expand the site node and nothing else has them. A
// node's sensor rows wait in turn, unless the file names them or a save writes them.
void TestControlUnitTWNC::rowsWaitUntilWanted_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QList<int>>("nodesWithSensors");
    QTest::newRow("view expands the site node") << "expand" << QList<int>{};
    QTest::newRow("record from the link") << "record" << QList<int>{};
    QTest::newRow("file configures a node") << "file" << QList<int>{5};
    QTest::newRow("file names a node") << "name" << QList<int>{};
    QTest::newRow("save") << "save" << [] {
        QList<int> all;
        for (int i = 1; i <= 63; ++i)
            all << i;
        return all;
    }();
}

void TestControlUnitTWNC::rowsWaitUntilWanted()
{
    QFETCH(QString, trigger);
    QFETCH(QList<int>, nodesWithSensors);
    UnitSite<ControlUnitTWNC> site(kStateHeaders, WorkspaceModels::Unchecked);
    TreeModel &states = site.models.stateModel;
    TreeModel &elements = site.models.siteModel;
    Node *stateRoot = site.unit.stateNode();
    Node *siteNode = site.unit.siteNode();
    const QModelIndex siteIndex = elements.indexFromNode(siteNode);
    QCOMPARE(stateRoot->childCount(), 0);
    QCOMPARE(siteNode->childCount(), 0);
    QVERIFY(elements.hasChildren(siteIndex));
    QVERIFY(elements.canFetchMore(siteIndex));
    // The state panel shows enabled rows alone, and a unit's rows start disabled.
    QVERIFY(!states.canFetchMore(states.indexFromNode(stateRoot)));
    // Nothing but those wants rows: the per-second pass, a lost link, a clear.
    QSignalSpy beats(&site.unit, &ControlUnitTWNC::sensorHearbeat);
    site.unit.afterTimer();
    emit site.unit.comBreaked();
    site.unit.command(siteNode, Velkor::CommandSend::ClrAlms, QVariant());
    QCOMPARE(beats.count(), 1);
    QCOMPARE(beats.at(0).at(0).value<Node *>(), stateRoot);
    QCOMPARE(siteNode->childCount(), 0);

    QSignalSpy logs(&site.unit, &ControlUnitAbstract::writeAlarmLog);
    QDomDocument document;
    if (trigger == "expand") {
        elements.fetchMore(siteIndex);
    } else if (trigger == "record") {
        site.unit.dataUpdate(nodeRecord(5, {0x01}, {}));
    } else if (trigger == "file") {
        site.unit.loadXml(parseElement(document, "<TWNC name='Yard' enabled='1'><TWN id='5' name='Gate' enabled='1'>"
                                                 "<Sensor name1='Post' name2='Sensor 1' enabled='1'/></TWN></TWNC>"));
    } else if (trigger == "name") {
        site.unit.loadXml(parseElement(document, "<TWNC name='Yard' enabled='1'><TWN id='5' name='Gate'/></TWNC>"));
    } else {
        QDomElement workplace = document.createElement("Workplace");
        site.unit.saveXml(document, workplace);
        QCOMPARE(workplace.firstChildElement().elementsByTagName("Sensor").count(), 63 * 31);
    }

    QVERIFY(!elements.canFetchMore(siteIndex));
    QCOMPARE(states.rowCount(states.indexFromNode(stateRoot)), 63);
    QCOMPARE(elements.rowCount(siteIndex), 63);
    QCOMPARE(states.index(62, 0, states.indexFromNode(stateRoot)).data().toString(), QStringLiteral("TWNode 63"));
    for (int i = 1; i <= 63; ++i) {
        const bool made = nodesWithSensors.contains(i);
        const QModelIndex node = states.index(i - 1, 0, states.indexFromNode(stateRoot));
        const QModelIndex siteTwNode = elements.index(i - 1, 0, siteIndex);
        QCOMPARE(states.rowCount(node), made ? 31 : 0);
        QCOMPARE(elements.rowCount(siteTwNode), made ? 2 : 0);
        QVERIFY(states.hasChildren(node));
        QVERIFY(elements.hasChildren(siteTwNode));
        QCOMPARE(states.canFetchMore(node), !made);
        QCOMPARE(elements.canFetchMore(siteTwNode), !made);
    }
    QAbstractItemModelTester siteTester(&elements, kTesterMode);
    QAbstractItemModelTester stateTester(&states, kTesterMode);
    if (trigger == "file")
        QCOMPARE(stateRoot->child(4)->child(0)->caption, QStringLiteral("Post"));
    // A record for a node the file did not enable is dropped, as for any unit.
    QCOMPARE(stateRoot->child(4)->enabled, trigger == "file");
    QCOMPARE(logs.count(), 0);
}

// A node's sensor rows come when a view of either tree expands the node, both
// trees hearing of them; or, for a node enabled after the file was read, with
// its first record (evaluated, then logged on change, as always) or the next
// per-second pass.
void TestControlUnitTWNC::sensorRowsComeWithTheirNode_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::newRow("state view expands the node") << "state view";
    QTest::newRow("element view expands the node") << "element view";
    QTest::newRow("record of an enabled node") << "record";
    QTest::newRow("per-second pass over an enabled node") << "tick";
}

void TestControlUnitTWNC::sensorRowsComeWithTheirNode()
{
    QFETCH(QString, trigger);
    UnitSite<ControlUnitTWNC> site(kStateHeaders, WorkspaceModels::Unchecked);
    site.unit.ensureRows();
    TreeModel &states = site.models.stateModel;
    TreeModel &elements = site.models.siteModel;
    Node *node = site.unit.stateNode()->child(6);
    const QModelIndex stateIndex = states.indexFromNode(node);
    const QModelIndex siteIndex = elements.indexFromNode(node->twin);
    QSignalSpy stateInserts(&states, &QAbstractItemModel::rowsInserted);
    QSignalSpy siteInserts(&elements, &QAbstractItemModel::rowsInserted);
    QSignalSpy beats(&site.unit, &ControlUnitTWNC::sensorHearbeat);
    QSignalSpy ticks(&site.unit, &ControlUnitAbstract::tick);
    QSignalSpy logs(&site.unit, &ControlUnitAbstract::writeAlarmLog);

    if (trigger == "state view") {
        states.fetchMore(stateIndex);
    } else if (trigger == "element view") {
        elements.fetchMore(siteIndex);
    } else {
        node->setEnabled(true);
        if (trigger == "record")
            site.unit.dataUpdate(nodeRecord(7, {0x00, 0x00}, {0x00}));
        else
            site.unit.afterTimer();
    }

    QCOMPARE(stateInserts.count(), 1);
    QCOMPARE(stateInserts.at(0), (QList<QVariant>{stateIndex, 0, 30}));
    QCOMPARE(siteInserts.count(), 1);
    QCOMPARE(siteInserts.at(0), (QList<QVariant>{siteIndex, 0, 1}));
    QVERIFY(!states.canFetchMore(stateIndex));
    QVERIFY(!elements.canFetchMore(siteIndex));
    QCOMPARE(site.unit.stateNode()->child(5)->childCount(), 0);
    Node *row = node->child(30);
    QCOMPARE(row->caption, QStringLiteral("Sensor 31"));
    QCOMPARE(row->stateNodes, (QVector<Node *>{node->twin->child(0)->child(30), node->twin->child(1)->child(30)}));
    QCOMPARE(row->twin, row->stateNodes.at(1));
    QVERIFY(!row->stateNodes.at(0)->data(2).toUuid().isNull());
    QCOMPARE(ticks.count(), trigger == "tick" ? 1 : 0);
    if (trigger != "record")
        return;
    QCOMPARE(beats.count(), 62);
    QCOMPARE(logs.count(), 0);
    QCOMPARE(shown(node->child(1), 1), SensorState::Ready);
    site.unit.dataUpdate(nodeRecord(7, {0x00, 0x01}, {0x00}));
    QCOMPARE(logs.count(), 1);
    QCOMPARE(logs.at(0).at(1).toString(), QStringLiteral("TWNode 7: Ch1(Sensor 2)"));
    QCOMPARE(shown(node->child(1), 1), SensorState::Alarm);
}

// A unit saved before anything made its rows writes every node and sensor, as
// one that made them does; the sensors' uuids it writes are those it keeps, so a
// second save and an open of the first give the same ones.
void TestControlUnitTWNC::bareUnitSavesEveryRowWithStableUuids()
{
    const auto save = [](ControlUnitTWNC &unit, QDomDocument &document) {
        QDomElement workplace = document.createElement("Workplace");
        unit.saveXml(document, workplace);
        return workplace.firstChildElement();
    };
    const auto uuids = [](const QDomElement &unit) {
        QStringList all;
        const QDomNodeList sensors = unit.elementsByTagName("Sensor");
        for (int i = 0; i < sensors.count(); ++i)
            all << sensors.at(i).toElement().attribute("uuid1") << sensors.at(i).toElement().attribute("uuid2");
        return all;
    };
    UnitSite<ControlUnitTWNC> bare(kStateHeaders, WorkspaceModels::Unchecked);
    NodeControllerSite made;
    QDomDocument document;
    const QDomElement first = save(bare.unit, document);
    const QDomElement expected = save(made.unit, document);

    const QDomNodeList nodes = first.elementsByTagName("TWN");
    QCOMPARE(nodes.count(), 63);
    for (int i = 0; i < nodes.count(); ++i) {
        const QDomElement node = nodes.at(i).toElement();
        const QDomElement same = expected.elementsByTagName("TWN").at(i).toElement();
        for (const char *name : {"name", "enabled", "id"})
            QCOMPARE(node.attribute(name), same.attribute(name));
        const QDomNodeList sensors = node.elementsByTagName("Sensor");
        QCOMPARE(sensors.count(), 31);
        for (int j = 0; j < sensors.count(); ++j) {
            const QDomElement sensor = sensors.at(j).toElement();
            const QDomElement sameSensor = same.elementsByTagName("Sensor").at(j).toElement();
            for (const char *name : {"name1", "name2", "enabled"})
                QCOMPARE(sensor.attribute(name), sameSensor.attribute(name));
        }
    }
    const QStringList written = uuids(first);
    QCOMPARE(QSet<QString>(written.begin(), written.end()).size(), 63 * 62);
    QVERIFY(!QUuid::fromString(written.first()).isNull());
    QCOMPARE(uuids(save(bare.unit, document)), written);

    UnitSite<ControlUnitTWNC> reopened(kStateHeaders, WorkspaceModels::Unchecked);
    reopened.unit.loadXml(first);
    QCOMPARE(uuids(save(reopened.unit, document)), written);
}

// A unit holds thousands of rows that read alike until something changes them:
// the rows a file, a record or a lost link leaves as they were keep sharing the
// column storage that sensor's row starts with on every node.
void TestControlUnitTWNC::untouchedRowsShareTheirColumns()
{
    NodeControllerSite site;
    site.enable({5});
    const auto shared = [&site](int address, int sensor) {
        return site.row(address, sensor)->columns.constData() == site.row(63, sensor)->columns.constData();
    };
    QVERIFY(shared(1, 1));
    QVERIFY(shared(62, 31));

    QDomDocument document;
    site.unit.loadXml(parseElement(document, "<TWNC><TWN id='4' name='TWNode 4' enabled='1'>"
                                             "<Sensor name1='Sensor 1' name2='Sensor 1' enabled='1'/>"
                                             "<Sensor name1='Gate post' name2='Sensor 2' enabled='1'/>"
                                             "</TWN></TWNC>"));
    QVERIFY(shared(4, 1));
    QVERIFY(!shared(4, 2));
    QCOMPARE(site.row(4, 2)->caption, QStringLiteral("Gate post"));
    QCOMPARE(site.row(63, 2)->caption, QStringLiteral("Sensor 2"));

    site.unit.dataUpdate(nodeRecord(5, {0x00, 0x01}, {}));
    QVERIFY(!shared(5, 1));
    QVERIFY(!shared(5, 2));
    QVERIFY(shared(5, 3)); // beyond the record's counts: Inactive, as built
    QCOMPARE(shown(site.row(5, 1), 1), SensorState::Ready);
    QCOMPARE(shown(site.row(63, 1), 1), SensorState::Inactive);

    emit site.unit.comBreaked();
    QCOMPARE(shown(site.row(5, 1), 1), SensorState::Inactive);
    QCOMPARE(shown(site.row(5, 2), 1), SensorState::Inactive);
    QVERIFY(shared(5, 3));
    QVERIFY(shared(6, 1));
}

void TestControlUnitTWNC::firstRecordSetsEveryChannelSilently()
{
    NodeControllerSite site;
    site.enable({5});
    QSignalSpy beats(&site.unit, &ControlUnitTWNC::sensorHearbeat);
    QSignalSpy logs(&site.unit, &ControlUnitAbstract::writeAlarmLog);
    site.unit.dataUpdate(nodeRecord(5, {0x00, 0x01}, {}));

    QCOMPARE(beats.count(), 62);
    QCOMPARE(logs.count(), 0);
    QCOMPARE(shown(site.row(5, 1), 1), SensorState::Ready);
    QCOMPARE(shown(site.row(5, 2), 1), SensorState::Alarm);
    QVERIFY(site.row(5, 2)->alarmLatched(1));
    QVERIFY(!site.row(5, 1)->alarmLatched(1));
    QCOMPARE(shown(site.row(5, 1), 2), SensorState::Inactive);
    QCOMPARE(shown(site.row(5, 3), 1), SensorState::Inactive);
    // Sensors the node does not report show no state.
    QVERIFY(!TreeModel::reportedSensorState(site.row(5, 1), 2).isValid());
    QVERIFY(!TreeModel::reportedSensorState(site.row(5, 3), 1).isValid());
    QCOMPARE(TreeModel::reportedSensorState(site.row(5, 2), 1).value<SensorState>(), SensorState::Alarm);
    QCOMPARE(site.row(5, 1)->outputState[0], uchar(0x11));
    QVERIFY(site.node(5)->hasData);
    QCOMPARE(site.node(5)->deviceData, nodeRecord(5, {0x00, 0x01}, {}));
}

void TestControlUnitTWNC::sameRecordAgainEmitsNothing()
{
    NodeControllerSite site;
    site.enable({5});
    site.unit.dataUpdate(nodeRecord(5, {0x00, 0x01}, {0x04}));
    QSignalSpy beats(&site.unit, &ControlUnitTWNC::sensorHearbeat);
    QSignalSpy logs(&site.unit, &ControlUnitAbstract::writeAlarmLog);
    QSignalSpy changes(&site.models.stateModel, &QAbstractItemModel::dataChanged);
    site.unit.dataUpdate(nodeRecord(5, {0x00, 0x01}, {0x04}));
    // A status byte whose six flags read the same (bit 7 masks them) is no change.
    site.unit.dataUpdate(nodeRecord(5, {0x80, 0x01}, {0x04}));
    QCOMPARE(beats.count(), 0);
    QCOMPARE(logs.count(), 0);
    QCOMPARE(changes.count(), 0);
}

// A push that changes many sensors of a node tells a view of each run of changed
// rows at once: a full controller's push would otherwise repaint row by row.
void TestControlUnitTWNC::neighbouringChangedRowsAreOneAnnouncement()
{
    WatchedNodeControllerSite site;
    site.enable({5});
    site.unit.dataUpdate(nodeRecord(5, {0x00, 0x00, 0x00, 0x00, 0x00}, {0x00}));
    QSignalSpy changes(&site.models.stateModel, &QAbstractItemModel::dataChanged);
    site.unit.dataUpdate(nodeRecord(5, {0x01, 0x01, 0x00, 0x01, 0x01}, {0x01}));
    // The two runs, then the node's row and the unit's, which show the alarms now.
    QCOMPARE(changes.count(), 4);
    QCOMPARE(TreeModel::nodeOf(changes.at(2).at(0).toModelIndex()), site.node(5));
    QCOMPARE(TreeModel::nodeOf(changes.at(3).at(0).toModelIndex()), site.unit.stateNode());
    const QList<QPair<int, int>> expected{{1, 2}, {4, 5}};
    for (int k = 0; k < expected.size(); ++k) {
        const QModelIndex first = changes.at(k).at(0).toModelIndex();
        const QModelIndex last = changes.at(k).at(1).toModelIndex();
        QCOMPARE(TreeModel::nodeOf(first), site.row(5, expected.at(k).first));
        QCOMPARE(TreeModel::nodeOf(last), site.row(5, expected.at(k).second));
        QCOMPARE(first.column(), 0);
        QCOMPARE(last.column(), kStateHeaders.size() - 1);
    }
    QCOMPARE(shown(site.row(5, 5), 1), SensorState::Alarm);
    QCOMPARE(shown(site.row(5, 3), 1), SensorState::Ready);
}

void TestControlUnitTWNC::nodeAndUnitRowsShowTheirMostSevereSensor_data()
{
    QTest::addColumn<DeviceData>("node5");
    QTest::addColumn<QList<int>>("disabledSensors"); // of node 5
    // What the panel shows: node 5's row, then the unit's, "Ch1 | Ch2" each.
    QTest::addColumn<QStringList>("shownRows");
    // Node 7 reports Maintenance on its one channel-1 sensor throughout.
    QTest::newRow("every sensor ready") << nodeRecord(5, {0x00, 0x00}, {0x00}) << QList<int>{}
                                        << QStringList{"Ready | Ready", "Maintenance | Ready"};
    QTest::newRow("an alarm on channel 1") << nodeRecord(5, {0x00, 0x01}, {0x00}) << QList<int>{}
                                           << QStringList{"Alarm | Ready", "Alarm | Ready"};
    QTest::newRow("an alarm on channel 2, over maintenance")
        << nodeRecord(5, {0x00}, {0x04, 0x02}) << QList<int>{} << QStringList{"Ready | Alarm", "Maintenance | Alarm"};
    QTest::newRow("an offline sensor") << nodeRecord(5, {0x10}, {0x00}) << QList<int>{}
                                       << QStringList{"Inactive | Ready", "Maintenance | Ready"};
    QTest::newRow("a channel without sensors") << nodeRecord(5, {0x00}, {}) << QList<int>{}
                                               << QStringList{"Ready | ", "Maintenance | "};
    QTest::newRow("a disabled sensor's alarm") << nodeRecord(5, {0x00, 0x01}, {0x00}) << QList<int>{2}
                                               << QStringList{"Ready | Ready", "Maintenance | Ready"};
}

// A sensor in alarm shows on its node's row and on the unit's, as a sensor unit's
// row shows its most severe sensor; a sensor the node does not report shows
// neither a state nor a colour, and a lost link leaves every row Inactive.
void TestControlUnitTWNC::nodeAndUnitRowsShowTheirMostSevereSensor()
{
    QFETCH(DeviceData, node5);
    QFETCH(QList<int>, disabledSensors);
    QFETCH(QStringList, shownRows);
    WatchedNodeControllerSite site;
    site.unit.stateNode()->setEnabled(true);
    site.enable({5, 7});
    for (int sensor : disabledSensors)
        site.row(5, sensor)->setEnabled(false);
    site.unit.dataUpdate(nodeRecord(7, {0x04}, {}));
    site.unit.dataUpdate(node5);

    const TreeModel &model = site.models.stateModel;
    const auto panelRow = [&model](Node *node) {
        const QModelIndex index = model.indexFromNode(node);
        return QStringLiteral("%1 | %2").arg(index.sibling(index.row(), 1).data().toString(),
                                             index.sibling(index.row(), 2).data().toString());
    };
    QCOMPARE((QStringList{panelRow(site.node(5)), panelRow(site.unit.stateNode())}), shownRows);
    // A row's colour is its state's; a sensor beyond the node's count has none.
    const QModelIndex nodeRow = model.indexFromNode(site.node(5));
    const auto stateColour = [](const QString &state) {
        const int code = Velkor::keyToValue("SensorState", state);
        return AlarmVisualizer::sensorStateInfo(code).color;
    };
    QCOMPARE(nodeRow.sibling(nodeRow.row(), 1).data(Qt::BackgroundRole).value<QColor>(),
             stateColour(shownRows.at(0).section(QStringLiteral(" | "), 0, 0)));
    const QModelIndex unreported = model.indexFromNode(site.row(5, 31));
    QCOMPARE(unreported.sibling(unreported.row(), 1).data().toString(), QString());
    QVERIFY(!unreported.sibling(unreported.row(), 1).data(Qt::BackgroundRole).isValid());

    QVERIFY(QMetaObject::invokeMethod(&site.unit, "resetSite"));
    QCOMPARE(panelRow(site.node(5)), QStringLiteral("Inactive | Inactive"));
    QCOMPARE(panelRow(site.unit.stateNode()), QStringLiteral("Inactive | Inactive"));
}

void TestControlUnitTWNC::latchFollowsAlarmSensorMode_data()
{
    QTest::addColumn<bool>("alarmSensorMode");
    QTest::addColumn<SensorState>("expected");
    QTest::newRow("latching") << false << SensorState::Alarm;
    QTest::newRow("alarm-sensor mode") << true << SensorState::Ready;
}

void TestControlUnitTWNC::latchFollowsAlarmSensorMode()
{
    QFETCH(bool, alarmSensorMode);
    QFETCH(SensorState, expected);
    NodeControllerSite site;
    site.unit.setAlarmSensorMode(alarmSensorMode);
    site.enable({5});
    site.unit.dataUpdate(nodeRecord(5, {0x00, 0x01}, {}));
    Node *row = site.row(5, 2);
    row->outputState[0] = 0x13; // bits other than 0 and 4 are left alone
    QSignalSpy beats(&site.unit, &ControlUnitTWNC::sensorHearbeat);
    QSignalSpy logs(&site.unit, &ControlUnitAbstract::writeAlarmLog);
    QSignalSpy changes(&site.models.stateModel, &QAbstractItemModel::dataChanged);

    site.unit.dataUpdate(nodeRecord(5, {0x00, 0x00}, {}));
    QCOMPARE(shown(row, 1), expected);
    QVERIFY(row->alarmLatched(1)); // an alarm latches in both modes; the mode decides what it shows
    QCOMPARE(logs.count(), 1);
    QCOMPARE(logs.at(0),
             (QList<QVariant>{"TWNC", "TWNode 5: Ch1(Sensor 2)", "Ready", "Sensor changed status to Ready"}));
    QCOMPARE(beats.count(), 1);
    QCOMPARE(beats.at(0).at(0).value<Node *>(), row);
    QCOMPARE(row->outputState[0], uchar(0x03));
    // The sensor's row, then the node's and the unit's where their most severe
    // sensor changed with it.
    QCOMPARE(changes.count(), alarmSensorMode ? 3 : 1);
    QCOMPARE(TreeModel::nodeOf(changes.at(0).at(0).toModelIndex()), row);
    if (alarmSensorMode) {
        QCOMPARE(TreeModel::nodeOf(changes.at(1).at(0).toModelIndex()), site.node(5));
        QCOMPARE(TreeModel::nodeOf(changes.at(2).at(0).toModelIndex()), site.unit.stateNode());
    }
}

void TestControlUnitTWNC::droppedRecords_data()
{
    QTest::addColumn<DeviceData>("record");
    QTest::newRow("address 0") << nodeRecord(0, {1}, {});
    QTest::newRow("address 64") << nodeRecord(64, {1}, {});
    QTest::newRow("disabled node") << nodeRecord(6, {1}, {});
    QTest::newRow("short of its header") << DeviceData{5, 0, 0, 240, 21, 0, 0, 0, 0};
    DeviceData lying = nodeRecord(5, {1, 1}, {1});
    lying.pop_back();
    QTest::newRow("counts beyond its bytes") << lying;
}

void TestControlUnitTWNC::droppedRecords()
{
    QFETCH(DeviceData, record);
    NodeControllerSite site;
    site.enable({5});
    QSignalSpy beats(&site.unit, &ControlUnitTWNC::sensorHearbeat);
    site.unit.dataUpdate(record);
    QCOMPARE(beats.count(), 0);
    QVERIFY(!site.node(5)->hasData);
    QVERIFY(!site.node(6)->hasData);
}

void TestControlUnitTWNC::clearAlarmsKeepsColumnsAndDropsLatches()
{
    NodeControllerSite site;
    site.enable({5, 7});
    site.unit.dataUpdate(nodeRecord(5, {0x01}, {0x02}));
    Node *row = site.row(5, 1);
    QVERIFY(row->alarmLatched(1) && row->alarmLatched(2));
    row->twin->alarmLatches = 0x6;
    QSignalSpy beats(&site.unit, &ControlUnitTWNC::sensorHearbeat);

    site.unit.command(nullptr, Velkor::CommandSend::ClrAlms, QVariant());
    QCOMPARE(row->alarmLatches, 0u);
    QCOMPARE(row->twin->alarmLatches, 0u);
    QCOMPARE(shown(row, 1), SensorState::Alarm);
    // Node 7 had no data: its stored record is evaluated once, every channel.
    QCOMPARE(beats.count(), 62);
    QVERIFY(site.node(7)->hasData);

    // The next change of a channel shows its decoded state again.
    site.unit.dataUpdate(nodeRecord(5, {0x00}, {0x02}));
    QCOMPARE(shown(row, 1), SensorState::Ready);
    QCOMPARE(shown(row, 2), SensorState::Alarm);

    // Any other command does nothing.
    row->setAlarmLatch(2, true);
    site.unit.command(nullptr, Velkor::CommandSend::ActivateAllEnerg, QVariant());
    QVERIFY(row->alarmLatched(2));
}

void TestControlUnitTWNC::ticksOnceWhileANodeIsEnabled()
{
    // The unit's thousands of rows are one tick, naming its state root.
    NodeControllerSite site;
    QSignalSpy ticks(&site.unit, &ControlUnitAbstract::tick);
    site.unit.afterTimer();
    QCOMPARE(ticks.count(), 0);
    site.enable({2, 9});
    site.unit.afterTimer();
    QCOMPARE(ticks.count(), 1);
    QCOMPARE(ticks.first().at(0).value<Node *>(), site.unit.stateNode());
}

void TestControlUnitTWNC::saveAndLoadKeepDisabledNodes()
{
    NodeControllerSite original;
    original.enable({2, 7});
    original.unit.setAlarmSensorMode(true);
    original.unit.stateNode()->setData(0, "East gate");
    original.unit.stateNode()->setEnabled(true);
    original.node(2)->setData(0, "Pier");
    original.node(3)->setData(0, "Spare"); // disabled, but named
    original.row(7, 5)->setEnabled(false);
    original.row(7, 5)->stateNodes[0]->enabled = false;
    original.row(7, 5)->stateNodes[0]->setData(0, "Post 5 left");
    original.row(7, 5)->stateNodes[1]->setData(0, "Post 5 right");

    QDomDocument document;
    QDomElement workplace = document.createElement("Workplace");
    document.appendChild(workplace);
    original.unit.saveXml(document, workplace);
    const QDomElement element = workplace.firstChildElement();
    QCOMPARE(element.tagName(), QStringLiteral("TWNC"));
    QCOMPARE(element.attribute("name"), QStringLiteral("East gate"));
    QCOMPARE(element.attribute("AlarmSensorMode"), QStringLiteral("1"));
    QCOMPARE(element.attribute("enabled"), QStringLiteral("1"));
    QCOMPARE(element.attribute("uuid"), original.unit.siteUuid().toString());
    QCOMPARE(element.childNodes().count(), 63);
    const QDomElement second = element.firstChildElement().nextSiblingElement();
    QCOMPARE(second.attribute("id"), QStringLiteral("2"));
    QCOMPARE(second.attribute("enabled"), QStringLiteral("1"));
    QCOMPARE(second.childNodes().count(), 31);
    QCOMPARE(second.nextSiblingElement().attribute("enabled"), QStringLiteral("0"));

    NodeControllerSite copy;
    copy.unit.loadXml(element);
    QCOMPARE(copy.unit.siteUuid(), original.unit.siteUuid());
    QCOMPARE(copy.unit.host(), original.unit.host());
    QCOMPARE(copy.unit.port(), original.unit.port());
    QVERIFY(copy.unit.alarmSensorMode());
    QCOMPARE(copy.unit.stateNode()->caption, QStringLiteral("East gate"));
    QCOMPARE(copy.unit.siteNode()->caption, QStringLiteral("East gate"));
    QCOMPARE(copy.unit.siteNode()->data(1).toString(), original.unit.host());
    QVERIFY(copy.unit.stateNode()->enabled && copy.unit.siteNode()->enabled);
    QCOMPARE(copy.unit.stateNode()->data(3).toString(), QStringLiteral("North"));
    for (int i = 1; i <= 63; ++i) {
        QCOMPARE(copy.node(i)->caption, original.node(i)->caption);
        QCOMPARE(copy.node(i)->enabled, original.node(i)->enabled);
        QCOMPARE(copy.node(i)->twin->enabled, original.node(i)->enabled);
        QCOMPARE(copy.node(i)->twin->data(1).toString(), original.node(i)->caption);
        for (int j = 1; j <= 31; ++j) {
            const Node *was = original.row(i, j);
            const Node *is = copy.row(i, j);
            QCOMPARE(is->caption, was->stateNodes[0]->caption);
            QCOMPARE(is->enabled, was->enabled);
            QCOMPARE(shown(is, 1), SensorState::Inactive);
            for (int channel = 0; channel < 2; ++channel) {
                QCOMPARE(is->stateNodes[channel]->caption, was->stateNodes[channel]->caption);
                QCOMPARE(is->stateNodes[channel]->data(2), was->stateNodes[channel]->data(2));
                QCOMPARE(is->stateNodes[channel]->enabled, was->enabled);
            }
        }
    }
    QCOMPARE(copy.node(3)->caption, QStringLiteral("Spare"));
    QCOMPARE(copy.row(7, 5)->stateNodes[1]->caption, QStringLiteral("Post 5 right"));
}

void TestControlUnitTWNC::sensorUuidTextSurvivesSaveAndLoad_data()
{
    QTest::addColumn<QString>("uuidAttribute"); // empty: no attribute at all
    QTest::addColumn<bool>("isUuid");
    QTest::newRow("usual spelling") << "uuid1='{0b1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c01}'" << true;
    QTest::newRow("capitals") << "uuid1='{0B1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C01}'" << true;
    QTest::newRow("no braces") << "uuid1='0b1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c01'" << true;
    QTest::newRow("not a uuid") << "uuid1='post 5 left'" << false;
    QTest::newRow("empty") << "uuid1=''" << false;
    QTest::newRow("null uuid") << "uuid1='{00000000-0000-0000-0000-000000000000}'" << false;
    QTest::newRow("missing") << QString() << true;
}

// Sector members and actions find a sensor by its uuid: whatever text the file
// gave is written back as read, and a sensor the file gave none keeps the one it
// was made with from one save to the next.
void TestControlUnitTWNC::sensorUuidTextSurvivesSaveAndLoad()
{
    QFETCH(QString, uuidAttribute);
    QFETCH(bool, isUuid);
    QDomDocument source;
    const QDomElement element = parseElement(
        source, QStringLiteral("<TWNC name='East'><TWN id='4' name='Pier' enabled='1'>"
                               "<Sensor name1='Left' name2='Right' %1 enabled='1'/></TWN></TWNC>")
                    .arg(uuidAttribute));
    const QString given = element.firstChildElement().firstChildElement().attribute("uuid1");
    NodeControllerSite site;
    site.unit.loadXml(element);
    const Node *sensor = site.row(4, 1)->stateNodes[0];
    const QString made = sensor->data(2).toString();
    QCOMPARE(QUuid::fromString(made).isNull(), !isUuid);
    if (!uuidAttribute.isEmpty())
        QCOMPARE(QUuid::fromString(made), QUuid::fromString(given));

    const auto savedUuid = [](NodeControllerSite &from) {
        QDomDocument document;
        QDomElement workplace = document.createElement("Workplace");
        document.appendChild(workplace);
        from.unit.saveXml(document, workplace);
        return workplace.firstChildElement().firstChildElement().nextSiblingElement().nextSiblingElement()
            .nextSiblingElement().firstChildElement().attribute("uuid1");
    };
    const QString saved = savedUuid(site);
    QCOMPARE(saved, uuidAttribute.isEmpty() ? made : given);

    QDomDocument document;
    QDomElement workplace = document.createElement("Workplace");
    document.appendChild(workplace);
    site.unit.saveXml(document, workplace);
    NodeControllerSite reopened;
    reopened.unit.loadXml(workplace.firstChildElement());
    QCOMPARE(reopened.row(4, 1)->stateNodes[0]->data(2).toString(), made);
    QCOMPARE(savedUuid(reopened), saved);
}

void TestControlUnitTWNC::loadDefaults_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("unitEnabled");
    QTest::addColumn<int>("enabledNode");
    QTest::newRow("port not a number") << "<TWNC Port='abc' enabled='1'/>" << 0 << true << 0;
    QTest::newRow("no port") << "<TWNC/>" << 6180 << false << 0;
    QTest::newRow("id out of range") << "<TWNC><TWN id='70' enabled='1'/><TWN id='4' enabled='1'/></TWNC>" << 6180
                                     << false << 4;
    QTest::newRow("no enabled") << "<TWNC><TWN id='4'/></TWNC>" << 6180 << false << 0;
}

void TestControlUnitTWNC::loadDefaults()
{
    QFETCH(QString, xml);
    QFETCH(int, port);
    QFETCH(bool, unitEnabled);
    QFETCH(int, enabledNode);
    NodeControllerSite site;
    QDomDocument document;
    site.unit.loadXml(parseElement(document, xml));
    QCOMPARE(site.unit.port(), port);
    QCOMPARE(site.unit.host(), QString());
    QVERIFY(!site.unit.alarmSensorMode());
    QVERIFY(!site.unit.siteUuid().isNull());
    QCOMPARE(site.unit.stateNode()->enabled, unitEnabled);
    for (int i = 1; i <= 63; ++i)
        QCOMPARE(site.node(i)->enabled, i == enabledNode);
}

// A full controller of 63 nodes with 31 sensors on each channel is built and read
// from its element while both models are watched by their testers. (A tester walks
// both whole trees at every announcement, so the rows' refreshes are checked on
// the sensor unit's smaller trees and counted here in the other tests.)
void TestControlUnitTWNC::fullControllerUnderModelTesters()
{
    NodeControllerSite site(WorkspaceModels::Checked);
    QDomDocument document;
    QDomElement workplace = document.createElement("Workplace");
    for (int i = 1; i <= 63; ++i)
        site.node(i)->setEnabled(true);
    site.unit.saveXml(document, workplace);
    QSignalSpy removals(&site.models.stateModel, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserts(&site.models.stateModel, &QAbstractItemModel::rowsInserted);
    site.unit.loadXml(workplace.firstChildElement());
    QCOMPARE(removals.count(), 1);
    QCOMPARE(inserts.count(), 1);
    QCOMPARE(site.models.stateModel.indexFromNode(site.unit.stateNode()).row(), 0);
    const QModelIndex row = site.models.stateModel.indexFromNode(site.row(63, 31));
    QCOMPARE(site.models.stateModel.data(row).toString(), QStringLiteral("Sensor 31"));
    QVERIFY(site.node(63)->enabled);
}

void TestControlUnitTWNC::loopbackPushesClearAndLinkLoss()
{
    ControllerSimulator sim({"--kind", "twnc", "--push-ms", "0", "--nodes", "3", "--channel-sensors", "2"});
    QVERIFY(sim.port() > 0);
    NodeControllerSite site;
    QDomDocument document;
    site.unit.loadXml(parseElement(
        document, QStringLiteral("<TWNC IP='127.0.0.1' Port='%1' name='Yard' enabled='1'/>").arg(sim.port())));
    site.enable({1, 2, 3});
    QSignalSpy beats(&site.unit, &ControlUnitTWNC::sensorHearbeat);
    QSignalSpy logs(&site.unit, &ControlUnitAbstract::writeAlarmLog);

    // The first push sets every channel of the three nodes without a log line.
    site.unit.connect();
    QVERIFY(!sim.waitFor("hello ok").isEmpty());
    QTRY_COMPARE(beats.count(), 3 * 62);
    QCOMPARE(logs.count(), 0);
    QCOMPARE(shown(site.row(2, 2), 2), SensorState::Ready);
    QCOMPARE(shown(site.row(2, 3), 1), SensorState::Inactive);

    sim.run("sensor 2 2 2 01");
    QTRY_COMPARE(logs.count(), 1);
    QCOMPARE(logs.at(0),
             (QList<QVariant>{"Yard", "TWNode 2: Ch2(Sensor 2)", "Alarm", "Sensor changed status to Alarm"}));
    QCOMPARE(shown(site.row(2, 2), 2), SensorState::Alarm);
    QVERIFY(site.row(2, 2)->alarmLatched(2));

    // Clearing alarms is the station's own business: the controller hears nothing,
    // neither then nor while it handles the next push.
    site.unit.command(site.unit.siteNode(), Velkor::CommandSend::ClrAlms, QVariant());
    QVERIFY(!site.row(2, 2)->alarmLatched(2));
    QSignalSpy statuses(&site.unit, &ControlUnitAbstract::commStatus);
    sim.run("push");
    QTRY_VERIFY_WITH_TIMEOUT(!statuses.isEmpty()
                                 && statuses.last().at(0).value<ConStatus>().linkStatus == Client::DataUpdated,
                             WaitLimit::simulatorAnswerMs);

    // Link loss: every sensor row shows Inactive, announced once with the unit.
    // The station closes the link itself, so its close is the last thing the
    // controller reads: before it, the controller got the hello and nothing else.
    beats.clear();
    site.unit.disconnect();
    QVERIFY(!sim.waitFor("disconnected").isEmpty());
    QCOMPARE(sim.takenLines().filter("recv ").size(), 1);
    QTRY_COMPARE(beats.count(), 1);
    QCOMPARE(beats.at(0).at(0).value<Node *>(), site.unit.stateNode());
    for (int i = 1; i <= 63; ++i) {
        QVERIFY(!site.node(i)->hasData);
        for (int j = 1; j <= 31; ++j) {
            QCOMPARE(shown(site.row(i, j), 1), SensorState::Inactive);
            QCOMPARE(shown(site.row(i, j), 2), SensorState::Inactive);
            QCOMPARE(site.row(i, j)->outputState[0], uchar(0));
        }
    }
}

QTEST_GUILESS_MAIN(TestControlUnitTWNC)
#include "tst_controlunittwnc.moc"
