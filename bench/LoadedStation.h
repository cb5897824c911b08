#pragma once

// The station as the end-to-end benchmarks run it: the real main window in a
// temporary application directory, energizer-controller sites drawn on its first
// workspace, and one simulated controller per site on 127.0.0.1, the simulators on
// a thread of their own. Header-only, as every bench/*.cpp is a program of its own.

#include "../tools/controllersim/SimulatedSite.h"
#include "../tools/controllersim/SimulatorServer.h"
#include "StationFolder.h"
#include "StationStart.h"

#include "base/comms/Client.h"
#include "base/comms/ControlUnitQX.h"
#include "base/database/AppDatabase.h"
#include "base/files/AppPaths.h"
#include "base/model/AlarmStatus.h"
#include "base/model/MetaTypes.h"
#include "base/model/Node.h"
#include "base/settings/Configuration.h"
#include "gui/app/LiveStatusDisplay.h"
#include "gui/app/MainWindow.h"
#include "gui/app/Startup.h"
#include "gui/app/StationModes.h"
#include "gui/app/WorkspaceTabs.h"
#include "gui/map/GraphicsScene.h"
#include "gui/session/CurrentUser.h"
#include "gui/stationwindows/Prompt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace LoadedStation {

// The alarm conditions the benchmarks run with: a fence alarm on an energizer's
// first zone is Critical, nothing else raises an alarm; no sound is played.
inline void raiseFenceAlarmsOnly()
{
    AlarmCondition fenceAlarm;
    fenceAlarm.kind = AlarmCondition::ParameterKind;
    fenceAlarm.deviceParamName = QStringLiteral("FenceAlarm_1");
    fenceAlarm.alarmStatus = AlarmStatus::Critical;
    fenceAlarm.active = true;
    fenceAlarm.alarmColor = Qt::red;
    theConfiguration->alarmConditions = {fenceAlarm};
    theConfiguration->soundAlarmActive = false;
}

// Energizer controllers, each with its own site, made and living on their own
// thread (their sockets and timers are members, which a move would leave behind).
class SimulatedControllers
{
public:
    SimulatedControllers(int count, int energizers, int ioCards)
    {
        m_host.moveToThread(&m_thread);
        m_thread.setObjectName(QStringLiteral("Simulators"));
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_host,
            [&] {
                for (int i = 0; i < count; ++i) {
                    m_sites.push_back(
                        std::make_unique<SimulatedSite>(SimulatedSite::Energizers, energizers, ioCards, 0, 0, 0));
                    // A controller pushes its status every second, which keeps its link alive.
                    SimulatorServer::Options options;
                    options.pushMs = 1000;
                    auto *server = new SimulatorServer(*m_sites.back(), options, &m_host);
                    m_listening = m_listening && server->listen();
                    m_servers.push_back(server);
                }
            },
            Qt::BlockingQueuedConnection);
    }
    ~SimulatedControllers()
    {
        QMetaObject::invokeMethod(
            &m_host, [this] { qDeleteAll(m_servers); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    SimulatedControllers(const SimulatedControllers &) = delete;
    SimulatedControllers &operator=(const SimulatedControllers &) = delete;

    bool listening() const { return m_listening; }
    int count() const { return int(m_servers.size()); }
    quint16 port(int site) const { return m_servers[site]->port(); }
    SimulatorServer *server(int site) const { return m_servers[site]; }
    // Runs `work` on the simulators' thread, queued.
    void run(int site, std::function<void()> work) const
    {
        QMetaObject::invokeMethod(m_servers[site], std::move(work), Qt::QueuedConnection);
    }

private:
    QThread m_thread;
    QObject m_host;
    std::vector<std::unique_ptr<SimulatedSite>> m_sites;
    std::vector<SimulatorServer *> m_servers;
    bool m_listening = true;
};

// Draws one site per controller on the window's current workspace, in a grid of
// ten a row, each with all its devices enabled and pointed at its controller and
// named "Site n" (log rows name their site), once the window has ended its start.
// The units are not connected yet.
inline std::vector<ControlUnitQX *> drawSites(MainWindow &window, const SimulatedControllers &controllers,
                                              int devicesPerSite)
{
    StationStart::finishStartup(window);
    std::vector<ControlUnitQX *> units;
    window.workspaceTabs->setSiteSetup([&](ControlUnitQX *unit) {
        for (int address = 1; address <= devicesPerSite; ++address)
            unit->siteNode()->child(address - 1)->setEnabled(true);
        unit->setHost(QStringLiteral("127.0.0.1"));
        unit->setPort(controllers.port(int(units.size())));
        const QString name = QStringLiteral("Site %1").arg(units.size() + 1);
        unit->siteNode()->setData(0, name);
        unit->stateNode()->setData(0, name);
        units.push_back(unit);
    });
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QGraphicsView *view = WorkspaceTabs::viewIn(tabs, tabs->currentIndex());
    GraphicsScene *scene = window.liveStatus->currentScene();
    view->resize(1200, 1200);
    // Sites are drawn in design mode only, as an installer draws them; its warning
    // that alarms are off meanwhile needs no answer.
    {
        Prompt::Script designModeWarning;
        window.stationModes->setDesignMode(true, StationModes::Origin::Station);
    }
    for (int i = 0; i < controllers.count(); ++i) {
        scene->setMode(GraphicsScene::EnergizerMode);
        const QPointF at(40 + (i % 10) * 110, 40 + (i / 10) * 110);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(at));
    }
    window.stationModes->setDesignMode(false, StationModes::Origin::Station);
    window.workspaceTabs->setSiteSetup({});
    if (int(units.size()) != controllers.count())
        std::fprintf(stderr, "only %d of %d sites were drawn\n", int(units.size()), controllers.count());
    // Setting the host started an attempt to port 0, which setting the port leaves
    // alone; once it has failed, the link waits for its 30 s retry and connect()
    // starts the real attempt at once.
    QElapsedTimer waiting;
    waiting.start();
    const auto attempting = [&units] {
        return std::any_of(units.begin(), units.end(),
                           [](ControlUnitQX *unit) { return unit->client()->status() == Client::Connecting; });
    };
    while (attempting() && waiting.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return units;
}

} // namespace LoadedStation
