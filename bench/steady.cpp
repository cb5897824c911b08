// The station in steady operation: the real main window with its docks, shown,
// 100 energizer-controller sites (32 energizers and 31 I/O cards each) drawn on
// one workspace, every site's unit linked over loopback to its own simulated
// controller, each pushing its status every second. Once every row has its data
// and posted events have been handled at once for two seconds, the main thread
// is watched for 30 s, its processor time in each second, then for 30 s more,
// how long a posted event waits (a probe is posted every 5 ms; the wait is what
// an operator's click would wait).
//
// A second station, in a process of its own, opens a workspace of 50 node
// controllers with every node and sensor named (every row built), whose links are
// refused and retried as links to a site network that is down are; it is watched
// the same way once it has settled (goals: busiest second <= 0.05, longest wait
// <= 0.05 s). A third, likewise, opens a map of 50,000 items (labels, fence lines,
// action buttons, taut-wire sectors) with nothing changing on it: a still map costs
// nothing per second (goal: busiest second <= 0.02).
//
// Prints the mean busy share, the longest wait of a posted event (goal <= 0.02 s),
// the node controllers' two figures and, last, the headline: the main thread's busy
// share of the busiest second with the 100 sites (goal <= 0.02).

#include "ChildProcess.h"
#include "LoadedStation.h"
#include "PostedEventWait.h"
#include "WorkspaceFixture.h"
#include "WorkspaceOpenWait.h"

#include "gui/app/WorkspaceFile.h"
#include "gui/stationwindows/Prompt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

constexpr int kSites = 100;
constexpr int kEnergizers = 32;
constexpr int kIoCards = 31;
constexpr qint64 kQuickNs = 20'000'000;
constexpr qint64 kSettledNs = 2'000'000'000;
constexpr qint64 kGiveUpNs = 180'000'000'000;
constexpr int kWatchedSeconds = 30;
constexpr int kProbeMs = 5;
constexpr double kBusyGoal = 0.02;
constexpr double kWaitGoal = 0.02;
constexpr int kNodeControllers = 50;
constexpr double kNodeControllerGoal = 0.05;
constexpr int kStillMapItems = 50000;
constexpr double kStillMapGoal = 0.02;

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The main thread's processor time in each second of a watched stretch, with
// nothing but a once-a-second reading, or, probing, how long a posted event waits
// (a probe every 5 ms, which costs the main thread about a quarter of what the
// station itself costs: the busy share is taken without it).
struct Watch
{
    std::vector<double> busyShares;
    double meanBusy = 0;
    qint64 longestWait = 0;
    int probes = 0;
};

Watch watch(QCoreApplication &app, bool probing)
{
    Watch result;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, &app, [&app, &result] {
        QElapsedTimer posted;
        posted.start();
        QMetaObject::invokeMethod(
            &app,
            [&result, posted] {
                result.longestWait = std::max(result.longestWait, posted.nsecsElapsed());
                ++result.probes;
            },
            Qt::QueuedConnection);
    });
    qint64 lastCpu = threadCpuNs();
    QElapsedTimer second;
    QTimer seconds;
    seconds.setTimerType(Qt::PreciseTimer);
    QObject::connect(&seconds, &QTimer::timeout, &app, [&] {
        const qint64 cpu = threadCpuNs();
        result.busyShares.push_back(double(cpu - lastCpu) / double(second.nsecsElapsed()));
        lastCpu = cpu;
        second.restart();
        if (int(result.busyShares.size()) == kWatchedSeconds)
            app.quit();
    });
    const qint64 firstCpu = threadCpuNs();
    QElapsedTimer watched;
    watched.start();
    second.start();
    if (probing)
        probe.start(kProbeMs);
    seconds.start(1000);
    app.exec();
    result.meanBusy = double(threadCpuNs() - firstCpu) / double(watched.nsecsElapsed());
    return result;
}

// Runs the event loop until posted events have been handled at once, and `ready`
// has held, for kSettledNs on end; false, with the failed check said, when that
// has not come kGiveUpNs after `clock` started.
bool settle(const QElapsedTimer &clock, const std::function<bool()> &ready)
{
    qint64 waited = 0;
    for (qint64 quickSince = -1; quickSince < 0 || clock.nsecsElapsed() - quickSince < kSettledNs;) {
        if (clock.nsecsElapsed() > kGiveUpNs) {
            std::printf("check failed: not settled after %.0f s (every row reported: %s, last posted-event wait "
                        "%.3f s)\n",
                        kGiveUpNs / 1e9, ready() ? "yes" : "no", waited / 1e9);
            return false;
        }
        waited = postedEventWait();
        if (!ready() || waited >= kQuickNs)
            quickSince = -1;
        else if (quickSince < 0)
            quickSince = clock.nsecsElapsed();
    }
    return true;
}

// A station opening `workspace`, in a process of its own: prints the busiest
// second's share and the longest wait in seconds, or nothing when it failed.
int watchWorkspace(QApplication &app, const QByteArray &workspace)
{
    QTemporaryDir dir;
    if (!LoadedStation::prepare(dir))
        return 1;
    const QString path = dir.filePath(QStringLiteral("workspace.xml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(workspace) != workspace.size())
        return 1;
    file.close();
    Prompt::Script prompts;
    MainWindow window;
    window.show();
    QElapsedTimer clock;
    clock.start();
    if (!openToTheEnd(*window.workspaceFile, path))
        return 1;
    if (!settle(clock, [] { return true; }))
        return 1;
    const qint64 settled = clock.nsecsElapsed();
    const Watch quiet = watch(app, false);
    const Watch probed = watch(app, true);
    std::printf("%f %f %f\n", *std::max_element(quiet.busyShares.begin(), quiet.busyShares.end()),
                probed.longestWait / 1e9, settled / 1e9);
    return 0;
}

// This program run again as `argument`: its three figures, empty when it failed.
QList<QByteArray> runStation(const QString &argument)
{
    const QList<QByteArray> figures = runChild({argument});
    return figures.size() == 3 ? figures : QList<QByteArray>();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (app.arguments().value(1) == QLatin1String("--node-controllers"))
        return watchWorkspace(app, WorkspaceFixture::namedNodeControllers(kNodeControllers));
    if (app.arguments().value(1) == QLatin1String("--still-map"))
        return watchWorkspace(app, WorkspaceFixture::stillMap(kStillMapItems));
    QTextStream out(stdout);
    // The other stations first, while this one does not run yet.
    const QList<QByteArray> figures = runStation(QStringLiteral("--node-controllers"));
    if (figures.isEmpty()) {
        std::printf("check failed: the station of %d node controllers gave no figures (its own words are above)\n",
                    kNodeControllers);
        return 1;
    }
    const QList<QByteArray> stillMap = runStation(QStringLiteral("--still-map"));
    if (stillMap.isEmpty()) {
        std::printf("check failed: the station with a map of %d items gave no figures (its own words are above)\n",
                    kStillMapItems);
        return 1;
    }

    QTemporaryDir dir;
    if (!LoadedStation::prepare(dir))
        return 1;
    const LoadedStation::SimulatedControllers controllers(kSites, kEnergizers, kIoCards);
    if (!controllers.listening()) {
        std::printf("check failed: a simulator cannot listen\n");
        return 1;
    }

    MainWindow window;
    LoadedStation::raiseFenceAlarmsOnly();
    window.show();
    const std::vector<ControlUnitQX *> units = LoadedStation::drawSites(window, controllers, kEnergizers + kIoCards);
    if (int(units.size()) != kSites) {
        std::printf("check failed: %d sites drawn of %d\n", int(units.size()), kSites);
        return 1;
    }
    const auto allHaveData = [&] {
        return std::all_of(units.begin(), units.end(), [](ControlUnitQX *unit) {
            const Node *state = unit->stateNode();
            return std::all_of(state->children.cbegin(), state->children.cend(),
                               [](const Node *row) { return row->hasData; });
        });
    };

    QElapsedTimer clock;
    clock.start();
    for (ControlUnitQX *unit : units)
        unit->connect();
    // The links answer on their own thread, so posted events are handled at once
    // again while the first sweeps are still being taken in: the station counts as
    // settled once that has held for a while, every controller having pushed since.
    if (!settle(clock, allHaveData))
        return 1;
    const qint64 settled = clock.nsecsElapsed();

    const Watch quiet = watch(app, false);
    const Watch probed = watch(app, true);
    const double busiest = *std::max_element(quiet.busyShares.begin(), quiet.busyShares.end());
    const double busiestProbed = *std::max_element(probed.busyShares.begin(), probed.busyShares.end());

    const auto fixed = [](double value, int decimals) { return QString::number(value, 'f', decimals); };
    out << "settled after " << fixed(settled / 1e9, 1) << " s; watched " << kWatchedSeconds
        << " s, then " << kWatchedSeconds << " s with " << probed.probes << " probes" << Qt::endl;
    // Second by second, so that a one-off busy second shows as such.
    out << "main thread's busy share, second by second:";
    for (const double share : quiet.busyShares)
        out << ' ' << fixed(share, 3);
    out << Qt::endl;
    out << "while probed every " << kProbeMs << " ms: mean busy share " << fixed(probed.meanBusy, 4)
        << ", busiest second " << fixed(busiestProbed, 4) << Qt::endl;
    out << "main thread's mean busy share of a second: " << fixed(quiet.meanBusy, 4) << Qt::endl;
    out << "longest wait of a posted event (s, goal <= " << kWaitGoal << "): "
        << fixed(probed.longestWait / 1e9, 4) << Qt::endl;

    out << kNodeControllers << " node controllers, every row built, links refused (settled after "
        << fixed(figures.at(2).toDouble(), 1) << " s from the open): busiest second "
        << fixed(figures.at(0).toDouble(), 4) << " (goal <= " << kNodeControllerGoal
        << "), longest wait of a posted event " << fixed(figures.at(1).toDouble(), 4)
        << " s (goal <= " << kNodeControllerGoal << ")" << Qt::endl;
    out << "map of " << kStillMapItems << " items, nothing changing (settled after "
        << fixed(stillMap.at(2).toDouble(), 1) << " s from the open): busiest second "
        << fixed(stillMap.at(0).toDouble(), 4) << " (goal <= " << kStillMapGoal
        << "), longest wait of a posted event " << fixed(stillMap.at(1).toDouble(), 4) << " s" << Qt::endl;
    out << "main thread's busy share of the busiest second (goal <= " << kBusyGoal << "): " << fixed(busiest, 4)
        << Qt::endl;
    return 0;
}
