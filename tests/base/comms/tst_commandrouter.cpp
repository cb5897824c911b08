/*
 * Drives DataCenter::commandSending with CommandAction values and checks what comes out at both
 * ends: the user-action log lines it emits and the frames that reach simulated controllers.
 * Station supplies the router's surroundings: a rights check against the accounts database, a
 * scripted answer to the global-command question, and control units linked to simulators. Cases on
 * the shared site depend on initTestCase and on init's reset before each row. Frames are read back
 * in the order they were sent, so a known last frame proves that nothing unexpected went out
 * earlier. Some state is process-wide: the default database connection, the current Intervals, and
 * the global data center and configuration pointers.
 */
#include "base/admin/UserRights.h"
#include "base/comms/CommandAction.h"
#include "base/comms/ControlUnitQX.h"
#include "base/comms/ControlUnitTWS.h"
#include "base/comms/DataCenter.h"
#include "base/comms/TimerUnit.h"
#include "base/diagnostics/Clock.h"
#include "base/model/MetaTypes.h"
#include "base/model/Node.h"
#include "base/settings/Configuration.h"
#include "gui/app/MainWindow.h"
#include "gui/map/GraphicsBox.h"
#include "gui/map/GraphicsScene.h"

#include "ControllerSimulator.h"
#include "EnergizerWorkspace.h"
#include "TestSupport.h"

#include <QDomDocument>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

namespace {

// Three energizers and two I/O cards; the address list below must name the same five devices.
const QStringList energizerSite = {"--kind", "qx5", "--push-ms", "0", "--energizers", "3", "--iocards", "2"};
// Addresses have a gap: energizers count from 1, I/O cards from 33. Rows in the site and state
// trees sit at address minus one, so card 33 is child(32) whatever the number of devices present.
const QList<int> energizerAddresses = {1, 2, 3, 33, 34};
// The controller starts every energizer with both zones on and high.
constexpr int ZonesOnHigh = 3;

// Arguments are the address and three values. In the cases below the second holds the zones on
// high voltage and the third the zones switched on, zone 1 in bit 0 and zone 2 in bit 1; for an
// I/O card the third holds the relays.
constexpr auto frameHex = &ControllerSimulator::energizerCommandHex;

// The sensor unit's fixed clear-alarm block.
const QString sensorClearFrame = QStringLiteral("00000001000f0110000000080800000500000300");

// A clear of I/O card 34, which no test commands otherwise: what a test sends last
// to see that nothing went out before it.
QString sentinelFrame()
{
    return frameHex(34, 0, 0, 0);
}

CommandOutcome sendSentinel(ControlUnitQX *unit)
{
    // Row 33 is address 34. Bypassing the router keeps the sentinel out of the audit log and away
    // from the rights check.
    return unit->command(unit->stateNode()->child(33), Velkor::ClrAlms, true);
}

// One application directory with the installed database open as the default
// connection, holding an account that may send commands and one that may not.
class AccountsDatabase
{
public:
    // QVERIFY returns from the constructor when it fails, so the later steps are skipped and the
    // test is marked failed.
    AccountsDatabase()
    {
        QVERIFY(m_dir.installDatabase());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(m_dir.file(QStringLiteral("velkor.db")));
        QVERIFY(db.open());
        QSqlQuery query;
        // Defines the role 3 that the viewer account is given below; the cases expect it to carry
        // no right to send commands.
        QVERIFY(query.exec(QStringLiteral("INSERT INTO rights (id_right, role_id, role_text) VALUES (4, 3, 'Viewer')")));
        for (const auto &[name, role] : {std::pair<const char *, int>{"operator", Operator}, {"viewer", 3}}) {
            query.prepare(QStringLiteral("INSERT INTO users (\"user\", password, active, role_id, role_text) "
                                         "VALUES (?, 'x', 1, ?, '')"));
            query.addBindValue(QString::fromLatin1(name));
            query.addBindValue(role);
            QVERIFY(query.exec());
        }
    }
    ~AccountsDatabase()
    {
        // The temporary handle is gone at the end of this statement, so no copy made here is left
        // when the connection is removed. Both steps run before m_dir is destroyed, so the
        // database file is closed while its directory still exists.
        QSqlDatabase::database().close();
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
    }

private:
    TempAppDir m_dir;
};

// The user-action log as "subject|message" lines, for as long as it lives.
struct AuditLog
{
    explicit AuditLog(DataCenter &center)
    {
        // The lambda writes into this object, so the connection is tied to context and ends with
        // it. Tests read lines straight after routing a command, without running the event loop,
        // which relies on the signal being delivered directly.
        QObject::connect(&center, &DataCenter::writeUserActionLog, &context,
                         [this](const QString &subject, const QString &message) { lines << subject + '|' + message; });
    }
    QObject context;
    QStringList lines;
};

// A workspace of energizer sites against their own simulators. The router asks the
// accounts database about `user`, as the station asks it about the logged-in user;
// its global-command question is answered by the test.
struct Station : EnergizerWorkspace
{
    // The center is inherited and would outlive the members declared here, sensorStates among
    // them, so its units have to be released in this body.
    ~Station()
    {
        // Units go while the sensor states they refresh still exist.
        center.clear();
    }
    Station()
    {
        // The user is read at each question, not captured by value, so a test can change it after
        // the station is built.
        center.setCommandRight([this] { return userHasRight(SendCommand, user); });
        center.setGlobalCommandQuestion([this] {
            ++questionsAsked;
            return globalAnswer;
        });
    }

    // A site that does not get ready in ten seconds only yields a warning and is still returned,
    // since QVERIFY cannot be used in a function that returns a value. A caller that depends on
    // valid data checks isDataValid itself.
    ControlUnitQX *addConnectedSite(const QStringList &extraArguments = {})
    {
        // Held by pointer so that a simulator keeps its address when the vector grows. The index
        // in the vector is the order in which the sites were added.
        simulators.push_back(std::make_unique<ControllerSimulator>(energizerSite + extraArguments));
        ControlUnitQX *unit = addSite(*simulators.back(), energizerAddresses);
        unit->connect();
        if (!QTest::qWaitFor([unit] { return unit->isDataValid(); }, 10000))
            qWarning("the site never completed its first sweep");
        return unit;
    }
    // A taut-wire sensor unit in the same workspace, its link up.
    ControlUnitTWS *addSensorUnit()
    {
        // There is one slot for a sensor simulator, so a second call would destroy the one an
        // earlier unit is linked to. Call this at most once per station.
        sensorSimulator = std::make_unique<ControllerSimulator>(
            QStringList{"--kind", "tws", "--push-ms", "0", "--sensors", "2"});
        sensorStates.setRootNode(new Node(QStringLiteral("Name")));
        auto *unit = new ControlUnitTWS(workspace(), nullptr);
        // The unit gets both models before buildTree, and its tree exists before the settings are
        // loaded. State rows go to a model of their own, while site rows share the workspace's
        // model.
        unit->stateModel = &sensorStates;
        unit->siteModel = &elementModel;
        unit->buildTree();
        QDomDocument document;
        // The port is asked from the running simulator, so it has to be started before this
        // document is built.
        document.setContent(QStringLiteral("<TWSensors IP='127.0.0.1' Port='%1' name='West' enabled='1'/>")
                                .arg(sensorSimulator->port()));
        unit->loadXml(document.documentElement());
        center.addUnit(unit);
        unit->connect();
        // Its link is up at the controller's first valid frame, which the hello's
        // answer precedes: a command before it is audited as not sent.
        if (sensorSimulator->waitFor(QStringLiteral("hello ok")).isEmpty()
            || !QTest::qWaitFor([unit] { return unit->client()->isLinkUp(); }, 10000))
            qWarning("the sensor unit's link never came up");
        return unit;
    }

    TreeModel sensorStates;
    std::unique_ptr<ControllerSimulator> sensorSimulator;
    std::vector<std::unique_ptr<ControllerSimulator>> simulators;
    QString user = QStringLiteral("operator");
    // What the global question returns: negative for cancelled, otherwise bits 0 and 1 for zones 1
    // and 2 on, bits 2 and 3 for zones 1 and 2 high.
    int globalAnswer = -1;
    int questionsAsked = 0;
};

QString caption(const Node *node)
{
    return node->data(0).toString();
}

// Routes a command given by the operator at the node.
void operatorCommand(DataCenter &center, Node *node, Velkor::CommandSend command, const QVariant &value)
{
    CommandAction action;
    action.node = node;
    action.command = command;
    action.value = value;
    // The router writes the resolved node back into the action, so it needs a named object. Here
    // the node is already set, and the site identifier and device number stay at their defaults.
    center.commandSending(action);
}

enum Target { Site, Energizer1, Energizer2, Sector2OfEnergizer1, GateOfEnergizer3, IOCard33 };

// Looks in the site tree, where an energizer has sectors and a gate below it. The state tree that
// sendSentinel uses is a separate one with the same device positions.
Node *targetNode(ControlUnitQX *unit, Target target)
{
    Node *site = unit->siteNode();
    switch (target) {
    case Site: return site;
    case Energizer1: return site->child(0);
    case Energizer2: return site->child(1);
    case Sector2OfEnergizer1: return site->child(0)->child(1);
    case GateOfEnergizer3: return site->child(2)->child(2);
    case IOCard33: return site->child(32);
    }
    return nullptr;
}

} // namespace

// Most cases share one connected site: each starts with the controller and the
// station's rows back as they were (a reset of the controller, then a push the
// station has acknowledged), and ends with the sentinel frame, so what one case
// sends cannot be taken for another's. Cases about several sites, sites that
// come and go, or links that are not up build their own workspace.
class TestCommandRouter : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots in declaration order, so moving a case here changes what state it
    // finds.
    void initTestCase();
    void init();
    void cleanupTestCase();

    // On the shared site; the schedule's cases first, while the shared registry
    // is the station's one.
    void scheduledCommands_data();
    void scheduledCommands();
    void auditTextsOfEveryCommand_data();
    void auditTextsOfEveryCommand();
    void zoneSwitchedOnClearsTamperAlarmFirst_data();
    void zoneSwitchedOnClearsTamperAlarmFirst();
    void globalCommandOnSiteAsksFirst_data();
    void globalCommandOnSiteAsksFirst();
    void refusedWithoutRight_data();
    void refusedWithoutRight();

    // End to end, each with its own workspace.
    void workspaceFanOut();
    void workspaceClearReachesEverySite();
    void droppedCommandsAuditedAsNotSent();
    void targetResolvedOnceAndWrittenBack();
    void buttonOfDeletedSiteSendsNothing();

private:
    std::unique_ptr<AccountsDatabase> m_database;
    std::unique_ptr<VelkorPalisor::Configuration> m_configuration;
    std::unique_ptr<Station> m_shared;
    // Not owned: the unit belongs to the shared station and is gone once cleanupTestCase resets
    // it.
    ControlUnitQX *m_sharedUnit = nullptr;
};

void TestCommandRouter::initTestCase()
{
    MetaTypes::registerSiteTreeTypes();
    Intervals intervals;
    // Set before any station is built, so that units in this and the later workspaces poll early;
    // cleanupTestCase puts the defaults back.
    intervals.pollStartMs = 10;
    Intervals::setCurrent(intervals);
    m_database = std::make_unique<AccountsDatabase>();
    m_configuration = std::make_unique<VelkorPalisor::Configuration>();
    m_shared = std::make_unique<Station>();
    m_sharedUnit = m_shared->addConnectedSite();
    // Needed because addConnectedSite only warns on a timeout.
    QVERIFY(m_sharedUnit->isDataValid());
}

// Runs before every data row, also for the cases that build their own workspace. The station's
// scripted inputs are restored as well, because rows change the user, the answer and the sound
// alarm.
void TestCommandRouter::init()
{
    m_shared->user = QStringLiteral("operator");
    m_configuration->soundAlarmActive = true;
    m_shared->globalAnswer = -1;
    m_shared->questionsAsked = 0;
    // The acknowledgement shows the station has received the reset state; catchUp then brings the
    // client up to date before the test looks at its rows.
    QVERIFY(m_shared->simulators[0]->runAndAwaitAck(QStringLiteral("reset")));
    m_sharedUnit->client()->catchUp();
}


void TestCommandRouter::cleanupTestCase()
{
    // Reverse order of creation: the station asks the database about its user, so the database
    // goes last.
    m_shared.reset();
    m_configuration.reset();
    m_database.reset();
    Intervals::setCurrent(Intervals());
}

void TestCommandRouter::auditTextsOfEveryCommand_data()
{
    // Enumerations travel as int, which Qt Test can store without a metatype declaration, and are
    // cast back when fetched.
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("command");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("subject");
    // %site and %target stand for the captions; empty: no line at all.
    QTest::addColumn<QString>("message");
    // Empty: nothing reaches the controller.
    QTest::addColumn<QString>("frame");

    using namespace Velkor;
    const int on = ZonesOnHigh;
    // Both zones start on, so the on bits are 3; clearing bit 0 for zone 1 leaves 2, and the
    // voltage bits stay 3.
    QTest::newRow("zone 1 of an energizer off")
        << int(Energizer2) << int(ActivateEnergZone1) << QVariant(false) << "Energizer"
        << "ActivateEnergZone1 %target set to false" << frameHex(2, on, 2, on);
    // A sector is commanded through its energizer: the frame goes to address 1 with on bits 3 less
    // bit 1, which is 1, while the log names the sector.
    QTest::newRow("zone 2 through its sector")
        << int(Sector2OfEnergizer1) << int(ActivateEnergZone2) << QVariant(false) << "Energizer"
        << "ActivateEnergZone2 %target set to false" << frameHex(1, on, 1, on);
    // Low voltage clears a bit in the second value: 3 without bit 0 is 2, with the zones still on.
    QTest::newRow("zone 1 low") << int(Energizer1) << int(LowVoltageZone1) << QVariant(true) << "Energizer"
                                << "LowVoltageZone1 %target set to true" << frameHex(1, 2, on, 0);
    QTest::newRow("zone 2 low through the gate")
        << int(GateOfEnergizer3) << int(LowVoltageZone2) << QVariant(true) << "Energizer"
        << "LowVoltageZone2 %target set to true" << frameHex(3, 1, on, 0);
    QTest::newRow("energizer off") << int(Energizer1) << int(ActivateEnerg) << QVariant(false) << "Energizer"
                                   << "ActivateEnerg %target set to false" << frameHex(1, on, 0, on);
    QTest::newRow("energizer low") << int(Energizer2) << int(LowVoltageEnerg) << QVariant(true) << "Energizer"
                                   << "LowVoltageEnerg %target set to true" << frameHex(2, 0, on, 0);
    // The relays start all off, so the state sent is unchanged at 0, and the frame still goes out.
    QTest::newRow("relay 3 of an I/O card off")
        << int(IOCard33) << int(ActivateRelay3) << QVariant(false) << "IOCard"
        << "ActivateIOCard %target Relay3 set to false" << frameHex(33, 0, 0, 0);
    // Relay n is bit n - 1, so relay 8 is 1 << 7 = 0x80.
    QTest::newRow("relay 8 on") << int(IOCard33) << int(ActivateRelay8) << QVariant(true) << "IOCard"
                                << "ActivateIOCard %target Relay8 set to true" << frameHex(33, 0, 0x80, 0);
    // A clear repeats the energizer's present state, so it does not switch any zone.
    QTest::newRow("clear an energizer") << int(Energizer2) << int(ClrAlms) << QVariant(true) << "ClearAlarm"
                                        << "Clear alarm of QX5 %target" << frameHex(2, on, on, on);
    // 9 is binary 1001: the low two bits, 01, switch on zone 1 only, and the high two, 10, put
    // only zone 2 on high. The frame therefore carries 2 for voltage and 1 for on, sent to address
    // 0 for the whole site.
    QTest::newRow("global state of the site")
        << int(Site) << int(GlobalEnerg) << QVariant(9u) << "TalvikOrn"
        << "All Energizers for QX5 %target set to On1/Off2  Low1/Hi2" << frameHex(0, 2, 1, on);
    // Changes a setting of the station and not a device, so it is logged but no frame is expected.
    QTest::newRow("sound alarm") << int(Site) << int(SoundAlarmActive) << QVariant(false) << "Workplace"
                                 << "SoundAlarmActive set to false" << QString();
    // The site itself takes no command but the global one: nothing goes to address 0.
    QTest::newRow("all energizers low on the site")
        << int(Site) << int(LowVoltageZoneAllEnerg) << QVariant(true) << "TalvikOrn"
        << "All EnergizersLowVoltage for TalvikOrn %target set to true - not sent: the target takes no such command"
        << QString();
    QTest::newRow("energizer command on the site")
        << int(Site) << int(ActivateEnerg) << QVariant(true) << "Energizer"
        << "ActivateEnerg %target set to true - not sent: the target takes no such command" << QString();
    // This row and the two after it expect neither a log line nor a frame, unlike the refused
    // commands above, which are logged with their reason.
    QTest::newRow("alarm history clear") << int(Energizer1) << int(ClrArmHsty) << QVariant(true) << QString()
                                         << QString() << QString();
    QTest::newRow("no command") << int(Energizer1) << int(Empty) << QVariant() << QString() << QString() << QString();
    QTest::newRow("outside the commands") << int(Energizer1) << 99 << QVariant(true) << QString() << QString()
                                          << QString();
}

void TestCommandRouter::auditTextsOfEveryCommand()
{
    QFETCH(int, target);
    QFETCH(int, command);
    QFETCH(QVariant, value);
    QFETCH(QString, subject);
    QFETCH(QString, message);
    QFETCH(QString, frame);
    Station &station = *m_shared;
    ControlUnitQX *unit = m_sharedUnit;
    QVERIFY(unit->isDataValid());
    m_configuration->soundAlarmActive = true;
    AuditLog audit(station.center);
    Node *node = targetNode(unit, Target(target));

    operatorCommand(station.center, node, Velkor::CommandSend(command), value);

    // An empty message means an empty log, not a line with empty text, hence the separate empty
    // list.
    const QStringList expected =
        message.isEmpty() ? QStringList()
                          : QStringList{subject + '|' + QString(message).replace("%target", caption(node))};
    QCOMPARE(audit.lines, expected);
    if (!frame.isEmpty())
        QCOMPARE(station.simulators[0]->nextCommand(), frame);
    // Nothing else went out: the next write the controller sees is the sentinel.
    QCOMPARE(sendSentinel(unit), CommandOutcome::Sent);
    QCOMPARE(station.simulators[0]->nextCommand(), sentinelFrame());
    // The one row with this command sends false, so the setting must be off after it and still on
    // after the others.
    QCOMPARE(m_configuration->soundAlarmActive, command != Velkor::SoundAlarmActive);
}

void TestCommandRouter::zoneSwitchedOnClearsTamperAlarmFirst_data()
{
    QTest::addColumn<bool>("value");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("on") << true << true;
    QTest::newRow("off") << false << false;
}

void TestCommandRouter::zoneSwitchedOnClearsTamperAlarmFirst()
{
    QFETCH(bool, value);
    QFETCH(bool, cleared);
    Station &station = *m_shared;
    ControlUnitQX *unit = m_sharedUnit;
    Node *row = unit->stateNode()->child(1);
    // Only the station's copy of the row is changed; the controller knows nothing of it. Device 2
    // sits in row 1.
    row->deviceData[4] |= 0x20; // the tamper switch has tripped since the last clear
    // Guards the test itself: if the bit were not the one the history flag is read from, the clear
    // would have no cause.
    QVERIFY(row->energizerParam(Velkor::TmprSwHsty).toBool());
    AuditLog audit(station.center);
    Node *sector = unit->siteNode()->child(1)->child(0);

    operatorCommand(station.center, sector, Velkor::ActivateEnergZone1, value);

    const QString zoneLine = QStringLiteral("Energizer|ActivateEnergZone1 %1 set to %2")
                                 .arg(caption(sector), value ? "true" : "false");
    // Each line is written once its command has gone out, so the clear comes first.
    const QString clearLine = "ClearAlarm|Clear alarm of QX5 " + caption(unit->siteNode()->child(1));
    // The clear names the energizer and the switch names the sector, because the alarm belongs to
    // the whole device.
    QCOMPARE(audit.lines, cleared ? QStringList({clearLine, zoneLine}) : QStringList{zoneLine});
    ControllerSimulator &sim = *station.simulators[0];
    // With the zone already on, the clear and the switch produce identical frames (3, 3, 3).
    // Reading two frames shows that both went out, and their order is proved by the log alone.
    if (cleared)
        QCOMPARE(sim.nextCommand(), frameHex(2, ZonesOnHigh, ZonesOnHigh, ZonesOnHigh));
    // Switching off takes bit 0 from 3 and leaves 2, with no clear sent before it.
    QCOMPARE(sim.nextCommand(), frameHex(2, ZonesOnHigh, value ? 3 : 2, ZonesOnHigh));
}

void TestCommandRouter::globalCommandOnSiteAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("zone 1 on, zone 2 high") << 9;
    QTest::newRow("cancelled") << -1;
}

void TestCommandRouter::globalCommandOnSiteAsksFirst()
{
    QFETCH(int, answer);
    Station &station = *m_shared;
    ControlUnitQX *unit = m_sharedUnit;
    station.globalAnswer = answer;
    AuditLog audit(station.center);

    // The value true does not decide the zones: the answer to the question does, so 9 gives the
    // same frame as the global state row above.
    operatorCommand(station.center, unit->siteNode(), Velkor::ActivateAllEnerg, true);

    QCOMPARE(station.questionsAsked, 1);
    if (answer < 0) {
        QVERIFY(audit.lines.isEmpty());
    } else {
        QCOMPARE(audit.lines, QStringList{"TalvikOrn|All Energizers for QX5 " + caption(unit->siteNode())
                                          + " set to On1/Off2  Low1/Hi2"});
        QCOMPARE(station.simulators[0]->nextCommand(), frameHex(0, 2, 1, ZonesOnHigh));
    }
    QCOMPARE(sendSentinel(unit), CommandOutcome::Sent);
    QCOMPARE(station.simulators[0]->nextCommand(), sentinelFrame());
}

void TestCommandRouter::workspaceFanOut()
{
    Station station;
    for (int i = 0; i < 3; ++i)
        station.addConnectedSite();
    ControlUnitTWS *sensors = station.addSensorUnit();
    // All four bits set: 15 & 3 = 3 for on and 15 >> 2 = 3 for high, which is the frame expected
    // from each simulator.
    station.globalAnswer = 15;
    AuditLog audit(station.center);

    operatorCommand(station.center, station.workspace(), Velkor::ActivateAllEnerg, true);

    // One question covers all three sites.
    QCOMPARE(station.questionsAsked, 1);
    QStringList expected;
    for (Node *site : station.workspace()->children) {
        // The sensor unit is also a child of the workspace, but its type is not Stage, so it is
        // left out; the size check below confirms three.
        if (site->type == NodeType::Stage)
            expected << "TalvikOrn|All Energizers for QX5 " + caption(site) + " set to On1/On2  Hi1/Hi2";
    }
    QCOMPARE(expected.size(), 3);
    QCOMPARE(audit.lines, expected);
    for (const auto &sim : station.simulators)
        QCOMPARE(sim->nextCommand(), frameHex(0, 3, 3, ZonesOnHigh));
    // The sensor unit got nothing: its first command is the one sent now.
    QCOMPARE(sensors->command(sensors->stateNode(), Velkor::ClrAlms, true), CommandOutcome::Sent);
    QCOMPARE(station.sensorSimulator->nextCommand(), sensorClearFrame);
}

// Unlike the global command, a clear also reaches the sensor unit and asks no question.
void TestCommandRouter::workspaceClearReachesEverySite()
{
    Station station;
    const QList<ControlUnitQX *> units = {station.addConnectedSite(), station.addConnectedSite()};
    station.addSensorUnit();
    AuditLog audit(station.center);

    operatorCommand(station.center, station.workspace(), Velkor::ClrAlms, true);

    QCOMPARE(station.questionsAsked, 0);
    QStringList expected;
    for (Node *site : station.workspace()->children)
        expected << "ClearAlarm|Clear alarm of QX5 " + caption(site);
    QCOMPARE(expected.size(), 3);
    QCOMPARE(audit.lines, expected);
    // Clearing a whole energizer site is a sweep that continues after the call, so the test looks
    // for the running sweep and not for a single frame.
    for (ControlUnitQX *unit : units)
        QVERIFY(unit->isClearSweepRunning());
    QCOMPARE(station.sensorSimulator->nextCommand(), sensorClearFrame);
}

void TestCommandRouter::refusedWithoutRight_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("onWorkspace");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("subject");
    QTest::newRow("zone switch by a viewer") << "viewer" << false << int(Velkor::ActivateEnergZone1) << "Energizer";
    QTest::newRow("relay by an unknown name") << "nobody" << false << int(Velkor::ActivateRelay1) << "IOCard";
    QTest::newRow("sound alarm, nobody logged in") << "" << false << int(Velkor::SoundAlarmActive) << "Workplace";
    QTest::newRow("global command by a viewer") << "viewer" << true << int(Velkor::ActivateAllEnerg) << "TalvikOrn";
    QTest::newRow("workspace clear by a viewer") << "viewer" << true << int(Velkor::ClrAlms) << "ClearAlarm";
}

void TestCommandRouter::refusedWithoutRight()
{
    QFETCH(QString, user);
    QFETCH(bool, onWorkspace);
    QFETCH(int, command);
    QFETCH(QString, subject);
    Station &station = *m_shared;
    ControlUnitQX *unit = m_sharedUnit;
    // A usable answer is ready, so the missing right is the only thing that can stop the global
    // command. With the answer left at -1 it would count as cancelled and prove nothing.
    station.globalAnswer = 15;
    m_configuration->soundAlarmActive = true;
    station.user = user;
    AuditLog audit(station.center);
    // The relay command needs an I/O card as its target; the other commands aimed at a device go
    // to energizer 1.
    Node *target = onWorkspace ? station.workspace() : command == Velkor::ActivateRelay1 ? targetNode(unit, IOCard33)
                                                                                        : targetNode(unit, Energizer1);

    operatorCommand(station.center, target, Velkor::CommandSend(command), true);

    QCOMPARE(audit.lines, QStringList{subject + '|' + DataCenter::commandName(Velkor::CommandSend(command)) + " for "
                                      + caption(target) + " refused: no right to send commands"});
    // The right is checked before the question, so a user without it is not asked.
    QCOMPARE(station.questionsAsked, 0);
    QVERIFY(m_configuration->soundAlarmActive);
    // A clear of the workspace would start a sweep, which the frames alone might not show at once.
    QVERIFY(!unit->isClearSweepRunning());
    QCOMPARE(sendSentinel(unit), CommandOutcome::Sent);
    QCOMPARE(station.simulators[0]->nextCommand(), sentinelFrame());
}

void TestCommandRouter::droppedCommandsAuditedAsNotSent()
{
    Station station;
    // A site whose controller is never reached, and one that is slow with its poll.
    ControllerSimulator unreachable(energizerSite);
    // Added but not connected, so its commands find no link.
    ControlUnitQX *offline = station.addSite(unreachable, energizerAddresses);
    ControllerSimulator slow(energizerSite + QStringList{"--poll-delay", "30"});
    ControlUnitQX *polling = station.addSite(slow, energizerAddresses);
    polling->connect();
    // The link is up once the hello is answered, but the first poll has to be still open when the
    // command is given, even after the live site has finished its own sweep in between.
    QVERIFY(!slow.waitFor(QStringLiteral("hello ok")).isEmpty());
    ControlUnitQX *live = station.addConnectedSite();
    AuditLog audit(station.center);

    operatorCommand(station.center, targetNode(offline, Energizer1), Velkor::ActivateEnerg, true);
    operatorCommand(station.center, targetNode(polling, Energizer1), Velkor::ActivateEnerg, true);
    operatorCommand(station.center, live->siteNode(), Velkor::ClrAlms, true);
    // Follows at once, while the sweep started by the first clear is still under way, so it is
    // dropped and logged with that reason.
    operatorCommand(station.center, live->siteNode(), Velkor::ClrAlms, true);

    // Energizer 1 carries the same caption on both sites, so one string serves both expected
    // lines.
    const QString energizer = caption(targetNode(offline, Energizer1));
    QCOMPARE(audit.lines,
             (QStringList{"Energizer|ActivateEnerg " + energizer + " set to true - not sent: no link to the controller",
                          "Energizer|ActivateEnerg " + energizer
                              + " set to true - not sent: the controller has not been polled since the link came up",
                          "ClearAlarm|Clear alarm of QX5 " + caption(live->siteNode()),
                          "ClearAlarm|Clear alarm of QX5 " + caption(live->siteNode())
                              + " - not sent: a clear of the whole site is already under way"}));
}

void TestCommandRouter::targetResolvedOnceAndWrittenBack()
{
    Station station;
    ControlUnitQX *unit = station.addConnectedSite();
    AuditLog audit(station.center);

    // Neither a node nor a site is given: the action cannot be resolved, the node stays null and
    // nothing is logged.
    CommandAction nowhere;
    nowhere.command = Velkor::ActivateEnerg;
    station.center.commandSending(nowhere);
    QVERIFY(!nowhere.node);
    QVERIFY(audit.lines.isEmpty());

    CommandAction action;
    // Target given by site and device number, as the map button does it; the router finds row 1
    // for device 2 and stores it in the action.
    action.siteUuid = unit->siteUuid();
    action.devNo = 2;
    action.command = Velkor::ActivateEnerg;
    action.value = false;
    station.center.commandSending(action);
    QCOMPARE(action.node, targetNode(unit, Energizer2));
    QCOMPARE(station.simulators[0]->nextCommand(), frameHex(2, ZonesOnHigh, 0, ZonesOnHigh));

    // The node written back is what counts from now on.
    action.devNo = 1;
    station.center.commandSending(action);
    QCOMPARE(action.node, targetNode(unit, Energizer2));
    QCOMPARE(audit.lines.size(), 2);
    // Both lines name energizer 2, which shows that the changed device number was ignored.
    QCOMPARE(audit.lines.at(1), audit.lines.at(0));
}

void TestCommandRouter::buttonOfDeletedSiteSendsNothing()
{
    Station station;
    ControlUnitQX *unit = station.addConnectedSite();
    GraphicsScene scene(QStringLiteral("North"), 3);
    // Connected directly to the router, so a click goes through the same path as operatorCommand,
    // but with its target still to be resolved.
    connect(&scene, &GraphicsScene::btnCmdClick, &station.center, &DataCenter::commandSending);
    auto *button = new GraphicsBox(GraphicsBox::ActionButton);
    scene.addMapItem(button, false);
    station.elementModel.insertNode(station.workspace(), station.workspace()->childCount(), button->node());
    button->commandAction.siteUuid = unit->siteUuid();
    button->commandAction.devNo = 1;
    button->commandAction.command = Velkor::ActivateEnerg;
    AuditLog audit(station.center);

    button->pushButton()->click();
    // The first click has to work, so that silence after the removal can only come from the
    // missing site.
    QCOMPARE(audit.lines.size(), 1);
    QVERIFY(!station.simulators[0]->nextCommand().isEmpty());

    // The site goes with its rows; the button still names it.
    station.removeSite(unit);
    button->pushButton()->click();
    // A target that no longer exists leaves no log line at all, unlike a device that is present
    // but cannot be reached.
    QCOMPARE(audit.lines.size(), 1);
}

void TestCommandRouter::scheduledCommands_data()
{
    QTest::addColumn<int>("devNo");
    // When false, the site identifier is a freshly created one that matches no loaded site.
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("alarmReason");
    QTest::addColumn<QString>("frame");
    // Relay 1 is bit 0, so the card's relay value is 1.
    QTest::newRow("I/O card") << 33 << true << "Triggered, To card %1" << frameHex(33, 0, 1, 0);
    QTest::newRow("site itself") << 0 << true << "Not sent: device number 0 names no device of the site" << QString();
    QTest::newRow("no device") << -1 << true << "Not sent: device number -1 names no device of the site" << QString();
    QTest::newRow("beyond the site") << 64 << true << "Not sent: device number 64 names no device of the site"
                                     << QString();
    QTest::newRow("site not loaded") << 33 << false << QString() << QString();
}

void TestCommandRouter::scheduledCommands()
{
    QFETCH(int, devNo);
    QFETCH(bool, known);
    QFETCH(QString, alarmReason);
    QFETCH(QString, frame);
    Station &station = *m_shared;
    ControlUnitQX *unit = m_sharedUnit;
    // The window reaches the station's registry through its global pointer.
    QCOMPARE(theDataCenter, &station.center);
    MainWindow window;
    // The window brings a registry and settings of its own; the schedule is to reach
    // the station's, which stay when the window's go.
    theDataCenter = &station.center;
    theConfiguration = m_configuration.get();
    QSignalSpy alarms(&window, &MainWindow::writeAlarmLog);
    AuditLog audit(station.center);
    // The schedule runs at night with nobody holding the right logged in.
    station.user.clear();

    const QUuid site = known ? unit->siteUuid() : QUuid::createUuid();
    // A due entry as the window's scheduler announces it.
    QVERIFY(theTimerUnit);
    // Emitted by hand in place of a due time. Nobody is logged in, yet the valid row is still
    // sent: the schedule does not depend on a user's right.
    emit theTimerUnit->timerCommand(site, 0, devNo, Velkor::ActivateRelay1, true);

    // An entry for a site that is not loaded is passed over without a trace in either log.
    if (!known) {
        QCOMPARE(alarms.count(), 0);
        QVERIFY(audit.lines.isEmpty());
        return;
    }
    QCOMPARE(alarms.count(), 1);
    // Device 33 is row 32. For 0 and -1 there is no row to look up, and without a device the log
    // shows the site's caption.
    const Node *device = devNo > 0 ? unit->siteNode()->child(devNo - 1) : nullptr;
    const QString shownSite = caption(device ? device : unit->siteNode());
    // Reasons without a %1 come back from arg unchanged; Qt merely prints a warning about the
    // missing place marker.
    QCOMPARE(alarms.at(0), (QList<QVariant>{shownSite, "Timer", QString(alarmReason).arg(shownSite), "Sending true"}));
    // A bad device number is reported in the alarm log only; the user-action log gets a line just
    // for a command that was routed.
    if (frame.isEmpty()) {
        QVERIFY(audit.lines.isEmpty());
    } else {
        // The subject is Timer where an operator's relay command has IOCard, which tells the two
        // apart in the log.
        QCOMPARE(audit.lines, QStringList{"Timer|ActivateIOCard " + shownSite + " Relay1 set to true"});
        QCOMPARE(station.simulators[0]->nextCommand(), frame);
    }
    QCOMPARE(sendSentinel(unit), CommandOutcome::Sent);
    QCOMPARE(station.simulators[0]->nextCommand(), sentinelFrame());
}

// Widgets such as MainWindow and the push button need the application object that this macro
// creates.
QTEST_MAIN(TestCommandRouter)
#include "tst_commandrouter.moc"
