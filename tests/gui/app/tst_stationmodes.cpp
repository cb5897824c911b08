#include "base/admin/Accounts.h"
#include "base/admin/UnlockBackOff.h"
#include "base/comms/DataCenter.h"
#include "base/database/AppDatabase.h"
#include "base/diagnostics/Clock.h"
#include "base/files/AppPaths.h"
#include "base/model/MetaTypes.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/settings/Configuration.h"
#include "gui/admin/SettingDlg.h"
#include "gui/app/MainWindow.h"
#include "gui/app/Startup.h"
#include "gui/app/StationModes.h"
#include "gui/app/WorkspaceTabs.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/map/GraphicsLabel.h"
#include "gui/map/GraphicsScene.h"
#include "gui/platform/propertybrowser/QtTreePropertyBrowser.h"
#include "gui/properties/PropertySet.h"
#include "gui/session/CurrentUser.h"
#include "gui/session/PrivilegedWindows.h"
#include "gui/setup/SetupDlgTWS.h"
#include "gui/siteviews/SiteTrees.h"
#include "gui/stationwindows/Prompt.h"
#include "ui_MainWindow.h"

#include "SettingsSaves.h"
#include "TestSupport.h"
#include "WaitLimits.h"

#include <QAbstractProxyModel>
#include <QComboBox>
#include <QUndoStack>
#include <QDockWidget>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QToolButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidgetItem>
#include <QtTest>

#include <memory>

namespace {

const QString designWarning = QStringLiteral("In Design mode sound and visual alarms\non the workspace are disabled!");
const QString saveQuestion = QStringLiteral("The workspace was changed.\nSave it now?");

// The accounts of the installed roles: Installer and Administrator hold
// `lock_screen`, Operator does not.
const QString installer = QStringLiteral("keeper");
const QString operatorName = QStringLiteral("guard");
const QString password = QStringLiteral("pass-word-1");

bool enabledOf(QObject *object)
{
    if (auto *menu = qobject_cast<QMenu *>(object))
        return menu->menuAction()->isEnabled();
    if (auto *action = qobject_cast<QAction *>(object))
        return action->isEnabled();
    return qobject_cast<QWidget *>(object)->isEnabled();
}

QList<QToolBar *> toolBarsOf(QMainWindow *window)
{
    return window->findChildren<QToolBar *>();
}

bool allToolBarsVisible(QMainWindow *window, bool visible)
{
    for (QToolBar *bar : toolBarsOf(window)) {
        if (bar->isVisible() != visible)
            return false;
    }
    return true;
}

QList<QDockWidget *> docksOf(Ui::MainWindow *ui)
{
    return {ui->dockTWNCState, ui->dockTWSState, ui->dockAlarmStates, ui->dockLogs, ui->dockAllList, ui->dockProperties};
}

// setting.ini of `dir` once the settings' writer has done the writes asked so far.
QString settingsOnDisk(const TempAppDir &dir)
{
    if (theConfiguration)
        SettingsSaves::written(*theConfiguration);
    return dir.file(QStringLiteral("setting.ini"));
}

QVariant storedSetting(const QString &key)
{
    if (theConfiguration)
        SettingsSaves::written(*theConfiguration);
    QSettings settings(AppPaths::file(QStringLiteral("/setting.ini")), QSettings::IniFormat);
    return settings.value(key);
}

// The functions whose rows each leave the window as they found it (design mode
// entered and left again), so that a row can start from the window the row before
// used: building the whole window is most of a row's time. Every other row builds
// its own, most after storing settings or choosing the user the window starts with.
bool rowsShareTheWindow(const char *function)
{
    return qstrcmp(function, "designModeSwitchesExactlyItsObjects") == 0;
}

// Answers the login page that the next modal loop runs: types the name and the
// password and confirms, or cancels. Counts the pages it met.
void answerLogin(const QString &name, const QString &typed, bool cancel, int *pages)
{
    QTimer::singleShot(0, [=] {
        auto *dialog = qobject_cast<CommonDlg *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        ++*pages;
        dialog->findChild<QLineEdit *>(QStringLiteral("edtUseName"))->setText(name);
        dialog->findChild<QLineEdit *>(QStringLiteral("edtPassword"))->setText(typed);
        dialog->findChild<QPushButton *>(cancel ? QStringLiteral("btnCancel") : QStringLiteral("btnOK"))->click();
    });
}

// The rows of a property panel that the operator may edit.
int editableRows(PropertySet *panel)
{
    int editable = 0;
    QList<QtBrowserItem *> rows = panel->browser->topLevelItems();
    while (!rows.isEmpty()) {
        QtBrowserItem *row = rows.takeFirst();
        rows << row->children();
        if (QTreeWidgetItem *item = panel->browser->treeItem(row); item && item->flags().testFlag(Qt::ItemIsEditable))
            ++editable;
    }
    return editable;
}

} // namespace

class TestStationModes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void designModeSwitchesExactlyItsObjects_data();
    void designModeSwitchesExactlyItsObjects();
    void designModeReachesEveryWorkspace();
    void onlyTheUsersToggleIsAudited_data();
    void onlyTheUsersToggleIsAudited();
    void runModeSavesTheSettingsAndStopsTheAutoSave_data();
    void runModeSavesTheSettingsAndStopsTheAutoSave();
    void leavingTheToolBarLessViewShowsEveryToolBar();
    void lockedStartComesUpLockedWithoutALogin();
    void escapeWhileLockedKeepsTheLock();
    void lockSwitchesOnlyForAUserWithTheRight_data();
    void lockSwitchesOnlyForAUserWithTheRight();
    void lockingLeavesDesignMode();
    void lockClosesThePrivilegedWindows();
    void loginWaitGrowsWithEachRefusal_data();
    void loginWaitGrowsWithEachRefusal();
    void refusedLoginHoldsTheNextAttempt();
    void refusedLoginWaitOutlivesARestart_data();
    void refusedLoginWaitOutlivesARestart();
    void closeWhileLockedIsIgnored();
    void closingAsksToSaveUnsavedChanges_data();
    void closingAsksToSaveUnsavedChanges();
    void deleteNeedsTheTreesFocusAndASelection_data();
    void deleteNeedsTheTreesFocusAndASelection();
    void deleteKeyOfAnOperatorInRunModeDeletesNothing_data();
    void deleteKeyOfAnOperatorInRunModeDeletesNothing();
    void sectorToolNeedsAnEnabledSensorUnit_data();
    void sectorToolNeedsAnEnabledSensorUnit();
    void storedZoomIsApplied_data();
    void storedZoomIsApplied();

private:
    void buildWindow();
    // The window the rows before left, when they share it, or else a new one.
    void reuseOrBuildWindow();
    void dropWindow();
    void storeSetting(const QString &key, const QVariant &value);
    QStringList auditMessages(const QSignalSpy &spy) const;

    std::unique_ptr<TempAppDir> m_dir;
    std::unique_ptr<MainWindow> m_window;
    Ui::MainWindow *m_ui = nullptr;
    QList<int> m_exitCodes;
    // The function whose rows share m_window, if it outlived the row that built it.
    QByteArray m_windowSharedBy;
    // Modal loops met while the window was built: a login would be one.
    int m_modalsAtStart = 0;
    // The station's monotonic clock, where a test moves it by hand.
    qint64 m_monotonicMs = 0;
};

void TestStationModes::initTestCase()
{
    Startup::initResources();
    QCoreApplication::setApplicationName(QStringLiteral("Velkor Palisor"));
    MetaTypes::registerSiteTreeTypes();
    Intervals quick = Intervals::current();
    quick.schedulerTickMs = 20;
    Intervals::setCurrent(quick);
    // One station directory for the whole run: hashing passwords is slow on purpose.
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/DefaultParams.xml")));
    QVERIFY(m_dir->installDatabase());
    QVERIFY(m_dir->installLogDatabase());
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
    QCOMPARE(Accounts::addAccount(installer, password, Installer), Accounts::AddResult::Added);
    QCOMPARE(Accounts::addAccount(operatorName, password, Operator), Accounts::AddResult::Added);
}

void TestStationModes::cleanupTestCase()
{
    dropWindow();
    AppDatabase::close();
    m_dir.reset();
    Intervals::setCurrent(Intervals());
    currentUserName.clear();
}

void TestStationModes::init()
{
    if (m_window && m_windowSharedBy != QTest::currentTestFunction())
        dropWindow();
    if (!m_window)
        QFile::remove(m_dir->file(QStringLiteral("setting.ini")));
    currentUserName = installer;
    m_exitCodes.clear();
    // The refused log-ins of an earlier row would hold this row's lock back.
    QSqlQuery().exec(QStringLiteral("DELETE FROM unlockBackOff"));
}

void TestStationModes::cleanup()
{
    // A failed row may have left the window in any state: the next row starts anew.
    if (rowsShareTheWindow(QTest::currentTestFunction()) && !QTest::currentTestFailed())
        m_windowSharedBy = QTest::currentTestFunction();
    else
        dropWindow();
    Clock::setMonotonicSource({});
    Clock::setSource({});
}

void TestStationModes::dropWindow()
{
    m_ui = nullptr;
    m_window.reset();
    m_windowSharedBy.clear();
}

void TestStationModes::reuseOrBuildWindow()
{
    if (!m_window)
        buildWindow();
}

void TestStationModes::buildWindow()
{
    m_modalsAtStart = 0;
    // Closes whatever modal loop the construction would run, and counts it.
    QTimer guard;
    guard.setInterval(0);
    connect(&guard, &QTimer::timeout, [this] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            ++m_modalsAtStart;
            modal->close();
        }
    });
    guard.start();
    m_window = std::make_unique<MainWindow>();
    // The start ends from the event loop, the guard still watching for a modal loop.
    QVERIFY(QSignalSpy(m_window.get(), &MainWindow::startupCompleted).wait(WaitLimit::windowStartMs));
    m_ui = m_window->ui;
    m_window->stationModes->setEventLoopExit([this](int code) { m_exitCodes << code; });
}

void TestStationModes::storeSetting(const QString &key, const QVariant &value)
{
    QSettings settings(m_dir->file(QStringLiteral("setting.ini")), QSettings::IniFormat);
    settings.setValue(key, value);
}

QStringList TestStationModes::auditMessages(const QSignalSpy &spy) const
{
    QStringList messages;
    for (const QList<QVariant> &entry : spy) {
        if (entry.value(0).toString() == QLatin1String("Application"))
            messages << entry.value(1).toString();
    }
    return messages;
}

void TestStationModes::designModeSwitchesExactlyItsObjects_data()
{
    QTest::addColumn<QString>("object");
    // Enabled in design mode; in run mode each row is off, or else as at the start.
    QTest::addColumn<bool>("offInRunMode");
    QTest::addColumn<bool>("onInDesignMode");
    // The actions themselves, not only their menus and tool bars: a disabled menu
    // keeps its actions' shortcuts alive.
    for (const char *name : {"fontToolBar", "mapEditToolBar", "alarmToolBar", "editToolBar", "menuWorkplace",
                             "menuEdit", "actAddTalvikOrnWizard", "actTalvikOrnSetup", "actTWSensorsSetup",
                             "actTWNC_setup", "actNew", "actNewBlankWorkspace", "actWorkspaceSetup",
                             "actDeleteWorkplace", "actSelectObject", "actDrawLine", "actDrawText", "actDrawButton",
                             "actDelete", "actSnapToGrid", "actCut", "actCopy"})
        QTest::newRow(name) << QString::fromLatin1(name) << true << true;
    // Offered in design mode only once there is something for them: a history, a
    // clipboard, a selected label.
    for (const char *name : {"actUndo", "actRedo", "actPaste", "actBold", "actFontColor", "actAlignLeft"})
        QTest::newRow(name) << QString::fromLatin1(name) << true << false;
    for (const char *name : {"fileToolBar", "zoomToolBar", "menuView", "menuFile", "actOpen", "actExit",
                             "actLockFullscrren", "actDesignMode"})
        QTest::newRow(name) << QString::fromLatin1(name) << false << true;
}

void TestStationModes::designModeSwitchesExactlyItsObjects()
{
    QFETCH(QString, object);
    QFETCH(bool, offInRunMode);
    QFETCH(bool, onInDesignMode);
    reuseOrBuildWindow();
    QObject *target = m_window->findChild<QObject *>(object);
    QVERIFY(target);
    const bool atStart = enabledOf(target);
    QCOMPARE(atStart, !offInRunMode);

    Prompt::Script script;
    m_ui->actDesignMode->trigger();
    QVERIFY(m_ui->actDesignMode->isChecked());
    QCOMPARE(enabledOf(target), onInDesignMode);
    m_ui->actDesignMode->trigger();
    QCOMPARE(enabledOf(target), atStart);
}

void TestStationModes::designModeReachesEveryWorkspace()
{
    buildWindow();
    m_window->addWorkspace(QStringLiteral("North"));
    const auto scenes = [this] {
        QList<GraphicsScene *> all;
        for (int tab = 0; tab < m_ui->tabWidget->count(); ++tab)
            all << WorkspaceTabs::sceneIn(m_ui->tabWidget, tab);
        return all;
    };
    QCOMPARE(scenes().size(), 2);
    // The Properties panel shows the current workspace; in run mode its rows are fixed.
    PropertySet *panel = m_window->propertySets.first();
    panel->currentNode = m_window->currentScene()->rootNode();
    m_window->fillPropertySet(panel, nullptr, panel->currentNode);
    QVERIFY(panel->browser->topLevelItems().size() > 0);
    const int editableInRunMode = editableRows(panel);
    Prompt::Script script;
    m_ui->actDesignMode->trigger();
    for (GraphicsScene *scene : scenes())
        QVERIFY(scene->isDesignMode());
    QVERIFY(editableRows(panel) > editableInRunMode);
    // Every entry warns that the alarms are off.
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().kind, Prompt::Kind::Warning);
    QCOMPARE(script.shown().first().title, QStringLiteral("Warning"));
    QCOMPARE(script.shown().first().text, designWarning);
    m_ui->actDesignMode->trigger();
    for (GraphicsScene *scene : scenes())
        QVERIFY(!scene->isDesignMode());
    QCOMPARE(editableRows(panel), editableInRunMode);
    m_ui->actDesignMode->trigger();
    QCOMPARE(script.shown().size(), 2);
}

void TestStationModes::onlyTheUsersToggleIsAudited_data()
{
    QTest::addColumn<bool>("byUser");
    QTest::addColumn<QStringList>("audited");
    QTest::newRow("the user's toggle") << true
                                       << QStringList{"Entering into Design mode", "Exit from Design mode"};
    // As the opening of a workspace file calls it.
    QTest::newRow("a direct call") << false << QStringList();
}

void TestStationModes::onlyTheUsersToggleIsAudited()
{
    QFETCH(bool, byUser);
    QFETCH(QStringList, audited);
    QSqlQuery count;
    const auto designRows = [&count] {
        count.exec(QStringLiteral("SELECT count(*) FROM logUserAction WHERE info LIKE '%Design mode%'"));
        return count.next() ? count.value(0).toInt() : -1;
    };
    const int rowsBefore = designRows();
    buildWindow();
    // The start-up's own switch to run mode is not audited.
    QCOMPARE(designRows(), rowsBefore);

    QSignalSpy spy(m_window.get(), &MainWindow::writeUserActionLog);
    Prompt::Script script;
    if (byUser) {
        m_ui->actDesignMode->trigger();
        m_ui->actDesignMode->trigger();
    } else {
        m_window->setDesignMode(true);
        QVERIFY(m_ui->actDesignMode->isChecked());
        m_window->setDesignMode(false);
    }
    QVERIFY(!m_ui->actDesignMode->isChecked());
    QCOMPARE(auditMessages(spy), audited);
}

void TestStationModes::runModeSavesTheSettingsAndStopsTheAutoSave_data()
{
    QTest::addColumn<bool>("byUser");
    QTest::newRow("the user's toggle") << true;
    QTest::newRow("a direct call") << false;
}

void TestStationModes::runModeSavesTheSettingsAndStopsTheAutoSave()
{
    QFETCH(bool, byUser);
    buildWindow();
    // Every start returns to run mode, which writes the settings.
    QVERIFY(QFile::exists(settingsOnDisk(*m_dir)));
    QVERIFY(!m_window->stationModes->autoSaveTimer()->isActive());

    Prompt::Script script;
    m_ui->actDesignMode->trigger();
    QVERIFY(m_window->stationModes->autoSaveTimer()->isActive());
    QVERIFY(QFile::remove(settingsOnDisk(*m_dir)));
    m_ui->dockAllList->hide();
    if (byUser)
        m_ui->actDesignMode->trigger();
    else
        m_window->setDesignMode(false);
    QVERIFY(!m_window->stationModes->autoSaveTimer()->isActive());
    QCOMPARE(storedSetting(QStringLiteral("DockTree")), QVariant(QStringLiteral("false")));
    QVERIFY(storedSetting(QStringLiteral("geometry")).isValid());
}

void TestStationModes::leavingTheToolBarLessViewShowsEveryToolBar()
{
    buildWindow();
    QVERIFY(allToolBarsVisible(m_window.get(), true));
    m_ui->actionAlarm_toolbar->trigger();
    QVERIFY(!m_ui->alarmToolBar->isVisible());
    const bool alarmMark = m_ui->actionAlarm_toolbar->isChecked();

    m_ui->actFullScreen->trigger();
    QVERIFY(m_ui->actFullScreen->isChecked());
    QVERIFY(allToolBarsVisible(m_window.get(), false));
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QVERIFY(!m_ui->actFullScreen->isChecked());
    QVERIFY(allToolBarsVisible(m_window.get(), true));
    QCOMPARE(m_ui->actionAlarm_toolbar->isChecked(), alarmMark);
    // Unlocked, the window itself never left its maximised state.
    QVERIFY(!m_window->isFullScreen());
}

void TestStationModes::lockedStartComesUpLockedWithoutALogin()
{
    storeSetting(QStringLiteral("LockScreen"), true);
    buildWindow();
    QCOMPARE(m_modalsAtStart, 0);
    QVERIFY(m_window->isVisible());
    QVERIFY(m_window->isFullScreen());
    QVERIFY(m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!m_window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    for (QDockWidget *dock : docksOf(m_ui))
        QCOMPARE(dock->features(), QDockWidget::NoDockWidgetFeatures);
    QVERIFY(!m_ui->actDesignMode->isEnabled());
    QVERIFY(!m_ui->actExit->isEnabled());
    QVERIFY(m_ui->actFullScreen->isChecked());
    QVERIFY(allToolBarsVisible(m_window.get(), false));
    QVERIFY(theConfiguration->lockScreen);
}

void TestStationModes::escapeWhileLockedKeepsTheLock()
{
    storeSetting(QStringLiteral("LockScreen"), true);
    buildWindow();
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    // The tool bars come back, so that the lock button can be reached.
    QVERIFY(allToolBarsVisible(m_window.get(), true));
    QVERIFY(!m_ui->actFullScreen->isChecked());
    QVERIFY(m_window->isFullScreen());
    QVERIFY(m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    for (QDockWidget *dock : docksOf(m_ui))
        QCOMPARE(dock->features(), QDockWidget::NoDockWidgetFeatures);
    QVERIFY(!m_ui->actDesignMode->isEnabled());
    QVERIFY(!m_ui->actExit->isEnabled());
    QVERIFY(theConfiguration->lockScreen);
    QCOMPARE(storedSetting(QStringLiteral("LockScreen")), QVariant(QStringLiteral("true")));
}

void TestStationModes::lockSwitchesOnlyForAUserWithTheRight_data()
{
    QTest::addColumn<bool>("lockedBefore");
    // The window's user, and who logs in at the lock.
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("lockedAfter");
    // The user-action lines, "subject|message", and the message shown.
    QTest::addColumn<QStringList>("audit");
    QTest::addColumn<QString>("shown");
    const QString refusedLock = "Rights|Refused to " + operatorName + ": lock the screen (needs lock_screen)";
    const QString refusedUnlock = "Rights|Refused to " + operatorName + ": unlock the screen (needs lock_screen)";
    QTest::newRow("lock, with the right") << false << installer << installer << password << false << 1 << true
                                          << QStringList{"Application|Screen locked by " + installer} << QString();
    // Whoever may lock may do so at another user's window.
    QTest::newRow("lock by another user") << false << installer << operatorName << password << false << 1 << false
                                          << QStringList{refusedLock} << "You have no right to lock the screen.";
    // A window whose user may not lock asks for no password: a page that can only
    // refuse would serve to try passwords.
    QTest::newRow("lock, the window's user without the right")
        << false << operatorName << installer << password << false << 0 << false << QStringList{refusedLock}
        << "You have no right to lock the screen.";
    // A wrong password is told and on record.
    QTest::newRow("lock, wrong password")
        << false << installer << installer << "nope" << false << 1 << false
        << QStringList{"Application|Screen lock refused: wrong user name or password"}
        << "The user name or the password is wrong: the screen stays unlocked.";
    QTest::newRow("unlock, wrong password")
        << true << installer << installer << "nope" << false << 1 << true
        << QStringList{"Application|Screen unlock refused: wrong user name or password"}
        << "The user name or the password is wrong: the screen stays locked.";
    QTest::newRow("lock, cancelled") << false << installer << installer << password << true << 1 << false
                                     << QStringList() << QString();
    // Unlocking asks whoever comes, whoever the window's user is; who unlocks goes on
    // with the session.
    QTest::newRow("unlock, with the right") << true << operatorName << installer << password << false << 1 << false
                                            << QStringList{"Application|Screen unlocked by " + installer}
                                            << QString();
    QTest::newRow("unlock, without the right") << true << operatorName << operatorName << password << false << 1
                                               << true << QStringList{refusedUnlock}
                                               << "You have no right to unlock the screen.";
    QTest::newRow("unlock, cancelled") << true << operatorName << installer << password << true << 1 << true
                                       << QStringList() << QString();
}

void TestStationModes::lockSwitchesOnlyForAUserWithTheRight()
{
    QFETCH(bool, lockedBefore);
    QFETCH(QString, session);
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(bool, cancel);
    QFETCH(int, pages);
    QFETCH(bool, lockedAfter);
    QFETCH(QStringList, audit);
    QFETCH(QString, shown);
    storeSetting(QStringLiteral("LockScreen"), lockedBefore);
    // The lock asks its own login, whoever is logged in to the window.
    currentUserName = session;
    buildWindow();
    QCOMPARE(theConfiguration->lockScreen, lockedBefore);

    int pagesMet = 0;
    answerLogin(name, typed, cancel, &pagesMet);
    QSignalSpy lines(m_window.get(), &MainWindow::writeUserActionLog);
    Prompt::Script script;
    m_ui->actLockFullscrren->trigger();
    // A page not met is not left waiting for the next modal loop.
    QCoreApplication::processEvents();
    QCOMPARE(pagesMet, pages);
    // The start's clean-up of the logs audits itself whenever its thread answers.
    const QStringList cleanUps{QStringLiteral("AlarmLog"), QStringLiteral("UserActionLog"), QStringLiteral("VoltageLog")};
    QStringList written;
    for (const QList<QVariant> &line : qAsConst(lines)) {
        if (!cleanUps.contains(line.at(0).toString()))
            written << line.at(0).toString() + '|' + line.at(1).toString();
    }
    QCOMPARE(written, audit);
    QStringList texts;
    for (const Prompt::Shown &each : script.shown())
        texts << each.text;
    QCOMPARE(texts, shown.isEmpty() ? QStringList() : QStringList{shown});
    QCOMPARE(theConfiguration->lockScreen, lockedAfter);
    QCOMPARE(m_window->isFullScreen(), lockedAfter);
    QCOMPARE(m_window->isMaximized(), !lockedAfter);
    QCOMPARE(m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint), lockedAfter);
    QCOMPARE(m_window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint), !lockedAfter);
    // The operator's window shows no Design mode at all; locked, nobody's does.
    if (lockedAfter)
        QVERIFY(!m_ui->actDesignMode->isEnabled());
    QCOMPARE(m_ui->actExit->isEnabled(), !lockedAfter);
    QCOMPARE(m_ui->actFullScreen->isChecked(), lockedAfter);
    QVERIFY(allToolBarsVisible(m_window.get(), !lockedAfter));
    QCOMPARE(m_ui->dockLogs->features() == QDockWidget::NoDockWidgetFeatures, lockedAfter);
    // Only an unlock hands the session to who logged in at the lock.
    QCOMPARE(currentUserName, lockedBefore && !lockedAfter ? name : session);
    // Locking saves the state at once; unlocking keeps it for the next save.
    if (lockedAfter && !lockedBefore)
        QCOMPARE(storedSetting(QStringLiteral("LockScreen")), QVariant(QStringLiteral("true")));
}

void TestStationModes::lockingLeavesDesignMode()
{
    buildWindow();
    Prompt::Script script;
    m_ui->actDesignMode->trigger();
    QVERIFY(m_window->stationModes->autoSaveTimer()->isActive());
    int pages = 0;
    answerLogin(installer, password, false, &pages);
    m_ui->actLockFullscrren->trigger();
    QVERIFY(theConfiguration->lockScreen);
    // Design mode silences the workspace's alarms and could not be left while locked.
    QVERIFY(!m_ui->actDesignMode->isChecked());
    QVERIFY(!m_ui->mapEditToolBar->isEnabled());
    QVERIFY(!m_window->stationModes->autoSaveTimer()->isActive());
}

// Locking closes every privileged window the station has open, one opened while
// another was, with whatever it had not applied, and one line says which it closed.
void TestStationModes::lockClosesThePrivilegedWindows()
{
    buildWindow();
    const int alarmDaysBefore = theConfiguration->alKeepDays;
    QSignalSpy lines(m_window.get(), &MainWindow::writeUserActionLog);
    Prompt::Script script;
    QStringList openBeforeTheLock;
    QPointer<SetupDlgTWS> setup;
    int pages = 0;
    // Each step runs inside the loop of the window the one before opened.
    QTimer::singleShot(0, m_window.get(), [&] {
        QTimer::singleShot(0, m_window.get(), [&] {
            auto *settings = m_window->findChild<SettingDlg *>();
            QVERIFY(settings && settings->isVisible());
            settings->findChild<QSpinBox *>(QStringLiteral("spnAlarm"))->setValue(alarmDaysBefore + 5);
            QTimer::singleShot(0, m_window.get(), [&] {
                setup = m_window->findChild<SetupDlgTWS *>();
                QVERIFY(setup && setup->isVisible());
                // A unit is added at once; its new address waits for "Set".
                setup->findChild<QToolButton *>(QStringLiteral("btnAddTW"))->click();
                setup->findChild<QLineEdit *>(QStringLiteral("edtIPAddress"))->setText(QStringLiteral("127.0.0.9"));
                openBeforeTheLock = m_window->privilegedWindows->openNames();
                answerLogin(installer, password, false, &pages);
                m_ui->actLockFullscrren->trigger();
            });
            m_ui->actTWSensorsSetup->trigger();
        });
        m_ui->actSetting->trigger();
    });
    m_ui->actUserAdministration->trigger();

    QCOMPARE(openBeforeTheLock, QStringList({"user administration", "settings", "taut-wire set-up"}));
    QCOMPARE(pages, 1);
    QVERIFY(theConfiguration->lockScreen);
    QVERIFY(m_window->privilegedWindows->openNames().isEmpty());
    QVERIFY(!setup);
    // The alarm pop-up is no privileged window: alarms go on popping up while locked
    // (the new unit's address, never reached, is one).
    for (QDialog *dialog : m_window->findChildren<QDialog *>())
        QVERIFY2(!dialog->isVisible() || dialog->windowTitle() == QStringLiteral("Alarm confirm"),
                 dialog->metaObject()->className());
    QCOMPARE(auditMessages(lines), QStringList({"Screen locked by " + installer,
                                                "Closed at the lock: user administration, settings, taut-wire set-up"}));
    // What the windows had not applied is dropped: the settings' value, and the unit
    // "+" added that no address was applied to.
    QCOMPARE(theConfiguration->alKeepDays, alarmDaysBefore);
    QVERIFY(theDataCenter->unitsOfType(ControlUnitAbstract::TWS).empty());
}

void TestStationModes::loginWaitGrowsWithEachRefusal_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("waitMs");
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("one") << 1 << 1000;
    QTest::newRow("two") << 2 << 2000;
    QTest::newRow("three") << 3 << 4000;
    QTest::newRow("six") << 6 << 32000;
    QTest::newRow("seven, at the longest") << 7 << 60000;
    QTest::newRow("many") << 1000 << 60000;
}

void TestStationModes::loginWaitGrowsWithEachRefusal()
{
    QFETCH(int, failures);
    QFETCH(int, waitMs);
    QCOMPARE(UnlockBackOff::waitMs(failures), waitMs);
}

// A refused password at the lock holds the next attempt back: the login page is not
// even offered until the wait, read on the station's clock, is over.
void TestStationModes::refusedLoginHoldsTheNextAttempt()
{
    m_monotonicMs = 1000000;
    Clock::setMonotonicSource([this] { return m_monotonicMs; });
    buildWindow();
    int pages = 0;
    answerLogin(installer, QStringLiteral("nope"), false, &pages);
    Prompt::Script script;
    m_ui->actLockFullscrren->trigger();
    QCOMPARE(pages, 1);
    QCOMPARE(script.shown().size(), 1);

    m_monotonicMs += 999;
    answerLogin(installer, password, false, &pages);
    m_ui->actLockFullscrren->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(pages, 1);
    QVERIFY(!theConfiguration->lockScreen);
    QCOMPARE(script.shown().size(), 2);
    QCOMPARE(script.shown().last().text, QStringLiteral("The last log-in was refused. Try again in 1 s."));

    m_monotonicMs += 1;
    answerLogin(installer, password, false, &pages);
    m_ui->actLockFullscrren->trigger();
    QCOMPARE(pages, 2);
    QVERIFY(theConfiguration->lockScreen);
    QCOMPARE(script.shown().size(), 2);
}

void TestStationModes::refusedLoginWaitOutlivesARestart_data()
{
    QTest::addColumn<qint64>("restartAfterMs");
    QTest::addColumn<QString>("told");
    // Two refusals: the next attempt waits 2 s from the second.
    QTest::newRow("restarted at once") << qint64(0) << QStringLiteral("Try again in 2 s.");
    QTest::newRow("restarted half way") << qint64(1500) << QStringLiteral("Try again in 1 s.");
    QTest::newRow("restarted after the wait") << qint64(2000) << QString();
    // A clock set back never holds the operator back longer than the wait itself.
    QTest::newRow("clock set back an hour") << qint64(-3600000) << QStringLiteral("Try again in 2 s.");
}

// A station killed and started again goes on waiting where it stopped: the refusals
// and the time of the last are read from the database at the start.
void TestStationModes::refusedLoginWaitOutlivesARestart()
{
    QFETCH(qint64, restartAfterMs);
    QFETCH(QString, told);
    QDateTime wallClock = QDateTime::currentDateTimeUtc();
    Clock::setSource([&wallClock] { return wallClock; });
    m_monotonicMs = 1000000;
    Clock::setMonotonicSource([this] { return m_monotonicMs; });
    buildWindow();
    int pages = 0;
    Prompt::Script script;
    for (int refusal = 0; refusal < 2; ++refusal) {
        answerLogin(installer, QStringLiteral("nope"), false, &pages);
        m_ui->actLockFullscrren->trigger();
        m_monotonicMs += 1000;
        wallClock = wallClock.addMSecs(1000);
    }
    QCOMPARE(pages, 2);
    wallClock = wallClock.addMSecs(restartAfterMs - 1000);

    // Another process: its monotonic clock starts anywhere.
    dropWindow();
    m_monotonicMs = 5;
    buildWindow();
    const int toldBefore = script.shown().size();
    answerLogin(installer, password, false, &pages);
    m_ui->actLockFullscrren->trigger();
    QCoreApplication::processEvents();
    if (told.isEmpty()) {
        QCOMPARE(pages, 3);
        QVERIFY(theConfiguration->lockScreen);
        QCOMPARE(script.shown().size(), toldBefore);
        return;
    }
    QCOMPARE(pages, 2);
    QVERIFY(!theConfiguration->lockScreen);
    QCOMPARE(script.shown().size(), toldBefore + 1);
    QCOMPARE(script.shown().last().text, QStringLiteral("The last log-in was refused. ") + told);
}

void TestStationModes::closeWhileLockedIsIgnored()
{
    storeSetting(QStringLiteral("LockScreen"), true);
    buildWindow();
    m_ui->actSave->setEnabled(true);
    QSignalSpy spy(m_window.get(), &MainWindow::writeUserActionLog);
    Prompt::Script script;
    QVERIFY(!m_window->close());
    QVERIFY(m_window->isVisible());
    QVERIFY(script.shown().isEmpty());
    QVERIFY(auditMessages(spy).isEmpty());
    QVERIFY(m_exitCodes.isEmpty());
}

void TestStationModes::closingAsksToSaveUnsavedChanges_data()
{
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saveSucceeds");
    QTest::addColumn<bool>("throughCloseEvent");
    QTest::addColumn<int>("saves");
    QTest::addColumn<bool>("closed");
    const int save = QMessageBox::Save;
    const int discard = QMessageBox::Discard;
    const int cancel = QMessageBox::Cancel;
    QTest::newRow("saved, Exit") << false << discard << true << false << 0 << true;
    QTest::newRow("saved, window closed") << false << discard << true << true << 0 << true;
    QTest::newRow("unsaved, Discard") << true << discard << true << false << 0 << true;
    QTest::newRow("unsaved, Save, saved") << true << save << true << false << 1 << true;
    QTest::newRow("unsaved, Save, saved, window closed") << true << save << true << true << 1 << true;
    QTest::newRow("unsaved, Save, save failed") << true << save << false << false << 1 << false;
    QTest::newRow("unsaved, Save, save failed, window closed") << true << save << false << true << 1 << false;
    QTest::newRow("unsaved, Cancel") << true << cancel << true << false << 0 << false;
    QTest::newRow("unsaved, Cancel, window closed") << true << cancel << true << true << 0 << false;
}

void TestStationModes::closingAsksToSaveUnsavedChanges()
{
    QFETCH(bool, unsaved);
    QFETCH(int, answer);
    QFETCH(bool, saveSucceeds);
    QFETCH(bool, throughCloseEvent);
    QFETCH(int, saves);
    QFETCH(bool, closed);
    buildWindow();
    int savesMade = 0;
    m_window->stationModes->setSaveWorkspace([&savesMade, saveSucceeds] {
        ++savesMade;
        return saveSucceeds;
    });
    m_ui->actSave->setEnabled(unsaved);
    QVERIFY(QFile::remove(settingsOnDisk(*m_dir)));
    QSignalSpy spy(m_window.get(), &MainWindow::writeUserActionLog);
    Prompt::Script script;
    script.answer(answer);
    if (throughCloseEvent)
        QCOMPARE(m_window->close(), closed);
    else
        m_ui->actExit->trigger();

    QCOMPARE(script.shown().size(), unsaved ? 1 : 0);
    if (unsaved) {
        QCOMPARE(script.shown().first().kind, Prompt::Kind::Question);
        QCOMPARE(script.shown().first().title, QStringLiteral("Warning"));
        QCOMPARE(script.shown().first().text, saveQuestion);
    }
    QCOMPARE(savesMade, saves);
    QCOMPARE(auditMessages(spy), closed ? QStringList{"Application closed"} : QStringList());
    QCOMPARE(m_exitCodes, closed ? QList<int>{0} : QList<int>());
    QCOMPARE(QFile::exists(settingsOnDisk(*m_dir)), closed);
    if (closed)
        return;
    // The window stays with its changes; the next close asks again.
    QVERIFY(m_window->isVisible());
    QVERIFY(m_ui->actSave->isEnabled());
    script.answer(int(QMessageBox::Discard));
    m_ui->actExit->trigger();
    QCOMPARE(script.shown().size(), 2);
    QCOMPARE(m_exitCodes, QList<int>{0});
}

void TestStationModes::deleteNeedsTheTreesFocusAndASelection_data()
{
    QTest::addColumn<bool>("treeFocused");
    QTest::addColumn<bool>("rowSelected");
    QTest::addColumn<int>("deletes");
    QTest::newRow("focus and selection") << true << true << 1;
    QTest::newRow("focus, nothing selected") << true << false << 0;
    QTest::newRow("selection, focus elsewhere") << false << true << 0;
}

void TestStationModes::deleteNeedsTheTreesFocusAndASelection()
{
    QFETCH(bool, treeFocused);
    QFETCH(bool, rowSelected);
    QFETCH(int, deletes);
    buildWindow();
    // Deleting is an edit: its action is offered in design mode only.
    {
        Prompt::Script script;
        m_ui->actDesignMode->trigger();
    }
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTreeView *tree = m_ui->treeView;
    tree->selectionModel()->clearSelection();
    if (rowSelected)
        tree->selectionModel()->select(tree->model()->index(0, 0), QItemSelectionModel::Select);
    QWidget *focus = treeFocused ? static_cast<QWidget *>(tree) : m_ui->tabWidget->currentWidget();
    focus->setFocus();
    QTRY_VERIFY(focus->hasFocus());

    QSignalSpy triggered(m_ui->actDelete, &QAction::triggered);
    Prompt::Script script;
    QTest::keyClick(focus, Qt::Key_Delete);
    QCOMPARE(triggered.count(), deletes);
}

void TestStationModes::deleteKeyOfAnOperatorInRunModeDeletesNothing_data()
{
    // Whether the Delete action is left enabled all the same, as a stale state might.
    QTest::addColumn<bool>("actionEnabled");
    QTest::newRow("as the window leaves it") << false;
    QTest::newRow("action enabled") << true;
}

// An operator in run mode presses Delete on a selected map element in the element
// tree: nothing goes, and nothing counts as changed.
void TestStationModes::deleteKeyOfAnOperatorInRunModeDeletesNothing()
{
    QFETCH(bool, actionEnabled);
    currentUserName = operatorName;
    buildWindow();
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    GraphicsScene *scene = m_window->currentScene();
    QVERIFY(scene && !scene->isDesignMode());
    auto *label = new GraphicsLabel;
    scene->assignDefaultName(label);
    scene->addMapItem(label, false);
    scene->joinElementTree(label->node());
    Node *node = label->node();
    QVERIFY(node->parent());
    QTreeView *tree = m_ui->treeView;
    const QModelIndex row =
        static_cast<QAbstractProxyModel *>(tree->model())->mapFromSource(workspaceTreeModel->indexFromNode(node));
    QVERIFY(row.isValid());
    tree->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect);
    label->setSelected(true);
    m_ui->actSave->setEnabled(false);
    if (actionEnabled)
        m_ui->actDelete->setEnabled(true);
    tree->setFocus();
    QTRY_VERIFY(tree->hasFocus());

    Prompt::Script script;
    QTest::keyClick(tree, Qt::Key_Delete);

    QCOMPARE(label->scene(), scene);
    QCOMPARE(node->parent(), scene->rootNode());
    QCOMPARE(scene->undoStack()->count(), 0);
    QVERIFY(!m_ui->actSave->isEnabled());
}

void TestStationModes::sectorToolNeedsAnEnabledSensorUnit_data()
{
    QTest::addColumn<bool>("designMode");
    // One flag per taut-wire sensor unit of the current workspace, in order.
    QTest::addColumn<QList<bool>>("units");
    QTest::addColumn<bool>("offered");
    QTest::newRow("run mode, enabled unit") << false << QList<bool>{true} << false;
    QTest::newRow("design, no unit") << true << QList<bool>{} << false;
    QTest::newRow("design, enabled unit") << true << QList<bool>{true} << true;
    QTest::newRow("design, disabled unit") << true << QList<bool>{false} << false;
    QTest::newRow("design, enabled unit before a disabled one") << true << QList<bool>{true, false} << true;
}

void TestStationModes::sectorToolNeedsAnEnabledSensorUnit()
{
    QFETCH(bool, designMode);
    QFETCH(QList<bool>, units);
    QFETCH(bool, offered);
    buildWindow();
    QVERIFY(!m_ui->actAddTWsector->isEnabled());
    GraphicsScene *scene = m_window->currentScene();
    QVERIFY(scene);
    for (bool enabled : units) {
        auto *unit = new Node(QStringLiteral("TWS"));
        unit->type = NodeType::TWSUnit;
        unit->enabled = enabled;
        workspaceTreeModel->insertNode(scene->rootNode(), scene->rootNode()->childCount(), unit);
    }
    Prompt::Script script;
    m_window->setDesignMode(designMode);
    QCOMPARE(m_ui->actAddTWsector->isEnabled(), offered);

    // Another workspace without units: the tool goes with the change of tab, and
    // comes back with the first one.
    m_window->addWorkspace(QStringLiteral("South"));
    QVERIFY(!m_ui->actAddTWsector->isEnabled());
    m_ui->tabWidget->setCurrentIndex(0);
    QCOMPARE(m_ui->actAddTWsector->isEnabled(), offered);
    // A unit switched on or off in its set-up dialog asks again.
    if (!units.isEmpty()) {
        for (Node *child : scene->rootNode()->children)
            child->enabled = false;
        m_window->updateAddTwSectorAction();
        QVERIFY(!m_ui->actAddTWsector->isEnabled());
    }
}

void TestStationModes::storedZoomIsApplied_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("level");
    QTest::addColumn<int>("scaleAfter");
    QTest::newRow("none: the default") << QVariant() << "100%" << 2;
    QTest::newRow("2") << QVariant(2) << "100%" << 2;
    QTest::newRow("0") << QVariant(0) << "50%" << 0;
    QTest::newRow("6") << QVariant(6) << "200%" << 6;
    // The fits leave the level as it was and stay fits.
    QTest::newRow("-1: fitted to the height") << QVariant(-1) << "100%" << -1;
    QTest::newRow("-2: fitted to the width") << QVariant(-2) << "100%" << -2;
}

void TestStationModes::storedZoomIsApplied()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, level);
    QFETCH(int, scaleAfter);
    if (stored.isValid())
        storeSetting(QStringLiteral("Scale"), stored);
    buildWindow();
    const QList<QAction *> zoomBar = m_ui->zoomToolBar->actions();
    auto *zoomCombo = qobject_cast<QComboBox *>(
        m_ui->zoomToolBar->widgetForAction(zoomBar.at(zoomBar.indexOf(m_ui->actScaleToWidth) - 1)));
    QVERIFY(zoomCombo);
    QCOMPARE(zoomCombo->currentText(), level);
    QCOMPARE(theConfiguration->scale, scaleAfter);
    const auto *view = WorkspaceTabs::viewIn(m_ui->tabWidget, m_ui->tabWidget->currentIndex());
    if (scaleAfter >= 0)
        QCOMPARE(view->transform().m11(), level.chopped(1).toDouble() / 100);
}

QTEST_MAIN(TestStationModes)
#include "tst_stationmodes.moc"
