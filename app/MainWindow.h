#pragma once

#include "admin/UserActionLog.h"
#include "model/Velkor.h"

#include <QList>
#include <QMainWindow>
#include <QPointF>
#include <QString>
#include <QUuid>
#include <QVariant>

class GraphicsScene;
class PropertySet;
class QComboBox;
class QLabel;
class QtProperty;
class TreeModel;
class UserActionLogDlg;
class ViewSettings;

namespace Ui {
class MainWindow;
}

// The station's one main window, the owner of every long-lived object. Other parts
// reach it and the tree models it creates through the global pointers below.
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

    // The audit log, built once and shown on demand; every audit signal reaches it.
    UserActionLogDlg *userActionLogDlg = nullptr;
    // Zoom, theme, docks and the small view commands.
    ViewSettings *viewSettings = nullptr;

    // Builds userActionLogDlg for the logged-in user and connects the window's and
    // the registry's audit signals to it.
    void createUserActionLog();
    // Builds viewSettings; before the window is first shown, whose show event
    // restores the stored theme, docks, geometry and state.
    void installViewSettings();
    // Hands the tool bar's zoom combo and the status bar's mouse-position label to
    // viewSettings, numbers the dock toggles and connects the zoom, theme, dock,
    // undo/redo, snap, schedule, audit-log and help actions.
    void connectViewSettings(QComboBox *zoomCombo, QLabel *mousePosLabel);
    // Stores which docks are visible and saves the settings.
    void saveDockVisibility();
    // The scene of the current workspace tab.
    GraphicsScene *currentScene() const;

public slots:
    // Applies one edit of a panel to the element the panel shows. Properties the
    // panel does not know, and the rows the program itself writes, are ignored.
    void propertyChanged(PropertySet *propertySet, QtProperty *property, QVariant value);

signals:
    // One audit entry, stamped with the logged-in user and the time.
    void writeUserActionLog(QString subject, QString message);
    // Audit entries stored together, each with the logged-in user and the time.
    void writeUserActionLogList(ActionMsgList messageList);
    void writeAlarmLog(QString site, QString source, QString reason, QString message);

protected:
    // Every show re-applies the stored theme, dock visibility, geometry and state.
    void showEvent(QShowEvent *event) override;

private slots:
    void changeScale();
    void setPalitte();
    void setDockVisible(bool value);
    void mousePos(QPointF pos);
    void undo_redo();
    void showTimers();
    // A due entry of the weekly schedule, queued from the scheduler's thread: logged
    // in the alarm log and handed to the command router as the station's own.
    void timerCommand(QUuid siteUuid, uchar eqType, int devNo, Velkor::CommandSend command, QVariant value);
};

extern MainWindow *theMainWindow;
// The element tree (workspaces, sites, devices) and the three state trees.
extern TreeModel *workspaceTreeModel;
extern TreeModel *energizerStatesModel;
extern TreeModel *twsStatesModel;
extern TreeModel *twncStatesModel;
