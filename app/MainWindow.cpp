/*
 * Ties the main window's form to the audit log, the view settings and the device tree. The window
 * is built in steps: the constructor sets up the form, createUserActionLog needs the logged-in
 * name, and installViewSettings must run before connectViewSettings. After that most view slots
 * only pass their sender on to viewSettings, and they do nothing while it is null. Two slots do
 * work of their own: one copies an edited device name into the tree nodes, the other turns a due
 * schedule entry into a command for the data center.
 */
#include "app/MainWindow.h"

#include "app/CurrentUser.h"
#include "logs/UserActionLogDlg.h"
#include "app/ViewSettings.h"
#include "comms/CommandAction.h"
#include "comms/ControlUnitAbstract.h"
#include "comms/DataCenter.h"
#include "comms/TimerUnit.h"
#include "model/Node.h"
#include "model/TreeModel.h"
#include "platform/propertybrowser/QtProperty.h"
#include "properties/PropertySet.h"
#include "services/Configuration.h"
#include "ui_MainWindow.h"

#include <QComboBox>
#include <QMetaType>

MainWindow *theMainWindow = nullptr;
TreeModel *workspaceTreeModel = nullptr;
TreeModel *energizerStatesModel = nullptr;
TreeModel *twsStatesModel = nullptr;
TreeModel *twncStatesModel = nullptr;

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    // Set only after setupUi, so code that runs while the form is being built does not yet find
    // this window through the global pointer.
    theMainWindow = this;
    // Receivers connect to the audit signal by its signature text.
    qRegisterMetaType<ActionMsgList>("ActionMsgList");
}

MainWindow::~MainWindow()
{
    // Clears the pointer only if it still names this window; one that a later window has set
    // stays.
    if (theMainWindow == this)
        theMainWindow = nullptr;
    // The form object is no QObject and has no parent to delete it; the widgets it points to are
    // children of the window and go later, in the base destructor.
    delete ui;
}

void MainWindow::createUserActionLog()
{
    // Call this once: a second call would build another dialog while the first stays connected,
    // and each audit entry would then reach both.
    userActionLogDlg = new UserActionLogDlg(this);
    userActionLogDlg->setUserName(currentUserName);
    const auto addRecord = qOverload<QString, QString>(&UserActionLogDlg::addRecord);
    connect(this, &MainWindow::writeUserActionLog, userActionLogDlg, addRecord);
    connect(this, &MainWindow::writeUserActionLogList, userActionLogDlg, &UserActionLogDlg::addRecordList);
    // The data center must exist by now, since this is the only place here that connects its audit
    // signal.
    if (theDataCenter)
        connect(theDataCenter, &DataCenter::writeUserActionLog, userActionLogDlg, addRecord);
}

void MainWindow::installViewSettings()
{
    viewSettings = new ViewSettings(this, ui, theConfiguration, this);
}

void MainWindow::connectViewSettings(QComboBox *zoomCombo, QLabel *mousePosLabel)
{
    // Requires installViewSettings to have run, as viewSettings is used without a test. The combo
    // is handed over before its signal is connected, so changeScale cannot run for a combo that
    // viewSettings does not know.
    viewSettings->setZoomCombo(zoomCombo);
    viewSettings->setMousePosLabel(mousePosLabel);
    connect(zoomCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, &MainWindow::changeScale);
    for (QAction *action : {ui->actZoomIn, ui->actZoomOut, ui->actScaleToHeight, ui->actScaleToWidth})
        connect(action, &QAction::triggered, this, &MainWindow::changeScale);
    // Takes the actions the menu holds at this moment; one added to the menu later is not
    // connected.
    for (QAction *action : ui->menuApplication_look->actions())
        connect(action, &QAction::triggered, this, &MainWindow::setPalitte);
    for (QAction *toggle : viewSettings->installDockToggles())
        connect(toggle, &QAction::triggered, this, &MainWindow::setDockVisible);
    connect(ui->actUndo, &QAction::triggered, this, &MainWindow::undo_redo);
    connect(ui->actRedo, &QAction::triggered, this, &MainWindow::undo_redo);
    connect(ui->actSnapToGrid, &QAction::triggered, viewSettings, &ViewSettings::toggleSnapToGrid);
    // The dialog pointer is read at each click, so the log may also be created after this
    // connection is made.
    connect(ui->actShowUserActionLog, &QAction::triggered, this, [this] {
        if (userActionLogDlg)
            userActionLogDlg->showLog();
    });
    connect(ui->actTimers, &QAction::triggered, this, &MainWindow::showTimers);
    connect(ui->actPalisorReadme, &QAction::triggered, this, &ViewSettings::showReadme);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (viewSettings)
        viewSettings->restore();
}

void MainWindow::changeScale()
{
    // The combo and the four zoom actions share this slot, and sender() tells them apart; it is
    // null when the slot is not called through a signal.
    if (viewSettings)
        viewSettings->changeScale(sender());
}

void MainWindow::setPalitte()
{
    if (viewSettings)
        viewSettings->setPalitte(sender());
}

void MainWindow::setDockVisible(bool)
{
    if (viewSettings)
        viewSettings->setDockVisible(sender());
}

void MainWindow::saveDockVisibility()
{
    if (viewSettings)
        viewSettings->saveDockVisibility();
}

void MainWindow::mousePos(QPointF pos)
{
    if (viewSettings)
        viewSettings->mousePos(pos);
}

void MainWindow::undo_redo()
{
    if (viewSettings)
        viewSettings->undoRedo(sender());
}

void MainWindow::showTimers()
{
    if (viewSettings)
        viewSettings->showTimers(theTimerUnit);
}

GraphicsScene *MainWindow::currentScene() const
{
    // Callers must expect null, which is the answer until installViewSettings has run.
    return viewSettings ? viewSettings->currentScene() : nullptr;
}

namespace {

// Rows whose values come from the devices; an edit never flows back from them.
bool programWritten(const QString &name)
{
    static const QStringList names = {
        "SensorState", "Status", "GateStatus", "Duration", "Attempts", "LastTried", "BatteryVoltage", "Tamper",
        "MainFail", "FenceReturnVolt1", "FenceReturnVolt2", "FenceCondition1", "FenceCondition2", "FenceStatus1",
        "FenceStatus2", "Input1", "Input2", "Input3", "Input4", "Input5", "Input6", "Input7", "Input8"};
    return names.contains(name);
}

} // namespace

void MainWindow::propertyChanged(PropertySet *propertySet, QtProperty *property, QVariant value)
{
    // The order matters: propertyName() is reached only for a property that the panel's map
    // contains. The match in programWritten is exact, so "Input8" is ignored while "Input9" would
    // pass.
    if (!propertySet || !propertySet->propertyKeys.contains(property) || programWritten(property->propertyName()))
        return;
    // The program-written rows were tested by their property name; from here on the key stored in
    // the panel's map decides.
    const QString key = propertySet->propertyKeys.value(property);
    Node *node = propertySet->node();
    if (!node)
        return;
    if (key == QLatin1String("EnergizerName") || key == QLatin1String("LVMonitorName")
        || key == QLatin1String("IOCardName")) {
        const QString name = value.toString();
        // The node carries its name in columns 0 and 1, and both must change before the refresh
        // makes the view read them again.
        node->setData(0, name);
        node->setData(1, name);
        if (workspaceTreeModel)
            workspaceTreeModel->refreshNode(node);
        // The twin is refreshed through the energizer state tree and takes the name in column 0
        // only.
        if (node->twin) {
            node->twin->setData(0, name);
            if (energizerStatesModel)
                energizerStatesModel->refreshNode(node->twin);
        }
    }
}

void MainWindow::timerCommand(QUuid siteUuid, uchar, int devNo, Velkor::CommandSend command, QVariant value)
{
    // A missing data center gives no unit and so no site, which is why theDataCenter can be used
    // without a test further down.
    ControlUnitAbstract *unit = theDataCenter ? theDataCenter->unitBySiteUuid(siteUuid) : nullptr;
    Node *site = unit ? unit->siteNode() : nullptr;
    if (!site)
        return;
    const QString sending = QStringLiteral("Sending %1").arg(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
    // An entry for the site itself would reach every energizer at once; the
    // schedule only ever switches single devices.
    Node *device = devNo > 0 ? site->child(devNo - 1) : nullptr;
    // Device numbers start at 1 and children at 0: number 3 picks child(2), while 0 or a negative
    // number picks none and is logged as not sent.
    if (!device) {
        emit writeAlarmLog(site->data(0).toString(), QStringLiteral("Timer"),
                           tr("Not sent: device number %1 names no device of the site").arg(devNo), sending);
        return;
    }
    const QString caption = device->data(0).toString();
    CommandAction action;
    action.siteUuid = siteUuid;
    action.node = device;
    action.command = command;
    action.value = value;
    emit writeAlarmLog(caption, QStringLiteral("Timer"), tr("Triggered, To card %1").arg(caption), sending);
    theDataCenter->scheduledCommandSending(action);
}
