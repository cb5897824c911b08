#include "base/comms/ClientQX5.h"
#include "base/comms/ControlUnitQX.h"
#include "base/comms/DataCenter.h"
#include "base/comms/EnergizerSite.h"
#include "base/diagnostics/Clock.h"
#include "base/model/AlarmStatus.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/settings/Configuration.h"

#include "ControllerSimulator.h"
#include "EnergizerWorkspace.h"
#include "MessageCapture.h"
#include "TestSupport.h"
#include "WaitLimits.h"

#include <QDeadlineTimer>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QtTest>

#include <memory>

namespace {

constexpr int ClearPaceMs = 80;

// One energizer-controller site against the simulator: 3 energizers and 2 I/O
// cards, the workspace's element model and the energizer-state model, the unit
// registered like the main window registers it.
struct Site : EnergizerWorkspace
{
    explicit Site(const QStringList &simulatorArguments = {})
        : sim(QStringList{"--kind", "qx5", "--push-ms", "0", "--energizers", "3", "--iocards", "2"}
              + simulatorArguments)
    {
        unit = addSite(sim, {1, 2, 3, 33, 34});
        site = unit->site();
    }

    void connectAndSweep()
    {
        unit->connect();
        QTRY_VERIFY_WITH_TIMEOUT(unit->isDataValid(), 10000);
    }
    Node *row(int address) const { return site->stateNode()->child(address - 1); }
    Node *element(int address) const { return site->siteNode()->child(address - 1); }

    ControllerSimulator sim;
    EnergizerSite *site = nullptr;
    ControlUnitQX *unit = nullptr;
};

// The unit's signals as one sequence of lines.
struct Recorder
{
    explicit Recorder(ControlUnitQX *unit)
    {
        QObject::connect(unit, &ControlUnitQX::writeVoltageLog, unit, [this](const QString &, Node *row) {
            lines << QStringLiteral("voltage %1").arg(row ? row->data(0).toString() : QStringLiteral("reset"));
        });
        QObject::connect(unit, &ControlUnitQX::writeAlarmLog, unit,
                         [this](const QString &, const QString &device, const QString &reason, const QString &message) {
                             lines << QStringLiteral("alarm %1 %2 %3").arg(device, reason, message).trimmed();
                         });
        QObject::connect(unit, &ControlUnitQX::energHearbeat, unit, [this](Node *row, bool changed) {
            lines << QStringLiteral("heartbeat %1 %2").arg(row->data(0).toString()).arg(changed);
        });
        QObject::connect(unit, &ControlUnitAbstract::commStatus, unit, [this](const ConStatus &status) {
            lines << QStringLiteral("status %1").arg(status.code);
        });
    }
    QStringList about(const QString &device) const
    {
        QStringList found;
        for (const QString &line : lines)
            if (line.contains(device + QLatin1Char(' ')) || line.endsWith(QLatin1Char(' ') + device))
                found << line;
        return found;
    }
    QStringList lines;
};

constexpr auto frameHex = &ControllerSimulator::energizerCommandHex;

} // namespace

class TestControlUnitQX : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void constructionTakesTheSite();
    void constructionTakesTheSiteSettings();
    void unitOutlivesItsSite();
    void pushUpdatesRowsInOrder();
    void pushRepaintsItsRowsAtOnce();
    void changeAfterRepeatsIsTakenAtOnce_data();
    void changeAfterRepeatsIsTakenAtOnce();
    void encodingsArriveByteExact_data();
    void encodingsArriveByteExact();
    void siteCommandsNeverReachAddressZero();
    void nothingLeavesBeforeTheFirstSweep();
    void clearSweepPacesItsFrames();
    void countersAdvanceOncePerPass();
    void linkLossResetsRowsOnceBeforeTheStrip();
    void heartbeatLossResetsOnce();
    void relayRuleDrivesACardOverTheLink();
    void inputRuleSwitchesAZoneOverTheLink();

private:
    std::unique_ptr<TempAppDir> m_dir;
    std::unique_ptr<VelkorPalisor::Configuration> m_config;
};

void TestControlUnitQX::initTestCase()
{
    QVERIFY2(ControllerSimulator::isBuilt(), "controller simulator not built");
}

void TestControlUnitQX::init()
{
    Intervals intervals;
    intervals.pollStartMs = 10;
    intervals.clearAlarmPaceMs = ClearPaceMs;
    Intervals::setCurrent(intervals);
    m_dir = std::make_unique<TempAppDir>();
    m_config = std::make_unique<VelkorPalisor::Configuration>();
    m_config->clearCmdCount = 2;
}

void TestControlUnitQX::cleanup()
{
    m_config.reset();
    m_dir.reset();
    Clock::setSource({});
    Clock::setMonotonicSource({});
    Intervals::setCurrent(Intervals());
}

void TestControlUnitQX::constructionTakesTheSite()
{
    Site s;
    QCOMPARE(s.site->unit(), s.unit);
    QCOMPARE(s.unit->stateNode(), s.site->stateNode());
    QCOMPARE(s.unit->siteNode(), s.site->siteNode());
    QCOMPARE(s.unit->siteUuid(), s.site->uuid());
    QVERIFY(!s.unit->siteUuid().isNull());
    QCOMPARE(s.unit->workspace(), s.workspace());
    QCOMPARE(s.unit->host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(s.unit->port(), s.sim.port());
    QCOMPARE(s.unit->siteType(), ControlUnitAbstract::QX5);
    QCOMPARE(s.unit->objectName(), QStringLiteral("ControlUnit"));
    QVERIFY(!s.unit->isDataValid());
    // The site node hangs under the workspace, the state node under the state
    // model's root, both shown by their models.
    QCOMPARE(s.site->siteNode()->parent(), s.workspace());
    QVERIFY(s.elementModel.indexFromNode(s.site->siteNode()).isValid());
    QCOMPARE(s.site->stateNode()->parent(), s.stateModel.rootNode());
    QVERIFY(s.stateModel.indexFromNode(s.site->stateNode()).isValid());
    // Joining again moves nothing.
    s.unit->joinModels();
    QCOMPARE(s.workspace()->children, QVector<Node *>{s.site->siteNode()});
    QCOMPARE(s.stateModel.rootNode()->children, QVector<Node *>{s.site->stateNode()});
}

void TestControlUnitQX::constructionTakesTheSiteSettings()
{
    QDomDocument doc;
    doc.setContent(QStringLiteral("<Item itemType=\"TalvikOrn\" name=\"South\" IP=\"127.0.0.4\" Port=\"7000\" "
                                  "AlarmSensorMode=\"1\" ReverseLogic=\"1\" width=\"250\" height=\"150\"/>"));
    EnergizerSite site;
    site.readXml(doc.documentElement());
    {
        ControlUnitQX unit(&site, nullptr, nullptr);
        QCOMPARE(unit.host(), QStringLiteral("127.0.0.4"));
        QCOMPARE(unit.port(), 7000);
        QVERIFY(unit.alarmSensorMode());
        QVERIFY(unit.reverseLogic());
        QCOMPARE(unit.siteName(), QStringLiteral("South"));
        QCOMPARE(unit.stateNode()->data(0).toString(), QStringLiteral("South"));
        // Without a workspace the site stays where it is.
        unit.joinModels();
        QVERIFY(!unit.siteNode()->parent());
    }
    QVERIFY(!site.unit());
    site.discardStateRows();
    delete site.siteNode();
}

// The site's owner may delete it first: the unit then has no rows and refers to none.
void TestControlUnitQX::unitOutlivesItsSite()
{
    Site s;
    Node *state = s.site->stateNode();
    delete s.site;
    QVERIFY(!s.unit->site());
    QVERIFY(!s.unit->stateNode());
    QVERIFY(!s.unit->siteNode());
    QVERIFY(s.unit->siteUuid().isNull());
    QVERIFY(s.unit->siteName().isEmpty());
    s.unit->afterTimer();
    QCOMPARE(s.unit->command(state->child(0), Velkor::ActivateEnerg, true), CommandOutcome::NoTarget);
    // The nodes stayed with their trees.
    s.stateModel.detachNode(state);
    delete state;
}

void TestControlUnitQX::pushUpdatesRowsInOrder()
{
    Site s;
    s.connectAndSweep();
    QVERIFY(s.row(2)->hasData && s.row(33)->hasData);
    QVERIFY(!s.row(4)->hasData); // not reported by the controller
    QCOMPARE(int(s.row(2)->outputState[4]), 3);
    // The sweep's own update ran before the rows had data: a push gives them their state.
    s.sim.run("push");
    QTRY_COMPARE_WITH_TIMEOUT(s.row(3)->data(1).toInt(), 0, WaitLimit::simulatorAnswerMs);

    Recorder recorder(s.unit);
    // Zone 1 of energizer 2 off: the controller applies it and pushes.
    QCOMPARE(s.unit->command(s.row(2), Velkor::ActivateEnergZone1, false), CommandOutcome::Sent);
    QTRY_COMPARE_WITH_TIMEOUT(int(s.row(2)->deviceData[13] & 0x80), 0, WaitLimit::simulatorAnswerMs);
    QCOMPARE(int(s.row(2)->outputState[4]), 2);

    QCOMPARE(recorder.about("Energ2"),
             (QStringList{"voltage Energ2", "alarm Energ2 Sector1:Off", "alarm Energ2 " + s.row(2)->statusText
                                                                           + " Status is " + AlarmVisualizer::statusText(s.row(2)->status()),
                          "heartbeat Energ2 1"}));
    // The others did not change: a voltage sample and a quiet heartbeat each.
    QCOMPARE(recorder.about("Energ1"), (QStringList{"voltage Energ1", "heartbeat Energ1 0"}));
    QCOMPARE(recorder.about("IOCard33"), QStringList{"heartbeat IOCard33 0"});
    QCOMPARE(s.row(33)->data(1).toInt(), 0);
}

void TestControlUnitQX::pushRepaintsItsRowsAtOnce()
{
    Site s;
    s.connectAndSweep();
    QVERIFY(s.sim.runAndAwaitAck());
    s.unit->client()->catchUp();
    QSignalSpy refreshed(&s.stateModel, &QAbstractItemModel::dataChanged);
    Recorder recorder(s.unit);
    // The controller repeats every record: each device has its heartbeat, and the
    // views, whose rows show nothing new, are told nothing.
    QVERIFY(s.sim.runAndAwaitAck());
    s.unit->client()->catchUp();
    QTRY_COMPARE(recorder.about("IOCard34"), QStringList{"heartbeat IOCard34 0"});
    QCOMPARE(recorder.lines.filter("heartbeat").size(), 5);
    QCOMPARE(refreshed.size(), 0);

    // The return voltages of energizers 1 and 3 change: the views are told once,
    // of the rows from the first to the last changed one, whole rows.
    QVERIFY(!s.sim.run("set 1 17 40").isEmpty());
    QVERIFY(!s.sim.run("set 3 17 40").isEmpty());
    QVERIFY(s.sim.runAndAwaitAck());
    QTRY_COMPARE(recorder.about("IOCard34").size(), 2);
    QCOMPARE(recorder.lines.filter("heartbeat").size(), 10);
    QCOMPARE(refreshed.size(), 1);
    const QModelIndex first = refreshed.first().at(0).toModelIndex();
    const QModelIndex last = refreshed.first().at(1).toModelIndex();
    QCOMPARE(TreeModel::nodeOf(first), s.row(1));
    QCOMPARE(TreeModel::nodeOf(last), s.row(3));
    QCOMPARE(first.column(), 0);
    QCOMPARE(last.column(), 11);
    QCOMPARE(int(s.row(3)->deviceData.at(17)), 40);
}

void TestControlUnitQX::changeAfterRepeatsIsTakenAtOnce_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("zone1Level");
    QTest::addColumn<QString>("zoneLine");
    QTest::addColumn<QString>("repeat");
    // Zone 1's byte without its on bit, sent with the next push; the controller's
    // alarm comes as a record of its own, which pushes do not carry.
    QTest::newRow("zone switched off") << "set 2 13 0" << int(AlarmStatus::Off) << "Sector1:Off" << "push";
    QTest::newRow("fence alarm") << "alarm 2" << int(AlarmStatus::Critical) << QString() << "record 2";
}

// A device's record repeated push after push, then changed: the one record that
// differs is evaluated, logged, announced and shown at once, as any other.
void TestControlUnitQX::changeAfterRepeatsIsTakenAtOnce()
{
    QFETCH(QString, change);
    QFETCH(int, zone1Level);
    QFETCH(QString, zoneLine);
    QFETCH(QString, repeat);
    AlarmVisualizer presentation;
    AlarmCondition fenceAlarm;
    fenceAlarm.kind = AlarmCondition::ParameterKind;
    fenceAlarm.deviceParamName = QStringLiteral("FenceAlarm_1");
    fenceAlarm.alarmStatus = AlarmStatus::Critical;
    fenceAlarm.alarmColor = Qt::red;
    fenceAlarm.active = true;
    // One list for every question, as the settings hold it.
    const QList<AlarmCondition> conditions{fenceAlarm};
    presentation.setConditionSource([&conditions] { return &conditions; });
    Site s;
    s.connectAndSweep();
    for (int push = 0; push < 3; ++push)
        QVERIFY(s.sim.runAndAwaitAck());
    s.unit->client()->catchUp();
    const int statusBefore = s.row(2)->status();
    QCOMPARE(s.row(2)->zone1Status(), int(AlarmStatus::OK));
    QSignalSpy refreshed(&s.stateModel, &QAbstractItemModel::dataChanged);
    Recorder recorder(s.unit);

    if (change.startsWith(QLatin1String("set"))) {
        QVERIFY(!s.sim.run(change).isEmpty());
        QVERIFY(s.sim.runAndAwaitAck());
        s.unit->client()->catchUp();
    } else {
        QVERIFY(!s.sim.run(change).isEmpty());
        QTRY_VERIFY(!recorder.about("Energ2").isEmpty());
    }
    Node *row = s.row(2);
    QCOMPARE(row->zone1Status(), zone1Level);
    QStringList expected{QStringLiteral("voltage Energ2")};
    if (!zoneLine.isEmpty())
        expected << "alarm Energ2 " + zoneLine;
    expected << "alarm Energ2 " + row->statusText + " Status is " + AlarmVisualizer::statusText(row->status())
             << QStringLiteral("heartbeat Energ2 1");
    QCOMPARE(recorder.about("Energ2"), expected);
    if (zone1Level == AlarmStatus::Critical) {
        QCOMPARE(row->status(), int(AlarmStatus::Critical));
        QVERIFY(row->status() != statusBefore);
        QCOMPARE(row->zone1Color, QColor(Qt::red));
    }
    // The views are told of the changed row, and of it alone.
    QTRY_VERIFY(!refreshed.isEmpty());
    for (const QList<QVariant> &told : qAsConst(refreshed)) {
        QCOMPARE(TreeModel::nodeOf(told.at(0).toModelIndex()), row);
        QCOMPARE(TreeModel::nodeOf(told.at(1).toModelIndex()), row);
    }
    // Repeated again from here on: the changed state stays, quietly.
    recorder.lines.clear();
    QVERIFY(!s.sim.run(repeat).isEmpty());
    QTRY_COMPARE(recorder.about("Energ2").size(), 2);
    QCOMPARE(row->zone1Status(), zone1Level);
    QCOMPARE(recorder.about("Energ2"), (QStringList{"voltage Energ2", "heartbeat Energ2 0"}));
}

void TestControlUnitQX::encodingsArriveByteExact_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("command");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("frame");
    // The controller starts every energizer with both zones on and high (bytes 3
    // and 4 = 3) and every relay off.
    QTest::newRow("ActivateAllEnerg") << 1 << int(Velkor::ActivateAllEnerg) << QVariant(false) << frameHex(1, 3, 0, 3);
    QTest::newRow("ActivateEnergZone1") << 2 << int(Velkor::ActivateEnergZone1) << QVariant(false) << frameHex(2, 3, 2, 3);
    QTest::newRow("ActivateEnergZone2") << 3 << int(Velkor::ActivateEnergZone2) << QVariant(false) << frameHex(3, 3, 1, 3);
    QTest::newRow("ActivateEnerg") << 1 << int(Velkor::ActivateEnerg) << QVariant(false) << frameHex(1, 3, 0, 3);
    QTest::newRow("LowVoltageZoneAllEnerg") << 2 << int(Velkor::LowVoltageZoneAllEnerg) << QVariant(true) << frameHex(2, 0, 3, 0);
    QTest::newRow("LowVoltageEnerg") << 3 << int(Velkor::LowVoltageEnerg) << QVariant(true) << frameHex(3, 0, 3, 0);
    QTest::newRow("LowVoltageZone1") << 1 << int(Velkor::LowVoltageZone1) << QVariant(true) << frameHex(1, 2, 3, 0);
    QTest::newRow("LowVoltageZone2") << 2 << int(Velkor::LowVoltageZone2) << QVariant(true) << frameHex(2, 1, 3, 0);
    QTest::newRow("ClrAlms energizer") << 3 << int(Velkor::ClrAlms) << QVariant(true) << frameHex(3, 3, 3, 3);
    QTest::newRow("ActivateRelay3") << 33 << int(Velkor::ActivateRelay3) << QVariant(true) << frameHex(33, 0, 4, 0);
    QTest::newRow("ActivateRelay8") << 34 << int(Velkor::ActivateRelay8) << QVariant(true) << frameHex(34, 0, 0x80, 0);
    QTest::newRow("ClrAlms I/O card") << 34 << int(Velkor::ClrAlms) << QVariant(true) << frameHex(34, 0, 0, 0);
    QTest::newRow("GlobalEnerg on a row") << 2 << int(Velkor::GlobalEnerg) << QVariant(13u) << frameHex(2, 3, 1, 3);
    QTest::newRow("GlobalEnerg on the site") << 0 << int(Velkor::GlobalEnerg) << QVariant(13u) << frameHex(0, 3, 1, 3);
    QTest::newRow("ClrArmHsty resends") << 1 << int(Velkor::ClrArmHsty) << QVariant(true) << frameHex(1, 3, 3, 0);
}

void TestControlUnitQX::encodingsArriveByteExact()
{
    QFETCH(int, address);
    QFETCH(int, command);
    QFETCH(QVariant, value);
    QFETCH(QString, frame);
    Site s;
    s.connectAndSweep();
    Node *target = address == 0 ? s.site->stateNode() : s.row(address);
    QCOMPARE(s.unit->command(target, Velkor::CommandSend(command), value), CommandOutcome::Sent);
    QCOMPARE(s.sim.nextCommand(), frame);
}

void TestControlUnitQX::siteCommandsNeverReachAddressZero()
{
    Site s;
    s.connectAndSweep();
    Node *state = s.site->stateNode();
    QCOMPARE(s.unit->command(state, Velkor::ActivateEnerg, true), CommandOutcome::NotTaken);
    QCOMPARE(s.unit->command(state, Velkor::ActivateRelay1, true), CommandOutcome::NotTaken);
    QCOMPARE(s.unit->command(state, Velkor::ActivateAllEnerg, false), CommandOutcome::NotTaken);
    QCOMPARE(s.unit->command(state, Velkor::LowVoltageZoneAllEnerg, true), CommandOutcome::NotTaken);
    QCOMPARE(s.unit->command(state, Velkor::GlobalEnerg, 3u), CommandOutcome::Sent);
    // The first frame the controller gets is the global one.
    QCOMPARE(s.sim.nextCommand(), frameHex(0, 0, 3, 3));
    // A node of another site is no target of this unit.
    Node stranger(QStringLiteral("Energ1"), nullptr);
    QCOMPARE(s.unit->command(&stranger, Velkor::ActivateEnerg, true), CommandOutcome::NoTarget);
}

void TestControlUnitQX::nothingLeavesBeforeTheFirstSweep()
{
    // 64 blocks answered 45 ms late each: the sweep takes about 3 s, time for the
    // commands below on a loaded machine.
    Site s({"--poll-delay", "45"});
    s.unit->connect();
    QVERIFY(!s.sim.waitFor("hello ok").isEmpty());
    QVERIFY(!s.sim.waitFor("recv ").isEmpty()); // the first poll request or acknowledgement
    // The simulator may say so before the link's own report of it has reached this
    // thread, when a busy machine holds that report back.
    QTRY_VERIFY_WITH_TIMEOUT(s.unit->client()->isLinkUp(), 30000);
    QVERIFY(!s.unit->isDataValid());
    const std::vector<unsigned char> before = s.row(1)->outputState;
    QCOMPARE(s.unit->command(s.row(1), Velkor::ActivateEnerg, false), CommandOutcome::NotReady);
    QCOMPARE(s.unit->command(s.site->stateNode(), Velkor::ClrAlms, true), CommandOutcome::NotReady);
    QCOMPARE(s.row(1)->outputState, before);
    QVERIFY(!s.unit->isClearSweepRunning());
    QTRY_VERIFY_WITH_TIMEOUT(s.unit->isDataValid(), 30000);
    QCOMPARE(s.unit->command(s.row(2), Velkor::ActivateEnergZone2, false), CommandOutcome::Sent);
    // The first register write the controller ever saw is the one after the sweep.
    QCOMPARE(s.sim.nextCommand(), frameHex(2, 3, 1, 3));
}

void TestControlUnitQX::clearSweepPacesItsFrames()
{
    Site s;
    s.connectAndSweep();
    s.row(2)->setAlarmLatch(1, true);
    // The gaps the unit leaves between the frames it hands to its link: a busy
    // machine can only widen them, never narrow them below the pace.
    QElapsedTimer sinceStart;
    QList<qint64> sentAt;
    connect(s.unit, &ControlUnitQX::sendCmd, s.unit, [&] { sentAt << sinceStart.elapsed(); });
    sinceStart.start();
    {
        // A clear is audited by its caller; the unit itself prints nothing.
        const MessageCapture printed;
        QCOMPARE(s.unit->command(s.site->stateNode(), Velkor::ClrAlms, true), CommandOutcome::Sent);
        QVERIFY(s.unit->isClearSweepRunning());
        QCOMPARE(s.unit->command(s.site->stateNode(), Velkor::ClrAlms, true), CommandOutcome::Busy); // one sweep at a time
        QCOMPARE(printed.messages(), QStringList());
    }
    QStringList frames;
    for (int i = 0; i < 6; ++i)
        frames << s.sim.nextCommand();
    QCOMPARE(frames, (QStringList{frameHex(1, 3, 3, 3), frameHex(2, 3, 3, 3), frameHex(3, 3, 3, 3),
                                  frameHex(1, 3, 3, 3), frameHex(2, 3, 3, 3), frameHex(3, 3, 3, 3)}));
    QTRY_VERIFY(!s.unit->isClearSweepRunning());
    QCOMPARE(sentAt.size(), 6);
    QVERIFY2(sentAt.first() >= ClearPaceMs, qPrintable(QStringLiteral("first frame after %1 ms").arg(sentAt.first())));
    for (int i = 1; i < sentAt.size(); ++i)
        QVERIFY2(sentAt.at(i) - sentAt.at(i - 1) >= ClearPaceMs,
                 qPrintable(QStringLiteral("frames %1 ms apart").arg(sentAt.at(i) - sentAt.at(i - 1))));
    QVERIFY(!s.row(2)->alarmLatched(1));
    QVERIFY(s.sim.nextCommand(nullptr, 3 * ClearPaceMs).isEmpty());
}

void TestControlUnitQX::countersAdvanceOncePerPass()
{
    Site s;
    s.connectAndSweep();
    QSignalSpy ticks(s.unit, &ControlUnitAbstract::tick);
    QSignalSpy counted(s.site, &EnergizerSite::countsChanged);
    QSignalSpy refreshed(&s.stateModel, &QAbstractItemModel::dataChanged);
    s.row(1)->setData(1, 1);  // Warning
    s.row(2)->setData(1, 2);  // Critical
    s.row(3)->setData(1, 0);
    for (int second = 0; second < 5; ++second)
        s.unit->afterTimer();
    // Each run of reported rows is repainted as one range: energizers 1-3 and
    // I/O cards 33-34, the columns a pass changes (duration, attempts, last try).
    QCOMPARE(refreshed.size(), 5 * 2);
    for (int k = 0; k < refreshed.size(); ++k) {
        const QModelIndex first = refreshed.at(k).at(0).toModelIndex();
        const QModelIndex last = refreshed.at(k).at(1).toModelIndex();
        QCOMPARE(TreeModel::nodeOf(first), s.row(k % 2 ? 33 : 1));
        QCOMPARE(TreeModel::nodeOf(last), s.row(k % 2 ? 34 : 3));
        QCOMPARE(first.column(), 7);
        QCOMPARE(last.column(), 9);
    }
    QCOMPARE(s.row(1)->data(8).toInt(), 5);
    QCOMPARE(s.row(2)->data(8).toInt(), 5);
    QCOMPARE(s.row(3)->data(8).toInt(), 0);
    QCOMPARE(ticks.size(), 5 * 5); // five reported devices, once per pass
    QCOMPARE(ticks.first().first().value<Node *>(), s.element(1));
    QCOMPARE(s.site->okCount(), 3);
    QCOMPARE(s.site->warningCount(), 1);
    QCOMPARE(s.site->criticalCount(), 1);
    // The counts are announced when they change, not on every pass.
    QCOMPARE(counted.size(), 1);
    QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(s.row(1)->data(7).toString()).hasMatch());
    QVERIFY(s.row(1)->data(9).toString().endsWith(Clock::now().toString("dd.MM.yyyy")));
    s.row(1)->setData(1, 0);
    s.unit->afterTimer();
    QCOMPARE(s.row(1)->data(8).toInt(), 0);
    QCOMPARE(s.site->okCount(), 4);
    QCOMPARE(counted.size(), 2);
}

void TestControlUnitQX::linkLossResetsRowsOnceBeforeTheStrip()
{
    Site s;
    s.connectAndSweep();
    Recorder recorder(s.unit);
    s.sim.run("drop");
    QTRY_VERIFY_WITH_TIMEOUT(recorder.lines.contains("status 2"), WaitLimit::simulatorAnswerMs);
    QCOMPARE(recorder.lines.count("voltage reset"), 1);
    for (const char *energizer : {"Energ1", "Energ2", "Energ3"})
        QCOMPARE(recorder.lines.count(QStringLiteral("heartbeat %1 1").arg(energizer)), 1);
    // Rows first, then the strip.
    QVERIFY(recorder.lines.lastIndexOf(QRegularExpression("^heartbeat")) < recorder.lines.indexOf("status 2"));
    QCOMPARE(s.row(2)->data(1).toInt(), 3);
    QVERIFY(!s.row(2)->hasData);
    QCOMPARE(s.row(33)->data(1).toInt(), 3);
    QVERIFY(!s.unit->isDataValid());
    QCOMPARE(s.unit->command(s.row(1), Velkor::ActivateEnerg, true), CommandOutcome::LinkDown);
}

void TestControlUnitQX::heartbeatLossResetsOnce()
{
    Intervals intervals = Intervals::current();
    intervals.heartbeatCheckMs = 20;
    Intervals::setCurrent(intervals);
    Site s;
    s.connectAndSweep();
    Recorder recorder(s.unit);
    s.sim.run("silent on");
    // Silent for two minutes of the link's own clock.
    const qint64 later = QDeadlineTimer::current().deadline() + 120000;
    Clock::setMonotonicSource([later] { return later; });
    QTRY_VERIFY_WITH_TIMEOUT(recorder.lines.contains("status 2"), WaitLimit::simulatorAnswerMs);
    // Timed out, then closed: two lost-link states, one reset.
    QCOMPARE(recorder.lines.count("voltage reset"), 1);
    QCOMPARE(recorder.lines.count("heartbeat Energ1 1"), 1);
    QVERIFY(recorder.lines.indexOf("heartbeat Energ1 1") < recorder.lines.indexOf("status 2"));
}

void TestControlUnitQX::relayRuleDrivesACardOverTheLink()
{
    Site s;
    MapElement relay;
    relay.id = 34;
    relay.codedValue[0] = 1 << IOCardRules::MainsPresent;
    s.element(1)->relayMap = {relay};
    s.connectAndSweep();
    // The table that completes the sweep runs the rules.
    QCOMPARE(s.sim.nextCommand(), frameHex(34, 0, 1, 0));
    QTRY_COMPARE_WITH_TIMEOUT(int(s.row(34)->deviceData[6]), 1, WaitLimit::simulatorAnswerMs);
    // The card now reports the relay on: nothing more to send.
    s.sim.run("push");
    QVERIFY(s.sim.nextCommand(nullptr, 300).isEmpty());
}

void TestControlUnitQX::inputRuleSwitchesAZoneOverTheLink()
{
    Site s;
    MapElement input;
    input.id = 2;
    input.codedValue[1] = 0x01; // input 2: zone 1 on/off
    s.element(33)->inputMap = {input};
    s.connectAndSweep();
    s.sim.run("set 33 4 0");
    s.sim.run("push");
    QVERIFY(s.sim.nextCommand(nullptr, 300).isEmpty());
    s.sim.run("set 33 4 2");
    s.sim.run("push");
    // Input 2 went high: zone 1 of energizer 2 stays on, nothing changed, nothing sent.
    QVERIFY(s.sim.nextCommand(nullptr, 300).isEmpty());
    s.sim.run("set 33 4 0");
    s.sim.run("push");
    QCOMPARE(s.sim.nextCommand(), frameHex(2, 3, 2, 0));
    QTRY_COMPARE_WITH_TIMEOUT(int(s.row(2)->deviceData[13] & 0x80), 0, WaitLimit::simulatorAnswerMs);
}

QTEST_GUILESS_MAIN(TestControlUnitQX)
#include "tst_controlunitqx.moc"
