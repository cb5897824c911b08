#pragma once

#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QString>

class TreeModel;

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

signals:
    // Audit entries stored together, each with the logged-in user and the time.
    void writeUserActionLogList(ActionMsgList messageList);
};

extern MainWindow *theMainWindow;
// The element tree (workspaces, sites, devices) and the three state trees.
extern TreeModel *workspaceTreeModel;
extern TreeModel *energizerStatesModel;
extern TreeModel *twsStatesModel;
extern TreeModel *twncStatesModel;
