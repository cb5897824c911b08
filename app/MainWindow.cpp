#include "app/MainWindow.h"

#include <QMetaType>

MainWindow *theMainWindow = nullptr;
TreeModel *workspaceTreeModel = nullptr;
TreeModel *energizerStatesModel = nullptr;
TreeModel *twsStatesModel = nullptr;
TreeModel *twncStatesModel = nullptr;

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    theMainWindow = this;
    // Receivers connect to the audit signal by its signature text.
    qRegisterMetaType<ActionMsgList>("ActionMsgList");
}

MainWindow::~MainWindow()
{
    if (theMainWindow == this)
        theMainWindow = nullptr;
}
