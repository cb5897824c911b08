/*
 * Builds the station's main window and joins its subsystems: the constructor runs a fixed row of
 * creation steps, and most other methods hand a call on to one of the objects made there. The
 * order of the steps matters, as later ones take pointers that earlier ones have set. Audit and
 * alarm records of many parts are chained to the window's own signals, which end in the log
 * widgets. A timer unit on its own thread drives the per-second work. Start-up ends in two queued
 * steps, completeStartup and openLastWorkspace, so that the event loop turns in between; the
 * destructor stops the scheduler before it deletes what the ticks work on.
 */
#include "gui/app/MainWindow.h"

#include "base/admin/UserRights.h"
#include "base/comms/ControlUnitAbstract.h"
#include "base/comms/DataCenter.h"
#include "base/comms/SchedulerThread.h"
#include "base/comms/TimerUnit.h"
#include "base/database/AppDatabase.h"
#include "base/database/DatabaseFileWatch.h"
#include "base/database/DatabaseUpkeep.h"
#include "base/database/LogCompaction.h"
#include "base/database/LogIndexBuilder.h"
#include "base/diagnostics/Clock.h"
#include "base/logtables/LogRetention.h"
#include "base/logtables/LogUpkeep.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/ElementTreeProxyModel.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/settings/Configuration.h"
#include "gui/alerting/MediaSoundPlayer.h"
#include "gui/app/AlarmActionEditor.h"
#include "gui/app/LiveStatusDisplay.h"
#include "gui/app/MapEditCommands.h"
#include "gui/app/MenuDialogs.h"
#include "gui/app/PropertyEdits.h"
#include "gui/app/StationCallbacks.h"
#include "gui/app/StationModes.h"
#include "gui/app/StationShutdown.h"
#include "gui/app/UnitWiring.h"
#include "gui/app/ViewSettings.h"
#include "gui/app/WorkspaceFile.h"
#include "gui/app/WorkspaceTabs.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/logs/AlarmLogWidget.h"
#include "gui/logs/StorageHealth.h"
#include "gui/logs/UserActionLogDlg.h"
#include "gui/logs/VoltageDiagrammsDlg.h"
#include "gui/map/GraphicsScene.h"
#include "gui/platform/propertybrowser/QtProperty.h"
#include "gui/platform/propertybrowser/QtTreePropertyBrowser.h"
#include "gui/properties/PropertyFiller.h"
#include "gui/properties/PropertySet.h"
#include "gui/properties/VariantManager.h"
#include "gui/session/PrivilegedWindows.h"
#include "gui/session/RightsGate.h"
#include "gui/setup/StatesQX5_Widget.h"
#include "gui/setup/StatesTWNC_Widget.h"
#include "gui/setup/StatesTWS_Widget.h"
#include "gui/siteviews/ConnectionStatus.h"
#include "gui/siteviews/SiteTrees.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QFontComboBox>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QMediaPlayer>
#include <QMetaType>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <memory>

// Set early in the constructor and cleared first in the destructor, so code that reads it must
// expect null outside that span.
MainWindow *theMainWindow = nullptr;

// Delegates with a default-made SettingsFile; the other constructor lets the caller name the
// settings to work with.
MainWindow::MainWindow(QWidget *parent) : MainWindow(SettingsFile(), parent) {}

// The lock questions given to `rights` and `pdfSaves` are answered when asked, not now:
// stationModes is made late in this body, and until then the station counts as not locked.
MainWindow::MainWindow(const SettingsFile &settingsFile, QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
    , settingsFile(settingsFile)
    , rights([this](const QString &subject, const QString &message) { emit writeUserActionLog(subject, message); },
             [this] { return stationModes && stationModes->isLocked(); })
    , pdfSaves([this](const QString &subject, const QString &message) { emit writeUserActionLog(subject, message); },
               [this] { return stationModes && stationModes->isLocked(); })
{
    ui->setupUi(this);
    // Must stand before anything made below can ask the router's callback for a parent window, as
    // that callback reads this pointer at the moment it is called.
    theMainWindow = this;
    // Receivers connect to the audit signal by its signature text.
    qRegisterMetaType<ActionMsgList>("ActionMsgList");

    // First of the steps, as nearly all others lean on it: the view settings, for one, are handed
    // theConfiguration in the very next line and need it loaded.
    createServices();
    installViewSettings();
    buildStatusBar();
    // The window is filled while it is shown.
    viewSettings->fillScreenWithoutStoredGeometry();
    // Showing the window brings a show event, and showEvent restores the stored layout through
    // viewSettings, which is why installViewSettings has to come earlier.
    showMaximized();
    // Gives both lower corners to the side docks: they reach down to the window's bottom edge, and
    // a bottom dock takes just the width between them.
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    buildToolBarWidgets();
    buildRecentFileEntries();
    connectViewSettings();
    createTreeModels();
    createStatePanels();
    createAlarmLog();
    createUserActionLog();
    // The first audit record can go out only now: createUserActionLog has just connected the
    // signal, and an emission before it would reach no receiver and be lost.
    emit writeUserActionLog(QStringLiteral("Application"), tr("Application start"));
    // Comes before createStorageHealth, which collects the pending rows of the alarm, user-action
    // and voltage logs and therefore needs all three made.
    createVoltageLog();
    createStorageHealth();
    createEnergizerPanel();
    createPropertyPanel();
    // Each call stacks its second dock onto the first one's place, so the chain of three calls
    // ends with four docks sharing one tabbed area.
    tabifyDockWidget(ui->dockLogs, ui->dockTWSState);
    tabifyDockWidget(ui->dockTWSState, ui->dockTWNCState);
    tabifyDockWidget(ui->dockTWNCState, ui->dockAlarmStates);

    setWindowTitle(QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion()
                   + QStringLiteral(" [%1]").arg(currentUserName));
    // The form's placeholder page; the workspaces bring their own tabs.
    delete ui->tab;
    // Deleting the page also takes its tab out of the tab widget. The form object lives on, so its
    // pointer is cleared rather than left dangling.
    ui->tab = nullptr;
    // The next steps build on each other: the tabs bring liveStatus and workspaceTabs, which the
    // editing commands connect to; the property edits take their tool bar from the editing
    // commands; the modes call into both; the menu dialogs ask the modes whether the station is
    // locked.
    createWorkspaceTabs();
    createEditingCommands();
    createPropertyEdits();
    createStationModes();
    createMenuDialogs();
    // The docks hold their panels now: their stored layout once more.
    viewSettings->restore();

    // Needs the logs, the registry and the workspace tabs as receivers of the tick, and comes
    // before createWorkspaceFile, which hands timerUnit on.
    startScheduler();
    createWorkspaceFile();
    // The signals queued so far are handled before the start-up goes on, by the
    // station's own event loop: a loop turned here would run them inside the making
    // of the window. The window system's answers to the window's showing come after
    // the posted events of a turn: the rest of the start-up waits a turn more, to
    // find the window as the window system left it.
    QMetaObject::invokeMethod(
        this, [this] { QMetaObject::invokeMethod(this, &MainWindow::completeStartup, Qt::QueuedConnection); },
        Qt::QueuedConnection);
}

// The order here is the reverse of use. Objects left out of the body are children of the window
// and go later, in the base class's destructor, so whatever they might still reach must not depend
// on what is deleted here.
MainWindow::~MainWindow()
{
    // Nothing may call into a window that is being taken apart.
    if (theMainWindow == this)
        theMainWindow = nullptr;
    // No tick or scheduled command after this; the unit is deleted in its thread.
    scheduler->stop();
    timerUnit = nullptr;
    // Control units hold their map items and nodes: they go first, with their links.
    delete dataCenter;
    // Map items point at their element nodes, which the element tree owns.
    workspaceTabs->deleteScenes();
    // The manager has no QObject parent. Resetting it here, and not with the other members after
    // this body, lets it go before the trees, while the browser that shows its properties still
    // stands.
    propertyManager.reset();
    delete siteTrees;
    delete ui;
}

// The services of the other subsystems, in the order they rely on each other: the
// registry, the settings (read at once), the alarm presentation, each given the
// station's answers to what it asks upward, then what the live display needs later on.
void MainWindow::createServices()
{
    dataCenter = new DataCenter(this);
    // The parent widget is looked up at each call instead of being captured, so once the
    // destructor has begun the router gets null and not a half-destroyed window.
    StationCallbacks::wireRouter(*dataCenter, rights, [] { return static_cast<QWidget *>(theMainWindow); });
    privilegedWindows = new PrivilegedWindows(this);
    // No member keeps this pointer: the object is owned by the window as its child, and the later
    // steps reach the settings through theConfiguration.
    auto *configuration = new VelkorPalisor::Configuration(settingsFile, this);
    configuration->loadSettings();
    alarmVisualizer = new AlarmVisualizer(this);
    StationCallbacks::wirePresentation(*alarmVisualizer);
    mediaPlayer = new QMediaPlayer(this);
    autoSaveTimer = new QTimer(this);
    // The timer gets its interval here but is not started. It is handed to StationModes, and its
    // timeout is connected in createWorkspaceFile, once there is an object that can save.
    autoSaveTimer->setInterval(Intervals::current().autoSaveMs);
    alarmPopup = new CommonDlg(this);
    // A dialog the station runs modally (a print preview, a message, the lock's
    // login) never keeps the pop-up from confirming: only its own would.
    alarmPopup->setAttribute(Qt::WA_GroupLeader);
    alarmPopup->hide();
    connect(alarmPopup, &CommonDlg::writeUserActionLogList, this, &MainWindow::writeUserActionLogList);
}

void MainWindow::installViewSettings()
{
    viewSettings = new ViewSettings(this, ui, theConfiguration, rights, this);
}

void MainWindow::buildStatusBar()
{
    connectionStatus = viewSettings->buildStatusBar();
}

// The combo boxes are kept as members because later steps pass them on: line width to the editing
// commands and the workspace tabs, font and size to the editing commands, zoom to the station
// modes.
void MainWindow::buildToolBarWidgets()
{
    const MapEditCommands::ToolBarWidgets widgets = MapEditCommands::buildToolBarWidgets(*ui, theConfiguration->lineWidth);
    lineWidthCombo = widgets.lineWidth;
    fontCombo = widgets.font;
    fontSizeCombo = widgets.fontSize;
    zoomCombo = viewSettings->buildZoomCombo();
}

// Five hidden entries and a separator in front of Exit; the recent-file list of the
// settings fills them.
void MainWindow::buildRecentFileEntries()
{
    // Every entry goes directly in front of Exit and so lands behind the ones before it: the menu
    // reads entry 0 to 4, separator, Exit. updateRecentFileActions and openRecentFile rely on
    // recentFileActions holding exactly these actions in this order.
    for (int entry = 0; entry < 5; ++entry) {
        auto *action = new QAction(this);
        action->setVisible(false);
        ui->menuFile->insertAction(ui->actExit, action);
        recentFileActions << action;
    }
    recentSeparator = ui->menuFile->insertSeparator(ui->actExit);
}

void MainWindow::connectViewSettings()
{
    viewSettings->connectActions();
    // The gate may be asked before the modes exist; mayEditWorkspace then answers no.
    viewSettings->setEditGate([this](const QString &effect) { return mayEditWorkspace(effect); });
    viewSettings->setPrivilegedWindows(privilegedWindows);
    connect(viewSettings, &ViewSettings::writeUserActionLog, this, &MainWindow::writeUserActionLog);
    // This connection is made before createUserActionLog runs, hence the null test in the handler:
    // a click that came earlier does nothing.
    connect(ui->actShowUserActionLog, &QAction::triggered, this, [this] {
        if (!userActionLogDlg)
            return;
        // Its Clear empties the audit: the lock closes it like the privileged windows.
        privilegedWindows->add(userActionLogDlg, tr("user-action log"));
        userActionLogDlg->showLog();
    });
}

void MainWindow::createTreeModels()
{
    // With this policy the tree sends customContextMenuRequested instead of opening a menu itself;
    // createEditingCommands connects that signal to the action editor, which is given
    // treeContextMenu.
    ui->treeView->setContextMenuPolicy(Qt::CustomContextMenu);
    treeContextMenu = new QMenu(ui->treeView);

    siteTrees = new SiteTrees(this);

    // From here on the tree view's indexes belong to the proxy. Code that starts from an index of
    // workspaceModel has to map it first, as the settings handler in createMenuDialogs does.
    elementProxy = new ElementTreeProxyModel(this);
    elementProxy->setSourceModel(siteTrees->workspaceModel);
    // setModel gives the view a new selection model. createEditingCommands connects to that one,
    // so setting a model again later would leave the editing commands listening to a selection the
    // view no longer uses.
    ui->treeView->setModel(elementProxy);
}

// The node-controller and taut-wire sensor panels.
void MainWindow::createStatePanels()
{
    // The dock becomes the panel's parent through setWidget, in place of the window passed here.
    // The member stays as a borrowed pointer for the property edits, the tabs and the menu
    // dialogs.
    twncStatesWidget = new StatesTWNC_Widget(siteTrees->twncStates, this);
    ui->dockTWNCState->setWidget(twncStatesWidget);
    twsStatesWidget = new StatesTWS_Widget(siteTrees->twsStates, this);
    ui->dockTWSState->setWidget(twsStatesWidget);
}

void MainWindow::createAlarmLog()
{
    alarmLogWidget = new AlarmLogWidget(this);
    alarmLogWidget->setPdfSaves(pdfSaves);
    ui->dockWidgetContents_8->layout()->addWidget(alarmLogWidget);
    // The end of the alarm records' path: the storage health and the scheduler have their own
    // writeAlarmLog chained to the window's signal, which arrives here.
    connect(this, &MainWindow::writeAlarmLog, alarmLogWidget, &AlarmLogWidget::addRecord);
}

void MainWindow::createUserActionLog()
{
    userActionLogDlg = new UserActionLogDlg(rights, this);
    userActionLogDlg->setPdfSaves(pdfSaves);
    userActionLogDlg->setUserName(currentUserName);
    // addRecord is overloaded, so the version taking two strings is picked by type; a plain member
    // pointer would be ambiguous in connect.
    const auto addRecord = qOverload<QString, QString>(&UserActionLogDlg::addRecord);
    connect(this, &MainWindow::writeUserActionLog, userActionLogDlg, addRecord);
    connect(this, &MainWindow::writeUserActionLogList, userActionLogDlg, &UserActionLogDlg::addRecordList);
    // The registry's records go straight to the dialog, while the window's other parts send theirs
    // through the window's signal. Chaining this one to the window as well would write each record
    // twice.
    connect(dataCenter, &DataCenter::writeUserActionLog, userActionLogDlg, addRecord);
}

void MainWindow::createVoltageLog()
{
    voltageDiagrammsDlg = new VoltageDiagrammsDlg(this);
    voltageDiagrammsDlg->setPdfSaves(pdfSaves);
}

void MainWindow::createStorageHealth()
{
    StorageHealth::Parts parts;
    parts.statusBar = statusBar();
    parts.alarmLog = alarmLogWidget;
    // The same three lists, in the same order, are handed to StationShutdown in
    // createStationModes. A further log with pending rows has to be added in both places.
    parts.pendingRows = {alarmLogWidget->pendingRows(), userActionLogDlg->log()->pendingRows(),
                         voltageDiagrammsDlg->voltageLog()->pendingRows()};
    // Made here but driven from elsewhere: startScheduler connects its retention to the per-second
    // tick.
    logUpkeep = new LogUpkeep(this);
    connect(logUpkeep->retention(), &LogRetention::writeUserActionLog, this, &MainWindow::writeUserActionLog);
    parts.upkeep = logUpkeep;
    storageHealth = new StorageHealth(parts, this);
    connect(storageHealth, &StorageHealth::writeAlarmLog, this, &MainWindow::writeAlarmLog);
    // Started after its signal is connected, so that an alarm raised by the start itself already
    // finds the alarm log.
    storageHealth->start();
}

void MainWindow::createEnergizerPanel()
{
    energizerStatesWidget = new StatesQX5_Widget(siteTrees->energizerStates, this);
    energizerStatesWidget->setPdfSaves(pdfSaves);
    ui->dockWidgetContents_3->layout()->addWidget(energizerStatesWidget);
}

// The Properties dock's panel, first of propertySets. Its edits reach
// propertyChanged like those of every other panel.
void MainWindow::createPropertyPanel()
{
    delete ui->dummyWidget;
    ui->dummyWidget = nullptr;
    auto *panel = new PropertySet(this);
    // PropertyEdits and LiveStatusDisplay are given the address of this list and not a copy, so a
    // panel appended or removed later is seen by both. The list must therefore stay where it is as
    // long as they live.
    propertySets.append(panel);
    panel->browser = new QtTreePropertyBrowser(ui->dockWidgetContents_4);
    ui->dockWidgetContents_4->layout()->addWidget(panel->browser);

    // The window owns the manager; the panel gets a borrowed pointer to it in the next line.
    propertyManager = std::make_unique<VariantManager>();
    panel->manager = propertyManager.get();
    // The signal does not say which panel it comes from, so the lambda carries the panel along. It
    // can fire before createPropertyEdits has run, for which propertyChanged is prepared.
    connect(propertyManager.get(), &QtVariantPropertyManager::valueChanged, this,
            [this, panel](QtProperty *property, const QVariant &value) { propertyChanged(panel, property, value); });
}

void MainWindow::createPropertyEdits()
{
    // Taken from mapEditCommands, so createEditingCommands must have run. The filler and the
    // property edits are given the same set of tool bar controls.
    const PropertyFiller::TextToolBar toolBar = mapEditCommands->textToolBar();
    propertyFiller = new PropertyFiller(toolBar, ui->tabWidget, this);

    PropertyEdits::Parts parts;
    // Handed over as a question and not as a scene, since the answer changes with the selected
    // tab.
    parts.currentScene = [this] { return currentScene(); };
    parts.applyTextAlarmSettings = [this] { applyTextAlarmSettings(); };
    parts.renameCurrentWorkspace = [this](const QString &caption) {
        workspaceTabs->renameWorkspace(ui->tabWidget->currentIndex(), caption);
    };
    parts.tabs = ui->tabWidget;
    parts.treeView = ui->treeView;
    parts.elementProxy = elementProxy;
    parts.dataCenter = dataCenter;
    parts.designMode = ui->actDesignMode;
    parts.save = ui->actSave;
    parts.toolBar = toolBar;
    parts.energizerPanel = energizerStatesWidget;
    parts.twsPanel = twsStatesWidget;
    parts.twncPanel = twncStatesWidget;
    parts.panels = &propertySets;
    parts.filler = propertyFiller;
    parts.dialogParent = this;
    parts.rights = &rights;
    propertyEdits = new PropertyEdits(parts, this);
    connect(mapEditCommands, &MapEditCommands::propertiesWanted, propertyEdits, &PropertyEdits::showProperties);
    connect(mapEditCommands, &MapEditCommands::captionChanged, propertyEdits, &PropertyEdits::showCaption);
    // Second receiver of this signal: createEditingCommands has already connected forgetWorkspace
    // to it. Direct connections are called in the order they were made, so the editing commands
    // let go of the workspace before the panels do.
    connect(workspaceTabs, &WorkspaceTabs::workspaceAboutToBeEmptied, propertyEdits,
            &PropertyEdits::releasePanelsInto);
    connect(propertyFiller, &PropertyFiller::buttonClicked, propertyEdits, &PropertyEdits::customBtnClick);
    connect(propertyFiller, &PropertyFiller::checkBoxClicked, propertyEdits, &PropertyEdits::chkClick);
    connect(propertyEdits, &PropertyEdits::writeUserActionLog, this, &MainWindow::writeUserActionLog);
    connect(workspaceTabs, &WorkspaceTabs::showParams, propertyEdits, &PropertyEdits::openEnergizerPage);
    connect(alarmPopup, &CommonDlg::soundSwitched, propertyEdits, &PropertyEdits::showSoundSwitch);
}

void MainWindow::createWorkspaceTabs()
{
    // Must exist before createLiveStatusDisplay, which registers the display with it, and before
    // the tabs, which take it among their parts.
    unitWiring = std::make_unique<UnitWiring>(alarmLogWidget);
    unitWiring->setVoltageLog(voltageDiagrammsDlg->voltageLog());
    // Placed before the tabs and before createEditingCommands, as the latter connects the action
    // editor's changes directly to liveStatus.
    createLiveStatusDisplay();
    WorkspaceTabs::Parts parts = WorkspaceTabs::formParts(*ui);
    parts.elements = siteTrees->workspaceModel;
    parts.energizerStates = siteTrees->energizerStates;
    parts.twsStates = siteTrees->twsStates;
    parts.elementProxy = elementProxy;
    parts.dataCenter = dataCenter;
    parts.connectionStatus = connectionStatus;
    parts.energizerPanel = energizerStatesWidget;
    parts.twsPanel = twsStatesWidget;
    parts.twncPanel = twncStatesWidget;
    parts.lineWidthCombo = lineWidthCombo;
    parts.unitWiring = unitWiring.get();
    parts.dialogParent = this;
    parts.mayEdit = [this](const QString &effect) { return mayEditWorkspace(effect); };
    parts.privilegedWindows = privilegedWindows;
    parts.rights = &rights;
    workspaceTabs = new WorkspaceTabs(parts, this);
    connect(workspaceTabs, &WorkspaceTabs::writeUserActionLog, this, &MainWindow::writeUserActionLog);
    connect(workspaceTabs, &WorkspaceTabs::mousePos, viewSettings, &ViewSettings::mousePos);
    // Connected after workspaceTabs is set, since the slot uses it without a test, and before the
    // first workspace is added below, so that its tab change is handled too.
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &MainWindow::currentTabChanged);
    connect(ui->actNewBlankWorkspace, &QAction::triggered, this, &MainWindow::newWorkspace);
    connect(ui->actDeleteWorkplace, &QAction::triggered, this, &MainWindow::deleteWorkspace);
    connect(ui->actWorkspaceSetup, &QAction::triggered, this, &MainWindow::workspaceSetup);
    // Gives the window a workspace while it is still being built; the stored one is opened much
    // later, from openLastWorkspace.
    addWorkspace(QString());
}

void MainWindow::createEditingCommands()
{
    // Shared by the editing commands and the action editor. It captures the window and asks again
    // on each call, so neither of them holds on to a scene that may be deleted.
    const auto current = [this] { return currentScene(); };
    MapEditCommands::Parts editing = MapEditCommands::formParts(*ui);
    editing.fontCombo = fontCombo;
    editing.fontSizeCombo = fontSizeCombo;
    editing.lineWidthCombo = lineWidthCombo;
    editing.elements = siteTrees->workspaceModel;
    editing.elementProxy = elementProxy;
    editing.dialogParent = this;
    editing.currentScene = current;
    editing.mayEdit = [this](const QString &effect) { return mayEditWorkspace(effect); };
    mapEditCommands = new MapEditCommands(editing, this);
    connect(workspaceTabs, &WorkspaceTabs::workspaceAboutToBeEmptied, mapEditCommands,
            &MapEditCommands::forgetWorkspace);
    connect(workspaceTabs, &WorkspaceTabs::textItemChanged, mapEditCommands, &MapEditCommands::textChanged);
    // Needs the selection model that setModel made in createTreeModels.
    mapEditCommands->connectControls(*ui, ui->treeView->selectionModel());

    AlarmActionEditor::Parts actions;
    actions.treeView = ui->treeView;
    actions.elementProxy = elementProxy;
    actions.elements = siteTrees->workspaceModel;
    actions.designMode = ui->actDesignMode;
    actions.deleteItem = ui->actDelete;
    actions.save = ui->actSave;
    actions.dialogParent = this;
    actions.currentScene = current;
    actions.mayConnectActions = [] { return holdsRight(ConnectVisualAlarm); };
    actions.privilegedWindows = privilegedWindows;
    actions.rights = &rights;
    alarmActions = new AlarmActionEditor(actions, this);
    connect(alarmActions, &AlarmActionEditor::writeUserActionLog, this, &MainWindow::writeUserActionLog);
    // An element's new actions take its energizer's look at once.
    connect(alarmActions, &AlarmActionEditor::elementActionsChanged, liveStatus, &LiveStatusDisplay::energTick);
    connect(ui->actActionManager, &QAction::triggered, alarmActions, &AlarmActionEditor::showActionManager);
    // One menu object serves all requests: the editor is handed treeContextMenu together with the
    // point clicked.
    connect(ui->treeView, &QWidget::customContextMenuRequested, alarmActions,
            [this](const QPoint &point) { alarmActions->showMenu(treeContextMenu, point); });
}

void MainWindow::createStationModes()
{
    StationModes::Parts parts;
    parts.window = this;
    parts.ui = ui;
    parts.configuration = theConfiguration;
    parts.autoSaveTimer = autoSaveTimer;
    parts.elementProxy = elementProxy;
    // These callbacks run code that uses viewSettings, propertyEdits and mapEditCommands without a
    // test; all three have been made by the time the modes exist.
    parts.saveDockVisibility = [this] { saveDockVisibility(); };
    parts.setPropTreeElemReadOnly = [this](bool mode) { setPropTreeElemReadOnly(mode); };
    parts.mapEditingFollowsMode = [this](bool mode) { mapEditCommands->followDesignMode(mode); };
    parts.privilegedWindows = privilegedWindows;
    // The list is copied, so the entries must all be in it by now; one added afterwards would stay
    // unknown to the modes.
    parts.recentFileActions = recentFileActions;
    parts.clearLogButton = userActionLogDlg->btnClear;
    parts.rights = &rights;
    parts.zoomCombo = zoomCombo;
    stationModes = new StationModes(parts, this);
    // Lets the modes save through the window, so that the dock visibility is stored as with an
    // ordinary save, and gives them the result.
    stationModes->setSaveWorkspace([this] { return saveFile(); });
    connect(stationModes, &StationModes::writeUserActionLog, this, &MainWindow::writeUserActionLog);
    connect(stationModes, &StationModes::lockApplied, alarmPopup, &CommonDlg::keepAlarmPageOnTop);
    // Who locked the station, and what closed, goes to the disk at once; the lock
    // never waits for it, nor for a clean-up of the log under way.
    connect(stationModes, &StationModes::lockApplied, this, [this](bool locked) {
        if (locked)
            userActionLogDlg->log()->submit();
    });
    connect(stationModes, &StationModes::sessionUserChanged, this, &MainWindow::continueSessionAs);
    connect(ui->actDesignMode, &QAction::triggered, this, &MainWindow::setDesignMode);
    connect(ui->actFullScreen, &QAction::triggered, this, &MainWindow::fullScreenMode);
    connect(ui->actLockFullscrren, &QAction::triggered, this, &MainWindow::lockFullscreen);
    connect(ui->actExit, &QAction::triggered, this, &MainWindow::closeApplication);
    // Takes the pending rows of the three logs and the watch on the database's file. The function
    // given for the exit code is what finally ends the event loop.
    shutdown = new StationShutdown(this,
                                   {alarmLogWidget->pendingRows(), userActionLogDlg->log()->pendingRows(),
                                    voltageDiagrammsDlg->voltageLog()->pendingRows()},
                                   [](int code) { QCoreApplication::exit(code); },
                                   DatabaseFileWatch::of(QSqlDatabase::database()), this);
    // Leaving takes two stages: the modes call begin with an exit code, and StationShutdown holds
    // the function that calls QCoreApplication::exit. Calling exit directly from the modes would
    // pass the shutdown by.
    stationModes->setEventLoopExit([this](int code) { shutdown->begin(code); });
    // Connected only here, although the tabs exist for longer: the slot uses stationModes without
    // a test, and the first workspace was added before there was one.
    connect(workspaceTabs, &WorkspaceTabs::currentWorkspaceChanged, this, &MainWindow::updateAddTwSectorAction);
    connect(workspaceTabs, &WorkspaceTabs::tautWireUnitsChanged, this, &MainWindow::updateAddTwSectorAction);
}

void MainWindow::createMenuDialogs()
{
    MenuDialogs::Parts parts;
    parts.dialogParent = this;
    parts.workspaces = workspaceTabs;
    parts.twsPanel = twsStatesWidget;
    parts.twncPanel = twncStatesWidget;
    parts.voltageDiagrams = voltageDiagrammsDlg;
    parts.privilegedWindows = privilegedWindows;
    parts.rights = &rights;
    // Asks without a null test, unlike the lock questions in the constructor, because
    // createStationModes runs before this step.
    parts.isLocked = [this] { return stationModes->isLocked(); };
    auto *dialogs = new MenuDialogs(parts, this);
    dialogs->connectActions(*ui);
    connect(dialogs, &MenuDialogs::writeUserActionLog, this, &MainWindow::writeUserActionLog);
    connect(dialogs, &MenuDialogs::sitesEdited, ui->actSave, [this] { ui->actSave->setEnabled(true); });
    // Changed settings put the tree back on the model's first element before the text alarm
    // settings are applied. The index is built on the source model and has to be mapped, as the
    // view knows the proxy's indexes alone.
    connect(dialogs, &MenuDialogs::settingsChanged, this, [this] {
        TreeModel *elements = siteTrees->workspaceModel;
        ui->treeView->setCurrentIndex(elementProxy->mapFromSource(elements->index(0, 0)));
        applyTextAlarmSettings();
    });
}

// Brings what depends on the session's user up to date without a restart: the audit dialog's name,
// the gating of the actions, the property tree and the title. Whatever else comes to depend on the
// user belongs here too.
void MainWindow::continueSessionAs(const QString &userName)
{
    currentUserName = userName;
    userActionLogDlg->setUserName(userName);
    stationModes->applyRightsGating();
    // The mode itself has not changed; its current value is applied again for the new user.
    setPropTreeElemReadOnly(ui->actDesignMode->isChecked());
    workspaceFile->updateTitle();
}

void MainWindow::setDesignMode(bool mode)
{
    // sender() is the action only while this slot runs on the action's own signal. A direct call,
    // or one caused by another sender, therefore counts as the station's change and not as the
    // user's.
    const bool toggled = sender() == ui->actDesignMode;
    stationModes->setDesignMode(mode, toggled ? StationModes::Origin::User : StationModes::Origin::Station);
}

void MainWindow::fullScreenMode(bool value)
{
    stationModes->fullScreenMode(value);
}

void MainWindow::lockFullscreen()
{
    // Tells the origin apart in the same way as setDesignMode: the menu action means the user, any
    // other path the station.
    const bool triggered = sender() == ui->actLockFullscrren;
    stationModes->lockFullscreen(triggered ? StationModes::Origin::User : StationModes::Origin::Station);
}

void MainWindow::closeApplication()
{
    stationModes->closeApplication();
}

void MainWindow::createLiveStatusDisplay()
{
    LiveStatusDisplay::Parts parts;
    parts.tabs = ui->tabWidget;
    parts.treeView = ui->treeView;
    parts.elementProxy = elementProxy;
    // The address of the list, so the display follows panels added after this step.
    parts.propertySets = &propertySets;
    parts.alarmPopup = alarmPopup;
    parts.dataCenter = dataCenter;
    parts.mailOwner = this;
    // The display owns the sound player object, which is moved in, while the QMediaPlayer behind
    // it remains a child of the window.
    liveStatus = new LiveStatusDisplay(parts, std::make_unique<MediaSoundPlayer>(mediaPlayer), this);
    // The last link of the wiring: only from here on does unitWiring know the display.
    unitWiring->setLiveDisplay(liveStatus);
}

bool MainWindow::mayEditWorkspace(const QString &effect) const
{
    // Nothing edits the workspaces before the modes exist.
    return stationModes && stationModes->mayEditWorkspace(effect);
}

// Needs stationModes; its two signal connections are therefore made at the end of
// createStationModes.
void MainWindow::updateAddTwSectorAction()
{
    stationModes->updateAddTwSectorAction();
}

// The base class is not called, so whether the window closes is left to the handler and what it
// does with the event.
void MainWindow::closeEvent(QCloseEvent *event)
{
    stationModes->handleCloseEvent(event);
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    QMainWindow::keyPressEvent(event);
    stationModes->handleKeyPress(event);
}

// From here to talvikItemsOfTab the methods pass their call to workspaceTabs without a test, so
// they may be used only once createWorkspaceTabs has set it. Some serve as slots of the menu
// actions and the tab widget.
void MainWindow::addWorkspace(QString caption)
{
    workspaceTabs->addWorkspace(caption);
}

void MainWindow::newWorkspace()
{
    workspaceTabs->newWorkspace();
}

void MainWindow::deleteWorkspace()
{
    workspaceTabs->deleteWorkspace();
}

void MainWindow::workspaceSetup()
{
    workspaceTabs->workspaceSetup();
}

void MainWindow::currentTabChanged(int index)
{
    workspaceTabs->currentTabChanged(index);
}

void MainWindow::applyTextAlarmSettings()
{
    workspaceTabs->applyTextAlarmSettings();
}

void MainWindow::rebuildEnergizerStates()
{
    workspaceTabs->rebuildEnergizerStates();
}

void MainWindow::graphicsItemAdded(QGraphicsItem *item)
{
    workspaceTabs->graphicsItemAdded(item);
}

void MainWindow::selectTreeNode(Node *node)
{
    workspaceTabs->selectTreeNode(node);
}

QList<GraphicsTalvik *> MainWindow::talvikItemsOf(GraphicsScene *scene) const
{
    // A static function, so unlike its neighbours this one needs no workspaceTabs object.
    return WorkspaceTabs::talvikItemsOf(scene);
}

QList<GraphicsTalvik *> MainWindow::talvikItemsOfTab(int tab) const
{
    return workspaceTabs->talvikItemsOfTab(tab);
}

// The scheduler on its own thread. Its signals reach the receivers here queued, one
// call per connection in the order made: the window's repaint, the registry's
// per-second work, the logs' day keeping, the current workspace's blink phase.
void MainWindow::startScheduler()
{
    scheduler = new SchedulerThread(this);
    // The unit is available before the thread is started, which allows all its connections to be
    // made first.
    timerUnit = scheduler->unit();
    // A due entry, queued from the scheduler's thread, goes out as the station's own.
    connect(timerUnit, &TimerUnit::timerCommand, scheduler,
            [this](QUuid siteUuid, uchar, int devNo, Velkor::CommandSend command, QVariant value) {
                // Runs in the window's thread, as the scheduler object named as context lives
                // there even though its unit does not. The unnamed uchar argument is not passed
                // on: site, device number, command and value are.
                scheduler->sendDueCommand(siteUuid, devNo, command, value);
            });
    connect(scheduler, &SchedulerThread::writeAlarmLog, this, &MainWindow::writeAlarmLog);
    // Stands first among the tick's receivers on purpose of order: the registry does its work for
    // the second before the alarm log, the retention and the workspaces get the same tick.
    connect(timerUnit, &TimerUnit::timerTick, dataCenter, &DataCenter::afterTimer);
    connect(timerUnit, &TimerUnit::timerTick, alarmLogWidget, &AlarmLogWidget::afterTimer);
    connect(timerUnit, &TimerUnit::timerTick, logUpkeep->retention(), &LogRetention::afterTimer);
    workspaceTabs->setTickSource(timerUnit);
    // Started after the connections are in place, so that no tick goes by without its receivers.
    scheduler->start();
    timerUnit->createDefaultTimers();
}

void MainWindow::createWorkspaceFile()
{
    WorkspaceFile::Parts parts;
    parts.workspaces = workspaceTabs;
    parts.tabs = ui->tabWidget;
    parts.dataCenter = dataCenter;
    parts.elements = siteTrees->workspaceModel;
    parts.energizerStates = siteTrees->energizerStates;
    parts.twsStates = siteTrees->twsStates;
    parts.twncStates = siteTrees->twncStates;
    parts.unitWiring = unitWiring.get();
    parts.save = ui->actSave;
    // Set by startScheduler, which has to run before this step.
    parts.timers = timerUnit;
    parts.window = this;
    parts.rights = &rights;
    workspaceFile = new WorkspaceFile(parts, this);
    connect(workspaceFile, &WorkspaceFile::writeUserActionLog, this, &MainWindow::writeUserActionLog);
    connect(workspaceFile, &WorkspaceFile::recentFilesChanged, this, &MainWindow::updateRecentFileActions);
    connect(stationModes, &StationModes::changesDiscarded, workspaceFile, &WorkspaceFile::discardAutoSave);
    // The scenes of an opened file take the current mode; no audit, as nobody toggled it.
    connect(workspaceFile, &WorkspaceFile::workspacesRead, this, [this] {
        stationModes->setDesignMode(ui->actDesignMode->isChecked(), StationModes::Origin::Station);
    });
    connect(ui->actOpen, &QAction::triggered, this, &MainWindow::openFile);
    connect(ui->actSave, &QAction::triggered, this, &MainWindow::saveFile);
    connect(ui->actSaveAs, &QAction::triggered, this, &MainWindow::saveFileAs);
    connect(ui->actNew, &QAction::triggered, this, &MainWindow::newFile);
    connect(autoSaveTimer, &QTimer::timeout, this, &MainWindow::autoSaveTick);
    // All entries share one slot, which finds out by sender() which was chosen. qAsConst keeps the
    // loop from detaching the list, whose data the modes' copy may share.
    for (QAction *entry : qAsConst(recentFileActions))
        connect(entry, &QAction::triggered, this, &MainWindow::openRecentFile);
    // Fills the entries a first time from the loaded settings; afterwards recentFilesChanged keeps
    // them current.
    updateRecentFileActions();
}

// Runs two event loop turns after the constructor queued it. The rights are applied before
// startupCompleted goes out, but the last workspace is not open yet: a receiver of that signal
// cannot count on its map.
void MainWindow::completeStartup()
{
    stationModes->applyRightsGating();
    stationModes->completeStartup();
    viewSettings->applyStoredScale();
    emit startupCompleted();
    // The last workspace (or the auto-saved one) opens from the event loop's next
    // turn on, which serves the station between the open's steps.
    QMetaObject::invokeMethod(this, &MainWindow::openLastWorkspace, Qt::QueuedConnection);
}

void MainWindow::openLastWorkspace()
{
    // When nothing is to be opened, the one-time connection below is not made; it would otherwise
    // wait and take effect on a later open of the user's.
    if (!workspaceFile->openLastWorkspace())
        return;
    // The stored zoom that fits the map, once the map is read.
    auto fitted = std::make_shared<QMetaObject::Connection>();
    *fitted = connect(workspaceFile, &WorkspaceFile::openFinished, this, [this, fitted] {
        // Ends its own connection before anything else, so the stored zoom is applied after this
        // open alone. The shared pointer is needed because the handle is known only once connect
        // has returned, when the lambda has already been copied.
        disconnect(*fitted);
        viewSettings->applyStoredScale();
    });
}

// The right is asked for before WorkspaceFile does anything, with the same right and wording as in
// openRecentFile; the two differ in that this one passes no path.
void MainWindow::openFile()
{
    if (!rights.authorize(EditWorkspace, tr("open a workspace"), this))
        return;
    workspaceFile->open();
}

bool MainWindow::saveFile()
{
    if (sender() == ui->actSaveAs)
        return saveFileAs();
    // Done before the save, and likewise in saveFileAs, so both ways of saving record which docks
    // are showing.
    saveDockVisibility();
    return workspaceFile->save(false);
}

bool MainWindow::saveFileAs()
{
    saveDockVisibility();
    return workspaceFile->save(true);
}

void MainWindow::newFile()
{
    workspaceFile->newFile();
}

void MainWindow::openRecentFile()
{
    // The cast gives null for a call without a sender or from something other than an action, and
    // the list test turns away actions that are not recent-file entries.
    auto *entry = qobject_cast<QAction *>(sender());
    if (!entry || !recentFileActions.contains(entry))
        return;
    if (!rights.authorize(EditWorkspace, tr("open a workspace"), this))
        return;
    // The path comes from the action's data: its text holds just a number and the bare file name.
    workspaceFile->open(entry->data().toString());
}

void MainWindow::autoSaveTick()
{
    // A timeout outside design mode passes without effect; the timer may go on running.
    if (ui->actDesignMode->isChecked())
        workspaceFile->autoSaveTick();
}

// Reads the whole list again each time, so it can be called after any change. Entries beyond the
// list are hidden and not removed, which keeps the five actions and their connections for good.
void MainWindow::updateRecentFileActions()
{
    const QStringList recent = theConfiguration ? theConfiguration->recentFileList : QStringList();
    // Three recent files with five entries give 3: entries 0 to 2 are shown, 3 and 4 hidden. Eight
    // files give 5, and the last three are left out.
    const int shown = qMin(int(recent.size()), int(recentFileActions.size()));
    for (int entry = 0; entry < recentFileActions.size(); ++entry) {
        QAction *action = recentFileActions.at(entry);
        if (entry < shown) {
            // For entry 0 and a path ending in site.map the text is "&1 site.map", where the
            // ampersand makes the digit the menu's shortcut key. Both values go into one arg call,
            // so a "%1" within a file name is left as it is.
            action->setText(tr("&%1 %2").arg(QString::number(entry + 1), QFileInfo(recent.at(entry)).fileName()));
            action->setData(recent.at(entry));
        }
        // A hidden entry keeps its former text and path until it is needed again.
        action->setVisible(entry < shown);
    }
    // Without a recent file the separator would stand directly next to whatever precedes it in the
    // menu, so it is hidden with the entries.
    recentSeparator->setVisible(shown > 0);
}

GraphicsScene *MainWindow::currentScene() const
{
    return viewSettings->currentScene();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Show events can come more than once, so restore() has to bear repeated calls; the
    // constructor adds one itself. The test covers a show before installViewSettings.
    if (viewSettings)
        viewSettings->restore();
}

void MainWindow::saveDockVisibility()
{
    viewSettings->saveDockVisibility();
}

void MainWindow::propertyChanged(PropertySet *propertySet, QtProperty *property, QVariant value)
{
    // The property manager is connected before propertyEdits exists; changes of values in that
    // span are dropped.
    if (propertyEdits)
        propertyEdits->propertyChanged(propertySet, property, value);
}

// This and the two methods after it use propertyEdits without a test, so they may be called only
// after createPropertyEdits.
void MainWindow::bindPropertyPage(CommonDlg *page)
{
    propertyEdits->bindPage(page);
}

void MainWindow::fillPropertySet(PropertySet *propertySet, QGraphicsItem *item, Node *node)
{
    propertyEdits->fill(propertySet, item, node);
}

// Also reached through the callback given to the modes, which is why the property edits are
// created before them.
void MainWindow::setPropTreeElemReadOnly(bool mode)
{
    propertyEdits->setPropTreeElemReadOnly(mode);
}

