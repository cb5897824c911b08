/*
 * Checks how a control unit turns the states of its controller link into status records, loss
 * signals, alarm rows and voltage-series resets. One group of tests feeds a link's history to the
 * unit as a list of ints through setLinkState and compares what a UnitEvents recorder or a signal
 * spy caught. Another attaches a real client that talks over TCP to a local server or a
 * ControllerSimulator, so results arrive later and are awaited. The point where a recorder is made
 * or cleared matters: what the unit said before it is not part of the comparison. The link
 * intervals set in initTestCase hold for the whole run and are put back at the end.
 */
#include "ControllerSimulator.h"
#include "SiteFixture.h"
#include "TestSupport.h"
#include "WaitLimits.h"
#include "base/comms/ClientQX5.h"
#include "base/comms/ClientQX5TW.h"
#include "base/comms/ControlUnitAbstract.h"
#include "base/diagnostics/Clock.h"
#include "base/model/Node.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {

// Everything a unit tells the rest of the station, in the order it said it, for as
// long as the recorder lives.
struct UnitEvents
{
    // The lambdas hold this, so the recorder has to stay where it was built. The context member is
    // the receiver of these connections, so they end with the recorder and a unit may outlive it.
    explicit UnitEvents(ControlUnitAbstract &unit)
    {
        QObject::connect(&unit, &ControlUnitAbstract::comBreaked, &context, [this] { events << "comBreaked"; });
        QObject::connect(&unit, &ControlUnitAbstract::writeVoltageLog, &context, [this](const QString &site, Node *node) {
            events << QStringLiteral("voltage %1 %2").arg(site, node ? "row" : "reset");
        });
        // The number recorded is the raw link state, not the code derived from it: a close by the
        // server appears as "status 2", an update as "status 7" although its code is 0.
        QObject::connect(&unit, &ControlUnitAbstract::commStatus, &context, [this](const ConStatus &status) {
            events << QStringLiteral("status %1").arg(status.linkStatus);
            statuses << status;
        });
        // Just the reason is kept from a row. The prefixes "log" and "linkLost" let one list show
        // both signals and the order between them.
        QObject::connect(&unit, &ControlUnitAbstract::writeAlarmLog, &context,
                         [this](const QString &, const QString &, const QString &reason, const QString &) {
                             alarms << QStringLiteral("log ") + reason;
                         });
        QObject::connect(&unit, &ControlUnitAbstract::linkLost, &context,
                         [this](const QString &reason) { alarms << QStringLiteral("linkLost ") + reason; });
    }
    QObject context;
    QStringList events;
    // The alarm-log rows and link alarms, apart from the events above.
    QStringList alarms;
    // The full records behind the "status n" entries, for tests that look at text or code.
    QList<ConStatus> statuses;
};

// Not a link state: the controller's first valid frame on the connection.
constexpr int Answer = -1;

// Plays one step of a link's life into the unit without a socket. The methods are invoked by name
// through the meta-object, and since the unit lives in the calling thread the call is direct: the
// signals it causes have been emitted by the time this returns, so callers compare at once without
// an event loop.
void setLinkState(ControlUnitAbstract &unit, int value)
{
    // The answer is no ClientStatus, so it goes in by its own method. A test can therefore not
    // pass -1 as a link state here.
    if (value == Answer)
        QVERIFY(QMetaObject::invokeMethod(&unit, "linkEstablished"));
    else
        QVERIFY(
            QMetaObject::invokeMethod(&unit, "connStatus", Q_ARG(Client::ClientStatus, Client::ClientStatus(value))));
}

// A free port of 127.0.0.1 that refuses connections.
quint16 refusingPort()
{
    // Listening without a port number lets the system choose a free one. The probe closes when the
    // function returns, which is what makes the port refuse afterwards.
    QTcpServer probe;
    // Zero tells the caller that no port was found; callers check for it.
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    return probe.serverPort();
}

} // namespace

// Qt Test runs the private slots in the order declared, with initTestCase before and
// cleanupTestCase after the rest. A slot ending in _data fills the table for the slot of the same
// name, which then runs once per row, with a new unit for that row.
class TestControlUnit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void construction();
    void linkStateBecomesConStatus_data();
    void linkStateBecomesConStatus();
    void valuesBeyondTheLinkStates();
    void extraSignalsGoFirst_data();
    void extraSignalsGoFirst();
    void oneLossOneCloseWork_data();
    void oneLossOneCloseWork();
    void lostLinkIsOneAlarmAndItsReturnOneRow_data();
    void lostLinkIsOneAlarmAndItsReturnOneRow();
    void withoutClient();
    void siteNameIsColumnZero();
    void destructionResetsTheVoltageSeriesOnce();
    void connectHandsTheSettingsToTheLink();
    void linkStateArrivesOverTcp();
    void unheardControllerIsOneAlarmUntilItAnswers_data();
    void unheardControllerIsOneAlarmUntilItAnswers();
    void setHostReopensTheLink();

private:
    // Shared by the tests and passed to units by pointer; as members they outlive the units made
    // inside a test. A test that renames its site uses a node of its own, so these keep their
    // name.
    Node m_site{QStringLiteral("North")};
    Node m_state{QStringLiteral("North")};
};

void TestControlUnit::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so a missing simulator shows as one
    // clear message instead of a series of timeouts.
    QVERIFY2(ControllerSimulator::isBuilt(), "controller simulator not built");
    Intervals::setCurrent(TestSupport::quickLinkIntervals());
}

void TestControlUnit::cleanupTestCase()
{
    // The intervals are a global setting, so the defaults are put back for whatever runs later in
    // the process.
    Intervals::setCurrent(Intervals());
}

void TestControlUnit::construction()
{
    TestSiteUnit unit(&m_site, &m_state, QUuid::createUuid(), ControlUnitAbstract::TWNC);
    QCOMPARE(unit.siteType(), ControlUnitAbstract::TWNC);
    QCOMPARE(unit.client(), nullptr);
    QCOMPARE(unit.stateModel, nullptr);
    QCOMPARE(unit.siteModel, nullptr);
    QCOMPARE(unit.host(), QString());
    QVERIFY(!unit.alarmSensorMode());
    QVERIFY(!unit.reverseLogic());
    // Arguments of these types travel through queued signals and invocations by name, which need
    // the type names known to the meta-type system. A constructed unit is expected to be enough
    // for that.
    for (const char *name : {"Node", "Node*", "CommandSend", "Client::ClientStatus", "ConStatus"})
        QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);
    // Pins the numeric value of a site type, since the table of extraSignalsGoFirst gives site
    // types as plain numbers.
    QCOMPARE(QMetaEnum::fromType<ControlUnitAbstract::SiteType>().valueToKey(2), "TWS");
    unit.setReverseLogic(true);
    unit.setAlarmSensorMode(true);
    QVERIFY(unit.reverseLogic());
    QVERIFY(unit.alarmSensorMode());
}

void TestControlUnit::linkStateBecomesConStatus_data()
{
    // The history in "before" is played first and then linkState, whose status is the one
    // compared. The history matters: state 2 reads "Link lost" after an answer, but "Link not
    // established" if the controller was never heard.
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<int>("linkState");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("styleSheet");
    const QString yellow = "background-color:yellow;";
    const QString red = "background-color:red;";
    // Connecting, then connected, but with no valid frame yet; such a link does not count as
    // having been up.
    const QList<int> reached{0, 5};
    QTest::newRow("connecting") << QList<int>() << 0 << 1 << "Try to connect" << yellow;
    // The same path with the controller's answer and an update added, so a later 1 or 2 is the
    // loss of a working link.
    const QList<int> up{0, 5, Answer, 7};
    // While the site's link alarm stands, the strip reads as its row (without a link,
    // no one is known to have ended it).
    QTest::newRow("heartbeat timed out") << up << 1 << 2 << "Link lost" << red;
    QTest::newRow("closed by server") << up << 2 << 2 << "Link lost" << red;
    QTest::newRow("connected, never answered") << reached << 2 << 2 << "Link not established" << red;
    QTest::newRow("closed, the controller never reached") << QList<int>{0, 4} << 2 << 2 << "Link not established"
                                                         << red;
    // The first attempt got as far as a connect and was closed, the second failed. A connect on an
    // earlier attempt does not turn the text into "Link lost", because no answer came with it.
    QTest::newRow("closed, reached on an earlier attempt") << QList<int>{0, 5, 2, 0, 4} << 2 << 2
                                                          << "Link not established" << red;
    QTest::newRow("receiving keeps the neutral code") << reached << 3 << 8 << "Getting Data" << QString();
    // State 4 alone still reads as an error; the alarm text appears with the close that follows,
    // as in the row above that plays 0, 4 and then 2.
    QTest::newRow("socket error") << QList<int>{0} << 4 << 2 << "Error" << red;
    QTest::newRow("connected") << QList<int>{0} << 5 << 1 << "Connected" << QString();
    QTest::newRow("processing") << reached << 6 << 1 << "Updating" << QString();
    QTest::newRow("updated") << reached << 7 << 0 << "Updated" << QString();
    QTest::newRow("not connected") << QList<int>() << 8 << 8 << "Not Connected" << QString();
    QTest::newRow("9") << QList<int>() << 9 << 8 << "Not definied" << QString();
    QTest::newRow("15") << QList<int>() << 15 << 8 << "Not definied" << QString();
}

void TestControlUnit::linkStateBecomesConStatus()
{
    QFETCH(QList<int>, before);
    QFETCH(int, linkState);
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(QString, styleSheet);
    TestSiteUnit unit(&m_site, &m_state);
    for (int state : before)
        setLinkState(unit, state);
    // Made after the history, so the single signal expected below belongs to the state under test.
    QSignalSpy spy(&unit, &ControlUnitAbstract::commStatus);
    setLinkState(unit, linkState);
    QCOMPARE(spy.size(), 1);
    const ConStatus status = spy.first().at(0).value<ConStatus>();
    QCOMPARE(status.linkStatus, linkState);
    QCOMPARE(status.code, code);
    QCOMPARE(status.text, text);
    QCOMPARE(status.styleSheet, styleSheet);
}

void TestControlUnit::valuesBeyondTheLinkStates()
{
    // Goes straight to the conversion, because setLinkState would take -1 for an answer. An
    // unknown number falls back to the neutral code 8 but is kept in linkStatus.
    for (int value : {-1, 16, 1000}) {
        const ConStatus status = ConStatus::fromLinkStatus(value);
        QCOMPARE(status.code, 8);
        QCOMPARE(status.linkStatus, value);
        QCOMPARE(status.text, QString("Not definied"));
        QCOMPARE(status.styleSheet, QString());
    }
}

void TestControlUnit::extraSignalsGoFirst_data()
{
    QTest::addColumn<int>("siteType");
    QTest::addColumn<int>("linkState");
    QTest::addColumn<QStringList>("events");
    // The expected lists fix the order as well as the content: the loss signal comes before the
    // status that reports it. The unit has no history here, so a first state of 1 or 2 already
    // counts as a loss.
    QTest::newRow("heartbeat lost") << 2 << 1 << QStringList{"comBreaked", "status 1"};
    QTest::newRow("closed by server") << 3 << 2 << QStringList{"comBreaked", "status 2"};
    QTest::newRow("socket error is no loss of its own") << 1 << 4 << QStringList{"status 4"};
    // Of the three site types tried, type 1 starts a voltage series at the connect, and its reset
    // comes before the status. Types 2 and 3 send the status alone.
    QTest::newRow("connected energizer site") << 1 << 5 << QStringList{"voltage 127.0.0.7 reset", "status 5"};
    QTest::newRow("connected sensor site") << 2 << 5 << QStringList{"status 5"};
    QTest::newRow("connected node site") << 3 << 5 << QStringList{"status 5"};
    QTest::newRow("updated") << 1 << 7 << QStringList{"status 7"};
}

void TestControlUnit::extraSignalsGoFirst()
{
    QFETCH(int, siteType);
    QFETCH(int, linkState);
    QFETCH(QStringList, events);
    TestSiteUnit unit(&m_site, &m_state, QUuid::createUuid(), ControlUnitAbstract::SiteType(siteType));
    // The host is the address that the voltage event carries, so it has to be set before the link
    // state is played.
    unit.setHost("127.0.0.7");
    UnitEvents seen(unit);
    setLinkState(unit, linkState);
    QCOMPARE(seen.events, events);
}

void TestControlUnit::lostLinkIsOneAlarmAndItsReturnOneRow_data()
{
    QTest::addColumn<QList<int>>("linkStates");
    QTest::addColumn<QStringList>("alarms");
    // A loss leaves two entries, the log row and then the linkLost signal; a return leaves one,
    // the row. So "lost + back + lost" stands for five entries.
    const QStringList lost{"log Link lost", "linkLost Link lost"};
    const QStringList unreached{"log Link not established", "linkLost Link not established"};
    const QStringList back{"log Link restored"};
    const int A = Answer;
    QTest::newRow("never reached, refused") << QList<int>{0, 4, 2, 0, 4, 2, 0, 4, 2} << unreached;
    QTest::newRow("never reached, then answers") << QList<int>{0, 4, 2, 0, 4, 2, 0, 5, A, 7} << unreached + back;
    // State 1 raises the alarm as a close would. With no answer before it the reason is "Link not
    // established", and the repeats add nothing while the alarm stands.
    QTest::newRow("attempt that hangs") << QList<int>{0, 1, 1, 1} << unreached;
    QTest::newRow("accepted and closed at once") << QList<int>{0, 5, 2, 0, 5, 2, 0, 5, 2} << unreached;
    // Even an update (7) does not end the alarm; the row for the return is tied to the answer,
    // which this history lacks.
    QTest::newRow("a connect is not an answer") << QList<int>{0, 5, 2, 0, 5, 7} << unreached;
    QTest::newRow("heartbeat, then the close") << QList<int>{0, 5, A, 7, 1, 2} << lost;
    QTest::newRow("lost, then accepted and closed at once") << QList<int>{0, 5, A, 7, 2, 0, 5, 2, 0, 5, 2, 0, 5, 2}
                                                            << lost;
    QTest::newRow("failed attempts, then back") << QList<int>{0, 5, A, 7, 2, 0, 4, 2, 0, 4, 2, 0, 5, A, 7}
                                                << lost + back;
    // Traced: the first 2 raises the alarm, the answer in the second attempt ends it, the 1 raises
    // a new one, and the last 2 finds that one standing and stays silent.
    QTest::newRow("lost, back, lost again") << QList<int>{0, 5, A, 7, 2, 0, 5, A, 7, 1, 2} << lost + back + lost;
}

// A site whose controller is not heard is one alarm, whatever follows until the
// controller speaks again: "Link lost" for a link that was up, "Link not
// established" for one that never was. The controller's return is one row, at
// its first valid frame, not at the connect.
void TestControlUnit::lostLinkIsOneAlarmAndItsReturnOneRow()
{
    QFETCH(QList<int>, linkStates);
    QFETCH(QStringList, alarms);
    TestSiteUnit unit(&m_site, &m_state, QUuid::createUuid(), ControlUnitAbstract::TWS);
    unit.setAddress(QStringLiteral("127.0.0.1"), 6179);
    UnitEvents seen(unit);
    // The recorder drops the row's second argument, so a spy keeps it for the check of the link's
    // address below.
    QSignalSpy rows(&unit, &ControlUnitAbstract::writeAlarmLog);
    for (int state : linkStates)
        setLinkState(unit, state);
    QCOMPARE(seen.alarms, alarms);
    for (const QList<QVariant> &row : qAsConst(rows))
        QCOMPARE(row.at(1).toString(), QStringLiteral("Link 127.0.0.1:6179"));
}

void TestControlUnit::oneLossOneCloseWork_data()
{
    // "losses" counts comBreaked and "seriesStarted" the voltage resets. A connect starts a series
    // unless a loss is standing, and a loss is reported once until an answer ends it.
    QTest::addColumn<QList<int>>("linkStates");
    QTest::addColumn<int>("losses");
    QTest::addColumn<int>("seriesStarted"); // voltage series begun at a connect
    const int A = Answer;
    QTest::newRow("heartbeat, then the close") << QList<int>{0, 5, A, 7, 1, 2} << 1 << 1;
    QTest::newRow("failed attempts to reconnect") << QList<int>{0, 5, A, 7, 2, 0, 4, 2, 0, 4, 2, 0, 4, 2} << 1 << 1;
    QTest::newRow("the unit's disconnect while lost") << QList<int>{0, 5, A, 7, 1, 2, 2} << 1 << 1;
    // The loss ended the series; the answer after it carries on.
    QTest::newRow("lost, back, lost again") << QList<int>{0, 5, A, 7, 2, 0, 5, A, 7, 1, 2} << 2 << 1;
    QTest::newRow("lost, then accepted and closed at once") << QList<int>{0, 5, A, 7, 2, 0, 5, 2, 0, 5, 2} << 1 << 1;
    // One loss is reported although nothing was ever up, and no series begins because no state 5
    // occurs.
    QTest::newRow("never connected, refused") << QList<int>{0, 4, 2, 0, 4, 2} << 1 << 0;
    QTest::newRow("accepted and closed at once from the start") << QList<int>{0, 5, 2, 0, 5, 2, 0, 5, 2} << 1 << 1;
}

void TestControlUnit::oneLossOneCloseWork()
{
    QFETCH(QList<int>, linkStates);
    QFETCH(int, losses);
    QFETCH(int, seriesStarted);
    TestSiteUnit unit(&m_site, &m_state, QUuid::createUuid(), ControlUnitAbstract::QX5);
    UnitEvents seen(unit);
    for (int state : linkStates)
        setLinkState(unit, state);
    QCOMPARE(seen.events.count("comBreaked"), losses);
    // The filter matches on part of the string, so the host, which is not set here, does not
    // matter.
    QCOMPARE(seen.events.filter("reset").size(), seriesStarted);
    // The strip still hears every state.
    QCOMPARE(seen.statuses.size(), linkStates.size() - linkStates.count(Answer));
}

void TestControlUnit::withoutClient()
{
    TestSiteUnit unit(&m_site, &m_state);
    UnitEvents seen(unit);
    // With no client attached, both calls must return quietly and send no status.
    unit.connect();
    unit.disconnect();
    QVERIFY(seen.events.isEmpty());
    // Host and port are kept for the link to come.
    unit.setHost("127.0.0.9");
    unit.setPort(6178);
    QCOMPARE(unit.host(), QString("127.0.0.9"));
    QCOMPARE(unit.port(), 6178);
    QVERIFY(seen.events.isEmpty());
    // Asked outright, a unit without a client still answers, with state 8.
    unit.requestConstatus();
    QCOMPARE(seen.events, QStringList{"status 8"});
    QCOMPARE(seen.statuses.first().text, QString("Not Connected"));
}

void TestControlUnit::siteNameIsColumnZero()
{
    // A local node, because it is renamed below. The second name must show at once, so the unit
    // has to read column 0 when asked and not keep a copy from its construction.
    Node site(QStringLiteral("East gate"));
    TestSiteUnit unit(&site, &m_state);
    QCOMPARE(unit.siteName(), QString("East gate"));
    site.setData(0, QStringLiteral("West gate"));
    QCOMPARE(unit.siteName(), QString("West gate"));
    // A unit without a site node gives an empty name.
    TestSiteUnit noSite(nullptr, &m_state);
    QCOMPARE(noSite.siteName(), QString());
}

void TestControlUnit::destructionResetsTheVoltageSeriesOnce()
{
    auto unit = std::make_unique<TestSiteUnit>(&m_site, &m_state);
    unit->setHost("127.0.0.2");
    // Created without a parent, so its end can come only from the unit it is attached to. The
    // QPointer turns null when the client is deleted, which the last check uses as proof of that
    // ownership.
    QPointer<Client> client = new ClientQX5(0, nullptr);
    unit->attachClient(client);
    QSignalSpy voltage(unit.get(), &ControlUnitAbstract::writeVoltageLog);
    // The link was never opened, yet destruction still sends one reset. The spy keeps its records
    // after the unit is gone.
    unit.reset();
    QCOMPARE(voltage.size(), 1);
    QCOMPARE(voltage.first().at(0).toString(), QString("127.0.0.2"));
    QCOMPARE(voltage.first().at(1).value<Node *>(), nullptr);
    QVERIFY(client.isNull());
}

void TestControlUnit::connectHandsTheSettingsToTheLink()
{
    // A bare listener that accepts but never speaks, so the client gets to Connected and no answer
    // ever follows.
    QTcpServer peer;
    QVERIFY(peer.listen(QHostAddress::LocalHost));
    TestSiteUnit unit(&m_site, &m_state);
    auto *client = new ClientQX5(0, &unit);
    unit.attachClient(client);
    // Port 1 is a placeholder. The later setPort supplies the real port and opens the link too,
    // since connect() is not called in this test.
    unit.setAddress("127.0.0.1", 1);
    UnitEvents seen(unit);
    // A link that was never opened reports no loss when the port changes.
    unit.setPort(peer.serverPort());
    QCOMPARE(client->host(), QString("127.0.0.1"));
    QCOMPARE(client->port(), int(peer.serverPort()));
    // The link is opened by a message its thread answers: the status comes from there.
    QTRY_COMPARE_WITH_TIMEOUT(seen.events.value(0), QString("status 0"), WaitLimit::linkConnectMs);
    QVERIFY(!seen.events.contains("comBreaked"));
    // The connection may have come while the status was awaited.
    QVERIFY(peer.hasPendingConnections() || peer.waitForNewConnection(5000));
    QTRY_COMPARE_WITH_TIMEOUT(client->status(), Client::Connected, WaitLimit::linkConnectMs);

    // Re-aimed before its controller said a word: the close is the unit's own,
    // no verdict on the controller.
    QTcpServer next;
    QVERIFY(next.listen(QHostAddress::LocalHost));
    seen.events.clear();
    unit.setPort(next.serverPort());
    // The old link is reported closed before the new one starts connecting. The loss signal does
    // come, but the empty alarm list at the end shows that a close by the unit itself raises no
    // alarm.
    QTRY_COMPARE_WITH_TIMEOUT(seen.events.mid(0, 3), (QStringList{"comBreaked", "status 2", "status 0"}),
                              WaitLimit::linkConnectMs);
    QVERIFY(next.hasPendingConnections() || next.waitForNewConnection(5000));
    QTRY_COMPARE_WITH_TIMEOUT(client->status(), Client::Connected, WaitLimit::linkConnectMs);
    QCOMPARE(seen.alarms, QStringList());
}

void TestControlUnit::linkStateArrivesOverTcp()
{
    ControllerSimulator sim({"--kind", "qx5", "--push-ms", "0", "--energizers", "2", "--iocards", "1"});
    QVERIFY(sim.port() > 0);
    TestSiteUnit unit(&m_site, &m_state);
    unit.attachClient(new ClientQX5(0, &unit));
    unit.setAddress("127.0.0.1", sim.port());
    // Recording starts before connect(), so the first status caught is the attempt itself.
    UnitEvents seen(unit);
    unit.connect();
    QVERIFY(!sim.waitFor("hello ok").isEmpty());
    QTRY_VERIFY(!seen.statuses.isEmpty() && seen.statuses.last().code == 0);
    QCOMPARE(seen.statuses.last().text, QString("Updated"));
    QCOMPARE(seen.statuses.first().text, QString("Try to connect"));
    QVERIFY(seen.events.contains("voltage 127.0.0.1 reset"));
    // Checks over a real connection the order that extraSignalsGoFirst checks with played states.
    QVERIFY(seen.events.indexOf("voltage 127.0.0.1 reset") < seen.events.indexOf("status 5"));

    // Emptied so that the positions and the count of comBreaked below refer to the drop alone.
    seen.events.clear();
    sim.run("drop");
    QTRY_VERIFY(seen.events.contains("comBreaked"));
    QCOMPARE(seen.events.mid(seen.events.indexOf("comBreaked"), 2), (QStringList{"comBreaked", "status 2"}));
    // The strip says what the alarm row says: the link was lost, closed by the controller.
    QCOMPARE(seen.statuses.last().text, QString("Link lost: Connection closed by server"));
    QCOMPARE(seen.statuses.last().code, 2);
    QCOMPARE(seen.events.count("comBreaked"), 1);
    // The link comes back by itself and the unit follows it.
    QVERIFY(!sim.waitFor("hello ok").isEmpty());
    // Reconnecting is left to the link; the test calls nothing. The request that follows makes the
    // unit repeat its present state, which must still be the updated one.
    QTRY_COMPARE(seen.statuses.last().code, 0);
    unit.requestConstatus();
    QCOMPARE(seen.statuses.last().text, QString("Updated"));
}

void TestControlUnit::unheardControllerIsOneAlarmUntilItAnswers_data()
{
    QTest::addColumn<bool>("upFirst");
    QTest::addColumn<QString>("peer"); // what meets the attempts while the controller is not heard
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("message"); // empty: whatever the system says
    QTest::newRow("refused from the start") << false << "nothing" << "Link not established" << "Connection refused";
    QTest::newRow("accepted and closed from the start")
        << false << "another hello" << "Link not established" << "Connection closed by server";
    QTest::newRow("held by another station from the start") << false << "another station" << "Link not established"
                                                            << QString();
    // The message is that of the close when the controller went away. The refused attempts that
    // follow find the alarm standing and do not replace it.
    QTest::newRow("lost, then refused") << true << "nothing" << "Link lost" << "Connection closed by server";
    QTest::newRow("lost, then accepted and closed")
        << true << "another hello" << "Link lost" << "Connection closed by server";
}

// Attempts to reach a controller that is not heard (nothing listens, it closes
// at once because it knows another hello, another station holds it) raise one
// alarm row over many retries; its return is one row, at its first frame.
void TestControlUnit::unheardControllerIsOneAlarmUntilItAnswers()
{
    QFETCH(bool, upFirst);
    QFETCH(QString, peer);
    QFETCH(QString, reason);
    QFETCH(QString, message);
    // Chosen before any simulator runs, so controllers can come and go on one port while the unit
    // keeps its address.
    const quint16 port = refusingPort();
    QVERIFY(port != 0);
    std::unique_ptr<ControllerSimulator> sim;
    // The old simulator is destroyed before the new one starts, as both use the same port. The
    // result tells whether the new one really got that port.
    const auto startController = [&sim, port](const QStringList &options) {
        sim.reset();
        sim = std::make_unique<ControllerSimulator>(
            QStringList{"--kind", "tws", "--push-ms", "0", "--port", QString::number(port)} + options);
        return sim->port() == port;
    };
    TestSiteUnit unit(&m_site, &m_state, QUuid::createUuid(), ControlUnitAbstract::TWS);
    auto *client = new ClientQX5TW(2, &unit);
    unit.attachClient(client);
    unit.setAddress("127.0.0.1", port);
    UnitEvents seen(unit);
    QStringList rows;
    // Puts two strings in the list for a row: the reason, then the message or, for a return, the
    // client's status at that moment. Two entries therefore mean one alarm row.
    QObject::connect(&unit, &ControlUnitAbstract::writeAlarmLog, &unit,
                     [&rows, client](const QString &, const QString &, const QString &why, const QString &what) {
                         rows << why;
                         if (why == QLatin1String("Link restored"))
                             rows << QStringLiteral("while %1").arg(int(client->status()));
                         else
                             rows << what;
                     });

    if (upFirst) {
        QVERIFY(startController({}));
        unit.connect();
        QTRY_COMPARE_WITH_TIMEOUT(client->status(), Client::DataUpdated, WaitLimit::simulatorAnswerMs);
    }
    QTcpSocket station;
    if (peer == QLatin1String("nothing")) {
        sim.reset();
    } else if (peer == QLatin1String("another hello")) {
        QVERIFY(startController({"--hello", "ELSEWHRE"}));
    } else {
        QVERIFY(startController({}));
        // A second socket takes the controller first. Waiting for the simulator to report it makes
        // sure the unit's attempts come after it.
        station.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(station.waitForConnected(5000));
        QVERIFY(!sim->waitFor("connected").isEmpty());
    }
    // Only the events are emptied, so that the attempts counted next start from here. The rows and
    // alarms stay, because a link that was up may already have reported its loss.
    seen.events.clear();
    if (!upFirst)
        unit.connect();
    // Four attempts that meet it.
    QTRY_VERIFY_WITH_TIMEOUT(seen.events.count("status 0") >= 4, 10000);
    QCOMPARE(rows.value(0), reason);
    if (!message.isEmpty())
        QCOMPARE(rows.value(1), message);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(seen.alarms, (QStringList{"log " + reason, "linkLost " + reason}));

    // The other station lets go of the running controller; in the other cases a controller with
    // the default hello is started on the same port.
    if (peer == QLatin1String("another station"))
        station.abort();
    else
        QVERIFY(startController({}));
    QTRY_VERIFY_WITH_TIMEOUT(rows.contains("Link restored"), 10000);
    // Written while the frame that answered was handled, not at the connect.
    QCOMPARE(rows.mid(2), (QStringList{"Link restored", QStringLiteral("while %1").arg(int(Client::Processing))}));
    // The first two entries are the loss. The return adds its log row and nothing else.
    QCOMPARE(seen.alarms.mid(2), QStringList{"log Link restored"});
}

void TestControlUnit::setHostReopensTheLink()
{
    ControllerSimulator sim({"--kind", "tws", "--push-ms", "0", "--sensors", "2"});
    QVERIFY(sim.port() > 0);
    TestSiteUnit unit(&m_site, &m_state, QUuid::createUuid(), ControlUnitAbstract::TWS);
    auto *client = new ClientQX5TW(2, &unit);
    unit.attachClient(client);
    unit.setAddress("127.0.0.1", sim.port());
    unit.connect();
    QVERIFY(!sim.waitFor("hello ok").isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(client->status(), Client::DataUpdated, WaitLimit::simulatorAnswerMs);

    UnitEvents seen(unit);
    // Another name for the same machine, so the simulator is reached again while the host string
    // differs and forces a reopening.
    unit.setHost("localhost");
    QTRY_COMPARE_WITH_TIMEOUT(seen.events.mid(0, 3), (QStringList{"comBreaked", "status 2", "status 0"}),
                              WaitLimit::linkConnectMs);
    QCOMPARE(client->host(), QString("localhost"));
    QCOMPARE(client->port(), sim.port());
    // The simulator must see the old connection end and then a new hello, so the link was really
    // reopened and not just relabelled.
    QVERIFY(!sim.waitFor("disconnected").isEmpty());
    QVERIFY(!sim.waitFor("hello ok").isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(client->status(), Client::DataUpdated, WaitLimit::simulatorAnswerMs);
}

// Runs with a QCoreApplication: the event loop that sockets and queued signals need, without a
// display. The moc output is included below because the Q_OBJECT class is declared in a source
// file.
QTEST_GUILESS_MAIN(TestControlUnit)
#include "tst_controlunit.moc"
