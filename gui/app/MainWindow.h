#pragma once

#include "base/settings/SettingsFile.h"
#include "base/useractionlog/UserActionLog.h"
#include "gui/printing/PdfSaves.h"
#include "gui/session/RightsGate.h"

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QVariant>

#include <memory>

class CommonDlg;
class ConnectionStatus;
class DataCenter;
class ElementTreeProxyModel;
class AlarmActionEditor;
class AlarmLogWidget;
class AlarmVisualizer;
class GraphicsScene;
class MapEditCommands;
class GraphicsTalvik;
class LiveStatusDisplay;
class LogUpkeep;
class QGraphicsItem;
class Node;
class PrivilegedWindows;
class PropertyEdits;
class PropertyFiller;
class PropertySet;
class QComboBox;
class QFontComboBox;
class QMediaPlayer;
class QMenu;
class QTimer;
class QtProperty;
class SchedulerThread;
class SiteTrees;
class StationModes;
class StationShutdown;
class StorageHealth;
class StatesQX5_Widget;
class StatesTWNC_Widget;
class StatesTWS_Widget;
class TimerUnit;
class TreeModel;
class UnitWiring;
class UserActionLogDlg;
class VoltageDiagrammsDlg;
class VariantManager;
class ViewSettings;
class WorkspaceFile;
class WorkspaceTabs;

namespace Ui {
class MainWindow;
}

// The station's one main window, the owner of every long-lived object: the registry
// of control units, the settings, the alarm presentation, the four tree models with
// their docks and panels, the property panel and the scheduler on its own thread.
// Other parts reach it and the tree models through the global pointers below.
//
// Ownership and teardown: everything is a Qt child of the window except the
// scheduler's unit, which lives and dies in its thread. The destructor takes things
// down in the order their references run: the scheduler thread (no tick after it),
// the registry (control units point at map items and nodes), the workspace scenes
// (map items point at element nodes), then the tree models with every node.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // On setting.ini of the application directory as it is now (tests).
    explicit MainWindow(QWidget *parent = nullptr);
    // On the settings file the station resolved at its start.
    explicit MainWindow(const SettingsFile &settingsFile, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The form: actions, menus, tool bars, docks and the workspace tabs, which the
    // window's parts reach by their object names.
    Ui::MainWindow *ui;

    // Every property panel refreshed from live device data: the Properties dock's
    // first, then one for each open energizer property page, which takes its panel
    // out again before the panel goes.
    QList<PropertySet *> propertySets;

    // The audit log, built once and shown on demand; every audit signal reaches it.
    UserActionLogDlg *userActionLogDlg = nullptr;
    // Zoom, theme, docks and the small view commands.
    ViewSettings *viewSettings = nullptr;
    // The workspace tabs, their scenes and the units of the sites drawn on them.
    WorkspaceTabs *workspaceTabs = nullptr;
    // Connects every new control unit to the station's receivers.
    std::unique_ptr<UnitWiring> unitWiring;
    // Run and design mode, the tool-bar-less view, the lock and the closing.
    StationModes *stationModes = nullptr;
    StationShutdown *shutdown = nullptr;
    // The units' heartbeats and ticks made visible and audible: state panels, alarm
    // pop-up, alert e-mails, property panels, map colours and alarm sounds.
    LiveStatusDisplay *liveStatus = nullptr;
    // The workspace file: save, open, new file, auto-save and the recent files.
    WorkspaceFile *workspaceFile = nullptr;
    // The privileged windows open (user administration, settings, set-up, schedule,
    // action manager): the lock closes them all.
    PrivilegedWindows *privilegedWindows = nullptr;

    // Stores which docks are visible and saves the settings.
    void saveDockVisibility();
    // The scene of the current workspace tab; null while no tab holds one.
    GraphicsScene *currentScene() const;
    // The energizer-controller sites of a scene, and of the scene of a tab.
    QList<GraphicsTalvik *> talvikItemsOf(GraphicsScene *scene) const;
    QList<GraphicsTalvik *> talvikItemsOfTab(int tab) const;
    void applyTextAlarmSettings();
    void rebuildEnergizerStates();
    // Clears the panel and fills it with the rows of the item when one is given, else
    // of the node; then the rows take the read-only look of the current mode. The
    // caller binds the panel to its node first.
    void fillPropertySet(PropertySet *propertySet, QGraphicsItem *item, Node *node);
    // Keeps the panel of a property page with the others while the page shows it:
    // filled, refreshed and its edits applied. Before the page shows its panel.
    void bindPropertyPage(CommonDlg *page);

public slots:
    // Applies one edit of a panel to the element the panel shows. Properties the
    // panel does not know, and the rows the program itself writes, are ignored.
    void propertyChanged(PropertySet *propertySet, QtProperty *property, QVariant value);
    // Editable rows in design mode (`mode` true), fixed ones in run mode; command rows
    // by the logged-in user's right to send commands.
    void setPropTreeElemReadOnly(bool mode);
    void addWorkspace(QString caption);
    void newWorkspace();
    void deleteWorkspace();
    void workspaceSetup();
    void currentTabChanged(int index);
    void graphicsItemAdded(QGraphicsItem *item);
    void selectTreeNode(Node *node);
    // Asks for a workspace file and opens it, for a user who holds `edit_workspace`.
    void openFile();
    // Save of actSave, and of actSaveAs when that is the sender; true when written.
    bool saveFile();
    bool saveFileAs();
    void newFile();
    // Opens the file of the recent-file entry that sent it.
    void openRecentFile();
    void autoSaveTick();
    void updateRecentFileActions();
    // Audited only when the operator toggled Design mode.
    void setDesignMode(bool mode);
    void fullScreenMode(bool value);
    // From its action: after a login of a user holding `lock_screen`, toggles the lock.
    void lockFullscreen();
    void closeApplication();
    // Enables the taut-wire sector tool only where a sector can be drawn; for
    // whoever changes the taut-wire units.
    void updateAddTwSectorAction();

signals:
    void writeAlarmLog(QString site, QString source, QString reason, QString message);
    // One audit entry, stamped with the logged-in user and the time.
    void writeUserActionLog(QString subject, QString message);
    // Audit entries stored together, each with the logged-in user and the time.
    void writeUserActionLogList(ActionMsgList messageList);
    // The window is in its mode, gated by the user's rights, at its stored scale:
    // the start's last step from the event loop, before the last workspace opens.
    void startupCompleted();

protected:
    // Every show re-applies the stored theme, dock visibility, geometry and state.
    void showEvent(QShowEvent *event) override;
    // Refused while locked, and when closing stopped on a failed save.
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    // The session goes on in the name and with the rights of `userName`, who unlocked
    // the station: the audit's name, the gated actions and the title follow.
    void continueSessionAs(const QString &userName);

private:
    // Construction, by concern, in the order the constructor calls them.
    void createServices();
    // Builds viewSettings; before the window is first shown, whose show event
    // restores the stored theme, docks, geometry and state.
    void installViewSettings();
    void buildStatusBar();
    void buildToolBarWidgets();
    void buildRecentFileEntries();
    // The view's actions, by viewSettings, and the audit log's.
    void connectViewSettings();
    void createTreeModels();
    void createStatePanels();
    // The alarm log in the Logs dock, receiving the window's alarm-log lines.
    void createAlarmLog();
    // Builds userActionLogDlg for the logged-in user and connects the window's and
    // the registry's audit signals to it.
    void createUserActionLog();
    // The voltage summary window, hidden; its voltage log samples from the start.
    void createVoltageLog();
    // The status bar's words on the logs' database and the settings file, and the
    // logs' midnight clean-up, audited through writeUserActionLog.
    void createStorageHealth();
    void createEnergizerPanel();
    void createPropertyPanel();
    // Filling and edits of the property panels; after the workspace tabs they act on.
    void createPropertyEdits();
    // The workspace tabs, wired to the window's panels and actions, with the first
    // workspace; before the scheduler, which then reaches every tab's scene.
    void createWorkspaceTabs();
    void createStationModes();
    // The dialogs of the menu entries, with the panels and workspaces they act on.
    void createMenuDialogs();
    // The receiver of every unit's heartbeats and ticks; before the first unit is wired.
    void createLiveStatusDisplay();
    void startScheduler();
    // The map editing commands and the element tree's alarm actions, on the tabs.
    void createEditingCommands();
    // The workspace file, after the scheduler whose schedule it saves.
    void createWorkspaceFile();
    // The rest of the start-up, from the event loop: the rights, the modes and the
    // scale, then the last workspace.
    void completeStartup();
    // The end of start-up, from the event loop: the previous run's workspace, or the
    // auto-saved one.
    void openLastWorkspace();
    // Whether the workspaces may be edited now for `effect`: the modes' answer.
    bool mayEditWorkspace(const QString &effect) const;

    ElementTreeProxyModel *elementProxy = nullptr;
    AlarmVisualizer *alarmVisualizer = nullptr;
    QFontComboBox *fontCombo = nullptr;
    QComboBox *fontSizeCombo = nullptr;
    QComboBox *lineWidthCombo = nullptr;
    QComboBox *zoomCombo = nullptr;
    StatesQX5_Widget *energizerStatesWidget = nullptr;
    StatesTWS_Widget *twsStatesWidget = nullptr;
    StatesTWNC_Widget *twncStatesWidget = nullptr;
    AlarmLogWidget *alarmLogWidget = nullptr;
    VoltageDiagrammsDlg *voltageDiagrammsDlg = nullptr;
    // The log database's index build, compaction and clean-up, which the status bar tells of.
    LogUpkeep *logUpkeep = nullptr;
    StorageHealth *storageHealth = nullptr;
    QAction *recentSeparator = nullptr;
    QMenu *treeContextMenu = nullptr;
    QMediaPlayer *mediaPlayer = nullptr;
    QList<QAction *> recentFileActions;
    // Lives in the scheduler thread and goes when the thread finishes, at teardown.
    TimerUnit *timerUnit = nullptr;
    CommonDlg *alarmPopup = nullptr;
    QTimer *autoSaveTimer = nullptr;

    DataCenter *dataCenter = nullptr;
    ConnectionStatus *connectionStatus = nullptr;
    SiteTrees *siteTrees = nullptr;
    SchedulerThread *scheduler = nullptr;
    MapEditCommands *mapEditCommands = nullptr;
    AlarmActionEditor *alarmActions = nullptr;
    PropertyFiller *propertyFiller = nullptr;
    PropertyEdits *propertyEdits = nullptr;
    // The manager of the Properties dock's panel; the panel holds it unowned.
    std::unique_ptr<VariantManager> propertyManager;
    // What every privileged effect asks: refusals go to the user-action log, and
    // while the station is locked only the watch goes on.
    const SettingsFile settingsFile;
    const RightsGate rights;
    // Every report's "Save as PDF": audited, and never over a file while locked.
    const PdfSaves pdfSaves;
};

extern MainWindow *theMainWindow;
