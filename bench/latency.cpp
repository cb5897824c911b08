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

#include "Check.h"
#include "LoadedStation.h"

#include "base/alarmlog/AlarmLogModel.h"
#include "base/comms/DataCenter.h"
#include "base/model/AlarmStatus.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "gui/logs/AlarmLogWidget.h"
#include "gui/map/GraphicsLine.h"
#include "gui/map/GraphicsScene.h"
#include "gui/siteviews/SiteTrees.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QTextStream>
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
    if (!LoadedStation::prepare(dir))
        return 1;
    QElapsedTimer clock;
    clock.start();

    const LoadedStation::SimulatedControllers controllers(kSites, kEnergizers, kIoCards);
    const auto onSimulator = [&](int site, std::function<void()> work) { controllers.run(site, std::move(work)); };

    int status = 0;
    const auto measure = [&]() -> int {
        if (!controllers.listening()) {
            std::fprintf(stderr, "a simulator cannot listen\n");
            return 1;
        }
        MainWindow window;
        LoadedStation::raiseFenceAlarmsOnly();

        const std::vector<ControlUnitQX *> units = LoadedStation::drawSites(window, controllers, kEnergizers + kIoCards);
        if (!check(int(units.size()) == kSites, "every site is drawn",
                   QStringLiteral("%1 of %2").arg(units.size()).arg(kSites)))
            return 1;
        GraphicsScene *scene = window.liveStatus->currentScene();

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
        if (!check(allHaveData(), "every site's rows have data"))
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
                onSimulator(alarm.site, [&sent, &clock, n, alarm, server = controllers.server(alarm.site)] {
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
        return status;
    };
    return measure();
}
