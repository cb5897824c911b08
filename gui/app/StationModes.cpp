#include "gui/app/StationModes.h"

#include "base/model/ElementTreeProxyModel.h"
#include "base/model/Node.h"
#include "base/settings/Configuration.h"
#include "gui/app/WorkspaceTabs.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/map/GraphicsScene.h"
#include "gui/session/CurrentUser.h"
#include "gui/session/PrivilegedWindows.h"
#include "gui/session/RightsGate.h"
#include "gui/stationwindows/ApartFromWindowsOnTop.h"
#include "gui/stationwindows/FlagsInPlace.h"
#include "gui/stationwindows/Prompt.h"
#include "ui_MainWindow.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMainWindow>
#include <QTimer>
#include <QToolBar>
#include <QUndoStack>

StationModes::StationModes(const Parts &parts, QObject *parent)
    : QObject(parent)
    , m_parts(parts)
    , m_lockedOut(new QActionGroup(this))
    , m_exitEventLoop([](int code) { QCoreApplication::exit(code); })
{
    // A group only to switch its actions off together: none excludes another. The map's
    // drawing tools keep their own group; design mode alone offers them, and a locked
    // station is never in design mode.
    m_lockedOut->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    Ui::MainWindow *ui = m_parts.ui;
    for (QAction *action :
         {ui->actDesignMode, ui->actExit, ui->actNew, ui->actOpen, ui->actSave, ui->actSaveAs, ui->actNewBlankWorkspace,
          ui->actWorkspaceSetup, ui->actDeleteWorkplace, ui->actTalvikOrnSetup, ui->actTWSensorsSetup,
          ui->actTWNC_setup, ui->actActionManager, ui->actUserAdministration, ui->actSetting, ui->actTimers})
        m_lockedOut->addAction(action);
    for (QAction *action : qAsConst(m_parts.recentFileActions))
        m_lockedOut->addAction(action);
}

bool StationModes::isLocked() const
{
    return m_parts.configuration->lockScreen;
}

bool StationModes::mayEditWorkspace(const QString &effect) const
{
    // The right first: whoever lacks it is told so in either mode.
    return m_parts.rights->authorize(EditWorkspace, effect, m_parts.window) && m_parts.ui->actDesignMode->isChecked();
}

void StationModes::setDesignMode(bool mode, Origin origin, const std::function<void()> &pause)
{
    Ui::MainWindow *ui = m_parts.ui;
    // Design mode silences the workspace's alarms and opens the map to edits.
    if (mode && origin == Origin::User
        && !m_parts.rights->authorize(EditWorkspace, tr("enter design mode"), m_parts.window)) {
        ui->actDesignMode->setChecked(false);
        return;
    }
    if (origin == Origin::User) {
        emit writeUserActionLog(QStringLiteral("Application"),
                                mode ? tr("Entering into Design mode") : tr("Exit from Design mode"));
    }
    // A workspace opened from design mode comes back in run mode with the action
    // showing it.
    ui->actDesignMode->setChecked(mode);
    for (QToolBar *bar : {ui->fontToolBar, ui->mapEditToolBar, ui->alarmToolBar, ui->editToolBar})
        bar->setEnabled(mode);
    for (QMenu *menu : {ui->menuWorkplace, ui->menuEdit})
        menu->menuAction()->setEnabled(mode);
    // The actions themselves, not only their menus and tool bars: a disabled menu
    // keeps its actions' shortcuts alive.
    for (QAction *action :
         {ui->actAddTalvikOrnWizard, ui->actTalvikOrnSetup, ui->actTWSensorsSetup, ui->actTWNC_setup, ui->actNew,
          ui->actNewBlankWorkspace, ui->actWorkspaceSetup, ui->actDeleteWorkplace, ui->actSelectObject,
          ui->actDrawLine, ui->actDrawText, ui->actDrawButton, ui->actDelete, ui->actSnapToGrid})
        action->setEnabled(mode);
    updateAddTwSectorAction();
    // Run mode draws nothing: the selection tool is the only one.
    if (!mode)
        ui->actSelectObject->setChecked(true);
    for (int tab = 0; tab < ui->tabWidget->count(); ++tab) {
        if (pause)
            pause();
        if (GraphicsScene *scene = WorkspaceTabs::sceneIn(ui->tabWidget, tab)) {
            if (!mode) {
                scene->setMode(GraphicsScene::SelectMode);
                if (pause)
                    pause();
            }
            scene->setDesignMode(mode, pause);
        }
    }
    // Each scene's history follows it into the actions; run mode has none.
    const GraphicsScene *current = WorkspaceTabs::sceneIn(ui->tabWidget, ui->tabWidget->currentIndex());
    ui->actUndo->setEnabled(mode && current && current->undoStack()->canUndo());
    ui->actRedo->setEnabled(mode && current && current->undoStack()->canRedo());
    if (m_parts.mapEditingFollowsMode)
        m_parts.mapEditingFollowsMode(mode);
    if (m_parts.setPropTreeElemReadOnly)
        m_parts.setPropTreeElemReadOnly(mode);
    if (mode) {
        Prompt::warning(m_parts.window, tr("Warning"),
                        tr("In Design mode sound and visual alarms\non the workspace are disabled!"));
        m_parts.autoSaveTimer->start();
    } else {
        if (m_parts.saveDockVisibility)
            m_parts.saveDockVisibility();
        m_parts.autoSaveTimer->stop();
    }
}

void StationModes::fullScreenMode(bool value)
{
    Ui::MainWindow *ui = m_parts.ui;
    ui->actFullScreen->setChecked(value);
    // Every tool bar, also one hidden through the View menu, whose check mark stays.
    for (QToolBar *bar : m_parts.window->findChildren<QToolBar *>())
        bar->setVisible(!value);
    if (value) {
        m_parts.configuration->saveSettings();
        ui->actFullScreen->setChecked(true);
    } else {
        ui->actFullScreen->setChecked(false);
        if (m_parts.elementProxy)
            m_parts.elementProxy->invalidateFilter();
    }
}

void StationModes::lockFullscreen(Origin origin)
{
    bool locked = isLocked();
    if (origin == Origin::User) {
        const bool wanted = m_parts.window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint);
        // Locking needs the right of the window's user before any password is asked:
        // a login page that can only refuse would serve to try passwords. Unlocking
        // asks whoever comes, as the window's user may not hold the right.
        if (wanted && !m_parts.rights->authorize(LockScreen, tr("lock the screen"), m_parts.window))
            return;
        QString userName;
        if (!loginAllowedNow() || !loginOnTop(userName, wanted))
            return;
        // Whoever holds the right may switch, not only the user of the window; without
        // it the stored state is applied once more.
        if (m_parts.rights->authorize(LockScreen, wanted ? tr("lock the screen") : tr("unlock the screen"),
                                      m_parts.window, userName)) {
            m_backOff.clear();
            locked = wanted;
            // Whoever unlocks is the one who acts from now on, with that user's rights.
            if (!locked && userName != currentUserName)
                emit sessionUserChanged(userName);
            emit writeUserActionLog(QStringLiteral("Application"), locked ? tr("Screen locked by %1").arg(userName)
                                                                          : tr("Screen unlocked by %1").arg(userName));
            if (locked)
                closePrivilegedWindows();
        } else {
            m_backOff.countRefusal();
        }
    }
    applyLockState(locked);
}

void StationModes::closePrivilegedWindows()
{
    if (!m_parts.privilegedWindows)
        return;
    const QStringList closed = m_parts.privilegedWindows->closeAll();
    if (!closed.isEmpty())
        emit writeUserActionLog(QStringLiteral("Application"),
                                tr("Closed at the lock: %1").arg(closed.join(QStringLiteral(", "))));
}

bool StationModes::loginAllowedNow() const
{
    const qint64 remainingMs = m_backOff.remainingMs();
    if (remainingMs <= 0)
        return true;
    const qint64 seconds = (remainingMs + 999) / 1000;
    Prompt::warning(m_parts.window, tr("Warning"),
                    tr("The last log-in was refused. Try again in %1 s.").arg(seconds));
    return false;
}

void StationModes::applyLockState(bool locked)
{
    Ui::MainWindow *ui = m_parts.ui;
    // Design mode switches the alarms of the workspace off, and Design mode cannot be
    // left while locked: a locked station always supervises.
    if (locked && ui->actDesignMode->isChecked())
        setDesignMode(false, Origin::Station);
    ui->actFullScreen->setChecked(locked);
    m_lockedOut->setEnabled(!locked);
    if (m_parts.clearLogButton)
        m_parts.clearLogButton->setEnabled(!locked);
    lockViewEntries(locked);
    m_parts.configuration->lockScreen = locked;

    const QDockWidget::DockWidgetFeatures features =
        locked ? QDockWidget::NoDockWidgetFeatures
               : QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable;
    for (QDockWidget *dock : {ui->dockTWNCState, ui->dockTWSState, ui->dockAlarmStates, ui->dockLogs, ui->dockAllList,
                              ui->dockProperties})
        dock->setFeatures(features);
    showLockedWindow(locked);
    fullScreenMode(locked);
    emit lockApplied(locked);
}

void StationModes::showLockedWindow(bool locked)
{
    QMainWindow *window = m_parts.window;
    Qt::WindowFlags flags = window->windowFlags() & ~(Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint);
    flags |= locked ? Qt::WindowStaysOnTopHint : Qt::WindowMinimizeButtonHint;
    // setWindowFlags would hide the window and give it a new native window: the
    // dialogs open would lose it as their owner and stay beneath it, and its show
    // would lay the docks out as last stored.
    setFlagsInPlace(window, flags);
    // Hidden at the start: its show lays out the stored state, which the lock state
    // then overrides.
    window->show();
    if (locked)
        window->showFullScreen();
    else
        window->showMaximized();
}

void StationModes::lockViewEntries(bool locked)
{
    Ui::MainWindow *ui = m_parts.ui;
    QList<QAction *> entries{ui->actionStatusbar,
                             ui->actZoomIn,
                             ui->actZoomOut,
                             ui->actScaleToWidth,
                             ui->actScaleToHeight,
                             ui->menuApplication_look->menuAction(),
                             ui->menuDockableWindows->menuAction()};
    // The entries themselves too: a disabled menu keeps its entries' keys alive.
    entries << ui->menuApplication_look->actions() << ui->menuDockableWindows->actions();
    for (QAction *entry : qAsConst(entries))
        entry->setEnabled(!locked);
    if (m_parts.zoomCombo)
        m_parts.zoomCombo->setEnabled(!locked);
}

bool StationModes::loginOnTop(QString &userName, bool locking)
{
    // A dialog of the main window, centred on it like every dialog the station opens:
    // a window manager keeps it above the window, full screen and on top or not. The
    // alarm pop-up stays on top too: the login makes way for it.
    CommonDlg dialog(m_parts.window);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    new ApartFromWindowsOnTop(&dialog);
    userName = dialog.login();
    if (dialog.loginRefused()) {
        m_backOff.countRefusal();
        emit writeUserActionLog(QStringLiteral("Application"),
                                locking ? tr("Screen lock refused: wrong user name or password")
                                        : tr("Screen unlock refused: wrong user name or password"));
        Prompt::warning(m_parts.window, tr("Warning"),
                        locking ? tr("The user name or the password is wrong: the screen stays unlocked.")
                                : tr("The user name or the password is wrong: the screen stays locked."));
    }
    return dialog.result() == QDialog::Accepted;
}

bool StationModes::closeApplication()
{
    if (!m_parts.rights->authorizeUnlocked(tr("close the station"), m_parts.window))
        return false;
    if (m_parts.ui->actSave->isEnabled()) {
        // Cancel keeps the station running with its changes; only Discard drops them.
        const QMessageBox::StandardButton answer = Prompt::question(
            m_parts.window, tr("Warning"), tr("The workspace was changed.\nSave it now?"),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
        if (answer != QMessageBox::Save && answer != QMessageBox::Discard)
            return false;
        // A save that did not happen must not end in an exit that drops the changes.
        if (answer == QMessageBox::Save && !(m_saveWorkspace && m_saveWorkspace()))
            return false;
        if (answer == QMessageBox::Discard)
            emit changesDiscarded();
    }
    emit writeUserActionLog(QStringLiteral("Application"), tr("Application closed"));
    if (m_parts.saveDockVisibility)
        m_parts.saveDockVisibility();
    m_exitEventLoop(0);
    return true;
}

void StationModes::handleCloseEvent(QCloseEvent *event)
{
    if (isLocked() || !closeApplication())
        event->ignore();
    else
        event->accept();
}

void StationModes::handleKeyPress(QKeyEvent *event)
{
    Ui::MainWindow *ui = m_parts.ui;
    switch (event->key()) {
    case Qt::Key_Escape:
        // Brings the tool bars back; a lock stays as it is. A key triggers only what
        // the user could click: trigger() fires a disabled action too.
        if (ui->actFullScreen->isChecked() && ui->actFullScreen->isEnabled())
            ui->actFullScreen->trigger();
        event->accept();
        break;
    case Qt::Key_Delete:
        if (ui->treeView->hasFocus() && ui->treeView->selectionModel()
            && ui->treeView->selectionModel()->hasSelection() && ui->actDelete->isEnabled())
            ui->actDelete->trigger();
        break;
    default:
        break;
    }
}

void StationModes::completeStartup()
{
    setDesignMode(false, Origin::Station);
    fullScreenMode(false);
    // Shown anew in the stored lock state, the window lays its docks out as stored in
    // its final size; no dialog is open yet that it could come above.
    m_parts.window->hide();
    lockFullscreen(Origin::Station);
}

void StationModes::updateAddTwSectorAction()
{
    Ui::MainWindow *ui = m_parts.ui;
    const GraphicsScene *scene = WorkspaceTabs::sceneIn(ui->tabWidget, ui->tabWidget->currentIndex());
    bool usable = false;
    if (ui->actDesignMode->isChecked() && scene && scene->rootNode()) {
        // Any enabled unit will do: a sector's sensors may come from any of them.
        for (const Node *child : scene->rootNode()->children) {
            if (child->type == NodeType::TWSUnit && child->enabled)
                usable = true;
        }
    }
    ui->actAddTWsector->setEnabled(usable);
}

void StationModes::applyRightsGating() const
{
    enum Effect { VisibleWithRight, EnabledWithRight };
    struct Gate
    {
        UserRight right;
        QAction *action; // a menu's own action for a menu: disabled, it cannot be opened
        Effect effect;
    };
    const Gate gates[] = {
        {EditWorkspace, m_parts.ui->actDesignMode, VisibleWithRight},
        {EditWorkspace, m_parts.ui->actActionManager, VisibleWithRight},
        {EditWorkspace, m_parts.ui->actSetting, VisibleWithRight},
        {EditWorkspace, m_parts.ui->actSaveAs, VisibleWithRight},
        {EditWorkspace, m_parts.ui->menuEdit->menuAction(), EnabledWithRight},
        {EditWorkspace, m_parts.ui->menuView->menuAction(), EnabledWithRight},
        {VoltageDiagrams, m_parts.ui->menuVoltageDiagrams->menuAction(), EnabledWithRight},
        {EditUsers, m_parts.ui->actUserAdministration, VisibleWithRight},
        {OrnSetup, m_parts.ui->actTalvikOrnSetup, VisibleWithRight},
        {TimersSetup, m_parts.ui->actTimers, VisibleWithRight},
        {SensorsSetup, m_parts.ui->actTWSensorsSetup, VisibleWithRight},
        {SensorsSetup, m_parts.ui->actTWNC_setup, VisibleWithRight},
    };
    if (m_parts.clearLogButton)
        m_parts.clearLogButton->setVisible(holdsRight(ClearLog));
    for (const Gate &gate : gates) {
        const bool granted = holdsRight(gate.right);
        if (gate.effect == VisibleWithRight)
            gate.action->setVisible(granted);
        else
            gate.action->setEnabled(granted);
    }
    // Run mode keeps the Edit menu closed, whoever holds the right.
    if (!m_parts.ui->actDesignMode->isChecked())
        m_parts.ui->menuEdit->menuAction()->setEnabled(false);
}
