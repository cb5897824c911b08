// Controller links against the controller simulator over loopback, with the
// station's own intervals: how long a full sweep of a site of 32 energizers and
// 31 I/O cards takes, how long a site whose controller swallows one poll reply
// stays without valid data, how long a push announcing 8,000 bytes leaves the
// link deaf, and how late an operator's command reaches the controller while
// the controller pushes 100 times a second for 10 s; then what a controller
// that never reads for 30 s costs the station's memory (its link must close),
// and what 1,000 alert mails in 10 s cost in threads and memory while the mail
// server stalls. Prints each in seconds or megabytes; the headline, last, is
// the latest command of that burst.

#include "base/comms/ClientQX5.h"
#include "base/mail/MailQueue.h"

#include "ControllerSimulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTextStream>

#include <algorithm>
#include <memory>

namespace {

const QStringList kSite = {"--kind", "qx5", "--push-ms", "0", "--energizers", "32", "--iocards", "31"};

std::unique_ptr<ClientQX5> connectedClient(int port)
{
    auto client = std::make_unique<ClientQX5>(0, nullptr);
    client->setBufferParameters(32, 32);
    client->setHost(QStringLiteral("127.0.0.1"));
    client->setPort(port);
    return client;
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

double seconds(qint64 ns)
{
    return ns / 1e9;
}

QString figure(double value)
{
    return QString::number(value, 'f', 3);
}

// From the sweep's first request to valid data.
double sweepSeconds()
{
    ControllerSimulator sim(kSite);
    auto client = connectedClient(sim.port());
    QElapsedTimer sweep;
    QObject::connect(client.get(), &ClientQX5::grabData, [&sweep] { sweep.start(); });
    client->connectToServer();
    if (!waitUntil([&] { return client->isDataValid(); }, 60000))
        return -1;
    return seconds(sweep.nsecsElapsed());
}

// From the connection attempt to valid data, the reply to the first poll
// request swallowed.
double recoverySeconds()
{
    ControllerSimulator sim(kSite);
    sim.run(QStringLiteral("swallow 1"));
    auto client = connectedClient(sim.port());
    QElapsedTimer timer;
    timer.start();
    client->connectToServer();
    if (!waitUntil([&] { return client->isDataValid(); }, 60000))
        return -1;
    return seconds(timer.nsecsElapsed());
}

// From the lying push to the acknowledgement of the first push after it, the
// controller pushing every 20 ms.
double lyingLengthSeconds()
{
    ControllerSimulator sim(kSite);
    auto client = connectedClient(sim.port());
    client->connectToServer();
    if (!waitUntil([&] { return client->isDataValid(); }, 60000))
        return -1;
    QElapsedTimer timer;
    timer.start();
    sim.run(QStringLiteral("raw 000000011f3a015a0100aabbccddeeff"));
    sim.run(QStringLiteral("push-period 20"));
    for (QString frame = sim.nextFrame(); !frame.isEmpty(); frame = sim.nextFrame())
        if (frame.endsWith(QLatin1String("00010000015a")))
            return seconds(timer.nsecsElapsed());
    return -1;
}

// The latest of ten commands, one a second, while the controller pushes every
// 10 ms: from the command to its arrival as the simulator reports it.
double commandUnderPushesSeconds(double *median)
{
    ControllerSimulator sim(kSite);
    auto client = connectedClient(sim.port());
    client->connectToServer();
    if (!waitUntil([&] { return client->isDataValid(); }, 60000))
        return -1;
    sim.run(QStringLiteral("push-period 10"));
    std::vector<double> latencies;
    for (int i = 0; i < 10; ++i) {
        waitUntil([] { return false; }, 1000);
        QElapsedTimer timer;
        timer.start();
        client->sendRequest(5, 3, 3, 0);
        if (sim.nextCommand(nullptr, 60000).isEmpty())
            return -1;
        latencies.push_back(seconds(timer.nsecsElapsed()));
    }
    std::sort(latencies.begin(), latencies.end());
    *median = latencies[latencies.size() / 2];
    return latencies.back();
}

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * 4096 / (1024 * 1024) : -1;
}

int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// A controller floods minimal pushes for 30 s and reads none of the
// acknowledgements: the growth of the station's resident memory over that
// time, in MB; `closed` tells whether the link was closed.
double neverReadingPeerMegabytes(bool *closed)
{
    ControllerSimulator sim({"--kind", "qx5", "--push-ms", "0", "--energizers", "1", "--iocards", "0"});
    auto client = connectedClient(sim.port());
    *closed = false;
    QObject::connect(client.get(), &Client::commStatus, [closed](Client::ClientStatus status) {
        if (status == Client::ClosedByServer)
            *closed = true;
    });
    client->connectToServer();
    if (!waitUntil([&] { return client->isDataValid(); }, 60000))
        return -1;
    sim.run(QStringLiteral("deaf on"));
    const double before = residentMegabytes();
    double highest = before;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000) {
        sim.run(QStringLiteral("pushes 5000"));
        waitUntil([] { return false; }, 5);
        highest = std::max(highest, residentMegabytes());
    }
    return highest - before;
}

// 1,000 alert mails over 10 s, queued for a server that accepts and never
// greets: the most threads beyond those at rest, and the growth of resident
// memory in MB.
double stalledMailServer(int *extraThreads)
{
    QTcpServer stalled;
    if (!stalled.listen(QHostAddress::LocalHost))
        return -1;
    SmtpSettings account;
    account.host = QStringLiteral("127.0.0.1");
    account.port = stalled.serverPort();
    account.sender = QStringLiteral("palisor@example.org");
    account.recipients = QStringLiteral("guard@example.org");
    const int atRest = threadCount();
    const double before = residentMegabytes();
    double highest = before;
    *extraThreads = 0;
    {
        MailQueue queue;
        for (int n = 0; n < 1000; ++n) {
            queue.post(account, {QStringLiteral("Palisor state changed"),
                                 QStringLiteral("At 07.03.2026 04:05:06 , Energizer Energ%1 status: Alarm Fence alarm")
                                     .arg(n % 32 + 1)});
            waitUntil([] { return false; }, 10);
            *extraThreads = std::max(*extraThreads, threadCount() - atRest);
            highest = std::max(highest, residentMegabytes());
        }
    }
    return highest - before;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("VELKOR_TOOLS_DIR"))
        qputenv("VELKOR_TOOLS_DIR", QDir(app.applicationDirPath()).filePath(QStringLiteral("../tools")).toLocal8Bit());
    QTextStream out(stdout);
    if (!ControllerSimulator::isBuilt()) {
        out << "controller simulator not built" << Qt::endl;
        return 1;
    }
    const double sweep = sweepSeconds();
    out << "full sweep of 64 blocks over loopback (s): " << figure(sweep) << Qt::endl;
    const double recovery = recoverySeconds();
    out << "connect to valid data, one poll reply swallowed (s): " << figure(recovery) << Qt::endl;
    const double lying = lyingLengthSeconds();
    out << "link deaf after a push announcing 8,000 bytes (s): " << figure(lying) << Qt::endl;
    bool closed = false;
    const double deaf = neverReadingPeerMegabytes(&closed);
    out << "resident memory growth while a controller reads nothing for 30 s (MB, goal <= 5; link "
        << (closed ? "closed" : "NOT closed") << "): " << QString::number(deaf, 'f', 1) << Qt::endl;
    int extraThreads = 0;
    const double mails = stalledMailServer(&extraThreads);
    out << "1,000 alert mails in 10 s to a stalled server: threads beyond those at rest (goal <= 2): "
        << extraThreads << ", resident memory growth (MB): " << QString::number(mails, 'f', 1) << Qt::endl;
    double median = 0;
    const double command = commandUnderPushesSeconds(&median);
    out << "command to controller under 100 pushes per second, median (s): " << figure(median) << Qt::endl;
    out << "command to controller under 100 pushes per second, latest of 10 (s): " << figure(command) << Qt::endl;
    return sweep < 0 || recovery < 0 || lying < 0 || command < 0 || deaf < 0 || !closed || mails < 0 ? 1 : 0;
}
