#include "base/comms/Client.h"
#include "base/comms/ClientQX5.h"
#include "base/comms/ClientQX5NC.h"
#include "base/comms/ClientQX5TW.h"
#include "base/comms/LinkFrames.h"
#include "base/diagnostics/Clock.h"
#include "base/diagnostics/Logger.h"

#include "ControllerSimulator.h"
#include "TestSupport.h"
#include "WaitLimits.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

QList<int> statuses(const QSignalSpy &spy)
{
    QList<int> all;
    for (const QList<QVariant> &call : spy)
        all << call.at(0).toInt();
    return all;
}

// The link of each controller kind: 0 energizer controller, 1 node controller,
// 2 sensor unit.
std::unique_ptr<Client> makeClient(int type)
{
    if (type == 0)
        return std::make_unique<ClientQX5>(type, nullptr);
    if (type == 1)
        return std::make_unique<ClientQX5NC>(type, nullptr);
    return std::make_unique<ClientQX5TW>(type, nullptr);
}

// Aimed at the simulator on loopback, not yet connected.
void aimAt(Client &client, int port)
{
    client.setBufferParameters(32, 32);
    client.setHost("127.0.0.1");
    client.setPort(port);
}

template <typename Link>
std::unique_ptr<Link> makeClient(int type, int port)
{
    auto client = std::make_unique<Link>(type, nullptr);
    aimAt(*client, port);
    return client;
}

// A logging station's link to a controller of one energizer that pushes only
// when told and is never polled, reopened `reconnectMs` after a close; the
// link is made, not yet connected.
struct QuietLoggedLink
{
    explicit QuietLoggedLink(int reconnectMs)
        : log(dir.file("Log.txt"))
    {
        log.setEnabled(true);
        Intervals intervals = Intervals::current();
        intervals.pollStartMs = 600000;
        intervals.reconnectMs = reconnectMs;
        Intervals::setCurrent(intervals);
        client = makeClient<ClientQX5>(0, sim.port());
    }

    // The link's own system-error lines that say `words`.
    QStringList linesSaying(const QString &words)
    {
        const QString source = QString("SystemError;Link 127.0.0.1:%1;").arg(sim.port());
        QStringList said;
        for (const QString &line : log.readLog().filter(words)) {
            if (line.startsWith(source))
                said << line;
        }
        return said;
    }

    TempAppDir dir;
    Logger log;
    ControllerSimulator sim{{"--kind", "qx5", "--push-ms", "0", "--energizers", "1", "--iocards", "0"}};
    std::unique_ptr<ClientQX5> client;
};

DeviceData zeroRow()
{
    return DeviceData(32, 0);
}

} // namespace

class TestClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void constructionDefaults_data();
    void constructionDefaults();
    void metatypes();
    void linkAnswersWithoutTheClientThread();
    void untakenReportsCloseTheLinkUntilTaken();
    void nestedEventLoopKeepsTheBound();
    void wireBytes_data();
    void wireBytes();
    void helloTextIsConfigurable_data();
    void helloTextIsConfigurable();
    void sweepFillsRowsByAddress();
    void firstValidFrameEstablishesTheLink_data();
    void firstValidFrameEstablishesTheLink();
    void heartbeatFollowsTheMonotonicClock_data();
    void heartbeatFollowsTheMonotonicClock();
    void unansweredPollReopensTheLink();
    void unansweredPollsBackOff();
    void peerThatReadsNothingIsClosed();
    void splitAndCoalescedReads();
    void lyingLengthLeavesTheTable();
    void unfinishedFrameIsDroppedInTime();
    void droppedFrameIsLogged();
    void peerCloseIsHandledOnce();
    void unitDisconnectIsHandledOnce();
    void refusedConnection();
    void sensorUnitPublishesItsTable();
    void nodeControllerRecords();
    void destructionEmitsNothing();
    void sendRequestWithoutLinkSendsNothing();

private:
    // The link thread reads the clocks too. The monotonic clock is only ever
    // moved forward.
    std::atomic<qint64> m_wallOffsetSecs{0};
    std::atomic<qint64> m_monotonicOffsetMs{0};
    std::atomic<int> m_monotonicReads{0};
};

void TestClient::initTestCase()
{
    QVERIFY2(ControllerSimulator::isBuilt(), "controller simulator not built");
    Clock::setSource([this] { return QDateTime::currentDateTime().addSecs(m_wallOffsetSecs); });
    Clock::setMonotonicSource([this] {
        ++m_monotonicReads;
        return QDeadlineTimer::current().deadline() + m_monotonicOffsetMs;
    });
}

void TestClient::init()
{
    m_wallOffsetSecs = 0;
    // Reopening a link is waited for, never timed: a short pause only makes
    // the wait short.
    Intervals intervals = TestSupport::quickLinkIntervals();
    intervals.reconnectMs = 50;
    Intervals::setCurrent(intervals);
}

void TestClient::cleanupTestCase()
{
    Clock::setSource({});
    Clock::setMonotonicSource({});
    Intervals::setCurrent(Intervals());
}

void TestClient::constructionDefaults_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("port");
    QTest::newRow("energizer controller") << 0 << 6178;
    QTest::newRow("node controller") << 1 << 6180;
    QTest::newRow("sensor unit") << 2 << 6179;
}

void TestClient::constructionDefaults()
{
    QFETCH(int, type);
    QFETCH(int, port);
    const std::unique_ptr<Client> client = makeClient(type);
    QCOMPARE(client->port(), port);
    QCOMPARE(client->status(), Client::NotConnected);
    QCOMPARE(client->host(), QString());
    QCOMPARE(client->deviceRecords(), DeviceDataVector(64, zeroRow()));
}

void TestClient::metatypes()
{
    ClientQX5 client(0, nullptr);
    QVERIFY(QMetaType::type("DeviceData") != QMetaType::UnknownType);
    QCOMPARE(QMetaType::type("DeviceData"), qMetaTypeId<std::vector<uchar>>());
    QCOMPARE(QMetaType::type("DeviceDataVector"), qMetaTypeId<DeviceDataVector>());
    QCOMPARE(QMetaType::type("Client::ClientStatus"), qMetaTypeId<Client::ClientStatus>());
    const QVariant table = QVariant::fromValue(DeviceDataVector(64, zeroRow()));
    QVERIFY(table.canConvert<QVariantList>());
    QCOMPARE(table.value<QSequentialIterable>().size(), 64);
}

// The link reads and answers its controller on its own thread: a client whose
// thread handles no event at all still has each push acknowledged.
void TestClient::linkAnswersWithoutTheClientThread()
{
    Intervals intervals = Intervals::current();
    intervals.pollStartMs = 600000;
    Intervals::setCurrent(intervals);
    ControllerSimulator sim({"--kind", "qx5", "--push-ms", "0", "--energizers", "1", "--iocards", "0"});
    auto client = makeClient<ClientQX5>(0, sim.port());
    client->connectToServer();
    QVERIFY(!sim.waitFor("hello ok").isEmpty());
    QVERIFY(client->findChildren<QTcpSocket *>().isEmpty());

    QThread idle; // never started
    client->moveToThread(&idle);
    QVERIFY(sim.runAndAwaitAck());
    QVERIFY(sim.runAndAwaitAck());
}

// A client thread that stops taking the link's reports while its controller
// pushes: past the bound the link closes instead of holding them all, and opens
// again once the thread has taken them.
void TestClient::untakenReportsCloseTheLinkUntilTaken()
{
    QuietLoggedLink link(100);
    ControllerSimulator &sim = link.sim;
    ClientQX5 *client = link.client.get();
    client->connectToServer();
    QVERIFY(!sim.waitFor("hello ok").isEmpty());

    std::atomic<int> records{0};
    std::atomic<bool> closed{false};
    connect(client, &Client::dataUpdate, client, [&records] { ++records; }, Qt::DirectConnection);
    connect(
        client, &Client::commStatus, client,
        [&closed](Client::ClientStatus status) { closed = closed || status == Client::ClosedByServer; },
        Qt::DirectConnection);
    QThread stalled; // started once the link has given up
    const auto stop = qScopeGuard([&stalled] {
        stalled.quit();
        stalled.wait();
    });
    client->moveToThread(&stalled);
    const auto disconnected = [&sim] {
        return sim.takenLines().contains("disconnected") || sim.pendingLines().contains("disconnected");
    };
    for (int pushes = 0; pushes < 500000 && !disconnected(); pushes += 1000)
        sim.run("pushes 1000");
    QTRY_VERIFY_WITH_TIMEOUT(disconnected(), WaitLimit::simulatorAnswerMs);

    stalled.start();
    QTRY_VERIFY_WITH_TIMEOUT(closed, WaitLimit::simulatorAnswerMs);
    QVERIFY(!sim.waitFor("hello ok").isEmpty());
    // One record a push: the link held no more than its bound and the read that
    // passed it (without the bound, all 500,000).
    QVERIFY2(records > int(Client::MaxWaitingReports) / 2
                 && records <= int(Client::MaxWaitingReports) + Client::ReadSize,
             qPrintable(QString("%1 records handed on").arg(records)));
    QCOMPARE(link.linesSaying("has not taken").size(), 1);
}

// A slot that holds the client's thread in a nested event loop (a dialog, say)
// while the controller pushes on: the batches the loop takes in wait unpublished,
// and count against the bound all the same; the link closes.
void TestClient::nestedEventLoopKeepsTheBound()
{
    QuietLoggedLink link(100);
    ControllerSimulator &sim = link.sim;
    ClientQX5 *client = link.client.get();
    const auto disconnected = [&sim] {
        return sim.takenLines().contains("disconnected") || sim.pendingLines().contains("disconnected");
    };
    int records = 0;
    bool held = false;
    bool released = false;
    // The first record, the push that answers the hello, is held.
    connect(client, &Client::dataUpdate, this, [&] {
        ++records;
        if (held)
            return;
        held = true;
        // Each script line is waited for in an event loop of its own.
        for (int pushes = 0; pushes < 500000 && !disconnected(); pushes += 1000)
            sim.run("pushes 1000");
        released = true;
    });
    QSignalSpy status(client, &Client::commStatus);
    client->connectToServer();
    QTRY_VERIFY_WITH_TIMEOUT(released, 120000);
    QVERIFY(disconnected());
    // One record a push: what the loop held, and no more than the bound and
    // the read that passed it (without the bound, all 500,000).
    QVERIFY2(records > int(Client::MaxWaitingReports) / 2 && records <= int(Client::MaxWaitingReports) + Client::ReadSize,
             qPrintable(QString("%1 records held").arg(records)));
    QTRY_VERIFY_WITH_TIMEOUT(statuses(status).contains(Client::ClosedByServer), WaitLimit::simulatorAnswerMs);
    QCOMPARE(link.linesSaying("has not taken").size(), 1);
    // Published, the reports let the link open again.
    QVERIFY(!sim.waitFor("hello ok").isEmpty());
}

void TestClient::wireBytes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("expected");
    QTest::newRow("hello, energizer controller") << "qx5" << "hello" << "00000001000f012b000000080856454c4b4f525158";
    QTest::newRow("hello, sensor unit") << "tws" << "hello" << "00000001000f012b000000080856454c4b4f525158";
    QTest::newRow("hello, node controller") << "twnc" << "hello" << "00000001000f012b000000080856454c4b4f524e43";
    QTest::newRow("acknowledgement of a push") << "qx5" << "ack" << "000100010000015a";
    QTest::newRow("first poll request") << "qx5" << "poll" << "000000010006010300200020";
    QTest::newRow("energizer 5") << "qx5" << "command 5 3 0 3" << "00000001000f0110000000080805000503000300";
    QTest::newRow("energizer 32") << "qx5" << "command 32 1 2 0" << "00000001000f0110000000080820000501020000";
    QTest::newRow("I/O card 40") << "qx5" << "command 40 0 129 0" << "00000001000f011000000008082800078100";
    QTest::newRow("I/O card 33") << "qx5" << "command 33 0 2 0" << "00000001000f011000000008082100070200";
    QTest::newRow("sensor unit clear") << "tws" << "command 7 1 2 0" << "00000001000f0110000000080800000500000300";
}

void TestClient::wireBytes()
{
    QFETCH(QString, kind);
    QFETCH(QString, action);
    QFETCH(QString, expected);
    ControllerSimulator sim({"--kind", kind, "--push-ms", "0"});
    QVERIFY(sim.port() > 0);
    const int type = kind == "qx5" ? 0 : kind == "twnc" ? 1 : 2;
    if (type == 0) {
        // No sweep in this test unless it asks for the poll request.
        Intervals intervals = Intervals::current();
        intervals.pollStartMs = action == "poll" ? 30 : 600000;
        Intervals::setCurrent(intervals);
    }
    const std::unique_ptr<Client> client = makeClient(type);
    aimAt(*client, sim.port());
    client->connectToServer();
    const QString hello = sim.nextFrame();
    if (action == "hello") {
        QCOMPARE(hello, expected);
        return;
    }
    // Only the energizer controller's push (sent on the hello) is acknowledged.
    const QString ack = type == 0 ? sim.nextFrame() : QString();
    if (action == "ack") {
        QCOMPARE(ack, expected);
        return;
    }
    if (action == "poll") {
        QCOMPARE(sim.nextFrame(), expected);
        return;
    }
    const QStringList args = action.split(' ');
    client->sendRequest(args.at(1).toInt(), quint8(args.at(2).toInt()), quint8(args.at(3).toInt()),
                        quint8(args.at(4).toInt()));
    QCOMPARE(sim.nextFrame(), expected);
}

void TestClient::helloTextIsConfigurable_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("answer");
    QTest::newRow("the text the controller knows") << QByteArray("SITE0001") << "hello ok";
    QTest::newRow("another text") << QByteArray("SITE0002") << "hello refused";
}

void TestClient::helloTextIsConfigurable()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, answer);
    ControllerSimulator sim({"--kind", "tws", "--push-ms", "0", "--hello", "SITE0001"});
    auto client = makeClient<ClientQX5TW>(2, sim.port());
    client->setHelloText(text);
    client->connectToServer();
    QCOMPARE(sim.waitFor("hello "), answer);
    QCOMPARE(sim.takenLines().filter("recv ").first().section(' ', 2), LinkFrames::hello(text).toHex());
}

void TestClient::sweepFillsRowsByAddress()
{
    ControllerSimulator sim({"--kind", "qx5", "--push-ms", "0", "--energizers", "3", "--iocards", "2"});
    auto client = makeClient<ClientQX5>(0, sim.port());
    QSignalSpy status(client.get(), &Client::commStatus);
    QSignalSpy table(client.get(), &Client::tcpInUpdate);
    client->connectToServer();
    QVERIFY(table.wait(WaitLimit::simulatorAnswerMs));

    QList<int> registers;
    for (QString frame = sim.nextFrame(); !frame.isEmpty(); frame = sim.nextFrame()) {
        if (frame.mid(14, 2) == "03")
            registers << frame.mid(16, 4).toInt(nullptr, 16);
        if (registers.size() == 64)
            break;
    }
    QList<int> expected{32};
    for (int k = 1; k < 64; ++k)
        expected << 32 * k;
    QCOMPARE(registers, expected);

    QVERIFY(client->isDataValid());
    QCOMPARE(client->energizerCount(), 3);
    QCOMPARE(client->ioCardCount(), 2);
    const DeviceDataVector rows = table.first().at(0).value<DeviceDataVector>();
    QCOMPARE(rows.size(), 64);
    QCOMPARE(rows.at(0), rows.at(1));
    for (int k = 1; k < 64; ++k)
        QCOMPARE(int(rows.at(k).at(0)), k);
    QCOMPARE(client->deviceRecords(), rows);

    // From connecting to data: 0, 5, then reads (3, 6 ...) and 7 at the sweep's end.
    const QList<int> seen = statuses(status);
    QCOMPARE(seen.mid(0, 2), (QList<int>{Client::Connecting, Client::Connected}));
    QCOMPARE(seen.at(2), int(Client::Receiving));
    QCOMPARE(seen.last(), int(Client::DataUpdated));
    QCOMPARE(seen.count(Client::DataUpdated), 1);
    for (int s : seen.mid(2))
        QVERIFY(s == Client::Receiving || s == Client::Processing || s == Client::DataUpdated);

    // Asking to connect while connected leaves the link alone but starts the
    // energizer controller's data afresh.
    status.clear();
    client->connectToServer();
    QTRY_VERIFY_WITH_TIMEOUT(!client->isDataValid(), WaitLimit::simulatorAnswerMs);
    QVERIFY(status.isEmpty());
    QCOMPARE(client->deviceRecords(), rows);
}

void TestClient::firstValidFrameEstablishesTheLink_data()
{
    QTest::addColumn<QStringList>("controller");
    QTest::addColumn<bool>("answers");
    QTest::newRow("energizer controller") << QStringList{"--kind", "qx5"} << true;
    QTest::newRow("sensor unit") << QStringList{"--kind", "tws"} << true;
    QTest::newRow("node controller") << QStringList{"--kind", "twnc", "--hello", "VELKORNC"} << true;
    // A device identification is no status: the push after it is the answer.
    QTest::newRow("identification first") << QStringList{"--kind", "tws", "--identify"} << true;
    QTest::newRow("hello refused, closed at once") << QStringList{"--kind", "tws", "--hello", "ELSEWHRE"} << false;
}

// The link is up at the controller's first valid frame on a connection, once,
// before anything that frame brings; a connect alone is not an answer.
void TestClient::firstValidFrameEstablishesTheLink()
{
    QFETCH(QStringList, controller);
    QFETCH(bool, answers);
    ControllerSimulator sim(controller + QStringList{"--push-ms", "0"});
    const int type = controller.at(1) == "qx5" ? 0 : controller.at(1) == "twnc" ? 1 : 2;
    const std::unique_ptr<Client> client = makeClient(type);
    aimAt(*client, sim.port());
    QStringList heard;
    connect(client.get(), &Client::commStatus, this, [&heard](Client::ClientStatus value) {
        if (value != Client::Receiving && value != Client::Processing)
            heard << QString("status %1").arg(int(value));
    });
    connect(client.get(), &Client::linkEstablished, this, [&heard] { heard << "established"; });
    connect(client.get(), &Client::dataUpdate, this, [&heard] { heard << "record"; });
    connect(client.get(), &Client::tcpInUpdate, this, [&heard] { heard << "table"; });
    client->connectToServer();
    if (!answers) {
        // Two connections closed at once: none was an answer.
        QTRY_VERIFY_WITH_TIMEOUT(heard.count("status 2") >= 2, WaitLimit::simulatorAnswerMs);
        QVERIFY(!heard.contains("established"));
        QCOMPARE(heard.mid(0, 3), (QStringList{"status 0", "status 5", "status 2"}));
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(heard.contains("record") || heard.contains("table"), WaitLimit::simulatorAnswerMs);
    QCOMPARE(heard.mid(0, 3), (QStringList{"status 0", "status 5", "established"}));
    sim.run("push");
    sim.run("push");
    QTRY_VERIFY_WITH_TIMEOUT(heard.count("record") + heard.count("table") >= 3, WaitLimit::simulatorAnswerMs);
    QCOMPARE(heard.count("established"), 1);

    // A new connection is a new answer.
    heard.clear();
    sim.run("drop");
    QTRY_VERIFY_WITH_TIMEOUT(heard.contains("established"), WaitLimit::simulatorAnswerMs);
    QCOMPARE(heard.mid(heard.indexOf("status 0"), 3), (QStringList{"status 0", "status 5", "established"}));
}

void TestClient::heartbeatFollowsTheMonotonicClock_data()
{
    QTest::addColumn<int>("wallStepSecs");
    QTest::newRow("wall clock steady") << 0;
    QTest::newRow("wall clock set forward 1 h") << 3600;
    QTest::newRow("wall clock set back 1 h") << -3600;
}

// A silent controller is dropped when the heartbeat limit has passed on the
// monotonic clock, whatever is done to the wall clock meanwhile, and the link
// reconnects.
void TestClient::heartbeatFollowsTheMonotonicClock()
{
    QFETCH(int, wallStepSecs);
    ControllerSimulator sim({"--kind", "tws", "--push-ms", "0"});
    auto client = makeClient<ClientQX5TW>(2, sim.port());
    QSignalSpy status(client.get(), &Client::commStatus);
    client->connectToServer();
    QVERIFY(!sim.waitFor("hello ok").isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(client->status(), Client::DataUpdated, WaitLimit::simulatorAnswerMs);
    sim.run("silent on");
    status.clear();

    m_wallOffsetSecs = wallStepSecs;
    // Within the limit, heartbeat checks come and go without a word: each reads
    // the clock. The room left is half the limit: the real time from the last
    // answer to here and through three checks, however busy the machine, stays
    // inside it.
    constexpr int roomMs = Client::HeartbeatLimitSecs * 1000 / 2;
    m_monotonicOffsetMs += Client::HeartbeatLimitSecs * 1000 - roomMs;
    const int reads = m_monotonicReads;
    QTRY_VERIFY_WITH_TIMEOUT(m_monotonicReads >= reads + 3, WaitLimit::simulatorAnswerMs);
    QCOMPARE(client->status(), Client::DataUpdated);
    QVERIFY(status.isEmpty());

    m_monotonicOffsetMs += roomMs;
    QTRY_VERIFY_WITH_TIMEOUT(statuses(status).contains(Client::ClosedByServer), WaitLimit::simulatorAnswerMs);
    // The next attempt may follow at once: the close is what came first.
    QCOMPARE(statuses(status).mid(0, 2), (QList<int>{Client::HeartbeatTimedOut, Client::ClosedByServer}));
    QVERIFY(!sim.waitFor("disconnected").isEmpty());

    // Reconnected after the (scaled) reconnect delay.
    QTRY_COMPARE_WITH_TIMEOUT(client->status(), Client::Connected, WaitLimit::linkConnectMs);
    QCOMPARE(statuses(status).mid(2, 2), (QList<int>{Client::Connecting, Client::Connected}));
    QVERIFY(!sim.waitFor("hello ok").isEmpty());
}

void TestClient::unansweredPollReopensTheLink()
{
    Intervals intervals = Intervals::current();
    // Answered requests must never time out, however busy the machine: one
    // close is counted, so the answers have the station's own patience. The link
    // reopens after its own short pause only.
    intervals.pollReplyTimeoutMs = Intervals().pollReplyTimeoutMs;
    intervals.pollRetryMs = 20;
    intervals.reconnectMs = 600000;
    Intervals::setCurrent(intervals);
    ControllerSimulator sim({"--kind", "qx5", "--push-ms", "0", "--energizers", "2", "--iocards", "1"});
    sim.run("swallow 1");
    auto client = makeClient<ClientQX5>(0, sim.port());
    QSignalSpy status(client.get(), &Client::commStatus);
    QSignalSpy table(client.get(), &Client::tcpInUpdate);
    client->connectToServer();

    QVERIFY(!sim.waitFor("disconnected").isEmpty());
    QVERIFY(!sim.waitFor("hello ok").isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(client->isDataValid(), WaitLimit::simulatorAnswerMs);
    // The loss shows as a close, the new connection as any other; the zeroed
    // table of the close comes before the swept one.
    const QList<int> seen = statuses(status);
    const int closed = seen.indexOf(Client::ClosedByServer);
    QVERIFY(closed > 0);
    QCOMPARE(seen.count(Client::ClosedByServer), 1);
    QCOMPARE(seen.mid(closed, 3), (QList<int>{Client::ClosedByServer, Client::Connecting, Client::Connected}));
    QCOMPARE(table.size(), 2);
    QCOMPARE(table.first().at(0).value<DeviceDataVector>(), DeviceDataVector(64, zeroRow()));
    QCOMPARE(int(table.last().at(0).value<DeviceDataVector>().at(33).at(0)), 33);
}

void TestClient::unansweredPollsBackOff()
{
    TempAppDir dir;
    Logger log(dir.file("Log.txt"));
    log.setEnabled(true);
    Intervals intervals = Intervals::current();
    // Five requests are left unanswered on purpose. An answer a busy machine
    // brings later than this closes the link once more after the ones counted
    // here, with the pause held at its longest, and the sweep is tried again.
    intervals.pollReplyTimeoutMs = 250;
    intervals.pollRetryMs = 20;
    intervals.reconnectMs = 150;
    Intervals::setCurrent(intervals);
    ControllerSimulator sim({"--kind", "qx5", "--push-ms", "0", "--energizers", "2", "--iocards", "1"});
    // Four sweeps go unanswered, the fifth completes.
    sim.run("swallow 4");
    auto client = makeClient<ClientQX5>(0, sim.port());
    client->connectToServer();
    QTRY_VERIFY_WITH_TIMEOUT(client->isDataValid(), 30000);
    const auto pauses = [&log] {
        QStringList said;
        for (const QString &line : log.readLog().filter("poll request unanswered"))
            said << line.section(" opened again in ", 1);
        return said;
    };
    // Doubling from the first pause, held at the reconnect pause.
    QCOMPARE(pauses().mid(0, 4), (QStringList{"20 ms", "40 ms", "80 ms", "150 ms"}));

    // A completed sweep starts the pauses afresh.
    const int before = pauses().size();
    sim.run("swallow 1");
    sim.run("drop");
    QTRY_VERIFY_WITH_TIMEOUT(pauses().size() > before, WaitLimit::simulatorAnswerMs);
    QCOMPARE(pauses().at(before), QString("20 ms"));
    QTRY_VERIFY_WITH_TIMEOUT(client->isDataValid(), 30000);
}

void TestClient::peerThatReadsNothingIsClosed()
{
    QuietLoggedLink link(200);
    ControllerSimulator &sim = link.sim;
    ClientQX5 *client = link.client.get();
    QSignalSpy status(client, &Client::commStatus);
    client->connectToServer();
    QVERIFY(!sim.waitFor("hello ok").isEmpty());
    QVERIFY(sim.runAndAwaitAck());

    // Pushes keep coming while the controller takes none of the acknowledgements:
    // they fill the sockets' buffers, then the station's own.
    sim.run("deaf on");
    const auto closed = [&status] { return statuses(status).contains(Client::ClosedByServer); };
    // What the link read of each burst is handed on before the next: this
    // station keeps up with its controller, which only stopped reading.
    for (int burst = 0; burst < 200 && !closed(); ++burst) {
        sim.run("pushes 20000");
        client->catchUp();
    }
    QTRY_VERIFY_WITH_TIMEOUT(closed(), 30000);
    QCOMPARE(link.linesSaying("takes none of the bytes sent").size(), 1);
    // The next attempt comes on the link's schedule.
    QTRY_VERIFY_WITH_TIMEOUT(
        statuses(status).mid(statuses(status).indexOf(Client::ClosedByServer)).contains(Client::Connecting),
        WaitLimit::simulatorAnswerMs);
}

void TestClient::splitAndCoalescedReads()
{
    ControllerSimulator sim({"--kind", "qx5", "--push-ms", "0", "--energizers", "1", "--iocards", "0"});
    Intervals intervals = Intervals::current();
    intervals.pollStartMs = 600000;
    Intervals::setCurrent(intervals);
    auto client = makeClient<ClientQX5>(0, sim.port());
    QSignalSpy records(client.get(), &Client::dataUpdate);
    client->connectToServer();
    QCOMPARE(sim.nextFrame().mid(14, 2), QString("2b"));
    QCOMPARE(sim.nextFrame(), QString("000100010000015a"));

    // One push over two writes, 50 ms apart, the cut inside its length field.
    sim.run("split 00440001000a015a0100112233445566 5 50");
    QCOMPARE(sim.nextFrame(), QString("004400010000015a"));
    // Three pushes in one write: three acknowledgements, in order.
    sim.run("pushes 3");
    QCOMPARE(sim.nextFrame(), QString("000200010000015a"));
    QCOMPARE(sim.nextFrame(), QString("000300010000015a"));
    QCOMPARE(sim.nextFrame(), QString("000400010000015a"));
    client->catchUp();
    QCOMPARE(records.size(), 5);
    const DeviceData split = records.at(1).at(0).value<DeviceData>();
    QCOMPARE(int(split.at(13)), 0x11);
    QCOMPARE(int(split.at(24)), 0x66);
}

void TestClient::lyingLengthLeavesTheTable()
{
    TempAppDir dir;
    Logger log(dir.file("Log.txt"));
    log.setEnabled(true);
    ControllerSimulator sim({"--kind", "tws", "--push-ms", "0", "--sensors", "2"});
    auto client = makeClient<ClientQX5TW>(2, sim.port());
    QSignalSpy table(client.get(), &Client::tcpInUpdate);
    client->connectToServer();
    QVERIFY(table.wait(WaitLimit::linkConnectMs));
    const DeviceDataVector before = client->deviceRecords();
    QCOMPARE(int(before.at(1).at(0)), 2);

    table.clear();
    // A push of nine sensors whose count claims more bytes than the frame has,
    // then register writes of row 5 whose length fields lie both ways; the
    // second leaves six bytes that cannot start a frame, skipped up to the next
    // header (none in them).
    sim.run("raw 000000010007015a0900ffffff");
    sim.run("raw 000000010029011000a000200001020304050607080910111213141516171819202122232425262728293031320000");
    sim.run("raw 000000010020011000a000200001020304050607080910111213141516171819202122232425262728293031");
    QTRY_VERIFY_WITH_TIMEOUT(!log.readLog().filter("cannot start a frame").isEmpty(), WaitLimit::simulatorAnswerMs);
    // The next true push is the sentinel: the frames before it changed nothing.
    sim.run("sensor 1 e0");
    QTRY_VERIFY_WITH_TIMEOUT(!table.isEmpty(), WaitLimit::simulatorAnswerMs);
    QCOMPARE(table.size(), 1);
    DeviceDataVector expected = before;
    expected[0][1] = 0xE0;
    QCOMPARE(client->deviceRecords(), expected);

    QSignalSpy status(client.get(), &Client::commStatus);
    sim.run("drop"); // a fresh connection starts with a clean buffer
    QTRY_VERIFY_WITH_TIMEOUT(statuses(status).contains(Client::ClosedByServer), WaitLimit::simulatorAnswerMs);
    QTRY_COMPARE_WITH_TIMEOUT(client->status(), Client::DataUpdated, WaitLimit::linkConnectMs);
    QCOMPARE(int(client->deviceRecords().at(1).at(1)), 0xFF);
}

void TestClient::unfinishedFrameIsDroppedInTime()
{
    Intervals intervals = Intervals::current();
    intervals.pollStartMs = 600000;
    intervals.partialFrameMs = 100;
    Intervals::setCurrent(intervals);
    TempAppDir dir;
    Logger log(dir.file("Log.txt"));
    log.setEnabled(true);
    ControllerSimulator sim({"--kind", "qx5", "--push-ms", "0", "--energizers", "1", "--iocards", "0"});
    auto client = makeClient<ClientQX5>(0, sim.port());
    QSignalSpy records(client.get(), &Client::dataUpdate);
    client->connectToServer();
    QVERIFY(!sim.waitFor("hello ok").isEmpty());
    QVERIFY(sim.runAndAwaitAck());
    client->catchUp();
    records.clear();

    // A push that announces 8,000 bytes and brings sixteen.
    sim.run("raw 000000011f3a015a0100aabbccddeeff");
    QTRY_VERIFY_WITH_TIMEOUT(!log.readLog().filter("partial frame").isEmpty(), WaitLimit::simulatorAnswerMs);
    QVERIFY2(log.readLog().filter("partial frame").first().contains("8000 announced"),
             qPrintable(log.readLog().filter("partial frame").first()));
    // The link hears the next push.
    QVERIFY(sim.runAndAwaitAck());
    client->catchUp();
    QCOMPARE(records.size(), 1);
    QCOMPARE(int(records.first().at(0).value<DeviceData>().at(13)), 0x82);
    QVERIFY(client->isLinkUp());
}

void TestClient::droppedFrameIsLogged()
{
    TempAppDir dir;
    Logger log(dir.file("Log.txt"));
    log.setEnabled(true);
    ControllerSimulator sim({"--kind", "twnc", "--push-ms", "0", "--hello", "VELKORNC"});
    auto client = makeClient<ClientQX5NC>(1, sim.port());
    client->connectToServer();
    QVERIFY(!sim.waitFor("hello ok").isEmpty());
    sim.run("raw 000000010003016401");
    const QString source = QString("Link 127.0.0.1:%1").arg(sim.port());
    QTRY_VERIFY_WITH_TIMEOUT(!log.readLog().filter(source).isEmpty(), WaitLimit::simulatorAnswerMs);
    const QString line = log.readLog().filter(source).first();
    QVERIFY2(line.startsWith("SystemError;" + source + ";"), qPrintable(line));
    QVERIFY(line.contains("function code 100"));
    // The identification text never reaches the log.
    QVERIFY(log.readLog().filter("VELKORNC").isEmpty());
}

void TestClient::peerCloseIsHandledOnce()
{
    ControllerSimulator sim({"--kind", "tws", "--push-ms", "0"});
    auto client = makeClient<ClientQX5TW>(2, sim.port());
    client->connectToServer();
    QVERIFY(!sim.waitFor("hello ok").isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(client->status(), Client::DataUpdated, WaitLimit::simulatorAnswerMs);
    QSignalSpy status(client.get(), &Client::commStatus);
    QSignalSpy table(client.get(), &Client::tcpInUpdate);
    int tablesBeforeReconnect = -1;
    connect(client.get(), &Client::commStatus, this, [&](Client::ClientStatus value) {
        if (value == Client::Connecting && tablesBeforeReconnect < 0)
            tablesBeforeReconnect = table.size();
    });
    sim.run("drop");
    // The next attempt to connect is the sentinel: until then the close ran once.
    QTRY_VERIFY_WITH_TIMEOUT(statuses(status).contains(Client::Connecting), WaitLimit::simulatorAnswerMs);
    QCOMPARE(statuses(status).first(), int(Client::ClosedByServer));
    QCOMPARE(statuses(status).mid(1, 1), QList<int>{Client::Connecting});
    QCOMPARE(tablesBeforeReconnect, 1);
    QCOMPARE(table.first().at(0).value<DeviceDataVector>(), DeviceDataVector(64, zeroRow()));
}

void TestClient::unitDisconnectIsHandledOnce()
{
    ControllerSimulator sim({"--kind", "twnc", "--push-ms", "0"});
    auto client = makeClient<ClientQX5NC>(1, sim.port());
    client->connectToServer();
    QVERIFY(!sim.waitFor("hello ok").isEmpty());
    // The push that answers the hello has been published.
    QTRY_COMPARE_WITH_TIMEOUT(client->status(), Client::DataUpdated, WaitLimit::simulatorAnswerMs);
    QSignalSpy status(client.get(), &Client::commStatus);
    QSignalSpy table(client.get(), &Client::tcpInUpdate);
    QMetaObject::invokeMethod(client.get(), "connectionClosedByServer");
    QCOMPARE(statuses(status), QList<int>{Client::ClosedByServer});
    // The station closed it, not the controller.
    QCOMPARE(client->linkEnd().why, QString("Connection closed by the station"));
    QCOMPARE(table.size(), 1);
    QVERIFY(!sim.waitFor("disconnected").isEmpty());
    // The client comes back by itself.
    QVERIFY(!sim.waitFor("hello ok").isEmpty());
}

void TestClient::refusedConnection()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    auto client = makeClient<ClientQX5>(0, port);
    QSignalSpy status(client.get(), &Client::commStatus);
    client->connectToServer();
    QTRY_VERIFY_WITH_TIMEOUT(statuses(status).contains(Client::ClosedByServer), WaitLimit::simulatorAnswerMs);
    // The next attempt may follow at once: the failed one is what came first.
    QCOMPARE(statuses(status).mid(0, 3), (QList<int>{Client::Connecting, Client::SocketError, Client::ClosedByServer}));
    // The system's own words, for the operator, with the address and port tried.
    QCOMPARE(client->linkEnd().why, QString("Connection refused"));
    QCOMPARE(client->linkEnd().host, QString("127.0.0.1"));
    QCOMPARE(client->linkEnd().port, int(port));
    // And tries again after the reconnect delay (the test may hear more than
    // one attempt in one turn of its event loop).
    QTRY_VERIFY_WITH_TIMEOUT(statuses(status).count(Client::Connecting) >= 2, WaitLimit::linkConnectMs);
}

void TestClient::sensorUnitPublishesItsTable()
{
    ControllerSimulator sim({"--kind", "tws", "--push-ms", "0", "--sensors", "3"});
    auto client = makeClient<ClientQX5TW>(2, sim.port());
    QSignalSpy table(client.get(), &Client::tcpInUpdate);
    client->connectToServer();
    QVERIFY(table.wait(WaitLimit::linkConnectMs));
    sim.run("alarm 2");
    QTRY_COMPARE_WITH_TIMEOUT(table.size(), 2, WaitLimit::simulatorAnswerMs);
    const DeviceDataVector rows = table.last().at(0).value<DeviceDataVector>();
    QCOMPARE(rows.size(), 64);
    QCOMPARE(DeviceData(rows.at(0).begin(), rows.at(0).begin() + 2), (DeviceData{1, 0xFF}));
    QCOMPARE(DeviceData(rows.at(1).begin(), rows.at(1).begin() + 2), (DeviceData{2, 0xE0}));
    QCOMPARE(DeviceData(rows.at(2).begin(), rows.at(2).begin() + 2), (DeviceData{3, 0xFF}));
    QCOMPARE(rows.at(3), zeroRow());
    // Nothing is ever answered: the simulator got the hello only.
    sim.run("push");
    QTRY_COMPARE_WITH_TIMEOUT(table.size(), 3, WaitLimit::simulatorAnswerMs);
    QCOMPARE(sim.takenLines().filter("recv ").size(), 1);
}

void TestClient::nodeControllerRecords()
{
    ControllerSimulator sim({"--kind", "twnc", "--push-ms", "0", "--nodes", "2", "--channel-sensors", "3"});
    auto client = makeClient<ClientQX5NC>(1, sim.port());
    QSignalSpy records(client.get(), &Client::dataUpdate);
    client->connectToServer();
    QTRY_COMPARE_WITH_TIMEOUT(records.size(), 2, WaitLimit::simulatorAnswerMs);
    sim.run("alarm 2");
    QTRY_COMPARE_WITH_TIMEOUT(records.size(), 4, WaitLimit::simulatorAnswerMs);
    const DeviceData node2 = records.at(3).at(0).value<DeviceData>();
    QCOMPARE(int(node2.size()), 10 + 3 + 3);
    QCOMPARE(int(node2.at(0)), 2);
    QCOMPARE(int(node2.at(8)), 3);
    QCOMPARE(int(node2.at(10)), 0x01);
    QCOMPARE(client->status(), Client::DataUpdated);
}

void TestClient::destructionEmitsNothing()
{
    ControllerSimulator sim({"--kind", "tws", "--push-ms", "0"});
    auto client = makeClient<ClientQX5TW>(2, sim.port());
    client->connectToServer();
    QVERIFY(!sim.waitFor("hello ok").isEmpty());
    int emitted = 0;
    connect(client.get(), &Client::commStatus, [&emitted] { ++emitted; });
    connect(client.get(), &Client::tcpInUpdate, [&emitted] { ++emitted; });
    QTRY_COMPARE_WITH_TIMEOUT(client->status(), Client::DataUpdated, WaitLimit::simulatorAnswerMs);
    emitted = 0;
    client.reset();
    QCOMPARE(emitted, 0);
    QVERIFY(!sim.waitFor("disconnected").isEmpty());
}

void TestClient::sendRequestWithoutLinkSendsNothing()
{
    ClientQX5 client(0, nullptr);
    QSignalSpy status(&client, &Client::commStatus);
    client.sendRequest(5, 3, 0, 3);
    client.sendBinary(QByteArray(8, 'x'));
    QVERIFY(status.isEmpty());
    QCOMPARE(client.status(), Client::NotConnected);
}

QTEST_GUILESS_MAIN(TestClient)
#include "tst_client.moc"
