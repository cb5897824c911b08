#pragma once

#include "model/Velkor.h"

#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <memory>

class CommonDlg;
class ConnectionStatus;
class DataCenter;
class ElementTreeProxyModel;
class AlarmVisualizer;
class GraphicsScene;
class Node;
class PropertySet;
class QComboBox;
class QDomDocument;
class QFontComboBox;
class QLabel;
class QMediaPlayer;
class QMenu;
class QTimer;
class QtProperty;
class SchedulerThread;
class SiteTrees;
class StatesQX5_Widget;
class StatesTWNC_Widget;
class StatesTWS_Widget;
class TimerUnit;
class TreeModel;
class VariantManager;

namespace Ui {
class MainWindow;
}

// Several audit entries stored in one submit: (subject, message) pairs.
using ActionMsgList = QList<QPair<QString, QString>>;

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
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The form: actions, menus, tool bars, docks and the workspace tabs, which the
    // window's parts reach by their object names.
    Ui::MainWindow *ui;

    // Every property panel refreshed from live device data: the Properties dock's
    // first, then one for each open energizer property page, which takes its panel
    // out again before the panel goes.
    QList<PropertySet *> propertySets;

public slots:
    // Applies one edit of a panel to the element the panel shows. Properties the
    // panel does not know, and the rows the program itself writes, are ignored.
    void propertyChanged(PropertySet *propertySet, QtProperty *property, QVariant value);

signals:
    void writeAlarmLog(QString site, QString source, QString reason, QString message);
    // One audit entry, stored with the logged-in user and the time.
    void writeUserActionLog(QString subject, QString message);
    // Audit entries stored together, each with the logged-in user and the time.
    void writeUserActionLogList(ActionMsgList messageList);

private slots:
    // The scheduler's one-second tick: repaints the current workspace, so that
    // blinking and colours are redrawn.
    void timerTick();
    // A due entry of the weekly schedule, queued from the scheduler's thread: logged
    // in the alarm log and handed to the command router as the station's own.
    void timerCommand(QUuid siteUuid, uchar eqType, int devNo, Velkor::CommandSend command, QVariant value);

private:
    // The scene of the current workspace tab; null while no tab holds one.
    GraphicsScene *currentScene() const;

    // Construction, by concern, in the order the constructor calls them.
    void createServices();
    void buildStatusBar();
    void buildToolBarWidgets();
    void buildRecentFileEntries();
    void groupDrawingActions();
    void buildDockMenu();
    void createTreeModels();
    void createStatePanels();
    void createEnergizerPanel();
    void createPropertyPanel();
    void startScheduler();

    // Teardown helper of the destructor.
    void deleteWorkspaceScenes();

    ElementTreeProxyModel *elementProxy = nullptr;
    AlarmVisualizer *alarmVisualizer = nullptr;
    Node *workspaceRoot = nullptr;
    Node *energizerStatesRoot = nullptr;
    Node *twsStatesRoot = nullptr;
    Node *twncStatesRoot = nullptr;
    QFontComboBox *fontCombo = nullptr;
    QComboBox *fontSizeCombo = nullptr;
    QComboBox *lineWidthCombo = nullptr;
    QComboBox *zoomCombo = nullptr;
    QStringList zoomLevels;
    std::unique_ptr<QDomDocument> workspaceDocument;
    StatesQX5_Widget *energizerStatesWidget = nullptr;
    StatesTWS_Widget *twsStatesWidget = nullptr;
    StatesTWNC_Widget *twncStatesWidget = nullptr;
    QAction *recentSeparator = nullptr;
    QMenu *treeContextMenu = nullptr;
    QMediaPlayer *mediaPlayer = nullptr;
    QLabel *mousePosLabel = nullptr;
    QList<QAction *> recentFileActions;
    // Lives in the scheduler thread and goes when the thread finishes.
    QPointer<TimerUnit> timerUnit;
    QPalette defaultPalette;
    CommonDlg *alarmPopup = nullptr;
    QTimer *autoSaveTimer = nullptr;

    DataCenter *dataCenter = nullptr;
    ConnectionStatus *connectionStatus = nullptr;
    SiteTrees *siteTrees = nullptr;
    SchedulerThread *scheduler = nullptr;
    // The manager of the Properties dock's panel; the panel holds it unowned.
    std::unique_ptr<VariantManager> propertyManager;
};

extern MainWindow *theMainWindow;
// The element tree (workspaces, sites, devices) and the three state trees; set by
// the main window while it lives.
extern TreeModel *workspaceTreeModel;
extern TreeModel *energizerStatesModel;
extern TreeModel *twsStatesModel;
extern TreeModel *twncStatesModel;
