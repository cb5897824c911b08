// The station in steady operation: the real main window with its docks, shown,
// 100 energizer-controller sites (32 energizers and 31 I/O cards each) drawn on
// one workspace, every site's unit linked over loopback to its own simulated
// controller, each pushing its status every second. Once every row has its data
// and posted events have been handled at once for two seconds, the main thread
// is watched for 30 s, its processor time in each second, then for 30 s more,
// how long a posted event waits (a probe is posted every 5 ms; the wait is what
// an operator's click would wait).
//
// Prints the mean busy share, the longest wait of a posted event (goal <= 0.02 s)
// and, last, the headline: the main thread's busy share of the busiest second
// (goal <= 0.02).

#include "LoadedStation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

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

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    if (!LoadedStation::prepare(dir))
        return 1;
    const LoadedStation::SimulatedControllers controllers(kSites, kEnergizers, kIoCards);
    if (!controllers.listening()) {
        std::fprintf(stderr, "a simulator cannot listen\n");
        return 1;
    }

    MainWindow window;
    LoadedStation::raiseFenceAlarmsOnly();
    window.show();
    const std::vector<ControlUnitQX *> units = LoadedStation::drawSites(window, controllers, kEnergizers + kIoCards);
    if (int(units.size()) != kSites)
        return 1;
    const auto allHaveData = [&] {
        return std::all_of(units.begin(), units.end(), [](ControlUnitQX *unit) {
            const Node *state = unit->stateNode();
            return std::all_of(state->children.cbegin(), state->children.cend(),
                               [](const Node *row) { return row->hasData; });
        });
    };
    const auto roundTrip = [&app] {
        QElapsedTimer waiting;
        waiting.start();
        bool handled = false;
        QTimer::singleShot(0, &app, [&handled] { handled = true; });
        while (!handled)
            app.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return waiting.nsecsElapsed();
    };

    QElapsedTimer clock;
    clock.start();
    for (ControlUnitQX *unit : units)
        unit->connect();
    // The links answer on their own thread, so posted events are handled at once
    // again while the first sweeps are still being taken in: the station counts as
    // settled once that has held for a while, every controller having pushed since.
    for (qint64 quickSince = -1; quickSince < 0 || clock.nsecsElapsed() - quickSince < kSettledNs;) {
        if (clock.nsecsElapsed() > kGiveUpNs) {
            std::fprintf(stderr, "not settled after %.0f s\n", kGiveUpNs / 1e9);
            return 1;
        }
        const qint64 waited = roundTrip();
        if (!allHaveData() || waited >= kQuickNs)
            quickSince = -1;
        else if (quickSince < 0)
            quickSince = clock.nsecsElapsed();
    }
    const qint64 settled = clock.nsecsElapsed();

    // Two watched stretches of 30 s each. The busy share is taken first, with
    // nothing but a once-a-second reading: a probe wakes the main thread, and one
    // every 5 ms cost it about a quarter of what the station itself costs. The
    // waits are taken after it, probed every 5 ms, that stretch's busy share
    // printed for comparison.
    struct Watch
    {
        std::vector<double> busyShares;
        double meanBusy = 0;
        qint64 longestWait = 0;
        int probes = 0;
    };
    const auto watch = [&app](bool probing) {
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
    };
    const Watch quiet = watch(false);
    const Watch probed = watch(true);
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
    out << "main thread's busy share of the busiest second (goal <= " << kBusyGoal << "): " << fixed(busiest, 4)
        << Qt::endl;
    return 0;
}
