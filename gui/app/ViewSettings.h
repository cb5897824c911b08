#pragma once

#include <QObject>
#include <QPalette>
#include <QPointF>
#include <QStringList>

#include <functional>

class GraphicsScene;
class QAction;
class ConnectionStatus;
class QComboBox;
class QDockWidget;
class QGraphicsView;
class QLabel;
class QMainWindow;
class PrivilegedWindows;
class RightsGate;
class QWidget;
class TimerUnit;

namespace Ui {
class MainWindow;
}
namespace VelkorPalisor {
class Configuration;
}

// How the main window looks and what of it survives a restart: the zoom of the
// current workspace view, the colour theme, the visibility of the six docks, the
// mouse-position read-out, and the small View, Edit, Service and Help commands
// (undo and redo, snap to grid, the schedule, the help document). Zoom, theme and
// docks live in the settings object, and so do the window's geometry and dock/tool-bar
// state, which this class hands over as bytes at every save and applies at every show.
//
// Slots that serve several actions branch on the action that triggered them, which
// the window passes as `trigger` (its sender); a call without one (null) takes the
// default branch.
class ViewSettings : public QObject
{
    Q_OBJECT

public:
    // The dock numbers carried by the dock menu's toggle-view actions.
    enum DockNumber { LogsDock = 1, AllListDock, PropertiesDock, TwsStateDock, AlarmStatesDock, TwncStateDock };

    // The application's palette now is the one every theme starts from. Built before
    // the window is first shown, which restores the stored look.
    // `rights` is asked before the schedule is set up.
    ViewSettings(QMainWindow *window, Ui::MainWindow *ui, VelkorPalisor::Configuration *configuration,
                 const RightsGate &rights, QObject *parent = nullptr);

    // Puts the zoom combo, holding zoomLevels(), into the form's zoom tool bar and
    // answers it; zooming does nothing before.
    QComboBox *buildZoomCombo();
    // Puts the mouse position, the connection strip and two empty fields into the
    // window's status bar, and answers the strip.
    ConnectionStatus *buildStatusBar();
    // The status bar's read-out of the mouse position.
    void setMousePosLabel(QLabel *mousePosLabel) { m_mousePosLabel = mousePosLabel; }
    // Whether the map may be edited now for the effect named: undo and redo are
    // edits. Unset, it may.
    void setEditGate(std::function<bool(const QString &effect)> gate) { m_mayEdit = std::move(gate); }
    // Where the schedule is listed while open, for the lock to close it.
    void setPrivilegedWindows(PrivilegedWindows *windows) { m_privilegedWindows = windows; }

    // "50%" to "200%", translated.
    static QStringList zoomLevels();
    static QString helpDocumentName() { return QStringLiteral("VelkorPalisorReadme.pdf"); }

    // Gives each dock's toggle-view action its number and appends it to the dock
    // menu, in the menu's order; returns the actions.
    QList<QAction *> installDockToggles();
    // Connects the zoom combo and actions, the themes, the dock toggles (installing
    // them), undo and redo, snapping, the schedule and the guide; after
    // buildZoomCombo. Each action reaches the slot that branches on it.
    void connectActions();
    QDockWidget *dockOfNumber(int number) const;

    // On every show of the window: the stored theme, dock visibility, geometry and state.
    void restore();
    // Before the first show: without a stored geometry (a first start) the window
    // takes its screen's whole available area. Maximising is only a request, which no
    // window manager may be there to grant.
    void fillScreenWithoutStoredGeometry();
    // The stored zoom: a level, or fitted to the width or the height again.
    void applyStoredScale();

    void changeScale(QObject *trigger);
    void setPalitte(QObject *trigger);
    void setDockVisible(QObject *trigger);
    void saveDockVisibility();
    void mousePos(QPointF pos);
    void undoRedo(QObject *trigger);
    void toggleSnapToGrid();
    // Edits a copy of the schedule; an accepted copy replaces the scheduler's
    // entries, once the right to set up the schedule is asked again, marks the
    // workspace changed and audits each entry added, changed or removed.
    void showTimers(TimerUnit *timerUnit);
    // Opens the operator's guide in the desktop's PDF viewer; says so when it cannot.
    // While the screen is locked no other program is started.
    void showReadme(QWidget *parent);

    GraphicsScene *currentScene() const;

signals:
    void writeUserActionLog(QString subject, QString message);

private:
    QGraphicsView *currentView() const;
    // Saves the settings with the window's geometry and dock/tool-bar state handed over.
    void saveSettings();
    // A maximised window that took its screen's whole area keeps it.
    void keepFillingTheScreen();

    QMainWindow *m_window;
    Ui::MainWindow *ui;
    VelkorPalisor::Configuration *m_configuration;
    const RightsGate &m_rights;
    QComboBox *m_zoomCombo = nullptr;
    QLabel *m_mousePosLabel = nullptr;
    QPalette m_defaultPalette;
    std::function<bool(const QString &effect)> m_mayEdit;
    PrivilegedWindows *m_privilegedWindows = nullptr;
};
