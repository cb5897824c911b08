// Status pushes through the energizer-controller site unit: 100 sites of 32
// energizers and 31 I/O cards, each unit with its link valid after a real sweep
// over loopback and its rows in the energizer-state model. One round hands every
// unit the 63 records of a full push, half of the energizers switching a zone so
// that alarm-log rows and status changes are part of the work. Prints the share
// of one second that one round (one push from every site) costs.

#include "base/comms/ClientQX5.h"
#include "base/comms/ControlUnitQX.h"
#include "base/comms/DataCenter.h"
#include "base/comms/EnergizerSite.h"
#include "base/diagnostics/Clock.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kSites = 100;
constexpr int kDevices = 63;
constexpr int kRounds = 20;

// Just enough of a controller to complete the sweep of every connection.
class SweepServer : public QObject
{
public:
    SweepServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    void serve(QTcpSocket *socket)
    {
        QByteArray &pending = m_pending[socket];
        pending += socket->readAll();
        while (pending.size() >= 8) {
            const quint8 function = quint8(pending.at(7));
            const int size = function == 0x2B ? 21 : function == 0x03 ? 12 : 8;
            if (pending.size() < size)
                return;
            if (function == 0x2B)
                socket->write(push());
            else if (function == 0x03) {
                const int reg = (quint8(pending.at(8)) << 8) | quint8(pending.at(9));
                const QByteArray reply = QByteArray::fromHex("000000010023010320");
                QByteArray record(32, 0);
                record[0] = char(reg / 32);
                socket->write(reply + record);
            }
            pending.remove(0, size);
        }
    }
    static QByteArray push()
    {
        // Counts 32 and 31, then 6 bytes per energizer and 2 per I/O card.
        constexpr int entries = 6 * 32 + 2 * 31;
        constexpr int length = 4 + entries;
        QByteArray frame = QByteArray::fromHex("00000001");
        frame += char(length >> 8);
        frame += char(length & 0xFF);
        frame += QByteArray::fromHex("015A201F");
        frame += QByteArray(entries, char(0));
        return frame;
    }
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

DeviceData record(int address, bool zoneOn)
{
    DeviceData r(32, 0);
    r[0] = static_cast<unsigned char>(address);
    if (address <= 32) {
        r[9] = 13 * 8;
        r[13] = zoneOn ? 0x82 : 0x02;
        r[20] = 0x82;
    } else {
        r[5] = 12 * 8;
    }
    return r;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Intervals intervals;
    intervals.pollStartMs = 0;
    Intervals::setCurrent(intervals);
    QTextStream out(stdout);

    SweepServer server;
    DataCenter center;
    // The evaluation asks the registry about alarm-sensor mode, as in the station.
    AlarmVisualizer presentation;
    presentation.setAlarmSensorModeQuestion([&center](const Node *row) { return center.alarmSensorModeOf(row); });
    TreeModel stateModel;
    stateModel.setRootNode(new Node(QStringLiteral("Name")));
    Node workspace(QStringLiteral("Bench"));
    std::vector<std::unique_ptr<EnergizerSite>> sites;
    std::vector<ControlUnitQX *> units;
    for (int site = 0; site < kSites; ++site) {
        sites.push_back(std::make_unique<EnergizerSite>());
        EnergizerSite *energizerSite = sites.back().get();
        energizerSite->setIp(QStringLiteral("127.0.0.1"));
        energizerSite->setPort(server.port());
        auto *unit = new ControlUnitQX(energizerSite, &workspace, nullptr);
        unit->stateModel = &stateModel;
        unit->joinModels();
        for (Node *device : qAsConst(energizerSite->siteNode()->children))
            device->setEnabled(true);
        center.addUnit(unit);
        units.push_back(unit);
        unit->connect();
    }
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 60000
           && !std::all_of(units.begin(), units.end(), [](ControlUnitQX *u) { return u->link()->isDataValid(); }))
        app.processEvents(QEventLoop::AllEvents, 10);
    const auto valid = std::count_if(units.begin(), units.end(), [](ControlUnitQX *u) { return u->link()->isDataValid(); });
    out << "sites with a valid link: " << valid << " of " << kSites << Qt::endl;

    std::vector<qint64> roundNs;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<DeviceData> records;
        for (int address = 1; address <= kDevices; ++address)
            records.push_back(record(address, (round + address) % 2 == 0));
        QElapsedTimer timer;
        timer.start();
        for (ControlUnitQX *unit : units) {
            for (const DeviceData &r : records)
                emit unit->link()->dataUpdate(r);
            // As the link does once a push's read is handled: the unit shows its rows.
            emit unit->link()->readHandled();
        }
        roundNs.push_back(timer.nsecsElapsed());
        app.processEvents();
    }
    std::sort(roundNs.begin(), roundNs.end());
    const double median = roundNs[roundNs.size() / 2] / 1e9;
    const double best = roundNs.front() / 1e9;
    out << "records per round: " << kSites * kDevices << Qt::endl;
    out << "best round: " << QString::number(best, 'f', 4) << " s of one second" << Qt::endl;
    out << "share of one second for a full push of every site (median): " << QString::number(median, 'f', 4) << Qt::endl;
    center.clear();
    stateModel.detachAll();
    for (const auto &site : sites)
        site->discardStateRows();
    return valid == kSites ? 0 : 1;
}
