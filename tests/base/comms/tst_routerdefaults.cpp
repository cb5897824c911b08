/*
 * Drives a DataCenter through the two gates in front of operator commands, the right check and the
 * global-command question, with each callback missing, withdrawn, refusing or answering. init()
 * builds a new router, two root nodes and a site for each test row; a test then sets callbacks,
 * sends one command and compares the audit lines gathered from writeUserActionLog. Counters in the
 * callbacks show whether the router consulted them. Scheduled commands enter by their own call and
 * must pass without either callback.
 */
#include "SiteFixture.h"
#include "base/comms/CommandAction.h"
#include "base/comms/DataCenter.h"
#include "base/model/Node.h"

#include <QtTest>

#include <memory>

namespace {

// QTest::ignoreMessage() matches the whole text, and a test also fails if the announced message
// never comes, so this must equal the router's warning to the letter.
const char *const noQuestionWarning = "DataCenter: no global-command question is set; the global command is not sent";

// How the router's owner has set one of its callbacks.
enum Setting {
    NeverSet,
    Withdrawn, // set, then set to nothing
    AnswersNo, // the right check says no; the question is cancelled
    AnswersYes // the right check says yes; the question answers mask 5
};

} // namespace

// The command router before its owner has told it who may send commands and how
// the operator is asked: it refuses every operator command and sends no global
// command. Its sites' unit takes no command, so a command that got through shows
// as audited "not sent" by the unit.
class TestRouterDefaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void operatorCommandsNeedTheRight_data();
    void operatorCommandsNeedTheRight();
    void scheduledCommandsNeedNoRight();
    void globalCommandsNeedTheQuestion_data();
    void globalCommandsNeedTheQuestion();

private:
    void send(Node *node, Velkor::CommandSend command, const QVariant &value);

    // Left to the members' reverse order of destruction, the nodes would go before the center, so
    // cleanup() resets these by hand in its own order.
    std::unique_ptr<DataCenter> m_center;
    std::unique_ptr<Node> m_workspace;
    std::unique_ptr<Node> m_stateRoot;
    std::unique_ptr<TestSite> m_site;
    QStringList m_audit;
    int m_rightsAsked = 0;
    int m_questionsAsked = 0;
};

void TestRouterDefaults::init()
{
    m_center = std::make_unique<DataCenter>();
    m_workspace = std::make_unique<Node>(QStringLiteral("Workspace"));
    m_stateRoot = std::make_unique<Node>(QStringLiteral("Name"));
    m_site = std::make_unique<TestSite>(*m_center, *m_workspace, *m_stateRoot, QStringLiteral("North"), 2);
    // QTest runs all functions and data rows on one test object, so what an earlier row gathered
    // has to be cleared here.
    m_audit.clear();
    m_rightsAsked = 0;
    m_questionsAsked = 0;
    // Connected once the site stands, so nothing logged while building it is recorded. Sender and
    // receiver share a thread, so a line is in m_audit by the time the sending call returns.
    connect(m_center.get(), &DataCenter::writeUserActionLog, this,
            [this](const QString &subject, const QString &message) { m_audit << subject + '|' + message; });
}

void TestRouterDefaults::cleanup()
{
    // The site was built on references to the center and both nodes, so it goes before all of
    // them.
    m_site.reset();
    m_center.reset(); // the units go before the nodes they point at
    m_workspace.reset();
    m_stateRoot.reset();
}

void TestRouterDefaults::send(Node *node, Velkor::CommandSend command, const QVariant &value)
{
    CommandAction action;
    action.node = node;
    action.command = command;
    action.value = value;
    m_center->commandSending(action);
}

void TestRouterDefaults::operatorCommandsNeedTheRight_data()
{
    // The setting travels as an int, which QTest can store without the enum being declared as a
    // metatype. passes means past the right check only: even then the audit line ends in "not
    // sent".
    QTest::addColumn<int>("right");
    QTest::addColumn<bool>("global");
    QTest::addColumn<bool>("passes");
    QTest::newRow("no right check") << int(NeverSet) << false << false;
    QTest::newRow("right check withdrawn") << int(Withdrawn) << false << false;
    QTest::newRow("right refused") << int(AnswersNo) << false << false;
    QTest::newRow("right held") << int(AnswersYes) << false << true;
    QTest::newRow("global command without right check") << int(NeverSet) << true << false;
    QTest::newRow("global command with the right") << int(AnswersYes) << true << true;
}

void TestRouterDefaults::operatorCommandsNeedTheRight()
{
    QFETCH(int, right);
    QFETCH(bool, global);
    QFETCH(bool, passes);
    if (right != NeverSet) {
        m_center->setCommandRight([this, right] {
            ++m_rightsAsked;
            return right == AnswersYes;
        });
    }
    // Setting and then clearing the callback must refuse just like a router that never had one;
    // the counting lambda is gone by then, so m_rightsAsked stays 0.
    if (right == Withdrawn)
        m_center->setCommandRight(nullptr);
    // The question is answered in each row, so the right alone decides the outcome.
    m_center->setGlobalCommandQuestion([this] {
        ++m_questionsAsked;
        return 5;
    });

    Node *target = global ? m_workspace.get() : m_site->element(1);
    const Velkor::CommandSend command = global ? Velkor::ActivateAllEnerg : Velkor::ActivateEnerg;
    send(target, command, true);

    // The mask 5 from the question shows up in the audit as On1/Off2 and Hi1/Low2, and the line
    // names the site North, not the workspace the command was sent to.
    const QString line = global ? QStringLiteral("TalvikOrn|All Energizers for QX5 North set to On1/Off2  Hi1/Low2")
                                : QStringLiteral("Energizer|ActivateEnerg Energ1 set to true");
    const QString refused = global ? QStringLiteral("TalvikOrn|ActivateAllEnerg for Workspace")
                                   : QStringLiteral("Energizer|ActivateEnerg for Energ1");
    // Comparing the whole list also proves that a command leaves exactly one line, whether it
    // passes or is refused.
    QCOMPARE(m_audit, QStringList{passes ? line + " - not sent: the target takes no such command"
                                         : refused + " refused: no right to send commands"});
    QCOMPARE(m_rightsAsked, right == AnswersNo || right == AnswersYes ? 1 : 0);
    // A refused command asks nothing of the operator.
    QCOMPARE(m_questionsAsked, global && passes ? 1 : 0);
}

void TestRouterDefaults::scheduledCommandsNeedNoRight()
{
    // The schedule runs with the station's own authority, right check or none.
    CommandAction action;
    // No node is given: the schedule addresses the device by site and number, so devNo 2 must come
    // out as Energ2. Neither callback is set in this test.
    action.siteUuid = m_site->unit->siteUuid();
    action.devNo = 2;
    action.command = Velkor::ActivateEnerg;
    action.value = false;
    m_center->scheduledCommandSending(action);
    QCOMPARE(m_audit,
             QStringList{"Timer|ActivateEnerg Energ2 set to false - not sent: the target takes no such command"});
}

void TestRouterDefaults::globalCommandsNeedTheQuestion_data()
{
    QTest::addColumn<int>("question");
    QTest::addColumn<bool>("onWorkspace");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("sent");
    const int allEnergizers = Velkor::ActivateAllEnerg;
    QTest::newRow("no question, workspace") << int(NeverSet) << true << allEnergizers << false;
    QTest::newRow("no question, global state") << int(NeverSet) << true << int(Velkor::GlobalEnerg) << false;
    QTest::newRow("no question, one site") << int(NeverSet) << false << allEnergizers << false;
    QTest::newRow("question withdrawn") << int(Withdrawn) << true << allEnergizers << false;
    QTest::newRow("cancelled") << int(AnswersNo) << true << allEnergizers << false;
    QTest::newRow("answered, workspace") << int(AnswersYes) << true << allEnergizers << true;
    QTest::newRow("answered, one site") << int(AnswersYes) << false << allEnergizers << true;
}

void TestRouterDefaults::globalCommandsNeedTheQuestion()
{
    QFETCH(int, question);
    QFETCH(bool, onWorkspace);
    QFETCH(int, command);
    QFETCH(bool, sent);
    m_center->setCommandRight([] { return true; });
    if (question != NeverSet) {
        m_center->setGlobalCommandQuestion([this, question] {
            ++m_questionsAsked;
            return question == AnswersYes ? 5 : -1;
        });
    }
    if (question == Withdrawn)
        m_center->setGlobalCommandQuestion(nullptr);
    const bool unanswerable = question == NeverSet || question == Withdrawn;
    // The expected warning has to be announced before the command is sent. The cancelled row
    // announces none.
    if (unanswerable)
        QTest::ignoreMessage(QtWarningMsg, noQuestionWarning);

    send(onWorkspace ? m_workspace.get() : m_site->site, Velkor::CommandSend(command), true);

    // Nothing sent is audited as after a cancel: not at all.
    QCOMPARE(m_audit, sent ? QStringList{"TalvikOrn|All Energizers for QX5 North set to On1/Off2  Hi1/Low2 - not "
                                         "sent: the target takes no such command"}
                           : QStringList());
    QCOMPARE(m_questionsAsked, unanswerable ? 0 : 1);
}

QTEST_GUILESS_MAIN(TestRouterDefaults)
#include "tst_routerdefaults.moc"
