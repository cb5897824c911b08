#pragma once

#include "model/Velkor.h"

#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QString>
#include <QUuid>
#include <QVariant>

class PropertySet;
class QtProperty;
class TreeModel;

namespace Ui {
class MainWindow;
}

// Several audit entries stored in one submit: (subject, message) pairs.
using ActionMsgList = QList<QPair<QString, QString>>;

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

public slots:
    // Applies one edit of a panel to the element the panel shows. Properties the
    // panel does not know, and the rows the program itself writes, are ignored.
    void propertyChanged(PropertySet *propertySet, QtProperty *property, QVariant value);

signals:
    // Audit entries stored together, each with the logged-in user and the time.
    void writeUserActionLogList(ActionMsgList messageList);
    void writeAlarmLog(QString site, QString source, QString reason, QString message);

private slots:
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
