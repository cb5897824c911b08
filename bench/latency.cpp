// End-to-end alarm latency of the station: the real main window with 100
// energizer-controller sites (32 energizers and 31 I/O cards each) drawn on one
// workspace, every site's unit linked over loopback to its own simulated
// controller, the simulators on a thread of their own. Each alarm is a fence alarm
// of one energizer, sent by its controller as a register write; a fence line hangs
// under that energizer's first zone. From the moment the frame leaves the simulator
// two delays are taken: until the alarm-log row is stored (the log's model shows
// it only after its commit) and until the fence line shows the alarm level. Alarms
// are raised at 1 and at 100 per second, each on an energizer not alarmed before.
// Prints p50 and p99 of both delays at both rates, in seconds; the headline, last,
// is the p99 at 100 alarms per second until the map shows it (goal: <= 0.5 s).

#include "../tools/controllersim/SimulatedSite.h"
#include "../tools/controllersim/SimulatorServer.h"

#include "admin/AppDatabase.h"
#include "app/CurrentUser.h"
#include "app/LiveStatusDisplay.h"
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "app/WorkspaceTabs.h"
#include "comms/ControlUnitQX.h"
#include "comms/DataCenter.h"
#include "logs/AlarmLogWidget.h"
#include "map/GraphicsLine.h"
#include "map/GraphicsScene.h"
#include "model/AlarmLogModel.h"
#include "model/AlarmStatus.h"
#include "model/MetaTypes.h"
#include "model/Node.h"
#include "model/TreeModel.h"
#include "services/AppPaths.h"
#include "services/Configuration.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsView>
#include <QHash>
#include <QMutex>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kSites = 100;
constexpr int kEnergizers = 32;
constexpr int kIoCards = 31;
constexpr int kSlowAlarms = 20;   // at 1 per second
constexpr int kFastAlarms = 1000; // at 100 per second
constexpr int kLinedEnergizers = kFastAlarms / kSites + 1;

// When each alarm's frame left its simulator, written on the simulators' thread.
struct SendTimes
{
    void stamp(int alarm, qint64 ns)
    {
        QMutexLocker lock(&mutex);
        at.insert(alarm, ns);
    }
    qint64 of(int alarm)
    {
        QMutexLocker lock(&mutex);
        return at.value(alarm, -1);
    }
    QMutex mutex;
    QHash<int, qint64> at;
};

// The file the build made beside the program (bench/ is one level down).
QString builtFile(const QString &name)
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    for (const QString &candidate : {programDir.filePath(name), programDir.filePath(QStringLiteral("../") + name)})
        if (QFileInfo::exists(candidate))
            return candidate;
    return QString();
}

double percentile(std::vector<qint64> values, double share)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(share * double(values.size())));
    return values[index] / 1e9;
}

struct Alarm
{
    int site;
    int energizer;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    for (const QString &name : {QStringLiteral("velkor.db"), QStringLiteral("AppLog.db")}) {
        if (builtFile(name).isEmpty() || !QFile::copy(builtFile(name), dir.filePath(name))) {
            std::fprintf(stderr, "cannot find %s beside the benchmark\n", qPrintable(name));
            return 1;
        }
    }
    AppPaths::setAppDir(dir.path());
    if (const QString problem = AppDatabase::open(dir.filePath(QStringLiteral("velkor.db"))); !problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }
    Startup::initResources();
    MetaTypes::registerSiteTreeTypes();
    currentUserName = QStringLiteral("Installer");
    QElapsedTimer clock;
    clock.start();

    // The controllers, each with its own site, made and living on their own thread
    // (their sockets and timers are members, which a move would leave behind).
    QThread simulatorThread;
    simulatorThread.setObjectName(QStringLiteral("Simulators"));
    QObject simulatorHost;
    simulatorHost.moveToThread(&simulatorThread);
    simulatorThread.start();
    std::vector<std::unique_ptr<SimulatedSite>> simulatedSites;
    std::vector<SimulatorServer *> simulators;
    bool listening = true;
    QMetaObject::invokeMethod(
        &simulatorHost,
        [&] {
            for (int i = 0; i < kSites; ++i) {
                simulatedSites.push_back(
                    std::make_unique<SimulatedSite>(SimulatedSite::Energizers, kEnergizers, kIoCards, 0, 0, 0));
                // A controller pushes its status every second, which keeps its link alive.
                SimulatorServer::Options options;
                options.pushMs = 1000;
                auto *server = new SimulatorServer(*simulatedSites.back(), options, &simulatorHost);
                listening = listening && server->listen();
                simulators.push_back(server);
            }
        },
        Qt::BlockingQueuedConnection);
    const auto onSimulator = [&](int site, std::function<void()> work) {
        QMetaObject::invokeMethod(simulators[site], std::move(work), Qt::QueuedConnection);
    };

    int status = listening ? 0 : 1;
    const auto measure = [&]() -> int {
        if (!listening) {
            std::fprintf(stderr, "a simulator cannot listen\n");
            return 1;
        }
        MainWindow window;
        theConfiguration->alarmConditions = {};
        AlarmCondition fenceAlarm;
        fenceAlarm.kind = AlarmCondition::ParameterKind;
        fenceAlarm.deviceParamName = QStringLiteral("FenceAlarm_1");
        fenceAlarm.alarmStatus = AlarmStatus::Critical;
        fenceAlarm.active = true;
        fenceAlarm.alarmColor = Qt::red;
        theConfiguration->alarmConditions = {fenceAlarm};
        theConfiguration->soundAlarmActive = false;

        // The sites, drawn on the map in a grid, each pointed at its controller.
        std::vector<ControlUnitQX *> units;
        window.workspaceTabs->setSiteSetup([&](ControlUnitQX *unit) {
            for (int address = 1; address <= kEnergizers + kIoCards; ++address)
                unit->siteNode()->child(address - 1)->setEnabled(true);
            unit->setHost(QStringLiteral("127.0.0.1"));
            unit->setPort(simulators[units.size()]->port());
            // Log rows name their site: each site its own name.
            const QString name = QStringLiteral("Site %1").arg(units.size() + 1);
            unit->siteNode()->setData(0, name);
            unit->stateNode()->setData(0, name);
            units.push_back(unit);
        });
        auto *view = qobject_cast<QGraphicsView *>(window.findChild<QTabWidget *>(QStringLiteral("tabWidget"))->currentWidget());
        GraphicsScene *scene = window.liveStatus->currentScene();
        view->resize(1200, 1200);
        for (int i = 0; i < kSites; ++i) {
            scene->setMode(GraphicsScene::EnergizerMode);
            const QPointF at(40 + (i % 10) * 110, 40 + (i / 10) * 110);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(at));
        }
        if (int(units.size()) != kSites) {
            std::fprintf(stderr, "only %d sites were drawn\n", int(units.size()));
            return 1;
        }

        // A fence line under the first zone of each energizer that will raise an alarm.
        QHash<const Node *, GraphicsLine *> lineOfRow;
        QHash<QString, int> alarmOfSource;
        for (int site = 0; site < kSites; ++site) {
            for (int energizer = 1; energizer <= kLinedEnergizers; ++energizer) {
                Node *element = units[site]->siteNode()->child(energizer - 1);
                auto *line = new GraphicsLine;
                line->setPoints({QPointF(0, 0), QPointF(80, 0)});
                line->setPos(40 + (site % 10) * 110, 100 + (site / 10) * 110 + energizer);
                scene->addMapItem(line, false);
                workspaceTreeModel->insertNode(element->child(0), 0, line->node());
                lineOfRow.insert(element->twin, line);
            }
        }

        for (ControlUnitQX *unit : units)
            unit->connect();
        QElapsedTimer setup;
        setup.start();
        const auto allValid = [&] {
            return std::all_of(units.begin(), units.end(), [](ControlUnitQX *u) { return u->isDataValid(); });
        };
        while (!allValid() && setup.elapsed() < 60000)
            app.processEvents(QEventLoop::AllEvents, 20);
        // The controllers' pushes give every row its data after the sweep.
        const auto allHaveData = [&] {
            return std::all_of(units.begin(), units.end(),
                               [](ControlUnitQX *u) { return u->stateNode()->child(kEnergizers - 1)->hasData; });
        };
        while (!allHaveData() && setup.elapsed() < 60000)
            app.processEvents(QEventLoop::AllEvents, 20);
        out << "sites with data on every row: "
            << std::count_if(units.begin(), units.end(),
                             [](ControlUnitQX *u) { return u->stateNode()->child(kEnergizers - 1)->hasData; })
            << " of " << kSites << Qt::endl;
        if (!allHaveData())
            return 1;
        // Every energizer's first state has been popped up, logged and mailed; the
        // alarms are raised once the station has worked through it: when a posted
        // event is handled at once three times running.
        for (int quick = 0; quick < 3 && setup.elapsed() < 120000;) {
            QElapsedTimer posted;
            posted.start();
            bool handled = false;
            QTimer::singleShot(0, &app, [&handled] { handled = true; });
            while (!handled)
                app.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            quick = posted.elapsed() < 20 ? quick + 1 : 0;
        }
        out << "station settled after " << QString::number(setup.elapsed() / 1000.0, 'f', 1) << " s" << Qt::endl;

        // Alarm n is energizer 1 + n / kSites of site n % kSites.
        std::vector<Alarm> alarms;
        for (int n = 0; n < kSlowAlarms + kFastAlarms; ++n)
            alarms.push_back({n % kSites, 1 + n / kSites});
        QHash<const Node *, int> alarmOfRow;
        for (int n = 0; n < int(alarms.size()); ++n) {
            Node *row = units[alarms[n].site]->stateNode()->child(alarms[n].energizer - 1);
            alarmOfRow.insert(row, n);
            alarmOfSource.insert(units[alarms[n].site]->stateNode()->data(0).toString() + QLatin1Char('/')
                                     + row->data(0).toString(),
                                 n);
        }
        SendTimes sent;
        std::vector<qint64> logged(alarms.size(), -1);
        std::vector<qint64> shown(alarms.size(), -1);

        // The stored log rows, as the log's model announces them.
        AlarmLogModel *logModel = window.findChild<AlarmLogWidget *>()->tableModel();
        QObject::connect(logModel, &QAbstractItemModel::rowsInserted, logModel, [&](const QModelIndex &, int first, int last) {
            const qint64 now = clock.nsecsElapsed();
            for (int r = first; r <= last; ++r) {
                const QString key = logModel->index(r, AlarmLogModel::SiteColumn).data().toString() + QLatin1Char('/')
                                    + logModel->index(r, AlarmLogModel::SourceColumn).data().toString();
                const int n = alarmOfSource.value(key, -1);
                // Rows of the same device before its alarm left (its first data) do not count.
                if (n >= 0 && logged[n] < 0 && sent.of(n) >= 0)
                    logged[n] = now;
            }
        });
        // The line's level, looked at after the station has handled each record and
        // after each tick of the workspace.
        const auto lookAt = [&](const Node *row) {
            const int n = alarmOfRow.value(row, -1);
            GraphicsLine *line = lineOfRow.value(row);
            if (n >= 0 && shown[n] < 0 && line && line->visualAlarmState() == AlarmStatus::Critical)
                shown[n] = clock.nsecsElapsed();
        };
        for (ControlUnitQX *unit : units)
            QObject::connect(unit, &ControlUnitQX::energHearbeat, unit, [&](Node *row, bool) { lookAt(row); });
        QObject::connect(scene, &GraphicsScene::timerTick, scene, [&] {
            for (auto it = alarmOfRow.cbegin(); it != alarmOfRow.cend(); ++it)
                if (sent.of(it.value()) >= 0 && shown[it.value()] < 0)
                    lookAt(it.key());
        });

        const auto run = [&](int first, int count, int perSecond) {
            QTimer pace;
            pace.setTimerType(Qt::PreciseTimer);
            int next = first;
            QObject::connect(&pace, &QTimer::timeout, &pace, [&] {
                if (next >= first + count) {
                    pace.stop();
                    return;
                }
                const int n = next++;
                const Alarm alarm = alarms[n];
                onSimulator(alarm.site, [&sent, &clock, n, alarm, server = simulators[alarm.site]] {
                    sent.stamp(n, clock.nsecsElapsed());
                    server->runCommand(QStringLiteral("alarm %1").arg(alarm.energizer));
                });
            });
            pace.start(1000 / perSecond);
            QElapsedTimer running;
            running.start();
            const auto done = [&] {
                for (int n = first; n < first + count; ++n)
                    if (logged[n] < 0 || shown[n] < 0)
                        return false;
                return true;
            };
            const qint64 limitMs = qint64(count) * 1000 / perSecond + 20000;
            while (!done() && running.elapsed() < limitMs)
                app.processEvents(QEventLoop::AllEvents, 5);
            std::vector<qint64> toLog;
            std::vector<qint64> toMap;
            for (int n = first; n < first + count; ++n) {
                const qint64 start = sent.of(n);
                if (start < 0 || logged[n] < 0 || shown[n] < 0) {
                    out << "alarm " << n << " was not seen through" << Qt::endl;
                    status = 1;
                    continue;
                }
                toLog.push_back(logged[n] - start);
                toMap.push_back(shown[n] - start);
            }
            return std::make_pair(toLog, toMap);
        };

        const auto slow = run(0, kSlowAlarms, 1);
        const auto fast = run(kSlowAlarms, kFastAlarms, 100);
        const auto print = [&](const char *what, const std::vector<qint64> &values) {
            out << what << ": p50 " << QString::number(percentile(values, 0.5), 'f', 4) << " s, p99 "
                << QString::number(percentile(values, 0.99), 'f', 4) << " s (" << values.size() << " alarms)"
                << Qt::endl;
        };
        print("1 alarm/s, frame to alarm-log row stored", slow.first);
        print("1 alarm/s, frame to map line coloured", slow.second);
        print("100 alarms/s, frame to alarm-log row stored", fast.first);
        print("100 alarms/s, frame to map line coloured", fast.second);
        out << "p99 at 100 alarms/s, frame to map line coloured, in seconds (goal <= 0.5): "
            << QString::number(percentile(fast.second, 0.99), 'f', 4) << Qt::endl;
        window.close();
        return status;
    };
    status = measure();
    QMetaObject::invokeMethod(
        &simulatorHost, [&] { qDeleteAll(simulators); }, Qt::BlockingQueuedConnection);
    simulatorThread.quit();
    simulatorThread.wait();
    return status;
}
