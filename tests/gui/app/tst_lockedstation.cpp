#include "StationEffects.h"
// Named here for the form compiler, which reads the test's own includes.
#include "ui_MainWindow.h"

#include "base/admin/Accounts.h"
#include "base/comms/ControlUnitAbstract.h"
#include "base/comms/DataCenter.h"
#include "base/diagnostics/Clock.h"
#include "base/settings/Configuration.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/logs/UserActionLogDlg.h"
#include "gui/logs/VoltageDiagrammsDlg.h"
#include "gui/session/CurrentUser.h"

#include "DialogSteps.h"
#include "WaitLimits.h"
#include "WindowsApart.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QWindow>
#include <QtTest>

// A locked station is a watch post. Its maps, trees, panels and logs are watched,
// alarms confirmed and silenced, devices commanded, logs and voltage diagrams viewed
// and printed; every other effect is disabled in the menus and tool bars, also once
// Escape has brought the tool bars back, and refused where it takes effect, whoever
// stands at the station: the installer, who holds every right, is refused with
// "The station is locked: ..." and one "Rights" line. After the unlock each effect
// takes place again. The lock closes every window that could take such an effect,
// and the alarm pop-up stays above the locked window and comes above the window
// again with every new line.

using namespace StationEffects;

namespace {

const QString password = QStringLiteral("pass-word");
const QString popupTitle = QStringLiteral("Alarm confirm");

// The station's monotonic clock, a second ahead whenever the test has the operator
// read the pop-up's lines before OK.
QElapsedTimer monotonic;
qint64 readingAhead = 0;

QString lockRefusal(const QString &effect)
{
    return QStringLiteral("The station is locked: nobody may %1 until it is unlocked.").arg(effect);
}

// Answers the login page that the next modal loop runs with `user`'s name.
void answerLogin(const QString &user = installer, const QString &typed = password)
{
    QTimer::singleShot(0, [user, typed] {
        auto *dialog = qobject_cast<CommonDlg *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->findChild<QLineEdit *>(QStringLiteral("edtUseName"))->setText(user);
        dialog->findChild<QLineEdit *>(QStringLiteral("edtPassword"))->setText(typed);
        dialog->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    });
}

// The first window of class `kind` that shows after `open` starts, other than the
// main window and the alarm pop-up, handed to `check` while it is open, also inside
// its own modal loop; then it is closed. True when one showed.
bool whileOpen(QWidget *mainWindow, const std::function<void()> &open, const std::function<void(QWidget *)> &check,
               const char *kind = "QWidget")
{
    QList<QWidget *> before;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            before << window;
    }
    bool found = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window == mainWindow || !window->isVisible() || before.contains(window)
                || window->windowTitle() == popupTitle || !window->inherits(kind))
                continue;
            poll.stop();
            found = true;
            check(window);
            if (auto *dialog = qobject_cast<QDialog *>(window))
                dialog->done(QDialog::Rejected);
            else
                window->close();
            return;
        }
    });
    poll.start();
    open();
    return QTest::qWaitFor([&] { return !poll.isActive(); }) && found;
}

// The window system stacks a window above its owner when the window is a dialog
// (X11 marks it transient for its owner) owned, over its owners, by the main window.
bool dialogOf(QWidget *window, QWidget *mainWindow)
{
    if (window->windowType() != Qt::Dialog || !window->windowHandle())
        return false;
    for (const QWindow *owner = window->windowHandle()->transientParent(); owner; owner = owner->transientParent()) {
        if (owner == mainWindow->windowHandle())
            return true;
    }
    return false;
}

// Counts how often a window was raised.
class RaiseCounter : public QObject
{
public:
    explicit RaiseCounter(QWidget *window) { window->installEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ZOrderChange)
            ++m_count;
        return false;
    }

private:
    int m_count = 0;
};

// Runs xdotool with `arguments`; true when it did what it was asked.
bool xdotool(const QString &program, const QStringList &arguments)
{
    return QProcess::execute(program, arguments) == 0;
}

} // namespace

class TestLockedStation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void onlyTheWatchRunsWhileLocked_data();
    void onlyTheWatchRunsWhileLocked();
    void lockDisablesEveryActionButTheWatch_data();
    void lockDisablesEveryActionButTheWatch();
    void exitIsRefusedWhileLocked();
    void lockClosesTheWindowsThatAct_data();
    void lockClosesTheWindowsThatAct();
    void alarmPopupStaysAboveTheLockedWindow();
    void windowsAboveTheLockLeaveThePopupFree_data();
    void windowsAboveTheLockLeaveThePopupFree();
    void windowsOpenAtTheLockComeBack();
    void lockKeepsTheWindowAndItsDocks();
    void unlockByAnotherUserContinuesAsThatUser();
    void keysTypedAtTheLoginNeverReachThePopup_data();
    void keysTypedAtTheLoginNeverReachThePopup();
    void loginOpensOffThePopupsButtons_data();
    void loginOpensOffThePopupsButtons();
    void lockKeepsWhatTheViewStores();
    void everyPdfSaveIsOnRecordAndNoneReplacesAFileWhileLocked_data();
    void everyPdfSaveIsOnRecordAndNoneReplacesAFileWhileLocked();
    // Last: a refused login makes the next one wait.
    void failedUnlockIsToldAndAudited();

private:
    // Applies the lock as the start-up does, without a login.
    void setLocked(bool locked);
    // The installer locks at the lock's own login.
    void lockByLogin();
    QStringList refusals() const;
    QStringList applicationLines() const;
    CommonDlg *alarmPopup() const;
    // Raises an alarm line on the pop-up, shown.
    CommonDlg *raiseAlarm(const QString &reason);
    // Clicks the pop-up's OK through the window system, as a mouse would, where a
    // modal window would take the click away; true when the lines were confirmed.
    bool confirmThroughTheWindowSystem(CommonDlg *popup);

    StationRun m_run;
    QList<int> m_exitCodes;
};

void TestLockedStation::initTestCase()
{
    monotonic.start();
    Clock::setMonotonicSource([] { return monotonic.elapsed() + readingAhead; });
    m_run.install();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(Accounts::addAccount(installer, password, Installer), Accounts::AddResult::Added);
    m_run.start();
    if (QTest::currentTestFailed())
        return;
    m_run.window->stationModes->setEventLoopExit([this](int code) { m_exitCodes << code; });
}

void TestLockedStation::cleanupTestCase()
{
    m_run.stop();
    Clock::setMonotonicSource({});
}

void TestLockedStation::init()
{
    m_run.reset();
    m_exitCodes.clear();
}

void TestLockedStation::cleanup()
{
    setLocked(false);
}

void TestLockedStation::setLocked(bool locked)
{
    theConfiguration->lockScreen = locked;
    m_run.window->stationModes->lockFullscreen(StationModes::Origin::Station);
    QCOMPARE(m_run.window->stationModes->isLocked(), locked);
}

void TestLockedStation::lockByLogin()
{
    answerLogin();
    m_run.window->ui->actLockFullscrren->trigger();
}

QStringList TestLockedStation::refusals() const
{
    QStringList lines;
    for (const QList<QVariant> &line : qAsConst(*m_run.audit)) {
        if (line.at(0).toString() == QLatin1String("Rights"))
            lines << line.at(1).toString();
    }
    return lines;
}

CommonDlg *TestLockedStation::alarmPopup() const
{
    for (CommonDlg *dialog : m_run.window->findChildren<CommonDlg *>()) {
        if (dialog->windowTitle() == popupTitle)
            return dialog;
    }
    return nullptr;
}

QStringList TestLockedStation::applicationLines() const
{
    QStringList lines;
    for (const QList<QVariant> &line : qAsConst(*m_run.audit)) {
        if (line.at(0).toString() == QLatin1String("Application"))
            lines << line.at(1).toString();
    }
    return lines;
}

CommonDlg *TestLockedStation::raiseAlarm(const QString &reason)
{
    const auto units = theDataCenter->unitsOfType(ControlUnitAbstract::TWS);
    if (units.size() != 1)
        return nullptr;
    emit units.front()->linkLost(reason);
    if (!QTest::qWaitFor([this] { return alarmPopup() && alarmPopup()->isVisible(); }))
        return nullptr;
    CommonDlg *popup = alarmPopup();
    const auto *lines = popup->findChild<QTableWidget *>(QStringLiteral("alarmTable"));
    return QTest::qWaitFor([&] { return !lines->findItems(reason, Qt::MatchEndsWith).isEmpty(); }) ? popup : nullptr;
}

bool TestLockedStation::confirmThroughTheWindowSystem(CommonDlg *popup)
{
    QSignalSpy confirmed(m_run.window.get(), &MainWindow::writeUserActionLogList);
    auto *ok = popup->findChild<QPushButton *>(QStringLiteral("btnOK"));
    if (!ok || !popup->windowHandle())
        return false;
    readingAhead += 1000;
    QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {}, ok->mapTo(popup, ok->rect().center()));
    if (confirmed.count() != 1)
        return false;
    const auto lines = confirmed.first().at(0).value<ActionMsgList>();
    return !lines.isEmpty() && lines.first().first == QLatin1String("ConfirmAlarm") && !popup->isVisible();
}

void TestLockedStation::onlyTheWatchRunsWhileLocked_data()
{
    QTest::addColumn<QString>("effect");
    QTest::addColumn<int>("path");
    // Whether the effect takes place in design mode once unlocked.
    QTest::addColumn<bool>("design");
    // What the effect meets while locked: granted (the watch), refused by the lock,
    // or ignored (a disabled action's keys, the map's mouse in run mode).
    QTest::addColumn<int>("locked");
    QTest::addColumn<QString>("refused");

    struct Row
    {
        const char *effect;
        Path path;
        bool design;
        Outcome locked;
        // What the lock's refusal names, when the edit asks another right first.
        const char *refused = nullptr;
    };
    const Row rows[] = {
        // The modes and the workspace file.
        {"design mode", Trigger, false, Refused},
        {"design mode", ToolButton, false, Ignored},
        {"save", Trigger, false, Refused},
        {"save as", Trigger, false, Refused},
        {"open", Trigger, false, Refused},
        {"open", Shortcut, false, Ignored},
        {"new file", Trigger, true, Refused},
        // The workspaces and their maps.
        {"add workspace", Trigger, true, Refused},
        {"set up workspace", Trigger, true, Refused},
        {"delete workspace", Trigger, true, Refused},
        {"drawing tool", Trigger, true, Refused},
        {"cut", Trigger, true, Refused},
        {"paste", Trigger, true, Refused},
        {"undo", Trigger, true, Refused},
        {"bold", Trigger, true, Refused},
        {"font colour", Trigger, true, Refused},
        {"line thickness", Call, true, Refused},
        {"delete item", Trigger, true, Ignored},
        {"drag a site", Mouse, true, Ignored},
        // The windows that set up, administer and attach.
        {"schedule", Trigger, false, Refused},
        {"action manager", Trigger, true, Refused},
        {"user administration", Trigger, false, Refused},
        {"settings", Trigger, false, Refused},
        {"site set-up", Trigger, true, Refused},
        {"drawn site's set-up", Call, true, Refused},
        {"taut-wire set-up", Trigger, true, Refused},
        {"node-controller set-up", Trigger, true, Refused},
        {"attach action", Call, true, Refused},
        {"detach action", Call, true, Refused},
        // Clearing the audit: its button is disabled, its slot refuses.
        {"clear user-action log", ToolButton, false, Ignored},
        {"clear user-action log", Call, false, Refused},
        // The property panel's edits.
        {"supervision switch", Panel, false, Refused},
        {"energizer's name", Panel, true, Refused},
        {"label's caption", Panel, true, Refused},
        {"workspace's caption", Panel, true, Refused},
        {"text-alarm caption", Panel, true, Refused},
        {"site's address", Panel, true, Refused, "change the workspace"},
        {"taut-wire unit's address", Panel, true, Refused, "change the workspace"},
        // The watch.
        {"voltage diagrams", Trigger, false, Granted},
        {"zone command", Call, false, Granted},
        {"silence switch", Panel, false, Granted},
    };
    for (const Row &row : rows) {
        QTest::addRow("%s, %s: %s while locked", row.effect, pathNames[row.path], outcomeNames[row.locked])
            << QString::fromLatin1(row.effect) << int(row.path) << row.design << int(row.locked)
            << QString::fromLatin1(row.refused ? row.refused : "");
    }
}

void TestLockedStation::onlyTheWatchRunsWhileLocked()
{
    QFETCH(QString, effect);
    QFETCH(int, path);
    QFETCH(bool, design);
    QFETCH(int, locked);
    QFETCH(QString, refused);
    const auto found = effects().find(effect);
    QVERIFY2(found != effects().end(), qPrintable(effect));
    const Effect &it = found->second;
    if (refused.isEmpty())
        refused = QLatin1String(it.named);
    Station &station = *m_run.station;
    // Prepared by the installer as the row's mode needs it, the settings a panel row
    // changes as they were, with a line in the audit that a clear would take away.
    const auto prepare = [&] {
        theConfiguration->alarmCaption = m_run.alarmCaption;
        theConfiguration->soundAlarmActive = m_run.soundAlarmActive;
        emit m_run.window->writeUserActionLog(QStringLiteral("Application"), QStringLiteral("Row %1").arg(effect));
        station.enterDesignMode();
        if (it.setUp)
            it.setUp(station);
        if (!design)
            station.leaveDesignMode();
        m_run.window->ui->actSave->setEnabled(false);
    };
    const auto attempt = [&](Snapshot &before, QStringList &messages, QStringList &dialogs) {
        before = station.snapshot();
        m_run.audit->clear();
        ShownDialogs shownDialogs;
        Prompt::Script script;
        it.act(station, Path(path), script);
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
    };

    // Locked: a station in run mode, whatever it was in.
    prepare();
    setLocked(true);
    Snapshot before;
    QStringList messages;
    QStringList dialogs;
    attempt(before, messages, dialogs);
    switch (Outcome(locked)) {
    case Granted:
        QVERIFY2(it.tookPlace(station, before, dialogs), qPrintable(dialogs.join(", ")));
        QCOMPARE(refusals(), QStringList());
        break;
    case Refused:
        QVERIFY(!it.tookPlace(station, before, dialogs));
        QCOMPARE(messages, QStringList{lockRefusal(refused)});
        QCOMPARE(refusals(),
                 QStringList{QStringLiteral("Refused to %1: %2 (the station is locked)").arg(installer, refused)});
        QCOMPARE(dialogs, QStringList());
        QVERIFY(station.snapshot() == before);
        break;
    case Ignored:
        QVERIFY(!it.tookPlace(station, before, dialogs));
        QCOMPARE(messages, QStringList());
        QCOMPARE(refusals(), QStringList());
        QCOMPARE(dialogs, QStringList());
        QVERIFY(station.snapshot() == before);
        break;
    }

    // Unlocked, the same way reaches the effect again.
    setLocked(false);
    QFile::remove(savedFile());
    prepare();
    messages.clear();
    attempt(before, messages, dialogs);
    QVERIFY2(it.tookPlace(station, before, dialogs), qPrintable(dialogs.join(", ")));
    QVERIFY2(!messages.contains(lockRefusal(refused)), qPrintable(messages.join('\n')));
    QCOMPARE(refusals(), QStringList());
}

void TestLockedStation::lockDisablesEveryActionButTheWatch_data()
{
    QTest::addColumn<QString>("control");
    // Usable while locked.
    QTest::addColumn<bool>("watch");
    const std::pair<const char *, bool> rows[] = {
        {"actDesignMode", false}, {"actExit", false}, {"actOpen", false}, {"actSave", false},
        {"actSaveAs", false}, {"recent file", false}, {"actUserAdministration", false}, {"actSetting", false},
        {"actTimers", false}, {"actActionManager", false}, {"btnClear", false}, {"actLockFullscrren", true},
        {"actShowUserActionLog", true}, {"actBatteryDiagram", true}, {"actPrintPreview", true},
        {"actFullScreen", true},
        // The view's stored look and zoom, and what hides the status bar or a dock.
        {"actZoomIn", false}, {"actScaleToWidth", false}, {"actionStatusbar", false}, {"actionDark", false},
        {"dock toggle", false}, {"zoom level", false},
    };
    for (const auto &[control, watch] : rows)
        QTest::newRow(control) << QString::fromLatin1(control) << watch;
}

// Each control as the operator meets it: in the menus, in the tool bars that Escape
// brings back, and once unlocked in the state it had before, Save's unsaved
// workspace included.
void TestLockedStation::lockDisablesEveryActionButTheWatch()
{
    QFETCH(QString, control);
    QFETCH(bool, watch);
    theConfiguration->recentFileList = QStringList{savedFile()};
    m_run.window->updateRecentFileActions();
    m_run.window->ui->actSave->setEnabled(true);
    const QMenu *fileMenu = m_run.window->ui->menuFile;
    const auto enabled = [&] {
        if (control == QLatin1String("recent file")) {
            const QList<QAction *> entries = fileMenu->actions();
            return std::any_of(entries.cbegin(), entries.cend(), [](const QAction *entry) {
                return entry->data() == savedFile() && entry->isVisible() && entry->isEnabled();
            });
        }
        if (control == QLatin1String("btnClear"))
            return m_run.window->userActionLogDlg->btnClear->isEnabled();
        if (control == QLatin1String("dock toggle")) {
            const QList<QAction *> toggles = m_run.window->ui->menuDockableWindows->actions();
            return !toggles.isEmpty() && m_run.window->ui->menuDockableWindows->menuAction()->isEnabled()
                   && std::all_of(toggles.cbegin(), toggles.cend(), [](const QAction *each) { return each->isEnabled(); });
        }
        if (control == QLatin1String("zoom level"))
            return m_run.window->ui->zoomToolBar->findChild<QComboBox *>()->isEnabled();
        auto *action = m_run.window->findChild<QAction *>(control);
        return action && action->isEnabled();
    };
    QVERIFY2(enabled(), "usable before the lock");

    setLocked(true);
    QCOMPARE(enabled(), watch);
    QTest::keyClick(m_run.window.get(), Qt::Key_Escape);
    QVERIFY(m_run.window->ui->fileToolBar->isVisible());
    QCOMPARE(enabled(), watch);
    setLocked(false);
    QVERIFY(enabled());
}

void TestLockedStation::exitIsRefusedWhileLocked()
{
    setLocked(true);
    {
        Prompt::Script script;
        m_run.window->ui->actExit->trigger();
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(script.shown().first().text, lockRefusal(QStringLiteral("close the station")));
        // The window system's close request is ignored without a word.
        QVERIFY(!m_run.window->close());
        QCOMPARE(script.shown().size(), 1);
    }
    QCOMPARE(m_exitCodes, QList<int>());
    QCOMPARE(refusals(), QStringList{"Refused to " + installer + ": close the station (the station is locked)"});
    setLocked(false);
    m_run.window->ui->actExit->trigger();
    QCOMPARE(m_exitCodes, QList<int>{0});
}

void TestLockedStation::lockClosesTheWindowsThatAct_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("named");
    QTest::addColumn<bool>("design");
    QTest::newRow("user-action log") << "UserActionLogDlg"
                                     << "user-action log" << false;
    QTest::newRow("user administration") << "UserAdminDlg"
                                         << "user administration" << false;
    QTest::newRow("settings") << "SettingDlg"
                              << "settings" << false;
    QTest::newRow("schedule") << "TimerDlg"
                              << "schedule" << false;
    QTest::newRow("workspace set-up") << "CommonDlg"
                                      << "workspace set-up" << true;
}

// The lock is reached from inside the window's own loop, as a window that does not
// hold the keyboard from the main window leaves it reachable.
void TestLockedStation::lockClosesTheWindowsThatAct()
{
    QFETCH(QString, window);
    QFETCH(QString, named);
    QFETCH(bool, design);
    Ui::MainWindow &ui = *m_run.window->ui;
    QAction *const opens[] = {ui.actShowUserActionLog, ui.actUserAdministration, ui.actSetting, ui.actTimers,
                              ui.actWorkspaceSetup};
    const char *const classes[] = {"UserActionLogDlg", "UserAdminDlg", "SettingDlg", "TimerDlg", "CommonDlg"};
    QAction *open = nullptr;
    for (int i = 0; i < 5; ++i) {
        if (window == QLatin1String(classes[i]))
            open = opens[i];
    }
    QVERIFY(open);
    if (design)
        m_run.station->enterDesignMode();
    bool wasOpen = false;
    QTimer::singleShot(0, m_run.window.get(), [&] {
        for (QWidget *shown : QApplication::topLevelWidgets()) {
            if (shown->isVisible() && shown->windowTitle() != popupTitle
                && window == QLatin1String(shown->metaObject()->className()))
                wasOpen = true;
        }
        lockByLogin();
    });
    m_run.audit->clear();
    open->trigger();

    // The user-action log runs no loop of its own: its trigger returns at once.
    QTRY_VERIFY(wasOpen);
    QTRY_VERIFY(m_run.window->stationModes->isLocked());
    for (QDialog *dialog : m_run.window->findChildren<QDialog *>())
        QVERIFY2(!dialog->isVisible() || dialog->windowTitle() == popupTitle, dialog->metaObject()->className());
    QStringList application;
    for (const QList<QVariant> &line : qAsConst(*m_run.audit)) {
        if (line.at(0).toString() == QLatin1String("Application"))
            application << line.at(1).toString();
    }
    QCOMPARE(application, QStringList({"Screen locked by " + installer, "Closed at the lock: " + named}));
}

void TestLockedStation::keysTypedAtTheLoginNeverReachThePopup_data()
{
    QTest::addColumn<bool>("popupFirst");
    QTest::newRow("pop-up open when the login opens") << true;
    QTest::newRow("pop-up coming up over the login") << false;
}

// A window manager may hand the X focus to the alarm pop-up while the lock's login is
// open (openbox does, now and then, when the login maps beside an open pop-up). Keys
// typed then, Tab and Return included, still make the login, which locks the
// station; none confirms an alarm.
void TestLockedStation::keysTypedAtTheLoginNeverReachThePopup()
{
    QFETCH(bool, popupFirst);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("Keys go where an X server sends them");
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (program.isEmpty())
        QSKIP("xdotool is not installed");
    MainWindow *mainWindow = m_run.window.get();
    CommonDlg *popup = popupFirst ? raiseAlarm(QStringLiteral("before the login")) : nullptr;
    QVERIFY(popupFirst == (popup != nullptr));
    QSignalSpy confirmed(mainWindow, &MainWindow::writeUserActionLogList);
    bool typed = false;
    bool loginAnswered = false;
    QTimer::singleShot(0, mainWindow, [&] {
        auto *login = qobject_cast<CommonDlg *>(QApplication::activeModalWidget());
        if (!login || !QTest::qWaitForWindowActive(login))
            return;
        if (!popup)
            popup = raiseAlarm(QStringLiteral("at the login"));
        // The keys are queued to the pop-up before the station sees the focus move.
        typed = popup && QTest::qWaitForWindowExposed(popup)
                && xdotool(program, {"windowfocus", "--sync", QString::number(popup->windowHandle()->winId())})
                && xdotool(program, {"type", "--delay", "20", installer}) && xdotool(program, {"key", "Tab"})
                && xdotool(program, {"type", "--delay", "20", password}) && xdotool(program, {"key", "Return"});
        loginAnswered = QTest::qWaitFor([login] { return !login->isVisible(); });
        if (!loginAnswered)
            login->reject();
    });
    mainWindow->ui->actLockFullscrren->trigger();
    QVERIFY(typed);
    QVERIFY(popup);
    for (const QList<QVariant> &signal : qAsConst(confirmed)) {
        for (const auto &line : signal.at(0).value<ActionMsgList>())
            QVERIFY2(line.first != QLatin1String("ConfirmAlarm"), qPrintable(line.second));
    }
    QVERIFY(popup->isVisible());
    QVERIFY(loginAnswered);
    QVERIFY(mainWindow->stationModes->isLocked());
    QCOMPARE(applicationLines(), QStringList{"Screen locked by " + installer});
    popup->hide();
}

void TestLockedStation::loginOpensOffThePopupsButtons_data()
{
    QTest::addColumn<bool>("listingBefore");
    QTest::addColumn<bool>("lineAtTheLogin");
    QTest::newRow("pop-up listing when the login opens") << true << false;
    QTest::newRow("first line while the login is open") << false << true;
    QTest::newRow("another line while the login is open") << true << true;
}

// The lock's login and the alarm pop-up both stay on top of the locked window: the
// login opening while the pop-up lists a line, or a line coming while the login is
// open, leaves none of the pop-up's buttons and fields under the login, nor the
// login's under the pop-up, once the window manager has framed both.
void TestLockedStation::loginOpensOffThePopupsButtons()
{
    QFETCH(bool, listingBefore);
    QFETCH(bool, lineAtTheLogin);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("Where windows stand is the window manager's: run under tests/support/under_x.sh openbox");
    if (!WindowsApart::windowManagerRuns()) {
        // A run started under openbox must not pass unchecked because it never managed.
        QVERIFY2(qgetenv("VELKOR_X_MANAGER") != "openbox", "openbox was started for this run but manages no window");
        QSKIP("Where windows stand is the window manager's: run under tests/support/under_x.sh openbox");
    }
    MainWindow *mainWindow = m_run.window.get();
    setLocked(true);
    CommonDlg *popup = listingBefore ? raiseAlarm(QStringLiteral("before the login")) : nullptr;
    QCOMPARE(popup != nullptr, listingBefore);
    QStringList overlaps;
    bool looked = false;
    QTimer::singleShot(0, mainWindow, [&] {
        auto *login = qobject_cast<CommonDlg *>(QApplication::activeModalWidget());
        if (!login || !QTest::qWaitForWindowActive(login, WaitLimit::windowManagerMs))
            return;
        if (lineAtTheLogin)
            popup = raiseAlarm(QStringLiteral("at the login"));
        looked = popup && QTest::qWaitFor([&] {
                     return WindowsApart::framed(popup) && WindowsApart::framed(login)
                            && WindowsApart::controlsCovered(popup, login).isEmpty();
                 }, WaitLimit::windowManagerMs);
        // What the activation and the line set off has run by now.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (popup) {
            overlaps = WindowsApart::controlsCovered(popup, login);
            overlaps << QStringLiteral("pop-up at %1,%2 %3x%4, login at %5,%6 %7x%8")
                            .arg(popup->frameGeometry().x())
                            .arg(popup->frameGeometry().y())
                            .arg(popup->frameGeometry().width())
                            .arg(popup->frameGeometry().height())
                            .arg(login->frameGeometry().x())
                            .arg(login->frameGeometry().y())
                            .arg(login->frameGeometry().width())
                            .arg(login->frameGeometry().height());
        }
        login->reject();
    });
    // The unlock's login.
    mainWindow->ui->actLockFullscrren->trigger();
    QVERIFY(popup);
    // The last entry tells where both stood.
    QVERIFY2(looked && overlaps.size() == 1, qPrintable(overlaps.join(QLatin1String(", "))));
    QVERIFY(popup->isVisible());
    popup->findChild<QTableWidget *>(QStringLiteral("alarmTable"))->setRowCount(0);
    popup->hide();
}

// Over a locked window, which stays on top of every other, the pop-up stays on top
// too, a window of the main window; once unlocked it is an ordinary window of it
// again, and every new line brings it above the main window.
void TestLockedStation::alarmPopupStaysAboveTheLockedWindow()
{
    QWidget *window = m_run.window.get();
    const auto units = theDataCenter->unitsOfType(ControlUnitAbstract::TWS);
    QCOMPARE(int(units.size()), 1);
    ControlUnitAbstract *unit = units.front();
    setLocked(true);
    emit unit->linkLost(QStringLiteral("first loss"));
    QTRY_VERIFY(alarmPopup());
    CommonDlg *popup = alarmPopup();
    const auto *lines = popup->findChild<QTableWidget *>(QStringLiteral("alarmTable"));
    const auto listed = [lines](const QString &reason) {
        return !lines->findItems(reason, Qt::MatchEndsWith).isEmpty();
    };
    QTRY_VERIFY(listed(QStringLiteral("first loss")));
    RaiseCounter raised(popup);
    const auto aboveTheWindow = [&](bool onTop) {
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
        QVERIFY(popup->windowHandle() && window->windowHandle());
        QCOMPARE(popup->windowHandle()->transientParent(), window->windowHandle());
    };
    aboveTheWindow(true);

    setLocked(false);
    aboveTheWindow(false);
    const int raisedAtTheUnlock = raised.count();
    QVERIFY(raisedAtTheUnlock > 0);
    emit unit->linkLost(QStringLiteral("second loss"));
    QTRY_VERIFY(listed(QStringLiteral("second loss")));
    QVERIFY(raised.count() > raisedAtTheUnlock);
    aboveTheWindow(false);

    setLocked(true);
    aboveTheWindow(true);
    popup->hide();
}

void TestLockedStation::windowsAboveTheLockLeaveThePopupFree_data()
{
    QTest::addColumn<QString>("window");
    // The class of the window that must come, locked and unlocked, so that another (a
    // warning that the report cannot be printed) never passes for it.
    QTest::addColumn<QString>("lockedKind");
    QTest::addColumn<QString>("unlockedKind");
    struct Row
    {
        const char *window;
        const char *locked;
        const char *unlocked;
    };
    const Row rows[] = {
        {"print preview", "ReportPreviewDialog", "ReportPreviewDialog"},
        // The station's own chooser: the desktop's would be no window of the station.
        {"Save as PDF chooser", "QFileDialog", "QFileDialog"},
        // Refused with a message while locked; the administration opens once unlocked.
        {"message box", "QMessageBox", "UserAdminDlg"},
        {"unlock login", "CommonDlg", "CommonDlg"},
        {"voltage diagram", "VoltageDiagrammsDlg", "VoltageDiagrammsDlg"},
        {"user-action log", "UserActionLogDlg", "UserActionLogDlg"},
    };
    for (const Row &row : rows)
        QTest::newRow(row.window) << QString::fromLatin1(row.window) << QString::fromLatin1(row.locked)
                                  << QString::fromLatin1(row.unlocked);
}

// Each window a locked station opens is a dialog of the main window, which a window
// manager keeps above the full-screen window, and none, modal or not, keeps the
// alarm pop-up from confirming; each opens again after the unlock.
void TestLockedStation::windowsAboveTheLockLeaveThePopupFree()
{
    QFETCH(QString, window);
    QFETCH(QString, lockedKind);
    QFETCH(QString, unlockedKind);
    MainWindow *mainWindow = m_run.window.get();
    Ui::MainWindow &ui = *mainWindow->ui;
    const auto printPreview = [&] {
        mainWindow->userActionLogDlg->findChild<QToolButton *>(QStringLiteral("btnPrintPreview"))->click();
    };
    const auto open = [&] {
        if (window == QLatin1String("print preview")) {
            printPreview();
        } else if (window == QLatin1String("Save as PDF chooser")) {
            // The station's own chooser, not the desktop's, over the preview it saves.
            DialogSteps::whenShown("ReportPreviewDialog", [](QDialog &preview) {
                preview.findChild<QAction *>(QStringLiteral("savePdf"))->trigger();
            });
            printPreview();
        } else if (window == QLatin1String("message box")) {
            ui.actUserAdministration->trigger();
        } else if (window == QLatin1String("unlock login")) {
            ui.actLockFullscrren->trigger();
        } else if (window == QLatin1String("voltage diagram")) {
            ui.actBatteryDiagram->trigger();
        } else {
            ui.actShowUserActionLog->trigger();
        }
    };
    const bool printed = window == QLatin1String("print preview") || window == QLatin1String("Save as PDF chooser");
    const QString report = QStringLiteral("UserActionLogReport.xml");
    if (printed && !QFile::exists(m_run.dir->file(report)))
        QVERIFY(m_run.dir->installFromSource(QStringLiteral("install/") + report));
    setLocked(true);
    CommonDlg *popup = raiseAlarm(QStringLiteral("under a window"));
    QVERIFY(popup);
    // The user-action log prints: the preview is the window that comes.
    if (printed)
        mainWindow->userActionLogDlg->showLog();
    bool above = false;
    bool confirmed = false;
    QVERIFY(whileOpen(
        mainWindow, open,
        [&](QWidget *shown) {
            above = dialogOf(shown, mainWindow);
            confirmed = confirmThroughTheWindowSystem(popup);
        },
        qPrintable(lockedKind)));
    QVERIFY(above);
    QVERIFY(confirmed);
    QVERIFY(m_run.window->stationModes->isLocked());
    mainWindow->userActionLogDlg->hide();

    setLocked(false);
    // Unlocked, the login asks who locks; the administration opens where the message was.
    if (printed)
        mainWindow->userActionLogDlg->showLog();
    bool shownAgain = false;
    QVERIFY(whileOpen(
        mainWindow, open, [&](QWidget *shown) { shownAgain = dialogOf(shown, mainWindow); },
        qPrintable(unlockedKind)));
    QVERIFY(shownAgain);
    mainWindow->userActionLogDlg->hide();
}

// A window left open at the lock is closed by it or stays a dialog above it; each
// opens again while locked, where the lock allows it, and after the unlock.
void TestLockedStation::windowsOpenAtTheLockComeBack()
{
    MainWindow *mainWindow = m_run.window.get();
    Ui::MainWindow &ui = *mainWindow->ui;
    auto *diagram = mainWindow->findChild<VoltageDiagrammsDlg *>();
    UserActionLogDlg *log = mainWindow->userActionLogDlg;
    QVERIFY(diagram);
    ui.actShowUserActionLog->trigger();
    ui.actBatteryDiagram->trigger();
    QVERIFY(log->isVisible() && diagram->isVisible());
    // Locked from inside the settings' own loop, the log and the diagram open beneath.
    QTimer::singleShot(0, mainWindow, [this] { lockByLogin(); });
    ui.actSetting->trigger();
    QVERIFY(m_run.window->stationModes->isLocked());
    QVERIFY(!log->isVisible());
    QVERIFY(diagram->isVisible());
    QVERIFY(dialogOf(diagram, mainWindow));
    QVERIFY(applicationLines().contains("Closed at the lock: user-action log, settings"));

    diagram->hide();
    ui.actShowUserActionLog->trigger();
    ui.actBatteryDiagram->trigger();
    QVERIFY(log->isVisible() && diagram->isVisible());
    log->hide();
    diagram->hide();

    setLocked(false);
    ui.actShowUserActionLog->trigger();
    ui.actOutputDiagram->trigger();
    QVERIFY(log->isVisible() && diagram->isVisible());
    QCOMPARE(diagram->windowTitle(), QStringLiteral("Output voltage diagram"));
    log->hide();
    diagram->hide();
}

// The lock switches the window as it is: the same native window, the docks as the
// operator left them, the current tab of a dock group included.
void TestLockedStation::lockKeepsTheWindowAndItsDocks()
{
    MainWindow *mainWindow = m_run.window.get();
    Ui::MainWindow &ui = *mainWindow->ui;
    QWindow *handle = mainWindow->windowHandle();
    const WId native = mainWindow->winId();
    ui.dockTWSState->raise();
    mainWindow->resizeDocks({ui.dockLogs}, {ui.dockLogs->height() + 37}, Qt::Vertical);
    QCoreApplication::processEvents();
    const int height = ui.dockLogs->height();
    const auto currentOfGroup = [&] { return !ui.dockTWSState->visibleRegion().isEmpty(); };
    QVERIFY(currentOfGroup());

    for (bool locked : {true, false}) {
        setLocked(locked);
        QCoreApplication::processEvents();
        QCOMPARE(mainWindow->windowHandle(), handle);
        QCOMPARE(mainWindow->winId(), native);
        QVERIFY(mainWindow->isVisible());
        QCOMPARE(mainWindow->windowFlags().testFlag(Qt::WindowStaysOnTopHint), locked);
        QCOMPARE(handle->flags().testFlag(Qt::WindowStaysOnTopHint), locked);
        // A window manager answers the change of flags and state in its own time, and
        // may pass through a state of its own before it takes the full screen.
        QTRY_COMPARE(bool(mainWindow->windowState() & Qt::WindowFullScreen), locked);
        QCOMPARE(ui.dockLogs->height(), height);
        QVERIFY(currentOfGroup());
    }
    ui.dockLogs->raise();
}

// An administrator unlocks the installer's locked station: from then on the session
// is the administrator's, in the audit, the rights and the title.
void TestLockedStation::unlockByAnotherUserContinuesAsThatUser()
{
    MainWindow *mainWindow = m_run.window.get();
    Ui::MainWindow &ui = *mainWindow->ui;
    QCOMPARE(Accounts::addAccount(administrator, password, Administrator), Accounts::AddResult::Added);
    setLocked(true);
    QVERIFY(ui.actTalvikOrnSetup->isVisible());

    answerLogin(administrator);
    ui.actLockFullscrren->trigger();
    QVERIFY(!mainWindow->stationModes->isLocked());
    QCOMPARE(currentUserName, administrator);
    QCOMPARE(mainWindow->userActionLogDlg->userName(), administrator);
    QVERIFY2(mainWindow->windowTitle().contains("[" + administrator + "]"), qPrintable(mainWindow->windowTitle()));
    QTRY_COMPARE(queryText("SELECT user, info FROM logUserAction WHERE info LIKE 'Screen unlocked%'"),
                 administrator + "|Screen unlocked by " + administrator);
    // The administrator holds no site set-up: hidden, and refused where it acts.
    QVERIFY(!ui.actTalvikOrnSetup->isVisible());
    QVERIFY(!ui.actTWSensorsSetup->isVisible());
    QVERIFY(ui.actUserAdministration->isVisible());
    {
        Prompt::Script script;
        ui.actTalvikOrnSetup->trigger();
        ui.actTWSensorsSetup->trigger();
    }
    QCOMPARE(refusals(), QStringList({"Refused to administrator: set up sites (needs orn_setup)",
                                      "Refused to administrator: set up taut-wire units (needs sensors_setup)"}));

    // The installer's session again for the next tests.
    emit mainWindow->stationModes->sessionUserChanged(installer);
    QVERIFY(ui.actTalvikOrnSetup->isVisible());
}

void TestLockedStation::lockKeepsWhatTheViewStores()
{
    Ui::MainWindow &ui = *m_run.window->ui;
    setLocked(true);
    QVERIFY(!ui.actionStatusbar->isEnabled());
    QVERIFY(!ui.menuApplication_look->menuAction()->isEnabled());
    QVERIFY(m_run.window->statusBar()->isVisible());
    setLocked(false);
    QVERIFY(ui.actionStatusbar->isEnabled());
    QVERIFY(ui.menuApplication_look->menuAction()->isEnabled());
}

// A wrong password at the lock's login says so and is on record; the unlock is in
// the Service menu, not only on a tool bar that Escape must bring back first.
void TestLockedStation::failedUnlockIsToldAndAudited()
{
    Ui::MainWindow &ui = *m_run.window->ui;
    setLocked(true);
    QVERIFY(ui.menuService->actions().contains(ui.actLockFullscrren));
    QVERIFY(ui.actLockFullscrren->isEnabled());
    {
        Prompt::Script script;
        answerLogin(installer, QStringLiteral("wrong"));
        ui.actLockFullscrren->trigger();
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(script.shown().first().text,
                 QStringLiteral("The user name or the password is wrong: the screen stays locked."));
    }
    QVERIFY(m_run.window->stationModes->isLocked());
    QCOMPARE(applicationLines(), QStringList{"Screen unlock refused: wrong user name or password"});
}

void TestLockedStation::everyPdfSaveIsOnRecordAndNoneReplacesAFileWhileLocked_data()
{
    // The window whose print preview saves the PDF, by its class.
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QString>("report");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("saved");
    QTest::newRow("user-action log, over a PDF") << "UserActionLogDlg" << "UserActionLogReport.xml"
        << false << true << true;
    QTest::newRow("user-action log, locked, over a PDF") << "UserActionLogDlg" << "UserActionLogReport.xml"
        << true << true << false;
    QTest::newRow("user-action log, locked, new file") << "UserActionLogDlg" << "UserActionLogReport.xml"
        << true << false << true;
    QTest::newRow("alarm log, locked, over a PDF") << "AlarmLogWidget" << "AlarmLogReport.xml"
        << true << true << false;
    QTest::newRow("alarm log, new file") << "AlarmLogWidget" << "AlarmLogReport.xml"
        << false << false << true;
    QTest::newRow("energizer panel, locked, new file") << "StatesQX5_Widget" << "AlarmStateReport.xml"
        << true << false << true;
    QTest::newRow("voltage diagrams, locked, over a PDF") << "VoltageDiagrammsDlg" << "VoltageLogReport.xml"
        << true << true << false;
}

// Whichever window prints, locked or not, a PDF saved is a user-action line naming
// the file; while locked a PDF never takes the place of an existing file.
void TestLockedStation::everyPdfSaveIsOnRecordAndNoneReplacesAFileWhileLocked()
{
    QFETCH(QString, printer);
    QFETCH(QString, report);
    QFETCH(bool, locked);
    QFETCH(bool, existing);
    QFETCH(bool, saved);
    if (!QFile::exists(m_run.dir->file(report)))
        QVERIFY(m_run.dir->installFromSource(QStringLiteral("install/") + report));
    setLocked(locked);
    QWidget *printing = nullptr;
    for (QWidget *widget : m_run.window->findChildren<QWidget *>()) {
        if (QLatin1String(widget->metaObject()->className()) == printer)
            printing = widget;
    }
    QVERIFY(printing);
    QTemporaryDir outside;
    const QString pdf = outside.filePath(QStringLiteral("report.pdf"));
    const QByteArray older("%PDF-1.4\nan older report\n");
    if (existing) {
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(older) == older.size());
    }
    m_run.audit->clear();
    Prompt::Script script;
    script.answer(pdf);
    DialogSteps::whenShown("ReportPreviewDialog",
                           [](QDialog &preview) { QVERIFY(DialogSteps::runPreviewAction(preview, "savePdf")); });
    printing->findChild<QToolButton *>(QStringLiteral("btnPrintPreview"))->click();
    QTRY_VERIFY(!script.shown().isEmpty());
    QCOMPARE(script.shown().first().kind, Prompt::Kind::SaveFile);

    QStringList lines;
    for (const QList<QVariant> &line : qAsConst(*m_run.audit))
        lines << line.at(0).toString() + QLatin1String(": ") + line.at(1).toString();
    const QString saveLine = QStringLiteral("Print: Report saved as PDF to %1").arg(pdf);
    QCOMPARE(lines.count(saveLine), saved ? 1 : 0);
    QFile written(pdf);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    QVERIFY(bytes.startsWith("%PDF-"));
    QCOMPARE(bytes == older, !saved);
}

QTEST_MAIN(TestLockedStation)
#include "tst_lockedstation.moc"
