/*
 * Checks how a ControlUnitTWS turns status tables into the rows of its state tree, and how it
 * latches, logs, ticks, clears, saves and loads them. The table tests build a SensorSite, enable
 * some rows, hand seanUpdateArray a table made by sensorTable, and read the result through shown
 * and signal spies. Rows start disabled and a disabled row ignores its record, so enabling has to
 * come before the table. A spy counts only what is emitted after it is made, so its place decides
 * which table or command a count covers. The last test takes the same path over a loopback link to
 * a ControllerSimulator.
 */
#include "base/comms/ClientQX5TW.h"
#include "base/comms/ControlUnitTWS.h"
#include "base/diagnostics/Clock.h"
#include "base/model/Node.h"

#include "ControllerSimulator.h"
#include "TestSupport.h"
#include "UnitSite.h"
#include "WaitLimits.h"

#include <QDomDocument>
#include <QSignalSpy>
#include <QtTest>

namespace {

using TestSupport::parseElement;
using Velkor::SensorState;

// The order fixes the column numbers used below: 1 is the status that shown reads, 2 the
// workplace's name and 3 its node. treeShape expects four columns in a sensor row, one for each
// name here.
const QStringList kStateHeaders = {"Name", "Status", "Workplace", "WorkplaceID"};

// A sensor unit's site, with its sensor rows by number.
struct SensorSite : UnitSite<ControlUnitTWS>
{
    explicit SensorSite(WorkspaceModels::Checking checking = WorkspaceModels::Unchecked)
        : UnitSite(kStateHeaders, checking)
    {
    }

    // Sensors count from 1 and children from 0, so row(1) is child(0) and row(31) is child(30).
    Node *row(int sensor) { return unit.stateNode()->child(sensor - 1); }
    void enable(std::initializer_list<int> sensors)
    {
        for (int sensor : sensors)
            row(sensor)->setEnabled(true);
    }
};

// The link's table: 64 records of 32 bytes, each reported sensor k with byte 0 k
// and byte 1 its status.
DeviceDataVector sensorTable(const QVector<uchar> &statuses)
{
    // Records beyond the given statuses stay zero. Their byte 0 then matches no sensor number, so
    // the unit skips them: with two statuses, sensor 3 counts as not reported. More than 64
    // statuses would index past the table.
    DeviceDataVector table(64, DeviceData(32, 0));
    // For {0xFF, 0xE0}, table[0] starts with 1, 0xFF and table[1] with 2, 0xE0.
    for (int k = 1; k <= statuses.size(); ++k) {
        table[k - 1][0] = uchar(k);
        table[k - 1][1] = statuses.at(k - 1);
    }
    return table;
}

// The state is kept in column 1 as a SensorState, not as text. QVariant::value gives a
// default-constructed value when the type does not convert, so treeShape also checks the stored
// type of each sensor row.
SensorState shown(const Node *row)
{
    return row->data(1).value<SensorState>();
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data fills the table for
// the test of the same name, which then runs once for each row and reads it with QFETCH.
class TestControlUnitTWS : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void constructionAlone();
    void treeShape();
    void treeJoinsEachModelAsOneRow();
    void firstTableLogsEveryChange();
    void unitRowShowsItsMostSevereSensor_data();
    void unitRowShowsItsMostSevereSensor();
    void latchFollowsAlarmSensorMode_data();
    void latchFollowsAlarmSensorMode();
    void skippedRecords_data();
    void skippedRecords();
    void clearAlarmsOnTheUnitOnly();
    void ticksForEnabledSensors();
    void saveAndLoadKeepDisabledSensors();
    void loadDefaults();
    void loopbackTableClearFrameAndLinkLoss();
};

void TestControlUnitTWS::initTestCase()
{
    // A failure in initTestCase keeps the other tests from running, so a missing simulator is
    // reported once, here, and not as a timeout in the loopback test.
    QVERIFY2(ControllerSimulator::isBuilt(), "controller simulator not built");
}

void TestControlUnitTWS::constructionAlone()
{
    // With neither a workspace nor buildTree, the unit has its defaults, its client and its uuid,
    // but no state node.
    ControlUnitTWS unit(nullptr, nullptr);
    QCOMPARE(unit.port(), 6179);
    QCOMPARE(unit.objectName(), QStringLiteral("TWControlUnit"));
    QCOMPARE(unit.siteType(), ControlUnitAbstract::TWS);
    QVERIFY(qobject_cast<ClientQX5TW *>(unit.client()));
    QVERIFY(!unit.siteUuid().isNull());
    QVERIFY(!unit.stateNode());

    QSignalSpy beats(&unit, &ControlUnitTWS::sensorHearbeat);
    QSignalSpy ticks(&unit, &ControlUnitAbstract::tick);
    // The timer, a table and a command may all come before the tree exists. Each must return
    // without touching rows and without a signal.
    unit.afterTimer();
    unit.seanUpdateArray(sensorTable({0xFF}));
    unit.command(nullptr, Velkor::CommandSend::ClrAlms, QVariant());
    QCOMPARE(beats.count(), 0);
    QCOMPARE(ticks.count(), 0);
}

void TestControlUnitTWS::treeShape()
{
    SensorSite site;
    Node *state = site.unit.stateNode();
    Node *siteNode = site.unit.siteNode();
    QCOMPARE(state->caption, QStringLiteral("TWS"));
    QCOMPARE(state->type, int(NodeType::TWSUnit));
    QCOMPARE(shown(state), SensorState::Inactive);
    QCOMPARE(state->data(2).toString(), QStringLiteral("North"));
    QCOMPARE(state->data(3).value<Node *>(), site.models.workspace);
    QVERIFY(!state->enabled);
    // The site node has the first three of the state node's columns; the fourth, the workspace
    // node, is on the state side only.
    QCOMPARE(siteNode->columns, state->columns.mid(0, 3));
    QCOMPARE(siteNode->parent(), site.models.workspace);
    QCOMPARE(state->twin, siteNode);
    QCOMPARE(siteNode->twin, state);
    QCOMPARE(state->childCount(), 31);
    QCOMPARE(siteNode->childCount(), 31);
    // A set drops duplicates, so 31 entries at the end prove that each sensor has a uuid of its
    // own.
    QSet<QString> uuids;
    for (int i = 1; i <= 31; ++i) {
        Node *row = site.row(i);
        Node *sensor = siteNode->child(i - 1);
        const QString caption = QStringLiteral("Sensor%1").arg(i);
        QCOMPARE(row->caption, caption);
        QCOMPARE(row->type, int(NodeType::TWSensor));
        QCOMPARE(row->data(1).userType(), qMetaTypeId<SensorState>());
        QCOMPARE(shown(row), SensorState::Inactive);
        QCOMPARE(row->columnCount(), 4);
        QVERIFY(!row->enabled);
        QCOMPARE(sensor->caption, caption);
        QCOMPARE(sensor->data(1).toString(), QString());
        QVERIFY(!sensor->enabled);
        QCOMPARE(row->twin, sensor);
        QCOMPARE(sensor->twin, row);
        uuids << sensor->data(2).toString();
    }
    QCOMPARE(uuids.size(), 31);
}

void TestControlUnitTWS::treeJoinsEachModelAsOneRow()
{
    WorkspaceModels models(QStringLiteral("North"), kStateHeaders, WorkspaceModels::Checked);
    ControlUnitTWS unit(models.workspace, nullptr);
    models.attach(unit);
    QSignalSpy stateInserts(&models.stateModel, &QAbstractItemModel::rowsInserted);
    QSignalSpy siteInserts(&models.siteModel, &QAbstractItemModel::rowsInserted);
    unit.buildTree();
    // One insertion for each model means that the sensors were already under their root when it
    // joined. Inserting them one by one into a listed root would raise the count.
    QCOMPARE(stateInserts.count(), 1);
    QCOMPARE(siteInserts.count(), 1);
    QCOMPARE(siteInserts.at(0).at(0).toModelIndex(), models.siteModel.indexFromNode(models.workspace));
    QCOMPARE(models.stateModel.rowCount(models.stateModel.indexFromNode(unit.stateNode())), 31);
}

void TestControlUnitTWS::firstTableLogsEveryChange()
{
    SensorSite site;
    // The log's first column is the unit's current name, so the rename must come before the table.
    site.unit.stateNode()->setData(0, "Fence west");
    site.enable({1, 2});
    QSignalSpy beats(&site.unit, &ControlUnitTWS::sensorHearbeat);
    QSignalSpy logs(&site.unit, &ControlUnitAbstract::writeAlarmLog);
    site.unit.seanUpdateArray(sensorTable({0xFF, 0xE0, 0xFF}));

    QCOMPARE(shown(site.row(1)), SensorState::Ready);
    QCOMPARE(shown(site.row(2)), SensorState::Alarm);
    QVERIFY(site.row(2)->alarmLatched(0));
    QCOMPARE(shown(site.row(3)), SensorState::Inactive); // disabled
    QCOMPARE(logs.count(), 2);
    QCOMPARE(logs.at(0), (QList<QVariant>{"Fence west", "Sensor1", "Ready", "change sensor status to Ready"}));
    QCOMPARE(logs.at(1), (QList<QVariant>{"Fence west", "Sensor2", "Alarm", "change sensor status to Alarm"}));
    QCOMPARE(beats.count(), 2);
    QCOMPARE(beats.at(1).at(0).value<Node *>(), site.row(2));

    // The same table again changes no status, so it adds neither a log line nor a heartbeat.
    site.unit.seanUpdateArray(sensorTable({0xFF, 0xE0, 0xFF}));
    QCOMPARE(logs.count(), 2);
    QCOMPARE(beats.count(), 2);
}

void TestControlUnitTWS::unitRowShowsItsMostSevereSensor_data()
{
    QTest::addColumn<QList<int>>("enabled");
    QTest::addColumn<QVector<uchar>>("statuses");
    QTest::addColumn<SensorState>("expected");
    QTest::newRow("every sensor ready") << QList<int>{1, 2, 3} << QVector<uchar>{0xFF, 0xFF, 0xFF}
                                        << SensorState::Ready;
    QTest::newRow("one in alarm") << QList<int>{1, 2, 3} << QVector<uchar>{0xFF, 0xE0, 0xFF} << SensorState::Alarm;
    QTest::newRow("alarm over maintenance") << QList<int>{1, 2} << QVector<uchar>{0xB0, 0xE0} << SensorState::Alarm;
    QTest::newRow("maintenance over ready") << QList<int>{1, 2} << QVector<uchar>{0xFF, 0xB0}
                                            << SensorState::Maintenance;
    // Sensor 2's record is all zero and is skipped, which leaves its row Inactive. The unit then
    // shows Inactive although sensor 1 is Ready, so Inactive outranks Ready.
    QTest::newRow("an enabled sensor not reported") << QList<int>{1, 2} << QVector<uchar>{0xFF} << SensorState::Inactive;
    // Sensor 2 reports 0xE0 but is not enabled, so it has no say in the unit's row.
    QTest::newRow("a disabled sensor's alarm") << QList<int>{1} << QVector<uchar>{0xFF, 0xE0} << SensorState::Ready;
    QTest::newRow("nothing enabled") << QList<int>{} << QVector<uchar>{0xFF} << SensorState::Inactive;
}

// The unit's row in the sensor panel follows what its controller reports, never the
// Inactive it was built with; a lost link makes it Inactive again.
void TestControlUnitTWS::unitRowShowsItsMostSevereSensor()
{
    QFETCH(QList<int>, enabled);
    QFETCH(QVector<uchar>, statuses);
    QFETCH(SensorState, expected);
    SensorSite site(WorkspaceModels::Checked);
    site.unit.stateNode()->setEnabled(true);
    for (int sensor : enabled)
        site.enable({sensor});
    site.unit.seanUpdateArray(sensorTable(statuses));
    QCOMPARE(shown(site.unit.stateNode()), expected);

    // Calling by name goes through the meta-object and returns false if no such invokable method
    // is found, hence the QVERIFY around it.
    QVERIFY(QMetaObject::invokeMethod(&site.unit, "resetSite"));
    QCOMPARE(shown(site.unit.stateNode()), SensorState::Inactive);
}

void TestControlUnitTWS::latchFollowsAlarmSensorMode_data()
{
    QTest::addColumn<bool>("alarmSensorMode");
    QTest::addColumn<SensorState>("expected");
    // Both rows see sensor 2 go from 0xE0 to 0xFF. With latching the row keeps showing Alarm; in
    // alarm-sensor mode it follows the report back to Ready.
    QTest::newRow("latching") << false << SensorState::Alarm;
    QTest::newRow("alarm-sensor mode") << true << SensorState::Ready;
}

void TestControlUnitTWS::latchFollowsAlarmSensorMode()
{
    QFETCH(bool, alarmSensorMode);
    QFETCH(SensorState, expected);
    SensorSite site(WorkspaceModels::Checked);
    site.unit.setAlarmSensorMode(alarmSensorMode);
    site.enable({2});
    site.unit.seanUpdateArray(sensorTable({0xFF, 0xE0}));
    // The spies are made after the alarm table, so they count only the return to 0xFF. Sensor 1 is
    // disabled and adds nothing.
    QSignalSpy logs(&site.unit, &ControlUnitAbstract::writeAlarmLog);
    QSignalSpy changes(&site.models.stateModel, &QAbstractItemModel::dataChanged);
    site.unit.seanUpdateArray(sensorTable({0xFF, 0xFF}));
    QCOMPARE(shown(site.row(2)), expected);
    QCOMPARE(logs.count(), 1);
    // The log gives the reported status even while a latched row still shows Alarm.
    QCOMPARE(logs.at(0).at(2).toString(), QStringLiteral("Ready"));
    // The sensor's row, then the unit's where its most severe sensor changed with it.
    QCOMPARE(changes.count(), alarmSensorMode ? 2 : 1);
    QCOMPARE(TreeModel::nodeOf(changes.at(0).at(0).toModelIndex()), site.row(2));
    if (alarmSensorMode)
        QCOMPARE(TreeModel::nodeOf(changes.at(1).at(0).toModelIndex()), site.unit.stateNode());
}

void TestControlUnitTWS::skippedRecords_data()
{
    QTest::addColumn<DeviceDataVector>("table");
    QTest::addColumn<bool>("rowEnabled");
    DeviceDataVector wrongNumber = sensorTable({0xFF, 0xFF});
    // Index 1 is sensor 2's record; it now claims to be number 7.
    wrongNumber[1][0] = 7;
    QTest::newRow("byte 0 not its number") << wrongNumber << true;
    QTest::newRow("disabled row") << sensorTable({0xFF, 0xFF}) << false;
    DeviceDataVector shortRecord = sensorTable({0xFF, 0xFF});
    // Byte 0 still says 2, but there is no status byte left to read.
    shortRecord[1].resize(1);
    QTest::newRow("record of one byte") << shortRecord << true;
    // The table ends before sensor 2's record, so the unit must check the table's length as well
    // as the record's.
    QTest::newRow("table of one record") << sensorTable({0xFF}).mid(0, 1) << true;
}

void TestControlUnitTWS::skippedRecords()
{
    QFETCH(DeviceDataVector, table);
    QFETCH(bool, rowEnabled);
    SensorSite site;
    site.row(2)->setEnabled(rowEnabled);
    QSignalSpy beats(&site.unit, &ControlUnitTWS::sensorHearbeat);
    site.unit.seanUpdateArray(table);
    QCOMPARE(beats.count(), 0);
    // A skipped record is not stored either: the row keeps the 32 zero bytes it started with.
    QCOMPARE(site.row(2)->deviceData, DeviceData(32, 0));
    QCOMPARE(shown(site.row(2)), SensorState::Inactive);
}

void TestControlUnitTWS::clearAlarmsOnTheUnitOnly()
{
    SensorSite site;
    site.enable({1, 2, 3});
    site.unit.seanUpdateArray(sensorTable({0xE0, 0xE0, 0xFF}));
    // Sensor 1 has recovered but its latch holds the row at Alarm, while sensor 2 is still in
    // alarm. Clearing must therefore give different results for the two.
    site.unit.seanUpdateArray(sensorTable({0xFF, 0xE0, 0xFF}));
    QCOMPARE(shown(site.row(1)), SensorState::Alarm);
    QSignalSpy beats(&site.unit, &ControlUnitTWS::sensorHearbeat);
    QSignalSpy logs(&site.unit, &ControlUnitAbstract::writeAlarmLog);

    // Addressed to one sensor: nothing.
    site.unit.command(site.row(1), Velkor::CommandSend::ClrAlms, QVariant());
    QVERIFY(site.row(1)->alarmLatched(0));
    QCOMPARE(beats.count(), 0);

    // Addressed to the unit (its state root, twin of the site node): every latched
    // row shows its own record's state again; the others are left alone.
    site.unit.command(site.unit.stateNode(), Velkor::CommandSend::ClrAlms, QVariant());
    QCOMPARE(shown(site.row(1)), SensorState::Ready);
    // The latch is gone, yet the row stays at Alarm because its last record still holds 0xE0.
    QCOMPARE(shown(site.row(2)), SensorState::Alarm);
    QVERIFY(!site.row(1)->alarmLatched(0));
    QVERIFY(!site.row(2)->alarmLatched(0));
    // One heartbeat for each latched row; sensor 3 was never latched and gets none. Clearing is
    // not a status report, so nothing is logged.
    QCOMPARE(beats.count(), 2);
    QCOMPARE(logs.count(), 0);
}

void TestControlUnitTWS::ticksForEnabledSensors()
{
    SensorSite site;
    site.enable({3, 30});
    QSignalSpy ticks(&site.unit, &ControlUnitAbstract::tick);
    site.unit.afterTimer();
    QCOMPARE(ticks.count(), 2);
    // Ticks come in row order, and the 29 disabled sensors between and around these two are passed
    // over.
    QCOMPARE(ticks.at(0).at(0).value<Node *>(), site.row(3));
    QCOMPARE(ticks.at(1).at(0).value<Node *>(), site.row(30));
}

void TestControlUnitTWS::saveAndLoadKeepDisabledSensors()
{
    SensorSite original(WorkspaceModels::Checked);
    QDomDocument source;
    original.unit.loadXml(parseElement(source, "<TWSensors IP='127.0.0.3' Port='7001' AlarmSensorMode='1' "
                                               "name='Fence west' enabled='1'/>"));
    original.enable({1, 4});
    original.row(4)->setData(0, "Gate post");
    original.row(9)->setData(0, "Spare post"); // disabled, but named

    QDomDocument document;
    QDomElement workplace = document.createElement("Workplace");
    original.unit.saveXml(document, workplace);
    QDomElement element = workplace.firstChildElement();
    QCOMPARE(element.tagName(), QStringLiteral("TWSensors"));
    // Disabled sensors are written too. Loading matches children to rows by position, so leaving
    // out sensors 2 and 3 would move sensor 4's name and uuid to row 2.
    QCOMPARE(element.childNodes().count(), 31);
    QCOMPARE(element.attribute("Port"), QStringLiteral("7001"));
    // A 32nd child is no sensor of this unit.
    element.appendChild(document.createElement("Sensor")).toElement().setAttribute("enabled", "1");

    SensorSite copy(WorkspaceModels::Checked);
    copy.unit.loadXml(element);
    QCOMPARE(copy.unit.host(), QStringLiteral("127.0.0.3"));
    QCOMPARE(copy.unit.port(), 7001);
    QVERIFY(copy.unit.alarmSensorMode());
    QCOMPARE(copy.unit.siteUuid(), original.unit.siteUuid());
    QCOMPARE(copy.unit.siteNode()->data(1).toString(), QStringLiteral("127.0.0.3"));
    QCOMPARE(copy.unit.siteNode()->caption, QStringLiteral("Fence west"));
    QVERIFY(copy.unit.stateNode()->enabled && copy.unit.siteNode()->enabled);
    for (int i = 1; i <= 31; ++i) {
        QCOMPARE(copy.row(i)->caption, original.row(i)->caption);
        QCOMPARE(copy.row(i)->enabled, original.row(i)->enabled);
        QCOMPARE(copy.row(i)->twin->enabled, original.row(i)->enabled);
        QCOMPARE(copy.row(i)->twin->caption, original.row(i)->caption);
        QCOMPARE(copy.row(i)->twin->data(2), original.row(i)->twin->data(2));
        // Names, uuids and enabled flags are restored, but a status is not: it has to come from
        // the controller.
        QCOMPARE(shown(copy.row(i)), SensorState::Inactive);
    }
    QCOMPARE(copy.row(9)->caption, QStringLiteral("Spare post"));
}

void TestControlUnitTWS::loadDefaults()
{
    SensorSite site;
    QDomDocument document;
    site.unit.loadXml(parseElement(document, "<TWSensors Port='abc'><Sensor name='Only'/></TWSensors>"));
    // A port that is not a number becomes 0, not the 6179 set at construction.
    QCOMPARE(site.unit.port(), 0);
    QCOMPARE(site.unit.host(), QString());
    QVERIFY(!site.unit.alarmSensorMode());
    // The element carries no uuid, yet the unit must still have one, since a null uuid could not
    // identify the site.
    QVERIFY(!site.unit.siteUuid().isNull());
    QVERIFY(!site.unit.stateNode()->enabled);
    QCOMPARE(site.row(1)->caption, QStringLiteral("Only"));
    QVERIFY(!site.row(1)->enabled);
    QVERIFY(!QUuid(site.row(1)->twin->data(2).toString()).isNull());
    // There is no second Sensor child, so row 2 keeps the caption it was built with.
    QCOMPARE(site.row(2)->caption, QStringLiteral("Sensor2"));
}

void TestControlUnitTWS::loopbackTableClearFrameAndLinkLoss()
{
    ControllerSimulator sim({"--kind", "tws", "--push-ms", "0", "--sensors", "2"});
    QVERIFY(sim.port() > 0);
    SensorSite site(WorkspaceModels::Checked);
    QDomDocument document;
    site.unit.loadXml(parseElement(
        document, QStringLiteral("<TWSensors IP='127.0.0.1' Port='%1' name='Fence west' enabled='1'/>").arg(sim.port())));
    // The element above has no Sensor children, so the two sensors are enabled by hand, before
    // connecting, to have the first table accepted.
    site.enable({1, 2});
    QSignalSpy beats(&site.unit, &ControlUnitTWS::sensorHearbeat);
    QSignalSpy logs(&site.unit, &ControlUnitAbstract::writeAlarmLog);

    // Unlike the node controller's, the sensor unit's first table is logged.
    site.unit.connect();
    QVERIFY(!sim.waitFor("hello ok").isEmpty());
    // The table arrives through the event loop, so the test polls for it. Two enabled sensors
    // going from Inactive to Ready give two lines.
    QTRY_COMPARE(logs.count(), 2);
    QCOMPARE(logs.at(1), (QList<QVariant>{"Fence west", "Sensor2", "Ready", "change sensor status to Ready"}));
    QCOMPARE(shown(site.row(1)), SensorState::Ready);

    sim.run("alarm 2");
    QTRY_COMPARE_WITH_TIMEOUT(shown(site.row(2)), SensorState::Alarm, WaitLimit::simulatorAnswerMs);
    QVERIFY(site.row(2)->alarmLatched(0));

    // The clear-alarm block reaches the controller exactly as controllers expect it.
    site.unit.command(site.unit.stateNode(), Velkor::CommandSend::ClrAlms, QVariant());
    QCOMPARE(sim.nextFrame(), QStringLiteral("00000001000f0110000000080800000500000300"));
    QVERIFY(!site.row(2)->alarmLatched(0));
    // The controller cleared it and reported.
    QTRY_COMPARE_WITH_TIMEOUT(shown(site.row(2)), SensorState::Ready, WaitLimit::simulatorAnswerMs);

    // Link loss: no sensor keeps showing its last state.
    beats.clear();
    sim.run("drop");
    QTRY_COMPARE(beats.count(), 2);
    for (int i = 1; i <= 31; ++i)
        QCOMPARE(shown(site.row(i)), SensorState::Inactive);
}

// The guiless main creates a QCoreApplication, which gives the loopback test its event loop
// without needing a display.
QTEST_GUILESS_MAIN(TestControlUnitTWS)
#include "tst_controlunittws.moc"
