/*
 * Drives the command router and the alarm presentation through StationCallbacks' real wiring and
 * checks the answers by their visible effects. A command goes in through send(), and its outcome
 * comes back as audit lines in m_audit and as messages held by the prompt script. The centre,
 * nodes and site are rebuilt around each test, while the accounts database is opened once and
 * shared, so a test that changes rights must put them back. The global-command test also answers a
 * modal page from a timer, and the presentation test reads colours and sensor mode through static
 * calls.
 */
#include "base/admin/Accounts.h"
#include "base/comms/CommandAction.h"
#include "base/comms/DataCenter.h"
#include "base/database/AppDatabase.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/Node.h"
#include "base/settings/Configuration.h"
#include "gui/app/MainWindow.h"
#include "gui/app/StationCallbacks.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/session/CurrentUser.h"
#include "gui/session/RightsGate.h"
#include "gui/stationwindows/Prompt.h"
#include "gui/widgets/XYZ_SwitchButton.h"

#include "SiteFixture.h"
#include "TestSupport.h"

#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

// The answers the station gives its registry and its alarm presentation: the
// logged-in user's right from the real accounts database, the global-command page
// over the main window, the settings' conditions and the registry's modes.
class TestStationCallbacks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void rightOfTheLoggedInUser_data();
    void rightOfTheLoggedInUser();
    void rightReadAtEveryCommand();
    void globalCommandAskedOverTheMainWindow_data();
    void globalCommandAskedOverTheMainWindow();
    void presentationReadsSettingsAndRegistry();

private:
    void send(Node *node, Velkor::CommandSend command);

    std::unique_ptr<TempAppDir> m_dir;
    // Asked by the router before every command; no lock, refusals only shown.
    const RightsGate m_rights;
    // Made in init() and released in cleanup(). The site is built from references to the centre
    // and both nodes, so it has to be released before them.
    std::unique_ptr<DataCenter> m_center;
    std::unique_ptr<Node> m_workspace;
    std::unique_ptr<Node> m_stateRoot;
    std::unique_ptr<TestSite> m_site;
    QStringList m_audit;
    // A refused command says so to whoever clicked it.
    std::unique_ptr<Prompt::Script> m_prompts;
};

// Both accounts get the same role, so the active flag is what sets "retired" apart from "guard" in
// the rights test.
void TestStationCallbacks::initTestCase()
{
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installDatabase());
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
    QCOMPARE(Accounts::addAccount(QStringLiteral("guard"), QStringLiteral("guard-pass"), Operator),
             Accounts::AddResult::Added);
    QCOMPARE(Accounts::addAccount(QStringLiteral("retired"), QStringLiteral("retired-pass"), Operator),
             Accounts::AddResult::Added);
    // No connection is named, so this runs on Qt's default one and must come after
    // AppDatabase::open().
    QSqlQuery deactivate;
    QVERIFY(deactivate.exec(QStringLiteral("UPDATE users SET active = 0 WHERE \"user\" = 'retired'")));
}

void TestStationCallbacks::cleanupTestCase()
{
    // The database file lies in the directory released next, so it is closed first.
    AppDatabase::close();
    m_dir.reset();
}

void TestStationCallbacks::init()
{
    m_center = std::make_unique<DataCenter>();
    // The lambda reads the global when it is called, not here, so a main window created later
    // inside a test can still be found.
    StationCallbacks::wireRouter(*m_center, m_rights, [] { return static_cast<QWidget *>(theMainWindow); });
    m_workspace = std::make_unique<Node>(QStringLiteral("Workspace"));
    m_stateRoot = std::make_unique<Node>(QStringLiteral("Name"));
    m_site = std::make_unique<TestSite>(*m_center, *m_workspace, *m_stateRoot, QStringLiteral("North"), 2);
    m_audit.clear();
    // Connected after the site is built, so the log holds what the test itself causes. An entry
    // joins subject and message with a bar, as in "Energizer|ActivateEnerg ...".
    connect(m_center.get(), &DataCenter::writeUserActionLog, this,
            [this](const QString &subject, const QString &message) { m_audit << subject + '|' + message; });
    currentUserName = QStringLiteral("guard");
    m_prompts = std::make_unique<Prompt::Script>();
}

void TestStationCallbacks::cleanup()
{
    m_prompts.reset();
    currentUserName.clear();
    m_site.reset();
    m_center.reset();
    m_workspace.reset();
    m_stateRoot.reset();
}

// The tests read m_audit as soon as this returns, so routing and logging must finish within the
// call. The fixed value appears in the audit text as "set to true".
void TestStationCallbacks::send(Node *node, Velkor::CommandSend command)
{
    CommandAction action;
    action.node = node;
    action.command = command;
    action.value = true;
    m_center->commandSending(action);
}

void TestStationCallbacks::rightOfTheLoggedInUser_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("passes");
    QTest::newRow("operator") << "guard" << true;
    // A deactivated account's session holds no right from then on.
    QTest::newRow("deactivated operator") << "retired" << false;
    QTest::newRow("unknown name") << "nobody" << false;
    QTest::newRow("nobody logged in") << "" << false;
}

// Whole lists are compared, so a surplus audit line or prompt fails too. For "guard" one "not
// sent" line and no prompt are expected; for "nobody" one refusal line and one prompt.
void TestStationCallbacks::rightOfTheLoggedInUser()
{
    QFETCH(QString, user);
    QFETCH(bool, passes);
    currentUserName = user;
    send(m_site->element(1), Velkor::ActivateEnerg);
    // The test site's unit takes no command: a command that passed is "not sent".
    QCOMPARE(m_audit, QStringList{passes ? "Energizer|ActivateEnerg Energ1 set to true - not sent: the target "
                                           "takes no such command"
                                         : "Energizer|ActivateEnerg for Energ1 refused: no right to send commands"});
    QStringList shown;
    for (const Prompt::Shown &each : m_prompts->shown())
        shown << each.text;
    QCOMPARE(shown, passes ? QStringList() : QStringList{"You have no right to send commands."});
}

// The same user sends twice with no new login or wiring between, so a right remembered from the
// first command would fail the second check.
void TestStationCallbacks::rightReadAtEveryCommand()
{
    QSqlQuery query;
    const auto setRight = [&query](int held) {
        return query.exec(QStringLiteral("UPDATE rights SET send_command = %1 WHERE role_id = %2").arg(held).arg(Operator));
    };
    QVERIFY(setRight(0));
    send(m_site->element(1), Velkor::ActivateEnerg);
    // Restores the right for the tests that follow on the same database. A check placed before
    // this line could return early and leave the role without it.
    QVERIFY(setRight(1));
    send(m_site->element(1), Velkor::ActivateEnerg);
    // Checked before the at() calls, which need both entries to exist.
    QCOMPARE(m_audit.size(), 2);
    QVERIFY(m_audit.at(0).endsWith(QLatin1String("refused: no right to send commands")));
    QVERIFY(m_audit.at(1).endsWith(QLatin1String("not sent: the target takes no such command")));
}

void TestStationCallbacks::globalCommandAskedOverTheMainWindow_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("audit");
    // One click on zone 2's switch turns On1/On2 into On1/Off2, while the Hi1/Hi2 part stays as it
    // was.
    QTest::newRow("zone 2 switched off") << true << "TalvikOrn|All Energizers for QX5 North set to On1/Off2  Hi1/Hi2"
                                                       " - not sent: the target takes no such command";
    QTest::newRow("cancelled") << false << QString();
}

void TestStationCallbacks::globalCommandAskedOverTheMainWindow()
{
    QFETCH(bool, ok);
    QFETCH(QString, audit);
    MainWindow window;
    // The window's own dialogs (its hidden alarm pop-up) are not the question.
    const QList<CommonDlg *> ownDialogs = window.findChildren<CommonDlg *>();
    // Set by the timer's lambda once the page is found. If no page opened, it would still be false
    // after send() and the test would fail.
    bool asked = false;
    // Runs inside the page's modal loop: the page is a child of the main window.
    QTimer::singleShot(0, &window, [&] {
        // The page is found by elimination: the dialog among the window's children that was not
        // there before the command.
        CommonDlg *page = nullptr;
        for (CommonDlg *dialog : window.findChildren<CommonDlg *>()) {
            if (!ownDialogs.contains(dialog))
                page = dialog;
        }
        QVERIFY(page && page->isVisible());
        asked = true;
        QCOMPARE(page->windowTitle(), QStringLiteral("Global command"));
        QTest::mouseClick(page->findChild<XYZ_SwitchButton *>(QStringLiteral("btnZ2OnOff")), Qt::LeftButton);
        if (ok)
            page->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        else
            page->reject();
    });

    // Blocks until the lambda closes the page, so the locals it captured by reference are still
    // alive when it runs.
    send(m_workspace.get(), Velkor::ActivateAllEnerg);

    QVERIFY(asked);
    // Cancelling must leave no audit line at all, which is why an empty list is expected and not a
    // list with one empty text.
    QCOMPARE(m_audit, ok ? QStringList{audit} : QStringList());
    QCOMPARE(window.findChildren<CommonDlg *>(), ownDialogs); // the page went with the question
}

void TestStationCallbacks::presentationReadsSettingsAndRegistry()
{
    AlarmVisualizer presentation;
    StationCallbacks::wirePresentation(presentation);
    Node *row = m_site->row(1);
    m_site->unit->setAlarmSensorMode(true);
    // Neither settings yet: the defaults. The registry answers for its rows.
    QCOMPARE(AlarmVisualizer::alarmColor(Velkor::MainsFail), QColor(Qt::gray));
    QVERIFY(AlarmVisualizer::alarmSensorMode(row));
    QVERIFY(!AlarmVisualizer::alarmSensorMode(m_site->element(1)));
    {
        // Never handed to the presentation, which must find it by itself. The inner scope ends its
        // life before the grey default is checked again.
        VelkorPalisor::Configuration settings;
        settings.alarmConditions = {activeCondition(QStringLiteral("MainsFail"), 3, Qt::magenta)};
        QCOMPARE(AlarmVisualizer::alarmColor(Velkor::MainsFail), QColor(Qt::magenta));
        // An edited list counts at the next evaluation.
        settings.alarmConditions.first().alarmColor = Qt::cyan;
        QCOMPARE(AlarmVisualizer::alarmColor(Velkor::MainsFail), QColor(Qt::cyan));
    }
    QCOMPARE(AlarmVisualizer::alarmColor(Velkor::MainsFail), QColor(Qt::gray));
    m_site.reset();
    m_center.reset();
    QVERIFY(!AlarmVisualizer::alarmSensorMode(row)); // no registry: no site in that mode
}

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestStationCallbacks)
#include "tst_stationcallbacks.moc"
