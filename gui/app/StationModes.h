#pragma once

#include "base/admin/UnlockBackOff.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class ElementTreeProxyModel;
class PrivilegedWindows;
class QAction;
class QActionGroup;
class QCloseEvent;
class QKeyEvent;
class QMainWindow;
class QTimer;
class QWidget;
class RightsGate;

namespace Ui {
class MainWindow;
}
namespace VelkorPalisor {
class Configuration;
}

// The main window's three switches, its closing, and which of its actions the
// logged-in user's rights offer. Run or design mode decides
// whether the maps can be edited (design mode enables the editing tool bars, menus
// and set-up actions, puts every workspace scene into design mode and runs the
// auto-save timer). The tool-bar-less view ("Full screen") hides every tool bar. The
// lock turns the window into a stays-on-top full-screen window with fixed docks,
// without Design mode and Exit; it is switched only after a second login by a user
// who holds `lock_screen`, and survives a restart through the `LockScreen` setting.
// Whoever unlocks becomes the session's user. A refused lock login is told and audited.
// Locking closes every privileged window the station has open, dropping what they had
// not applied, and says which in one audit line. The lock's login waits longer after
// each refused attempt (UnlockBackOff), also across a restart.
//
// Closing asks to save unsaved changes and goes ahead only when the requested save
// succeeded; it then audits, saves the settings and ends the event loop.
class StationModes : public QObject
{
    Q_OBJECT

public:
    struct Parts
    {
        QMainWindow *window = nullptr;
        Ui::MainWindow *ui = nullptr;
        VelkorPalisor::Configuration *configuration = nullptr;
        // Runs only in design mode; what it triggers is the auto-save's business.
        QTimer *autoSaveTimer = nullptr;
        ElementTreeProxyModel *elementProxy = nullptr;
        // Stores the dock visibilities and saves every setting, window state included.
        std::function<void()> saveDockVisibility;
        // Marks the property panels' rows editable or read-only for the mode.
        std::function<void(bool mode)> setPropTreeElemReadOnly;
        // Offers the map editing commands whose state is their own (cut, copy, paste,
        // formatting) for the mode.
        std::function<void(bool mode)> mapEditingFollowsMode;
        // The privileged windows open, which the lock closes.
        PrivilegedWindows *privilegedWindows = nullptr;
        // The recent-file entries of the File menu, which open a workspace.
        QList<QAction *> recentFileActions;
        // The audit log's Clear button: shown by the right, usable while unlocked.
        QWidget *clearLogButton = nullptr;
        // Asked before a mode changes and before the station closes.
        const RightsGate *rights = nullptr;
        // The zoom tool bar's level box: the zoom is stored, so a locked station keeps it.
        QWidget *zoomCombo = nullptr;
    };

    // Who asked for a switch: the operator through its action, which is audited or
    // needs a login, or the station itself (start-up, opening a workspace).
    enum class Origin { Station, User };

    StationModes(const Parts &parts, QObject *parent = nullptr);

    // Saves the workspace when the operator asks for it at closing; true when saved.
    // Without one, a requested save counts as failed and the station stays open.
    void setSaveWorkspace(std::function<bool()> save) { m_saveWorkspace = std::move(save); }
    // Ends the event loop with the exit code; QCoreApplication::exit by default.
    void setEventLoopExit(std::function<void(int)> exit) { m_exitEventLoop = std::move(exit); }

    bool isLocked() const;
    const QTimer *autoSaveTimer() const { return m_parts.autoSaveTimer; }
    // Whether the workspaces may be edited now for `effect` ("edit the map"): the user
    // holds `edit_workspace` (refused and audited otherwise, in either mode) and the
    // station is in design mode (outside it the edit is quietly left undone).
    bool mayEditWorkspace(const QString &effect) const;
    // `pause`, when given, is called between two scenes: an open lets the event loop
    // run while the scenes of a large file change mode.
    void setDesignMode(bool mode, Origin origin, const std::function<void()> &pause = {});
    void fullScreenMode(bool value);
    void lockFullscreen(Origin origin);
    // True when the station closed: the event loop ends. False when a requested save
    // failed: nothing else happened and the window stays.
    bool closeApplication();
    // The window's close request: refused while locked or when closing stopped.
    void handleCloseEvent(QCloseEvent *event);
    // Escape leaves the tool-bar-less view; Delete deletes what the element tree has
    // selected while it has the focus. Called after the window handled the key.
    void handleKeyPress(QKeyEvent *event);

    // The end of the window's construction: run mode without an audit entry, every
    // tool bar shown, the stored lock state applied without a login.
    void completeStartup();
    // Hides the actions and disables the menus the logged-in user's rights do not
    // allow, the audit log's clear button among them: at the end of the window's
    // construction, and for the new user after an unlock by another user.
    void applyRightsGating() const;

public slots:
    // The taut-wire sector tool is offered only in design mode, on a workspace that
    // holds an enabled taut-wire sensor unit.
    void updateAddTwSectorAction();

signals:
    void writeUserActionLog(QString subject, QString message);
    // Closing goes ahead without the workspace's unsaved changes, as the operator chose.
    void changesDiscarded();
    // The window has been shown locked or unlocked anew: what must stay above it
    // (the alarm pop-up) goes above it again.
    void lockApplied(bool locked);
    // Another user than the session's unlocked the station and stands at it now: the
    // session goes on in that user's name and rights. Before the unlock's audit line,
    // which is written in the new name.
    void sessionUserChanged(const QString &userName);

private:
    void applyLockState(bool locked);
    // Switches the window between locked and unlocked without making its native
    // window anew: the dialogs open stay dialogs of it, above it, and the docks keep
    // their layout.
    void showLockedWindow(bool locked);
    // The View entries whose change is stored (look, zoom, docks) or that hide the
    // status bar with the link strip: disabled while locked.
    void lockViewEntries(bool locked);
    // Asks the login page, a dialog above the window; the name when accepted. A
    // refused name or password counts as a failed attempt, is told and audited.
    bool loginOnTop(QString &userName, bool locking);
    // False, telling the user how long to wait, while a failed attempt's wait lasts.
    bool loginAllowedNow() const;
    // Closes the privileged windows for the lock and audits which.
    void closePrivilegedWindows();

    Parts m_parts;
    // The actions of every effect but the watch, disabled as one while locked; each
    // keeps its own enabled state (an unsaved workspace's Save) for the unlock.
    QActionGroup *m_lockedOut;
    UnlockBackOff m_backOff;
    std::function<bool()> m_saveWorkspace;
    std::function<void(int)> m_exitEventLoop;
};
