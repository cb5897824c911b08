#include "base/comms/ControlUnitQX.h"
#include "base/comms/EnergizerSite.h"
#include "base/diagnostics/Clock.h"
#include "base/model/Node.h"
#include "base/settings/Configuration.h"
#include "base/vocabulary/Velkor.h"

#include "ControllerSimulator.h"
#include "EnergizerWorkspace.h"
#include "TestSupport.h"
#include "WaitLimits.h"

#include <QtTest>

#include <memory>

// The simulator as the run command starts it for the demo (its --demo alarms),
// against the station's own energizer-controller link.
class TestControllerSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void demoAlarmsLeaveTheOperatorsZonesAlone();

private:
    std::unique_ptr<TempAppDir> m_dir;
    std::unique_ptr<VelkorPalisor::Configuration> m_config;
};

void TestControllerSim::initTestCase()
{
    QVERIFY2(ControllerSimulator::isBuilt(), "controller simulator not built");
}

void TestControllerSim::init()
{
    Intervals intervals;
    intervals.pollStartMs = 10;
    Intervals::setCurrent(intervals);
    m_dir = std::make_unique<TempAppDir>();
    m_config = std::make_unique<VelkorPalisor::Configuration>();
}

void TestControllerSim::cleanup()
{
    m_config.reset();
    m_dir.reset();
    Intervals::setCurrent(Intervals());
}

// The demo's alarm comes and goes on energizer 1 over and over; zone 1, switched
// off by the operator, stays off through a whole alarm and its end, as the station
// shows it.
void TestControllerSim::demoAlarmsLeaveTheOperatorsZonesAlone()
{
    ControllerSimulator sim({"--kind", "qx5", "--push-ms", "50", "--energizers", "2", "--iocards", "0", "--demo",
                             "1:150:150"});
    QVERIFY(sim.port() > 0);
    EnergizerWorkspace workspace;
    ControlUnitQX *unit = workspace.addSite(sim, {1, 2});
    Node *row = unit->site()->stateNode()->child(0);
    unit->connect();
    QTRY_VERIFY_WITH_TIMEOUT(unit->isDataValid(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(row->energizerParam(Velkor::FenceOnOff_1).toBool(), WaitLimit::simulatorAnswerMs);

    QStringList reasons;
    QObject::connect(unit, &ControlUnitQX::writeAlarmLog, unit,
                     [&reasons](const QString &, const QString &, const QString &reason, const QString &) {
                         reasons << reason;
                     });
    // The demo's button: zone 1 of energizer 1 off.
    QCOMPARE(unit->command(row, Velkor::ActivateEnergZone1, false), CommandOutcome::Sent);
    QVERIFY(!sim.nextCommand().isEmpty());
    QVERIFY(!sim.waitFor(QStringLiteral("demo alarm 1")).isEmpty());
    QVERIFY(!sim.waitFor(QStringLiteral("demo clear 1")).isEmpty());
    // Everything the simulator sent so far has reached the station.
    QVERIFY(sim.runAndAwaitAck());

    QVERIFY(!row->energizerParam(Velkor::FenceOnOff_1).toBool());
    QVERIFY(row->energizerParam(Velkor::FenceOnOff_2).toBool());
    QVERIFY(!row->energizerParam(Velkor::FenceAlarm_1).toBool());
    // The alarm came and went meanwhile, as the station logged it.
    QVERIFY2(reasons.size() >= 2, qPrintable(reasons.join(QLatin1String(" | "))));
}

QTEST_MAIN(TestControllerSim)
#include "tst_controllersim.moc"
