// The station's per-second work on the GUI thread: DataCenter::afterTimer over
// 100 energizer-controller sites of 63 devices (32 energizers, 31 I/O cards), each
// unit refreshing its rows' counters in the state model and emitting one tick per
// device to a connected receiver, as the main window receives them. Timed with no
// view on the state model, then with an expanded tree view attached and repainted
// after each tick, the rows announced one by one (TreeModel::refreshNode, as the
// station once did) or each site's neighbouring rows as one range
// (TreeModel::refreshRows, as ControlUnitQX::afterTimer does). The unit below does
// the energizer-controller unit's per-second bookkeeping without a link behind it.
// The view is timed as it lays out rows of any height and, for the headline, as
// the station's state views are set up: told that every row has the same height.
// Prints the share of one second a tick costs.

#include "BenchSites.h"
#include "base/comms/ControlUnitAbstract.h"
#include "base/comms/DataCenter.h"
#include "base/diagnostics/Clock.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTime>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr int kSites = BenchSites::siteCount;
constexpr int kDevices = BenchSites::devicesPerSite;
constexpr int kTicks = 50;
constexpr int kRounds = 5;

// An energizer-controller site's per-second bookkeeping: the time since each
// device's state last changed (column 7), the seconds spent in warning or
// critical since it was last OK (column 8), the time of the pass (column 9), one
// tick per device, and the site's OK, warning and critical counts.
class BenchUnit : public BenchSites::SiteUnit
{
public:
    enum class Announce { RowByRow, RangedPerSite };
    static inline Announce announce = Announce::RowByRow;

    using SiteUnit::SiteUnit;

    void afterTimer() override
    {
        Node *state = stateNode();
        const QString passTime = Clock::now().toString(QStringLiteral("hh:mm:ss dd.MM.yyyy"));
        int ok = 0, warning = 0, critical = 0;
        for (Node *row : qAsConst(state->children)) {
            if (!row->twin)
                continue;
            int seconds = row->data(8).toInt();
            switch (row->status()) {
            case 0: ++ok; seconds = 0; break;
            case 1: ++warning; ++seconds; break;
            case 2: ++critical; ++seconds; break;
            default: break;
            }
            const QTime sinceChange = QTime(0, 0).addMSecs(int(row->updateTimer.elapsed() % 86400000));
            row->setDataAt(7, sinceChange.toString(QStringLiteral("HH:mm:ss")));
            row->setDataAt(8, seconds);
            row->setDataAt(9, passTime);
            if (announce == Announce::RowByRow)
                stateModel->refreshNode(row);
            emit tick(row->twin);
        }
        if (announce == Announce::RangedPerSite)
            stateModel->refreshRows(state, 0, state->childCount() - 1);
        counts = {ok, warning, critical};
    }

    std::array<int, 3> counts{};
};

void buildSite(int number, Node &workspace, Node &stateRoot, DataCenter &center, TreeModel &siteModel,
               TreeModel &stateModel)
{
    auto *site = new Node(BenchSites::siteName(number), &workspace);
    site->type = NodeType::Stage;
    auto *state = new Node(site->caption, &stateRoot);
    state->type = NodeType::Stage;
    BenchSites::addDevices(site, state, [&](Node &row, Node &, int address) {
        // Most devices OK, some in warning or critical.
        const bool energizer = address <= BenchSites::energizersPerSite;
        const int status = energizer ? (address % 11 == 0 ? 2 : address % 7 == 0 ? 1 : 0) : 0;
        row.columns = {row.caption, status, 0, QVariant(), 0, QVariant(), 0, QString(), 0, QString(), site->caption,
                       BenchSites::siteAddress(number)};
        row.updateTimer.start();
    });
    auto *unit = new BenchUnit(site, state);
    unit->siteModel = &siteModel;
    unit->stateModel = &stateModel;
    center.addUnit(unit);
}

// The best of kRounds rounds of kTicks ticks, in seconds per tick; `after` runs
// after each tick.
template <typename After>
double secondsPerTick(DataCenter &center, After after)
{
    center.afterTimer(); // warm up
    after();
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kTicks; ++i) {
            center.afterTimer();
            after();
        }
        best = std::min(best, timer.nsecsElapsed() / 1e9 / kTicks);
    }
    return best;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    DataCenter center;
    TreeModel siteModel;
    TreeModel stateModel;
    auto *siteRoot = new Node(QStringLiteral("Name"));
    auto *stateRoot = new Node(QStringLiteral("Name"));
    stateRoot->columns = {QStringLiteral("Name"), QStringLiteral("Status"), QStringLiteral("Zone 1"), QVariant(),
                          QStringLiteral("Zone 2"), QVariant(), QStringLiteral("Gate"), QStringLiteral("Since"),
                          QStringLiteral("Seconds"), QStringLiteral("Updated"), QStringLiteral("Workspace"),
                          QStringLiteral("Host")};
    auto *workspace = new Node(QStringLiteral("Workspace"), siteRoot);
    for (int site = 1; site <= kSites; ++site)
        buildSite(site, *workspace, *stateRoot, center, siteModel, stateModel);
    siteModel.setRootNode(siteRoot);
    stateModel.setRootNode(stateRoot);

    // The main window's receiver: the device's map look follows its state row.
    long long ticks = 0;
    int lookSum = 0;
    for (ControlUnitAbstract *unit : center.units())
        QObject::connect(unit, &ControlUnitAbstract::tick, &app, [&ticks, &lookSum](Node *node) {
            ++ticks;
            lookSum += node->twin->status();
        });

    const double walkOnly = secondsPerTick(center, [] {});
    QTreeView view;
    view.setModel(&stateModel);
    view.expandAll();
    view.resize(1280, 900);
    view.show();
    QApplication::processEvents();
    const auto repaint = [] { QApplication::processEvents(); };
    const double rowByRow = secondsPerTick(center, repaint);
    BenchUnit::announce = BenchUnit::Announce::RangedPerSite;
    const double ranged = secondsPerTick(center, repaint);
    // Every state row is one line of text beside a 16-pixel icon: a view told so
    // lays out a refreshed range without measuring each of its rows again.
    view.setUniformRowHeights(true);
    QApplication::processEvents();
    const double rangedUniform = secondsPerTick(center, repaint);

    const long long expected = 4LL * (1 + kRounds * kTicks) * kSites * kDevices;
    if (ticks != expected) {
        std::fprintf(stderr, "%lld ticks delivered, %lld expected\n", ticks, expected);
        return 1;
    }
    const int devices = kSites * kDevices;
    std::printf("devices per tick: %d (%d sites x %d devices), each tick delivered to a receiver\n", devices, kSites,
                devices / kSites);
    std::printf("one tick, no view on the state model, rows refreshed one by one: %.4f of a second\n", walkOnly);
    std::printf("one device, state view attached, rows refreshed one by one: %.7f of a second\n",
                rowByRow / devices);
    std::printf("one tick, state view attached, rows refreshed one by one: %.4f of a second\n", rowByRow);
    std::printf("one tick, state view attached, one ranged refresh per site: %.4f of a second\n", ranged);
    std::printf("one device, state view of uniform row heights, one ranged refresh per site: %.7f of a second\n",
                rangedUniform / devices);
    std::printf("one tick, state view of uniform row heights, one ranged refresh per site: %.4f of a second\n",
                rangedUniform);
    return lookSum < 0;
}
