#include "StationEffects.h"
// Named here for the form compiler, which reads the test's own includes.
#include "ui_MainWindow.h"

#include "base/admin/Accounts.h"
#include "gui/session/CurrentUser.h"

#include <QSqlQuery>
#include <QtTest>

// Every privileged effect of the station, reached the ways a user reaches it (an
// action's trigger, its shortcut or tool button, a direct call of what a menu entry
// calls, a panel edit or a press on a panel row, the map's mouse), by accounts that
// hold its right, lack it, or whose account was deactivated, in run and in design
// mode. A row names the effect, the path, the account, the mode and the outcome:
// - granted: the effect takes place, and nothing is refused;
// - refused: nothing changes, the user is told "You have no right to ...", and one
//   "Rights" line names the account, the effect and the right;
// - ignored: nothing changes and nothing is said (an action disabled in run mode,
//   an edit that needs design mode, a row the mode keeps fixed).
// One body drives every row, and every row starts from the same station: its
// workspace read anew from one document, in run mode, as the installer.

using namespace StationEffects;

class TestRights : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void effectNeedsItsRight_data();
    void effectNeedsItsRight();

private:
    StationRun m_run;
};

void TestRights::initTestCase()
{
    m_run.install();
    if (QTest::currentTestFailed())
        return;
    const std::pair<QString, RoleId> accounts[] = {
        {installer, Installer}, {administrator, Administrator}, {operatorName, Operator}, {retired, Installer}};
    for (const auto &[name, role] : accounts)
        QCOMPARE(Accounts::addAccount(name, QStringLiteral("pass-word"), role), Accounts::AddResult::Added);
    QSqlQuery deactivate;
    QVERIFY(deactivate.exec(QStringLiteral("UPDATE users SET active = 0 WHERE \"user\" = 'retired'")));
    m_run.start();
}

void TestRights::cleanupTestCase()
{
    m_run.stop();
}

void TestRights::init()
{
    m_run.reset();
}

void TestRights::effectNeedsItsRight_data()
{
    QTest::addColumn<QString>("effect");
    QTest::addColumn<int>("path");
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("design");
    QTest::addColumn<int>("outcome");

    struct Row
    {
        const char *effect;
        Path path;
        QString account;
        bool design;
        Outcome outcome;
    };
    const Row rows[] = {
        // Design mode is the workspace editor's; the installer's tool button and trigger
        // enter it, the operator's are refused.
        {"design mode", Trigger, operatorName, false, Refused},
        {"design mode", ToolButton, operatorName, false, Refused},
        {"design mode", Trigger, retired, false, Refused},
        {"design mode", ToolButton, installer, false, Granted},
        // Saving, opening, a new file.
        {"save", Trigger, operatorName, false, Refused},
        {"save", Trigger, installer, false, Granted},
        // Save is offered only once there is a change: its keys do nothing before.
        {"save", Shortcut, operatorName, false, Ignored},
        {"save as", Trigger, operatorName, false, Refused},
        {"save as", Trigger, administrator, false, Granted},
        {"open", Trigger, operatorName, false, Refused},
        {"open", Shortcut, operatorName, false, Refused},
        {"open", Shortcut, retired, false, Refused},
        {"open", Shortcut, installer, false, Granted},
        {"new file", Trigger, operatorName, false, Refused},
        {"new file", Shortcut, operatorName, false, Ignored},
        {"new file", Shortcut, installer, true, Granted},
        // Locking is asked of the window's user before any password.
        {"lock", Trigger, operatorName, false, Refused},
        {"lock", Trigger, installer, false, Granted},
        // Workspaces: disabled in run mode, asked for design mode and the right where
        // they act.
        {"add workspace", Trigger, operatorName, false, Refused},
        {"add workspace", ToolButton, operatorName, false, Ignored},
        {"add workspace", Trigger, installer, false, Ignored},
        {"add workspace", Trigger, operatorName, true, Refused},
        {"add workspace", ToolButton, installer, true, Granted},
        {"set up workspace", Trigger, operatorName, false, Refused},
        {"set up workspace", Trigger, installer, false, Ignored},
        {"set up workspace", Trigger, installer, true, Granted},
        {"delete workspace", Trigger, operatorName, false, Refused},
        {"delete workspace", Trigger, installer, false, Ignored},
        {"delete workspace", Trigger, retired, true, Refused},
        {"delete workspace", Trigger, installer, true, Granted},
        // The map's editing commands: a disabled action's keys do nothing; a trigger is
        // refused without the right and ignored outside design mode.
        {"drawing tool", Trigger, operatorName, false, Refused},
        {"drawing tool", ToolButton, installer, false, Ignored},
        {"drawing tool", Trigger, installer, true, Granted},
        {"cut", Shortcut, operatorName, false, Ignored},
        {"cut", Trigger, operatorName, true, Refused},
        {"cut", Shortcut, installer, true, Granted},
        {"paste", Shortcut, installer, false, Ignored},
        {"paste", Trigger, operatorName, false, Refused},
        {"paste", Shortcut, operatorName, true, Refused},
        {"paste", Shortcut, installer, true, Granted},
        {"undo", Shortcut, installer, false, Ignored},
        {"undo", Trigger, installer, false, Ignored},
        {"undo", Trigger, operatorName, false, Refused},
        {"undo", Shortcut, operatorName, true, Refused},
        {"undo", Shortcut, installer, true, Granted},
        {"bold", Trigger, operatorName, false, Refused},
        {"bold", Trigger, installer, false, Ignored},
        {"bold", Trigger, installer, true, Granted},
        {"font colour", Trigger, operatorName, true, Refused},
        {"font colour", Trigger, installer, true, Granted},
        {"line thickness", Call, operatorName, false, Refused},
        {"line thickness", Call, installer, false, Ignored},
        {"line thickness", Call, installer, true, Granted},
        {"delete item", Trigger, operatorName, false, Ignored},
        {"delete item", Trigger, operatorName, true, Refused},
        {"delete item", Trigger, installer, true, Granted},
        // The map's mouse: a site stays clickable in run mode, never movable.
        {"drag a site", Mouse, operatorName, false, Ignored},
        {"drag a site", Mouse, installer, false, Ignored},
        {"drag a site", Mouse, operatorName, true, Refused},
        {"drag a site", Mouse, installer, true, Granted},
        // The map's keys edit in design mode only, and only with the right.
        {"move by keys", Shortcut, installer, false, Ignored},
        {"move by keys", Shortcut, operatorName, true, Refused},
        {"move by keys", Shortcut, retired, true, Refused},
        {"move by keys", Shortcut, installer, true, Granted},
        {"resize by keys", Shortcut, operatorName, true, Refused},
        {"resize by keys", Shortcut, installer, true, Granted},
        // The privileged windows open for their right only.
        {"schedule", Trigger, operatorName, false, Refused},
        {"schedule", Trigger, administrator, false, Granted},
        {"action manager", Trigger, operatorName, true, Refused},
        {"action manager", Trigger, installer, true, Granted},
        {"user administration", Trigger, operatorName, false, Refused},
        {"user administration", Trigger, retired, false, Refused},
        {"user administration", Trigger, administrator, false, Granted},
        {"settings", Trigger, operatorName, false, Refused},
        {"settings", Trigger, administrator, false, Granted},
        {"site set-up", Trigger, administrator, true, Refused},
        {"site set-up", Trigger, installer, true, Granted},
        {"drawn site's set-up", Call, administrator, true, Refused},
        {"drawn site's set-up", Call, installer, true, Granted},
        {"taut-wire set-up", Trigger, administrator, true, Refused},
        {"taut-wire set-up", Trigger, installer, true, Granted},
        {"node-controller set-up", Trigger, operatorName, true, Refused},
        {"node-controller set-up", Trigger, installer, true, Granted},
        {"voltage diagrams", Trigger, retired, false, Refused},
        {"voltage diagrams", Trigger, operatorName, false, Granted},
        // Alarm actions and the audit.
        {"attach action", Call, operatorName, true, Refused},
        {"attach action", Call, installer, true, Granted},
        {"detach action", Call, operatorName, true, Refused},
        {"detach action", Call, administrator, true, Granted},
        {"clear user-action log", Call, operatorName, false, Refused},
        {"clear user-action log", Call, administrator, false, Granted},
        // The property panel: every edit but the silence switch and the command rows
        // needs edit_workspace; re-pointing a controller needs its set-up right too.
        {"supervision switch", Panel, operatorName, false, Refused},
        {"supervision switch", Panel, installer, false, Granted},
        {"supervision switch", PanelPress, operatorName, false, Refused},
        {"energizer's name", Panel, operatorName, true, Refused},
        {"energizer's name", Panel, installer, true, Granted},
        {"energizer's name", PanelPress, operatorName, false, Refused},
        {"energizer's name", PanelPress, installer, false, Ignored},
        {"label's caption", Panel, retired, true, Refused},
        {"label's caption", Panel, installer, true, Granted},
        {"workspace's caption", Panel, operatorName, true, Refused},
        {"workspace's caption", Panel, installer, true, Granted},
        {"text-alarm caption", Panel, operatorName, true, Refused},
        {"text-alarm caption", Panel, installer, true, Granted},
        {"site's address", Panel, administrator, true, Refused},
        {"site's address", Panel, installer, true, Granted},
        {"taut-wire unit's address", Panel, administrator, true, Refused},
        {"taut-wire unit's address", Panel, installer, true, Granted},
        {"zone command", Call, retired, false, Refused},
        {"zone command", PanelPress, retired, false, Refused},
        {"zone command", Call, operatorName, false, Granted},
        {"silence switch", Panel, operatorName, false, Granted},
        {"silence switch", Panel, retired, false, Granted},
    };
    for (const Row &row : rows) {
        QTest::addRow("%s, %s, %s, %s: %s", row.effect, pathNames[row.path], qPrintable(row.account),
                      row.design ? "design mode" : "run mode", outcomeNames[row.outcome])
            << QString::fromLatin1(row.effect) << int(row.path) << row.account << row.design << int(row.outcome);
    }
}

void TestRights::effectNeedsItsRight()
{
    QFETCH(QString, effect);
    QFETCH(int, path);
    QFETCH(QString, account);
    QFETCH(bool, design);
    QFETCH(int, outcome);
    const auto found = effects().find(effect);
    QVERIFY2(found != effects().end(), qPrintable(effect));
    const Effect &it = found->second;
    Station &station = *m_run.station;

    // Prepared by the installer in design mode, then the row's mode.
    station.enterDesignMode();
    if (it.setUp)
        it.setUp(station);
    if (!design)
        station.leaveDesignMode();
    m_run.window->ui->actSave->setEnabled(false);
    const Snapshot before = station.snapshot();
    m_run.audit->clear();

    QStringList messages;
    QStringList dialogs;
    {
        ShownDialogs shownDialogs;
        Prompt::Script script;
        currentUserName = account;
        it.act(station, Path(path), script);
        currentUserName = installer;
        // What a refusal left to the next turn of the event loop (a panel shown again).
        QCoreApplication::processEvents();
        dialogs = shownDialogs.names();
        for (const Prompt::Shown &each : script.shown()) {
            if (each.kind == Prompt::Kind::OpenFile || each.kind == Prompt::Kind::SaveFile)
                dialogs << QStringLiteral("file chooser");
            else if (each.kind == Prompt::Kind::Color)
                dialogs << QStringLiteral("colour chooser");
            else
                messages << each.text;
        }
    }
    QStringList rightsLines;
    for (const QList<QVariant> &line : qAsConst(*m_run.audit)) {
        if (line.at(0).toString() == QLatin1String("Rights"))
            rightsLines << line.at(1).toString();
    }
    const QString refusal = QStringLiteral("You have no right to %1.").arg(QLatin1String(it.named));
    const bool tookPlace = it.tookPlace(station, before, dialogs);

    switch (Outcome(outcome)) {
    case Granted:
        QVERIFY2(tookPlace, qPrintable(dialogs.join(", ")));
        QVERIFY2(!messages.contains(refusal), qPrintable(messages.join('\n')));
        QCOMPARE(rightsLines, QStringList());
        break;
    case Refused:
        QVERIFY(!tookPlace);
        QCOMPARE(messages, QStringList{refusal});
        QCOMPARE(rightsLines, QStringList{QStringLiteral("Refused to %1: %2 (needs %3)")
                                              .arg(account, QLatin1String(it.named),
                                                   QLatin1String(userRightColumns[it.right]))});
        QCOMPARE(dialogs, QStringList());
        QVERIFY(station.snapshot() == before);
        break;
    case Ignored:
        QVERIFY(!tookPlace);
        QCOMPARE(messages, QStringList());
        QCOMPARE(rightsLines, QStringList());
        QCOMPARE(dialogs, QStringList());
        QVERIFY(station.snapshot() == before);
        break;
    }
}

QTEST_MAIN(TestRights)
#include "tst_rights.moc"
