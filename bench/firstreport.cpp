// How long the station keeps an operator waiting when all its sites report for the
// first time, as after a restart at night: the real main window with 100
// energizer-controller sites (32 energizers and 31 I/O cards each) drawn on one
// workspace, every site's unit linked over loopback to its own simulated
// controller. From the moment the units start connecting, a posted zero-time event
// is sent round the event loop over and over; each round trip is how long a click
// of the operator would wait. Every energizer's first state change pops up an alarm
// line, logs an alarm row and asks for a mail in that time.
//
// Prints when every row had its data, the pop-up's lines, the longest waits while
// the first reports came in and in the seconds after, and, last, the headline: the
// seconds from the links' connection until every first report is shown and posted
// events are handled at once again (goal: under 5 s).

#include "Check.h"
#include "LoadedStation.h"
#include "PostedEventWait.h"

#include "gui/dialogs/CommonDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kSites = 100;
constexpr int kEnergizers = 32;
constexpr int kIoCards = 31;
// A posted event handled within this is handled at once (as bench_latency waits).
constexpr qint64 kQuickNs = 20'000'000;
constexpr qint64 kAfterwardsNs = 5'000'000'000;
constexpr qint64 kGiveUpNs = 180'000'000'000;
constexpr double kGoalSeconds = 5.0;

double seconds(qint64 ns) { return double(ns) / 1e9; }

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
    const std::vector<ControlUnitQX *> units = LoadedStation::drawSites(window, controllers, kEnergizers + kIoCards);
    if (!check(int(units.size()) == kSites, "every site is drawn",
               QStringLiteral("%1 of %2").arg(units.size()).arg(kSites)))
        return 1;
    const auto allHaveData = [&] {
        return std::all_of(units.begin(), units.end(), [](ControlUnitQX *unit) {
            const Node *state = unit->stateNode();
            return std::all_of(state->children.cbegin(), state->children.cend(),
                               [](const Node *row) { return row->hasData; });
        });
    };
    const auto *popup = window.findChild<CommonDlg *>();
    const auto *popupLines = popup ? popup->findChild<QTableWidget *>(QStringLiteral("alarmTable")) : nullptr;
    if (!popupLines) {
        std::fprintf(stderr, "the window has no alarm pop-up\n");
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    for (ControlUnitQX *unit : units)
        unit->connect();
    // Settled: every row has its data, every energizer's first change is listed and
    // posted events are handled at once three times running.
    qint64 everyRowReported = -1;
    qint64 longestDuringReports = 0;
    for (int quick = 0; quick < 3;) {
        if (clock.nsecsElapsed() > kGiveUpNs) {
            std::fprintf(stderr, "not settled after %.0f s: %d pop-up lines\n", seconds(kGiveUpNs),
                         popupLines->rowCount());
            return 1;
        }
        const qint64 waited = postedEventWait();
        longestDuringReports = std::max(longestDuringReports, waited);
        if (everyRowReported < 0 && allHaveData())
            everyRowReported = clock.nsecsElapsed();
        const bool reported = everyRowReported >= 0 && popupLines->rowCount() == kSites * kEnergizers;
        quick = reported && waited < kQuickNs ? quick + 1 : 0;
    }
    const qint64 settled = clock.nsecsElapsed();
    // Then every controller goes on pushing its status once a second.
    qint64 longestAfterwards = 0;
    while (clock.nsecsElapsed() - settled < kAfterwardsNs)
        longestAfterwards = std::max(longestAfterwards, postedEventWait());

    const auto fixed = [](double value, int decimals) { return QString::number(value, 'f', decimals); };
    out << "every row of " << kSites << " sites had its data after " << fixed(seconds(everyRowReported), 1) << " s"
        << Qt::endl;
    out << "alarm pop-up lines: " << popupLines->rowCount() << " of " << kSites * kEnergizers << Qt::endl;
    out << "longest wait of a posted event while the first reports came in: " << fixed(seconds(longestDuringReports), 3)
        << " s" << Qt::endl;
    out << "longest wait of a posted event in the " << fixed(seconds(kAfterwardsNs), 0)
        << " s after, every site pushing each second: " << fixed(seconds(longestAfterwards), 3) << " s" << Qt::endl;
    out << "station settled after the links' connection, in seconds (goal < " << kGoalSeconds
        << "): " << fixed(seconds(settled), 1) << Qt::endl;
    return 0;
}
