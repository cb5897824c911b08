// A full node-controller push: one status frame of 63 nodes with 31 sensors on
// each channel, parsed by the node-controller reception and evaluated by the
// node-controller unit, whose rows sit in a live state model with an expanded
// tree view attached. Two pushes alternate so that every one of the 3906 channels
// changes (state, latch, heartbeat, log line, row announcement); the same is timed
// without the view, to tell the unit's share from the view's, and a steady push
// (the same states again) as well. The headline view is set up as the station's
// state views are: told that every row has the same height. Prints the share of
// one second each push costs. Before them, the heap one unit holds: built with
// nothing configured (its rows not yet wanted), once its rows are made, and for
// each node a file configures (names, uuids).

#include "Check.h"
#include "base/comms/ControlUnitTWNC.h"
#include "base/comms/ReceptionSink.h"
#include "base/comms/TwncReception.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"

#include <QApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QTextStream>
#include <QTreeView>

#include <algorithm>
#include <functional>

#include <malloc.h>

namespace {

constexpr int kNodes = 63;
constexpr int kSensors = 31;
constexpr qint64 kRoundNs = 300'000'000;
constexpr int kRounds = 5;

// Hands every node record to the unit, as the link does.
class UnitSink : public ReceptionSink
{
public:
    explicit UnitSink(ControlUnitTWNC &unit)
        : m_unit(unit)
    {
    }
    void signOfLife() override {}
    void dataUpdated() override {}
    void recordUpdated(const unsigned char *record, int size) override
    {
        m_unit.dataUpdate(DeviceData(record, record + size));
    }
    void tableUpdated() override {}
    bool sendFrame(const char *, int) override { return true; }
    void pollStartWanted() override {}
    void frameRejected(const QString &) override {}

private:
    ControlUnitTWNC &m_unit;
};

// One status push of every node; sensor s of node n has status byte `status(n, s)`.
QByteArray fullPush(unsigned char (*status)(int node, int sensor))
{
    QByteArray data(1, char(kNodes));
    for (int node = 1; node <= kNodes; ++node) {
        QByteArray entry(12 + 2 * kSensors, 0);
        entry[0] = char(node);
        entry[3] = char(240);
        entry[4] = char(21);
        entry[8] = char(kSensors);
        entry[9] = char(kSensors);
        for (int s = 1; s <= 2 * kSensors; ++s)
            entry[9 + s] = char(status(node, s));
        data += entry;
    }
    const int length = data.size() + 2;
    QByteArray frame;
    frame.append(char(0)).append(char(1)).append(char(0)).append(char(1));
    frame.append(char(length >> 8)).append(char(length)).append(char(1)).append(char(0x5A));
    return frame + data;
}

// The best of a few timed rounds, in seconds per push.
double secondsPerPush(const std::function<void()> &push)
{
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        long long pushes = 0;
        while (timer.nsecsElapsed() < kRoundNs) {
            push();
            ++pushes;
        }
        best = std::min(best, double(timer.nsecsElapsed()) / 1e9 / double(pushes));
    }
    return best;
}

std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// A unit's element as a saved workspace holds it, every node and sensor named.
QDomElement configuredUnit(QDomDocument &document)
{
    QDomElement unit = document.createElement(QStringLiteral("TWNC"));
    unit.setAttribute(QStringLiteral("name"), QStringLiteral("North fence"));
    unit.setAttribute(QStringLiteral("enabled"), 1);
    document.appendChild(unit);
    for (int node = 1; node <= kNodes; ++node) {
        QDomElement twNode = document.createElement(QStringLiteral("TWN"));
        twNode.setAttribute(QStringLiteral("id"), node);
        twNode.setAttribute(QStringLiteral("name"), QStringLiteral("Post row %1").arg(node));
        twNode.setAttribute(QStringLiteral("enabled"), 1);
        unit.appendChild(twNode);
        for (int s = 1; s <= kSensors; ++s) {
            QDomElement sensor = document.createElement(QStringLiteral("Sensor"));
            sensor.setAttribute(QStringLiteral("name1"), QStringLiteral("Post %1.%2 left").arg(node).arg(s));
            sensor.setAttribute(QStringLiteral("name2"), QStringLiteral("Post %1.%2 right").arg(node).arg(s));
            sensor.setAttribute(QStringLiteral("uuid1"), QUuid::createUuid().toString());
            sensor.setAttribute(QStringLiteral("uuid2"), QUuid::createUuid().toString());
            sensor.setAttribute(QStringLiteral("enabled"), 1);
            twNode.appendChild(sensor);
        }
    }
    return unit;
}

struct UnitHeap
{
    double bareBytes = 0;
    double madeBytes = 0;
    double bytesPerConfiguredNode = 0;
};

// The heap a unit holds in models of its own, as a workspace's units are held.
UnitHeap unitHeap()
{
    TreeModel siteModel;
    siteModel.setRootNode(new Node(QStringLiteral("Name")));
    TreeModel stateModel;
    stateModel.setRootNode(new Node(QStringLiteral("Name")));
    auto *workspace = new Node(QStringLiteral("Bench"));
    siteModel.insertNode(siteModel.rootNode(), -1, workspace);

    UnitHeap heap;
    ControlUnitTWNC unit(workspace, nullptr);
    unit.stateModel = &stateModel;
    unit.siteModel = &siteModel;
    const std::size_t before = heapInUse();
    unit.buildTree();
    const std::size_t bare = heapInUse();
    unit.ensureRows();
    const std::size_t made = heapInUse();
    {
        // The texts a node keeps are shared with the document until it goes, as
        // after a workspace's open.
        QDomDocument document;
        unit.loadXml(configuredUnit(document));
    }
    const std::size_t loaded = heapInUse();
    heap.bareBytes = double(bare - before);
    heap.madeBytes = double(made - before);
    heap.bytesPerConfiguredNode = (double(loaded) - double(made)) / kNodes;
    return heap;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const UnitHeap heap = unitHeap();
    TreeModel siteModel;
    siteModel.setRootNode(new Node(QStringLiteral("Name")));
    TreeModel stateModel;
    auto *stateRoot = new Node(QStringLiteral("Name"));
    stateRoot->columns = {"Name", "Status Ch1", "Status Ch2", "Workplace", "WorkplaceID"};
    stateModel.setRootNode(stateRoot);
    auto *workspace = new Node(QStringLiteral("Bench"));
    siteModel.insertNode(siteModel.rootNode(), -1, workspace);

    ControlUnitTWNC unit(workspace, nullptr);
    unit.stateModel = &stateModel;
    unit.siteModel = &siteModel;
    unit.buildTree();
    unit.ensureRows();
    for (Node *node : qAsConst(unit.stateNode()->children))
        node->setEnabled(true);
    QTreeView view;
    view.setModel(&stateModel);
    view.expandAll();

    long long heartbeats = 0;
    long long logLines = 0;
    QObject::connect(&unit, &ControlUnitTWNC::sensorHearbeat, [&heartbeats](Node *) { ++heartbeats; });
    QObject::connect(&unit, &ControlUnitAbstract::writeAlarmLog, [&logLines] { ++logLines; });

    UnitSink sink(unit);
    TwncReception reception(sink);
    const QByteArray ready = fullPush([](int, int) -> unsigned char { return 0x00; });
    const QByteArray alarm = fullPush([](int, int) -> unsigned char { return 0x01; });
    reception.feed(ready.constData(), ready.size()); // every node has data from here on
    unit.setAlarmSensorMode(true); // latches would hold Alarm and hide the change

    bool toggle = false;
    const auto changingPush = [&] {
        const QByteArray &push = (toggle = !toggle) ? alarm : ready;
        reception.feed(push.constData(), push.size());
    };
    const double changing = secondsPerPush(changingPush);
    if (!check(heartbeats > 0 && logLines > 0, "a changing push is evaluated",
               QStringLiteral("%1 heartbeats, %2 log lines").arg(heartbeats).arg(logLines)))
        return 1;
    // As the station's state views are set up: every row one line beside an icon.
    view.setUniformRowHeights(true);
    const double changingUniform = secondsPerPush(changingPush);
    view.setModel(nullptr);
    const double changingUnitOnly = secondsPerPush(changingPush);
    if (toggle)
        changingPush(); // back to the ready states
    const long long beatsBefore = heartbeats;
    const double steady = secondsPerPush([&] { reception.feed(ready.constData(), ready.size()); });
    if (!check(heartbeats == beatsBefore, "a steady push announces nothing",
               QStringLiteral("%1 heartbeats").arg(heartbeats - beatsBefore)))
        return 1;

    QTextStream out(stdout);
    const auto line = [&out](const char *what, double seconds) {
        out << QString("%1: %2 ms, %3 of one second").arg(what).arg(seconds * 1e3, 0, 'f', 3).arg(seconds, 0, 'f', 5)
            << Qt::endl;
    };
    out << QString("heap of one node-controller unit, nothing configured: %1 KB").arg(heap.bareBytes / 1e3, 0, 'f', 2)
        << Qt::endl;
    out << QString("heap of one node-controller unit once its rows are made: %1 MB")
               .arg(heap.madeBytes / 1e6, 0, 'f', 2)
        << Qt::endl;
    out << QString("heap each node a file configures adds: %1 KB").arg(heap.bytesPerConfiguredNode / 1e3, 0, 'f', 1)
        << Qt::endl;
    line("steady push (63 nodes, 62 channels, nothing changed)", steady);
    line("every channel changed, no view attached", changingUnitOnly);
    line("full node-controller push, every channel changed, expanded view of rows of any height", changing);
    line("full node-controller push (63 nodes, 62 channels, every channel changed, expanded view of uniform row "
         "heights attached)",
         changingUniform);
    return 0;
}
