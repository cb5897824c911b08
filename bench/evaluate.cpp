// How much of one second the state evaluation of a large installation costs: 100
// energizer-controller sites of 63 devices each receive fresh records, and every
// row is evaluated as its control unit does on arrival (energizers: status, both
// zones and the gate; I/O cards: their OK status).

#include "BenchSites.h"
#include "base/comms/ControlUnitAbstract.h"
#include "base/comms/DataCenter.h"
#include "base/files/AppPaths.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/Node.h"
#include "base/settings/Configuration.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>
#include <memory>
#include <random>

namespace {

using namespace BenchSites;

constexpr int rounds = 40;

// One site as the energizer-controller unit builds it: 63 elements under the site
// node (energizers with their zones and gate) and 63 twin state rows.
void buildSite(int number, Node &workspace, Node &stateRoot, DataCenter &center)
{
    auto *site = new Node(siteName(number), &workspace);
    site->type = NodeType::Stage;
    auto *state = new Node(site->caption, &stateRoot);
    state->type = NodeType::Stage;
    addDevices(site, state, [&](Node &row, Node &element, int address) {
        if (address <= energizersPerSite) {
            (new Node(QStringLiteral("Sector1"), &element))->type = NodeType::Sector;
            (new Node(QStringLiteral("Sector2"), &element))->type = NodeType::Sector;
            (new Node(QStringLiteral("Gate"), &element))->type = NodeType::Gate;
        }
        row.columns = {row.caption, 3, 3, QVariant(), 3, QVariant(), 3, QString(), 0, QString(), site->caption,
                       siteAddress(number)};
        row.reset();
    });
    center.addUnit(new SiteUnit(site, state));
}

// Records as a busy installation sends them: most fences on and quiet, some in
// alarm, low, switched off or tampered with.
std::vector<DeviceData> makeRecords()
{
    std::mt19937 random(7);
    std::vector<DeviceData> records;
    for (int i = 0; i < 256; ++i) {
        DeviceData record(32, 0);
        record[0] = i % 64;
        record[9] = 108;
        record[13] = 0x80;
        record[20] = 0x80;
        record[16] = 40;
        record[17] = 38;
        const unsigned pick = random() % 16;
        if (pick == 0)
            record[12] |= 0x80; // zone 1 alarm
        if (pick == 1)
            record[6] |= 0x04; // panic
        if (pick == 2)
            record[13] = 0; // zone 1 off
        if (pick == 3)
            record[20] |= 0x01; // zone 2 low
        if (pick == 4)
            record[4] |= 0x05; // mains failure, tamper
        if (pick == 5)
            record[5] |= 0x11; // gate alarm and history
        records.push_back(record);
    }
    return records;
}

void evaluateRound(Node &stateRoot, const std::vector<DeviceData> &records, int round)
{
    int k = round;
    for (Node *state : stateRoot.children) {
        for (int i = 0; i < state->childCount(); ++i) {
            Node *row = state->child(i);
            row->deviceData = records[k++ % records.size()];
            row->hasData = true;
            row->updateTimer.start();
            if (i < energizersPerSite) {
                row->setData(1, row->updateEnergizerStatus());
                row->setData(2, row->zone1State().level);
                row->setData(4, row->zone2State().level);
                row->gateState();
            } else {
                row->setData(1, row->setStatusOk());
            }
        }
    }
}

// The shipped default conditions, read the way the station reads them at start-up.
// The build lays the install files beside the program, one folder above the
// benchmarks (the source path is no help: the compiler cache makes it relative).
bool loadDefaultConditions(VelkorPalisor::Configuration &configuration, const QString &appDir)
{
    const QString source = QCoreApplication::applicationDirPath() + QStringLiteral("/../DefaultParams.xml");
    if (!QFile::copy(source, appDir + QStringLiteral("/DefaultParams.xml")))
        return false;
    configuration.loadSettings();
    return !configuration.alarmConditions.isEmpty();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    AppPaths::setAppDir(dir.path());
    VelkorPalisor::Configuration configuration;
    if (!loadDefaultConditions(configuration, dir.path())) {
        std::fprintf(stderr, "DefaultParams.xml beside the program could not be read\n");
        return 1;
    }

    DataCenter center;
    // Wired as the station wires it: the settings' conditions, the registry's modes.
    AlarmVisualizer presentation;
    presentation.setConditionSource([&configuration] { return &configuration.alarmConditions; });
    presentation.setAlarmSensorModeQuestion([&center](const Node *row) { return center.alarmSensorModeOf(row); });
    Node workspace(QStringLiteral("Workspace"));
    Node stateRoot(QStringLiteral("Name"));
    for (int site = 1; site <= siteCount; ++site)
        buildSite(site, workspace, stateRoot, center);
    const std::vector<DeviceData> records = makeRecords();

    evaluateRound(stateRoot, records, 0); // warm up
    QElapsedTimer timer;
    timer.start();
    for (int round = 1; round <= rounds; ++round)
        evaluateRound(stateRoot, records, round);
    const double secondsPerRound = timer.nsecsElapsed() / 1e9 / rounds;
    const int rows = siteCount * devicesPerSite;

    std::printf("conditions in force: %d\n", int(configuration.alarmConditions.size()));
    std::printf("rows per round: %d (%d sites x %d devices)\n", rows, siteCount, devicesPerSite);
    std::printf("one row: %.7f of a second\n", secondsPerRound / rows);
    std::printf("one round of fresh records for every row: %.4f of a second\n", secondsPerRound);
    return 0;
}
