#include "MapTestItems.h"
#include "MessageCapture.h"
#include "SettingsSaves.h"
#include "SiteFixture.h"
#include "TestSupport.h"
#include "WaitLimits.h"

#include "base/admin/Accounts.h"
#include "base/alarmlog/AlarmLogModel.h"
#include "base/comms/CommandAction.h"
#include "base/comms/DataCenter.h"
#include "base/comms/TimerUnit.h"
#include "base/database/AppDatabase.h"
#include "base/database/DatabaseFileWatch.h"
#include "base/database/LogIndexBuilder.h"
#include "base/logtables/LogRetention.h"
#include "base/logtables/LogUpkeep.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/ElementTreeProxyModel.h"
#include "base/model/MetaTypes.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/settings/Configuration.h"
#include "gui/app/MainWindow.h"
#include "gui/app/Startup.h"
#include "gui/app/StationModes.h"
#include "gui/app/WorkspaceTabPage.h"
#include "gui/app/WorkspaceTabs.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/logs/AlarmLogWidget.h"
#include "gui/logs/LogStorageStatus.h"
#include "gui/logs/UserActionLogDlg.h"
#include "gui/map/GraphicsScene.h"
#include "gui/platform/propertybrowser/QtTreePropertyBrowser.h"
#include "gui/platform/propertybrowser/QtVariantProperty.h"
#include "gui/properties/PropertySet.h"
#include "gui/session/CurrentUser.h"
#include "gui/setup/StatesQX5_Widget.h"
#include "gui/setup/StatesTWNC_Widget.h"
#include "gui/setup/StatesTWS_Widget.h"
#include "gui/siteviews/ConnectionStatus.h"
#include "gui/siteviews/SiteTrees.h"
#include "gui/stationwindows/Prompt.h"
#include "gui/widgets/FaultLabel.h"
#include "ui_MainWindow.h"

#include <QAbstractItemModelTester>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFileInfo>
#include <QFontComboBox>
#include <QGraphicsView>
#include <QHelpEvent>
#include <QToolTip>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QSqlQuery>
#include <QtTest>

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

QStringList headerTexts(const QAbstractItemModel *model)
{
    QStringList texts;
    for (int column = 0; column < model->columnCount(); ++column)
        texts << model->headerData(column, Qt::Horizontal).toString();
    return texts;
}

QStringList itemTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int item = 0; item < combo->count(); ++item)
        texts << combo->itemText(item);
    return texts;
}

bool holdsText(const QAbstractItemModel *model, const QString &text)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            if (model->index(row, column).data().toString() == text)
                return true;
        }
    }
    return false;
}

// The combo box a tool bar holds in front of the given action.
template <class Combo>
Combo *comboBefore(QToolBar *toolBar, QAction *action)
{
    const QList<QAction *> actions = toolBar->actions();
    const int at = actions.indexOf(action);
    return at > 0 ? qobject_cast<Combo *>(toolBar->widgetForAction(actions.at(at - 1))) : nullptr;
}

// The functions whose rows each leave the station as they found it (they read the
// window, or open a dialog and close it), so that a row can start from the station
// the row before used: building the whole window is most of a row's time. Every
// other row starts a station of its own, most after changing what it starts from.
bool rowsShareTheStation(const char *function)
{
    for (const char *sharing : {"stateModelHeaders", "docksHoldTheirPanels", "launchersOpenTheirDialogs"}) {
        if (qstrcmp(function, sharing) == 0)
            return true;
    }
    return false;
}

// The functions that start the window themselves, after changing what it starts
// from (the settings, the user, the database): init() gives them no window to throw
// away first.
bool startsItsOwnWindow(const char *function)
{
    for (const char *own : {"anIndexMissingAtTheStartIsBuiltWhileTheStationRuns", "lineWidthFollowsTheSetting",
                            "rightsHideAndDisable"}) {
        if (qstrcmp(function, own) == 0)
            return true;
    }
    return false;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void globalsNameTheWindowsObjects();
    void stateModelHeaders_data();
    void stateModelHeaders();
    void elementTreeShowsTheWorkspaceModel();
    void docksHoldTheirPanels_data();
    void docksHoldTheirPanels();
    void dockMenuCarriesTheDockNumbers();
    void windowLook();
    void statusBar();
    void longStatusReportKeepsTheWindowNarrow();
    void cleanUpIsShownAndAudited();
    void refusedSettingsAreShownInTheStatusBar();
    void filesSetAsideAtTheStartAreShown();
    void settingsRefusedAtASaveAreShownUntilSaved();
    void anIndexMissingAtTheStartIsBuiltWhileTheStationRuns();
    void rowsWrittenBackAtLastLeaveTheStatusBar();
    void toolBarCombos();
    void lineWidthFollowsTheSetting_data();
    void lineWidthFollowsTheSetting();
    void toolActionsAreGrouped();
    void recentFileEntriesStandBeforeExit();
    void schedulerRunsInItsOwnThread();
    void tickReachesTheRegistry();
    void tickRepaintsTheBlinkingItemsOfTheCurrentWorkspace();
    void scheduledCommandReachesTheWindow();
    void panelEditReachesTheElement();
    void registryAndPresentationGetTheStationsAnswers();
    void destructionClearsTheGlobalsAndStopsTheScheduler();
    void destructionTakesWorkspacesDownBeforeTheirNodes();
    void everyWorkspaceBlinksWithTheScheduler();
    void textAlarmSettingsReachEveryWorkspace();
    void cancelledSettingsStillReachEveryWorkspace();
    void settingsOpenOnlyOnce();
    void tautWireSetupAddsToTheCurrentWorkspace_data();
    void tautWireSetupAddsToTheCurrentWorkspace();
    void deletedWorkspaceLeavesNoPanelBoundIntoIt();
    void renamedWorkspaceStaysInTheTree_data();
    void renamedWorkspaceStaysInTheTree();
    void clickInPlaceIsNoChange();
    void rightsHideAndDisable_data();
    void rightsHideAndDisable();
    void launchersOpenTheirDialogs_data();
    void launchersOpenTheirDialogs();
    void screenshot();

private:
    void buildWindow();
    void destroyWindow();
    // Takes down the window, the database and the application directory.
    void closeStation();
    // Announces rows that fixtures hung into the trees behind the models' backs.
    void announceFixtureRows();
    // Gives the logged-in name an Installer's account and enters design mode, where
    // the maps and workspaces are edited.
    void enterDesignModeAsInstaller();

    std::unique_ptr<TempAppDir> m_dir;
    std::unique_ptr<MainWindow> m_window;
    Ui::MainWindow *m_ui = nullptr;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> m_testers;
    // The function whose rows share the station, if it outlived the row that started it.
    QByteArray m_stationSharedBy;
};

void TestMainWindow::initTestCase()
{
    Startup::initResources();
    QCoreApplication::setApplicationName(QStringLiteral("Velkor Palisor"));
    QCoreApplication::setOrganizationName(QStringLiteral("Velkor Ltd"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.6.9"));
    MetaTypes::registerSiteTreeTypes();
    Intervals quick = Intervals::current();
    quick.schedulerTickMs = 20;
    Intervals::setCurrent(quick);
    currentUserName = QStringLiteral("Installer");
}

void TestMainWindow::cleanupTestCase()
{
    closeStation();
    Intervals::setCurrent(Intervals());
    currentUserName.clear();
}

// Each case starts the station's window as the start-up does: in a fresh application
// directory with the installed defaults and both databases, after a login.
void TestMainWindow::init()
{
    if (m_window && m_stationSharedBy == QTest::currentTestFunction())
        return;
    closeStation();
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/DefaultParams.xml")));
    QVERIFY(m_dir->installDatabase());
    QVERIFY(m_dir->installLogDatabase());
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
    if (!startsItsOwnWindow(QTest::currentTestFunction()))
        buildWindow();
}

void TestMainWindow::cleanup()
{
    // A failed row may have left the station in any state: the next row starts anew.
    if (rowsShareTheStation(QTest::currentTestFunction()) && !QTest::currentTestFailed())
        m_stationSharedBy = QTest::currentTestFunction();
    else
        closeStation();
}

void TestMainWindow::closeStation()
{
    destroyWindow();
    AppDatabase::close();
    m_dir.reset();
    m_stationSharedBy.clear();
}

void TestMainWindow::buildWindow()
{
    m_window = std::make_unique<MainWindow>();
    // The start ends from the event loop: the rights and the modes are applied there.
    QVERIFY(QSignalSpy(m_window.get(), &MainWindow::startupCompleted).wait(WaitLimit::windowStartMs));
    m_ui = m_window->ui;
    const auto mode = QAbstractItemModelTester::FailureReportingMode::QtTest;
    for (QAbstractItemModel *model : std::initializer_list<QAbstractItemModel *>{
             workspaceTreeModel, energizerStatesModel, twsStatesModel, twncStatesModel, m_ui->treeView->model()})
        m_testers.push_back(std::make_unique<QAbstractItemModelTester>(model, mode));
}

void TestMainWindow::destroyWindow()
{
    m_testers.clear();
    m_ui = nullptr;
    m_window.reset();
}

void TestMainWindow::enterDesignModeAsInstaller()
{
    QSqlQuery insert;
    insert.prepare(QStringLiteral("INSERT INTO users (\"user\", password, active, role_id, role_text)"
                                  " VALUES (?, 'not a hash', 1, 0, 'Installer')"));
    insert.addBindValue(currentUserName);
    QVERIFY(insert.exec());
    Prompt::Script script;
    m_ui->actDesignMode->trigger();
    QVERIFY(m_ui->actDesignMode->isChecked());
}

void TestMainWindow::announceFixtureRows()
{
    for (TreeModel *model : {workspaceTreeModel, energizerStatesModel})
        model->setRootNode(model->rootNode());
}

void TestMainWindow::globalsNameTheWindowsObjects()
{
    QCOMPARE(theMainWindow, m_window.get());
    const QList<TreeModel *> models = {workspaceTreeModel, energizerStatesModel, twsStatesModel, twncStatesModel};
    for (TreeModel *model : models) {
        QVERIFY(model);
        QCOMPARE(models.count(model), 1);
    }
    QVERIFY(theDataCenter);
    QCOMPARE(theDataCenter->parent(), m_window.get());
    QVERIFY(theConfiguration);
    QCOMPARE(theConfiguration->parent(), m_window.get());
    QVERIFY(theAlarmVisualizer);
    QVERIFY(theTimerUnit);
    // The settings were read at once: the defaults' sound alarms are in.
    QVERIFY(!theConfiguration->soundAlarms.isEmpty());
}

void TestMainWindow::stateModelHeaders_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("headers");
    QTest::newRow("workspaceTreeModel") << "workspaceTreeModel" << QStringList{"Name"};
    QTest::newRow("energizerStatesModel")
        << "energizerStatesModel"
        << QStringList{"Name", "Status", "Sector1", "Voltage1",  "Sector2", "Voltage2",
                       "Gate", "Duration", "Attemts", "Last Try", "Workspace", "IP"};
    QTest::newRow("twsStatesModel") << "twsStatesModel" << QStringList{"Name", "Status", "Workplace", "WorkplaceID"};
    QTest::newRow("twncStatesModel") << "twncStatesModel"
                                     << QStringList{"Name", "Status Ch1", "Status Ch2", "Workplace", "WorkplaceID"};
}

void TestMainWindow::stateModelHeaders()
{
    QFETCH(QString, model);
    QFETCH(QStringList, headers);
    const QMap<QString, TreeModel *> models = {{"workspaceTreeModel", workspaceTreeModel},
                                               {"energizerStatesModel", energizerStatesModel},
                                               {"twsStatesModel", twsStatesModel},
                                               {"twncStatesModel", twncStatesModel}};
    TreeModel *tree = models.value(model);
    QCOMPARE(headerTexts(tree), headers);
    QCOMPARE(tree->rootNode()->data(0).toString(), QStringLiteral("Name"));
    // The element tree holds the first workspace; the state trees start empty.
    QCOMPARE(tree->rowCount(), tree == workspaceTreeModel ? 1 : 0);
}

void TestMainWindow::elementTreeShowsTheWorkspaceModel()
{
    auto *proxy = qobject_cast<ElementTreeProxyModel *>(m_ui->treeView->model());
    QVERIFY(proxy);
    QCOMPARE(proxy->sourceModel(), workspaceTreeModel);
    QCOMPARE(m_ui->treeView->contextMenuPolicy(), Qt::CustomContextMenu);
    QVERIFY(m_ui->treeView->findChild<QMenu *>(QString(), Qt::FindDirectChildrenOnly));
}

void TestMainWindow::docksHoldTheirPanels_data()
{
    QTest::addColumn<QString>("dock");
    QTest::addColumn<QString>("panelClass");
    QTest::addColumn<QString>("model");
    QTest::newRow("dockAlarmStates") << "dockAlarmStates" << "StatesQX5_Widget" << "energizerStatesModel";
    QTest::newRow("dockTWSState") << "dockTWSState" << "StatesTWS_Widget" << "twsStatesModel";
    QTest::newRow("dockTWNCState") << "dockTWNCState" << "StatesTWNC_Widget" << "twncStatesModel";
    QTest::newRow("dockProperties") << "dockProperties" << "QtTreePropertyBrowser" << "";
    QTest::newRow("dockLogs") << "dockLogs" << "AlarmLogWidget" << "";
}

void TestMainWindow::docksHoldTheirPanels()
{
    QFETCH(QString, dock);
    QFETCH(QString, panelClass);
    QFETCH(QString, model);
    auto *dockWidget = m_window->findChild<QDockWidget *>(dock);
    QVERIFY(dockWidget);
    QVERIFY(dockWidget->isVisible());
    QWidget *panel = nullptr;
    for (QWidget *child : dockWidget->findChildren<QWidget *>()) {
        if (QLatin1String(child->metaObject()->className()) == panelClass)
            panel = child;
    }
    QVERIFY2(panel, qPrintable(panelClass));
    QVERIFY(panel->isVisible());
    QVERIFY(panel->width() > 0 && panel->height() > 0);

    if (!model.isEmpty()) {
        // The panel's views show the model through its proxies.
        bool showsModel = false;
        for (const QAbstractItemView *view : panel->findChildren<QAbstractItemView *>()) {
            for (const QAbstractItemModel *shown = view->model(); shown;) {
                if (shown->objectName().isEmpty() && shown == (model == "energizerStatesModel" ? energizerStatesModel
                                                               : model == "twsStatesModel"     ? twsStatesModel
                                                                                               : twncStatesModel))
                    showsModel = true;
                const auto *proxy = qobject_cast<const QAbstractProxyModel *>(shown);
                shown = proxy ? proxy->sourceModel() : nullptr;
            }
        }
        QVERIFY(showsModel);
    } else if (panelClass == QLatin1String("QtTreePropertyBrowser")) {
        QCOMPARE(panel, m_window->propertySets.value(0)->browser);
        QVERIFY(!m_window->findChild<QWidget *>(QStringLiteral("dummyWidget")));
    }
}

void TestMainWindow::dockMenuCarriesTheDockNumbers()
{
    const QList<QAction *> entries = m_ui->menuDockableWindows->actions();
    const QList<QPair<QDockWidget *, int>> expected = {{m_ui->dockProperties, 3}, {m_ui->dockAllList, 2},
                                                       {m_ui->dockAlarmStates, 5}, {m_ui->dockLogs, 1},
                                                       {m_ui->dockTWSState, 4}, {m_ui->dockTWNCState, 6}};
    QCOMPARE(entries.size(), expected.size());
    for (int entry = 0; entry < expected.size(); ++entry) {
        QCOMPARE(entries.at(entry), expected.at(entry).first->toggleViewAction());
        QCOMPARE(entries.at(entry)->data().toInt(), expected.at(entry).second);
    }
    // The bottom docks share one place, as tabs.
    const QList<QDockWidget *> tabbed = m_window->tabifiedDockWidgets(m_ui->dockLogs);
    for (QDockWidget *dock : {m_ui->dockTWSState, m_ui->dockTWNCState, m_ui->dockAlarmStates})
        QVERIFY2(tabbed.contains(dock), qPrintable(dock->objectName()));
}

void TestMainWindow::windowLook()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Velkor Palisor 2.6.9 [Installer]"));
    QVERIFY(m_window->isVisible());
    QVERIFY(m_window->windowState() & Qt::WindowMaximized);
    // The form's placeholder page is gone; the first workspace brings its own tab.
    QCOMPARE(m_ui->tabWidget->count(), 1);
    QCOMPARE(m_ui->tabWidget->tabText(0), QStringLiteral("Untitled 1"));
    QCOMPARE(m_window->corner(Qt::BottomLeftCorner), Qt::LeftDockWidgetArea);
    QCOMPARE(m_window->corner(Qt::BottomRightCorner), Qt::RightDockWidgetArea);
    auto *popup = m_window->findChild<CommonDlg *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(popup);
    QVERIFY(!popup->isVisible());
}

void TestMainWindow::statusBar()
{
    QStatusBar *bar = m_window->statusBar();
    QList<QLabel *> labels;
    for (QLabel *label : bar->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        // The clean-up's word shows only while it waits.
        if (!qobject_cast<FaultLabel *>(label) && label->objectName() != QLatin1String("retentionWaitStatus"))
            labels << label;
    }
    QCOMPARE(labels.size(), 3);
    QCOMPARE(labels.at(0)->text(), QStringLiteral("X: 0 Y: 0"));
    QCOMPARE(labels.at(0)->width(), 100);
    QCOMPARE(labels.at(1)->width(), 300);
    for (const QLabel *label : labels)
        QCOMPARE(label->frameStyle(), int(QFrame::Panel | QFrame::Sunken));
    auto *strip = bar->findChild<ConnectionStatus *>();
    QVERIFY(strip);
    QVERIFY(strip->isVisible());
    // Left to right: position, connections, then the two empty labels.
    QVERIFY(labels.at(0)->x() < strip->x());
    QVERIFY(strip->x() < labels.at(1)->x());
    QVERIFY(labels.at(1)->x() < labels.at(2)->x());
    // The logs' fault field waits, hidden while the database takes every row.
    auto *storage = bar->findChild<LogStorageStatus *>();
    QVERIFY(storage);
    QVERIFY(storage->isHidden());
}

// A long report in the status bar leaves the window's least width as it was (a
// window wider than the screen would put the docks at its right off it): the
// report gives way to the room it has and is read whole in its tip.
void TestMainWindow::longStatusReportKeepsTheWindowNarrow()
{
    auto *storage = m_window->statusBar()->findChild<LogStorageStatus *>();
    const int leastWidth = m_window->minimumSizeHint().width();
    const QString problem = QStringLiteral("The database file %1 was deleted under the station: its rows are kept "
                                           "beside it until it is back")
                                .arg(QStringLiteral("/srv/stations/north/").repeated(20) + QStringLiteral("velkor.db"));
    storage->setMissingAdditions({QStringLiteral("logAlarm_stamp"), QStringLiteral("logUserAction_stamp")});
    storage->setDatabaseProblem(problem);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(storage->isVisible());
    QCOMPARE(m_window->minimumSizeHint().width(), leastWidth);
    QVERIFY(storage->width() < storage->fontMetrics().horizontalAdvance(storage->text()));

    QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), storage->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(storage, &tip);
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY2(QToolTip::text().startsWith(storage->text()), qPrintable(QToolTip::text()));
    QVERIFY(QToolTip::text().contains(problem));
    QToolTip::hideText();
    storage->setDatabaseProblem(QString());
    storage->setMissingAdditions({});
}

// The logs' clean-up runs beside the window: while it waits, the status bar says so
// and why, and what it did reaches the user-action log.
void TestMainWindow::cleanUpIsShownAndAudited()
{
    auto *upkeep = m_window->findChild<LogUpkeep *>();
    QVERIFY(upkeep);
    LogRetention *retention = upkeep->retention();
    auto *waiting = m_window->statusBar()->findChild<QLabel *>(QStringLiteral("retentionWaitStatus"));
    QVERIFY(waiting);
    const QString summary = QStringLiteral("Clean-up of 3 logs waits until 2027-01-17 23:58");
    const QString reason = QStringLiteral("The clock stands before the last clean-up");
    emit retention->waitChanged(summary, reason);
    QVERIFY(waiting->isVisible());
    QCOMPARE(waiting->text(), summary);
    QCOMPARE(waiting->toolTip(), reason);
    emit retention->waitChanged(QString(), QString());
    QVERIFY(waiting->isHidden());

    QSignalSpy audit(m_window.get(), &MainWindow::writeUserActionLog);
    emit retention->writeUserActionLog(QStringLiteral("Clear log alarm"), QStringLiteral("Rows older than 30 days removed"));
    QCOMPARE(audit.count(), 1);
    QCOMPARE(audit.first().at(0).toString(), QStringLiteral("Clear log alarm"));
}

// A settings file that is no file: the window comes up on the defaults and says in
// its status bar that no workspace was reopened, naming the file in the tooltip.
void TestMainWindow::refusedSettingsAreShownInTheStatusBar()
{
    QVERIFY(!m_window->findChild<FaultLabel *>(QStringLiteral("settingsRefusalStatus")));
    destroyWindow();
    const QString settings = m_dir->file(QStringLiteral("setting.ini"));
    QFile::remove(settings);
    QCOMPARE(::mkfifo(QFile::encodeName(settings).constData(), 0600), 0);
    buildWindow();
    auto *label = m_window->statusBar()->findChild<FaultLabel *>(QStringLiteral("settingsRefusalStatus"));
    QVERIFY(label);
    QVERIFY(label->text().contains(QStringLiteral("no workspace was reopened")));
    QVERIFY2(label->toolTip().contains(settings + QStringLiteral(" is a FIFO")), qPrintable(label->toolTip()));
    destroyWindow();
    QVERIFY(!QFileInfo(settings).isFile());
}

// A FIFO at the name of the database's log record, put aside at the start: the
// status bar says so, its tooltip naming where it lies now, and the alarm log holds
// a row of the station's own.
void TestMainWindow::filesSetAsideAtTheStartAreShown()
{
    QVERIFY(!m_window->findChild<FaultLabel *>(QStringLiteral("setAsideAtStartStatus")));
    destroyWindow();
    AppDatabase::close();
    const QString path = m_dir->file(QStringLiteral("velkor.db"));
    const QString record = path + QStringLiteral("-wal.owner");
    QFile::remove(record);
    QCOMPARE(::mkfifo(QFile::encodeName(record).constData(), 0600), 0);
    QCOMPARE(AppDatabase::open(path), QString());
    buildWindow();
    auto *label = m_window->statusBar()->findChild<FaultLabel *>(QStringLiteral("setAsideAtStartStatus"));
    QVERIFY(label);
    QVERIFY2(label->toolTip().contains(record + QStringLiteral(".aside-")), qPrintable(label->toolTip()));
    QTRY_VERIFY_WITH_TIMEOUT(holdsText(m_window->findChild<AlarmLogWidget *>()->tableModel(),
                                       QStringLiteral("Files set aside")),
                             WaitLimit::databaseReadMs);
}

// setting.ini a link whose target stops holding settings text while the station
// runs: a save leaves the target as it is, and the status bar says the settings are
// in force unsaved, naming why, until a save writes them again.
void TestMainWindow::settingsRefusedAtASaveAreShownUntilSaved()
{
    destroyWindow();
    const QString settings = m_dir->file(QStringLiteral("setting.ini"));
    const QString target = m_dir->file(QStringLiteral("station-settings.ini"));
    QVERIFY(QFile::rename(settings, target) || QFile(target).open(QIODevice::WriteOnly));
    QVERIFY(QFile::link(target, settings));
    buildWindow();
    const auto label = [this] {
        return m_window->statusBar()->findChild<FaultLabel *>(QStringLiteral("settingsSaveStatus"));
    };
    QVERIFY(SettingsSaves::saved(*theConfiguration));
    QVERIFY(!label());

    const QByteArray notSettings("-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC\n");
    const QByteArray settingsText = [&target] {
        QFile file(target);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const auto write = [&target](const QByteArray &bytes) {
        QFile file(target);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    };
    QVERIFY(write(notSettings));
    // Only a change is written: a save that changes nothing leaves the file alone.
    theConfiguration->smtpHost = QStringLiteral("relay.example");
    // The save returns before the writer has looked at the target: the label comes
    // with its answer.
    theConfiguration->saveSettings();
    QVERIFY(!label());
    QTRY_VERIFY_WITH_TIMEOUT(label(), 60000);
    QVERIFY(!SettingsSaves::saved(*theConfiguration));
    QVERIFY(label());
    QVERIFY2(label()->toolTip().contains(target), qPrintable(label()->toolTip()));
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), notSettings);
    file.close();

    QVERIFY(write(settingsText));
    QVERIFY(SettingsSaves::saved(*theConfiguration));
    QVERIFY(!label());
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().contains("relay.example"));
    destroyWindow();
    QFile::remove(settings);
    QVERIFY(QFile::rename(target, settings));
}

// A start while another program holds the database's write lock cannot make the
// indexes a kept database lacks: the window says so in its status bar.
// An index a start found missing (a kept database, or one another program held
// locked at the opening) is built while the station runs, off the window's thread:
// the status bar does not call it missing meanwhile, nor after.
void TestMainWindow::anIndexMissingAtTheStartIsBuiltWhileTheStationRuns()
{
    AppDatabase::close();
    const QString path = m_dir->file(QStringLiteral("velkor.db"));
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(path);
        QVERIFY(other.open());
        QVERIFY(QSqlQuery(other).exec(QStringLiteral("DROP INDEX logAlarm_byInfo")));
        QVERIFY(QSqlQuery(other).exec(QStringLiteral("BEGIN IMMEDIATE")));
        QCOMPARE(AppDatabase::open(path), QString());
        QVERIFY(QSqlQuery(other).exec(QStringLiteral("ROLLBACK")));
    }
    AppDatabase::close(QStringLiteral("other"));
    buildWindow();
    auto *storage = m_window->statusBar()->findChild<LogStorageStatus *>();
    QVERIFY(storage);
    auto *indexes = m_window->findChild<LogIndexBuilder *>();
    QVERIFY(indexes);
    QTRY_VERIFY(indexes->pending().isEmpty());
    QVERIFY(storage->isHidden());
    QCOMPARE(AppDatabase::missingAdditions(), QStringList());
}

// The database renamed aside while another program reads it: the status bar's
// tooltip says that the rows stored before wait in the write-ahead log, and stops
// saying so once a later check writes them back into the file renamed aside.
void TestMainWindow::rowsWrittenBackAtLastLeaveTheStatusBar()
{
    const QString path = m_dir->file(QStringLiteral("velkor.db"));
    const auto store = [](int count) {
        QSqlQuery query;
        for (int row = 0; row < count; ++row) {
            if (!query.exec(QStringLiteral("INSERT INTO logAlarm (datetime, site, source, reason, info) VALUES "
                                           "('02.03.2024 10:00:00 ', 'North', 'Energ1', 'Fence1 Alarm', 'Critical')")))
                return false;
        }
        return true;
    };
    auto *storage = m_window->statusBar()->findChild<LogStorageStatus *>();
    DatabaseFileWatch *watch = DatabaseFileWatch::of(QSqlDatabase::database());
    QVERIFY(storage && watch);
    const QString waiting = QStringLiteral("cannot all be written back into the file yet");
    {
        QVERIFY(store(5));
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(path);
        QVERIFY(other.open());
        QSqlQuery read(other);
        QVERIFY(read.exec(QStringLiteral("SELECT source FROM logAlarm")) && read.next());
        QVERIFY(store(20));
        QVERIFY(QFile::rename(path, m_dir->file(QStringLiteral("moved.db"))));
        QVERIFY(!watch->check());
        QVERIFY(!storage->isHidden());
        // The write-back is tried off the window's thread, which hears how it went.
        QTRY_VERIFY2_WITH_TIMEOUT(storage->toolTip().contains(waiting), qPrintable(storage->toolTip()),
                                  WaitLimit::databaseReadMs);
    }
    AppDatabase::close(QStringLiteral("other"));

    MessageCapture capture;
    QVERIFY(!watch->check());
    QTRY_COMPARE_WITH_TIMEOUT(capture.messages().filter(QStringLiteral("now written back into it")).size(), 1,
                              WaitLimit::databaseReadMs);
    QVERIFY2(!storage->toolTip().contains(waiting), qPrintable(storage->toolTip()));
    // The file is still not at its place: the status bar goes on saying so.
    QVERIFY(!storage->isHidden());
    QVERIFY(storage->text().contains(QStringLiteral("The database file is gone")));
    QVERIFY(storage->toolTip().contains(QStringLiteral("nothing more is stored in it")));
}

void TestMainWindow::toolBarCombos()
{
    auto *zoom = comboBefore<QComboBox>(m_ui->zoomToolBar, m_ui->actScaleToWidth);
    QVERIFY(zoom);
    QCOMPARE(itemTexts(zoom), (QStringList{"50%", "75%", "100%", "125%", "150%", "175%", "200%"}));
    QCOMPARE(zoom->currentText(), QStringLiteral("100%"));
    QVERIFY(!zoom->isEditable());

    // Font name, then font size, in front of Bold.
    const QList<QAction *> fontBar = m_ui->fontToolBar->actions();
    const int bold = fontBar.indexOf(m_ui->actBold);
    QVERIFY(bold >= 2);
    auto *font = qobject_cast<QFontComboBox *>(m_ui->fontToolBar->widgetForAction(fontBar.at(bold - 2)));
    auto *fontSize = qobject_cast<QComboBox *>(m_ui->fontToolBar->widgetForAction(fontBar.at(bold - 1)));
    QVERIFY(font);
    QVERIFY(fontSize);
    QCOMPARE(font->toolTip(), QStringLiteral("Font name"));
    QVERIFY(font->isEditable());
    QVERIFY(!font->isEnabled());
    QCOMPARE(fontSize->toolTip(), QStringLiteral("Font size"));
    QVERIFY(fontSize->isEditable());
    QVERIFY(!fontSize->isEnabled());
    QCOMPARE(itemTexts(fontSize), (QStringList{"6", "7", "8", "9", "10", "11", "12", "14", "16", "18", "20", "22",
                                              "24", "26", "28", "36", "48"}));
    const auto *validator = qobject_cast<const QIntValidator *>(fontSize->validator());
    QVERIFY(validator);
    QCOMPARE(validator->bottom(), 6);
    QCOMPARE(validator->top(), 48);
}

void TestMainWindow::lineWidthFollowsTheSetting_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no setting") << QString() << "2";
    QTest::newRow("listed width") << "8" << "8";
    // A width the list does not hold selects nothing anew: the first entry stays.
    QTest::newRow("unlisted width") << "7" << "2";
}

void TestMainWindow::lineWidthFollowsTheSetting()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    if (!stored.isEmpty()) {
        QSettings settings(m_dir->file(QStringLiteral("setting.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("LineWidth"), stored);
    }
    buildWindow();
    auto *lineWidth = comboBefore<QComboBox>(m_ui->mapEditToolBar, m_ui->actDrawText);
    QVERIFY(lineWidth);
    QCOMPARE(lineWidth->toolTip(), QStringLiteral("Line thickness"));
    QCOMPARE(itemTexts(lineWidth),
             (QStringList{"2", "3", "4", "5", "6", "8", "10", "12", "14", "16", "18", "20"}));
    QCOMPARE(lineWidth->currentText(), shown);
    const QList<QAction *> bar = m_ui->mapEditToolBar->actions();
    QCOMPARE(bar.at(bar.indexOf(m_ui->actDrawText) - 1)->text(), QStringLiteral("Line thickness"));
}

void TestMainWindow::toolActionsAreGrouped()
{
    const QList<QPair<QAction *, int>> tools = {{m_ui->actSelectObject, 1}, {m_ui->actDrawLine, 2},
                                                {m_ui->actDrawText, 3},     {m_ui->actAddTalvikOrnWizard, 4},
                                                {m_ui->actDrawButton, 5},   {m_ui->actAddTWsector, 6}};
    QActionGroup *drawing = m_ui->actSelectObject->actionGroup();
    QVERIFY(drawing);
    QVERIFY(drawing->isExclusive());
    QCOMPARE(drawing->actions().size(), tools.size());
    for (const auto &tool : tools) {
        QCOMPARE(tool.first->actionGroup(), drawing);
        QCOMPARE(tool.first->data().toInt(), tool.second);
    }
    QVERIFY(m_ui->actSelectObject->isChecked());

    QActionGroup *alignment = m_ui->actAlignLeft->actionGroup();
    QVERIFY(alignment);
    QVERIFY(alignment->isExclusive());
    QCOMPARE(alignment->actions(), (QList<QAction *>{m_ui->actAlignLeft, m_ui->actAlignCenter, m_ui->actAlignRight}));
}

void TestMainWindow::recentFileEntriesStandBeforeExit()
{
    const QList<QAction *> file = m_ui->menuFile->actions();
    const int exit = file.indexOf(m_ui->actExit);
    QVERIFY(exit >= 6);
    QVERIFY(file.at(exit - 1)->isSeparator());
    for (int entry = exit - 6; entry < exit - 1; ++entry) {
        QVERIFY(!file.at(entry)->isSeparator());
        QVERIFY(!file.at(entry)->isVisible());
        QCOMPARE(file.at(entry)->parent(), m_window.get());
    }
}

void TestMainWindow::schedulerRunsInItsOwnThread()
{
    auto *thread = m_window->findChild<QThread *>(QStringLiteral("TimerUnitThread"));
    QVERIFY(thread);
    QVERIFY(thread->isRunning());
    QCOMPARE(theTimerUnit->thread(), thread);
    QStringList names;
    for (const TimerEntry &entry : theTimerUnit->timers())
        names << entry.name;
    QCOMPARE(names, (QStringList{"Timer1", "Timer2"}));
}

void TestMainWindow::tickReachesTheRegistry()
{
    TestSite site(*theDataCenter, *workspaceTreeModel->rootNode(), *energizerStatesModel->rootNode(),
                  QStringLiteral("North"), 2);
    announceFixtureRows();
    site.unit->stateModel = energizerStatesModel;
    QTRY_VERIFY(site.unit->afterTimerCalls >= 2);
}

// The scene is not repainted whole each second: an item in alarm asks for its own
// repaint as the tick turns the blink phase.
void TestMainWindow::tickRepaintsTheBlinkingItemsOfTheCurrentWorkspace()
{
    m_window->addWorkspace(QStringLiteral("North"));
    GraphicsScene *scene = m_window->currentScene();
    auto *alarm = new TestMapItem;
    alarm->setPos(300, 200);
    scene->addMapItem(alarm, false);
    scene->setDesignMode(false);
    alarm->setVisualAlarmState(2);
    QCoreApplication::processEvents();

    QSignalSpy changes(scene, &QGraphicsScene::changed);
    const QRectF drawn = alarm->sceneBoundingRect();
    const auto alarmRepainted = [&changes, drawn] {
        for (const QList<QVariant> &change : qAsConst(changes)) {
            for (const QRectF &rect : change.first().value<QList<QRectF>>()) {
                if (rect.intersects(drawn))
                    return true;
            }
        }
        return false;
    };
    QTRY_VERIFY(alarm->ticks > 0);
    QTRY_VERIFY(alarmRepainted());
}

// A due schedule entry leaves the scheduler's thread as a signal and ends, on the
// window's side, as an alarm-log line for the device it switches.
void TestMainWindow::scheduledCommandReachesTheWindow()
{
    TestSite site(*theDataCenter, *workspaceTreeModel->rootNode(), *energizerStatesModel->rootNode(),
                  QStringLiteral("North"), 2);
    announceFixtureRows();
    QSignalSpy alarmLog(m_window.get(), &MainWindow::writeAlarmLog);
    const QUuid siteUuid = site.unit->siteUuid();
    TimerUnit *unit = theTimerUnit;
    QVERIFY(QMetaObject::invokeMethod(unit, [unit, siteUuid] {
        emit unit->timerCommand(siteUuid, 0, 2, Velkor::ActivateEnergZone1, true);
    }));
    QVERIFY(alarmLog.wait(WaitLimit::simulatorAnswerMs));
    QCOMPARE(alarmLog.first(), (QVariantList{"Energ2", "Timer", "Triggered, To card Energ2", "Sending true"}));
    // The line reaches the alarm log of the Logs dock once the log has taken it,
    // which a busy machine may hold back past the signal.
    QTRY_VERIFY_WITH_TIMEOUT(holdsText(m_window->findChild<AlarmLogWidget *>()->tableModel(),
                                       QStringLiteral("Triggered, To card Energ2")),
                             30000);
}

// An edit in the Properties dock's panel reaches the element the panel shows.
void TestMainWindow::panelEditReachesTheElement()
{
    // A name is applied for who may change the workspace.
    QCOMPARE(Accounts::addAccount(currentUserName, QStringLiteral("night-pass"), Installer),
             Accounts::AddResult::Added);
    TestSite site(*theDataCenter, *workspaceTreeModel->rootNode(), *energizerStatesModel->rootNode(),
                  QStringLiteral("North"), 1);
    announceFixtureRows();
    PropertySet *panel = m_window->propertySets.value(0);
    QVERIFY(panel);
    panel->currentNode = site.element(1);
    QtVariantProperty *name =
        panel->addProperty(QStringLiteral("EnergizerName"), QVariant::String, QStringLiteral("Energ1"), false);
    QVERIFY(name);
    // Through the property, as its editor sets it: the operator's edit.
    name->setValue(QStringLiteral("East gate"));
    QCOMPARE(site.element(1)->data(0).toString(), QStringLiteral("East gate"));
    QCOMPARE(site.row(1)->data(0).toString(), QStringLiteral("East gate"));
}

// The registry asks the logged-in user's command right of the database, and the
// alarm presentation reads the window's settings.
void TestMainWindow::registryAndPresentationGetTheStationsAnswers()
{
    QCOMPARE(Accounts::addAccount(currentUserName, QStringLiteral("night-pass"), Installer),
             Accounts::AddResult::Added);
    TestSite site(*theDataCenter, *workspaceTreeModel->rootNode(), *energizerStatesModel->rootNode(),
                  QStringLiteral("North"), 1);
    announceFixtureRows();
    QStringList audit;
    connect(theDataCenter, &DataCenter::writeUserActionLog, m_window.get(),
            [&audit](const QString &subject, const QString &message) { audit << subject + '|' + message; });
    CommandAction action;
    action.node = site.element(1);
    action.command = Velkor::ActivateEnerg;
    action.value = true;
    theDataCenter->commandSending(action);
    QCOMPARE(audit.size(), 1);
    QVERIFY2(!audit.first().contains(QLatin1String("refused")), qPrintable(audit.first()));

    theConfiguration->alarmConditions = {activeCondition(QStringLiteral("MainsFail"), 2, Qt::red)};
    QCOMPARE(AlarmVisualizer::alarmStatus(Velkor::MainsFail), 2);
}

void TestMainWindow::destructionClearsTheGlobalsAndStopsTheScheduler()
{
    QPointer<QThread> thread = m_window->findChild<QThread *>(QStringLiteral("TimerUnitThread"));
    QPointer<TimerUnit> unit = theTimerUnit;
    QVERIFY(thread && unit);
    destroyWindow();
    QVERIFY(thread.isNull());
    QVERIFY(unit.isNull());
    QCOMPARE(theMainWindow, nullptr);
    QCOMPARE(workspaceTreeModel, nullptr);
    QCOMPARE(energizerStatesModel, nullptr);
    QCOMPARE(twsStatesModel, nullptr);
    QCOMPARE(twncStatesModel, nullptr);
    QCOMPARE(theDataCenter, nullptr);
    QCOMPARE(theConfiguration, nullptr);
    QCOMPARE(theAlarmVisualizer, nullptr);
    QCOMPARE(theTimerUnit, nullptr);
}

// A workspace as the window keeps one: a tab's page showing a scene whose root and
// map items hang in the element tree, and a site unit on the scene. Taking the window
// down must leave no item, unit or node used after it went (the sanitizer checks).
void TestMainWindow::destructionTakesWorkspacesDownBeforeTheirNodes()
{
    auto *scene = new GraphicsScene(QStringLiteral("North"), 3, m_window.get());
    auto *page = new WorkspaceTabPage(scene, {}, m_window.get());
    QVERIFY(page->view());
    m_ui->tabWidget->addTab(page, QStringLiteral("North"));
    workspaceTreeModel->insertNode(workspaceTreeModel->rootNode(), -1, scene->rootNode());
    scene->setModel(workspaceTreeModel);
    auto *label = new TestMapItem;
    scene->addMapItem(label, false);
    workspaceTreeModel->insertNode(scene->rootNode(), -1, label->node());
    TestSite site(*theDataCenter, *scene->rootNode(), *energizerStatesModel->rootNode(), QStringLiteral("North"), 2);
    announceFixtureRows();
    QPointer<GraphicsScene> sceneGuard = scene;

    destroyWindow();
    QVERIFY(sceneGuard.isNull());
}

// Leaves a picture of the freshly started window for a person to look at.
// The first workspace, made before the scheduler, and one added later both follow
// the one-second tick.
void TestMainWindow::everyWorkspaceBlinksWithTheScheduler()
{
    m_window->addWorkspace(QStringLiteral("South"));
    QCOMPARE(m_ui->tabWidget->count(), 2);
    QCOMPARE(m_ui->tabWidget->tabText(0), QStringLiteral("Untitled 1"));
    std::vector<std::unique_ptr<QSignalSpy>> blinks;
    for (int tab = 0; tab < 2; ++tab) {
        auto *scene = WorkspaceTabs::sceneIn(m_ui->tabWidget, tab);
        QVERIFY(scene);
        scene->setDesignMode(false);
        blinks.push_back(std::make_unique<QSignalSpy>(scene, &GraphicsScene::timerTick));
    }
    QTRY_VERIFY(blinks[0]->size() >= 2 && blinks[1]->size() >= 2);
}

void TestMainWindow::textAlarmSettingsReachEveryWorkspace()
{
    m_window->addWorkspace(QStringLiteral("South"));
    theConfiguration->alarmCaption = QStringLiteral("INTRUSION");
    theConfiguration->textAlarmMode = 1;
    theConfiguration->textAlarmBGColorMode = QColor(Qt::magenta);
    m_window->applyTextAlarmSettings();
    for (int tab = 0; tab < m_ui->tabWidget->count(); ++tab) {
        auto *scene = WorkspaceTabs::sceneIn(m_ui->tabWidget, tab);
        QCOMPARE(scene->alarmCaption(), QStringLiteral("INTRUSION"));
        QCOMPARE(scene->textAlarmMode(), 1);
        QCOMPARE(scene->textAlarmColor(), QColor(Qt::magenta));
    }
}

// A property panel showing an element of a deleted workspace is emptied before the
// element goes; one showing an element elsewhere keeps it.
void TestMainWindow::deletedWorkspaceLeavesNoPanelBoundIntoIt()
{
    GraphicsScene *first = m_window->currentScene();
    m_window->addWorkspace(QStringLiteral("South"));
    enterDesignModeAsInstaller();
    GraphicsScene *second = m_window->currentScene();
    auto *view = WorkspaceTabs::viewIn(m_ui->tabWidget, m_ui->tabWidget->currentIndex());
    second->setMode(GraphicsScene::TextMode);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(QPointF(100, 80)));
    QCOMPARE(second->rootNode()->childCount(), 1);

    PropertySet *panel = m_window->propertySets.first();
    panel->currentNode = second->rootNode()->child(0);
    Prompt::Script script;
    script.answer(int(QMessageBox::Yes));
    m_ui->actDeleteWorkplace->trigger();
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(m_ui->tabWidget->count(), 1);
    // Emptied, or bound to the row the tree selects next: the remaining workspace's.
    QVERIFY(!panel->node() || panel->node() == first->rootNode());
    QCOMPARE(m_window->currentScene(), first);

    panel->currentNode = first->rootNode();
    script.answer(int(QMessageBox::No));
    m_ui->actDeleteWorkplace->trigger();
    QCOMPARE(panel->node(), first->rootNode());
}

void TestMainWindow::renamedWorkspaceStaysInTheTree_data()
{
    QTest::addColumn<bool>("throughPanel");
    QTest::addColumn<int>("tabs");
    QTest::newRow("workspace set-up, one tab") << false << 1;
    QTest::newRow("workspace set-up, two tabs") << false << 2;
    QTest::newRow("panel's caption, one tab") << true << 1;
    QTest::newRow("panel's caption, two tabs") << true << 2;
}

// The tree shows the current workspace by its caption: renamed, it still shows it,
// with its rows, and keeps it as the current row.
void TestMainWindow::renamedWorkspaceStaysInTheTree()
{
    QFETCH(bool, throughPanel);
    QFETCH(int, tabs);
    for (int tab = 1; tab < tabs; ++tab)
        m_window->addWorkspace(QStringLiteral("South"));
    enterDesignModeAsInstaller();
    m_ui->tabWidget->setCurrentIndex(0);
    GraphicsScene *scene = m_window->currentScene();
    auto *view = WorkspaceTabs::viewIn(m_ui->tabWidget, m_ui->tabWidget->currentIndex());
    scene->setMode(GraphicsScene::TextMode);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(QPointF(100, 80)));
    Node *root = scene->rootNode();
    QCOMPARE(root->childCount(), 1);
    QAbstractItemModel *tree = m_ui->treeView->model();
    const auto shownRoot = [tree] { return tree->index(0, 0); };
    QCOMPARE(tree->rowCount(), 1);
    QCOMPARE(tree->rowCount(shownRoot()), 1);
    m_ui->treeView->setCurrentIndex(shownRoot());

    if (throughPanel) {
        PropertySet *panel = m_window->propertySets.value(0);
        panel->currentNode = root;
        QtVariantProperty *caption = panel->addProperty(QStringLiteral("WorkspaceCaption"), QVariant::String,
                                                        m_ui->tabWidget->tabText(0), false);
        QVERIFY(caption);
        caption->setValue(QStringLiteral("Yard"));
    } else {
        m_window->workspaceTabs->setWorkspacePage([](QString &caption, QString &) {
            caption = QStringLiteral("Yard");
            return true;
        });
        m_ui->actWorkspaceSetup->trigger();
    }

    QCOMPARE(m_ui->tabWidget->tabText(0), QStringLiteral("Yard"));
    QCOMPARE(root->data(0).toString(), QStringLiteral("Yard"));
    QCOMPARE(tree->rowCount(), 1);
    QCOMPARE(shownRoot().data().toString(), QStringLiteral("Yard"));
    QCOMPARE(tree->rowCount(shownRoot()), 1);
    QCOMPARE(m_ui->treeView->currentIndex(), shownRoot());
    QCOMPARE(m_window->findChild<StatesQX5_Widget *>()->workspaceName, QStringLiteral("Yard"));
}

// In design mode a press and release on an item without moving it changes nothing:
// Save stays off and Exit asks no question.
void TestMainWindow::clickInPlaceIsNoChange()
{
    // Design mode is the logged-in user's right.
    QCOMPARE(Accounts::addAccount(currentUserName, QStringLiteral("night-pass"), Installer),
             Accounts::AddResult::Added);
    m_window->stationModes->setEventLoopExit([](int) {});
    Prompt::Script script;
    m_ui->actDesignMode->trigger();
    QVERIFY(m_ui->actDesignMode->isChecked());
    GraphicsScene *scene = m_window->currentScene();
    auto *view = WorkspaceTabs::viewIn(m_ui->tabWidget, m_ui->tabWidget->currentIndex());
    scene->setMode(GraphicsScene::TextMode);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(QPointF(100, 80)));
    QCOMPARE(scene->rootNode()->childCount(), 1);
    m_ui->actSave->setEnabled(false);

    const QPoint onTheLabel = view->mapFromScene(QPointF(110, 90));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onTheLabel);
    QVERIFY(!m_ui->actSave->isEnabled());

    m_ui->actExit->trigger();
    for (const Prompt::Shown &shown : script.shown())
        QVERIFY2(shown.kind != Prompt::Kind::Question, qPrintable(shown.text));
}

// Closes every visible dialog of the given class while a modal loop runs, and says
// whether one was seen.
class DialogCloser
{
public:
    // `beforeClosing` works on the open dialog first.
    explicit DialogCloser(const QByteArray &className, std::function<void(QDialog &)> beforeClosing = {})
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, className, beforeClosing] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QDialog *>(widget);
                if (dialog && dialog->inherits(className) && dialog->isVisible()) {
                    m_seen = true;
                    if (beforeClosing)
                        beforeClosing(*dialog);
                    dialog->reject();
                }
            }
        });
        m_timer.start(10);
    }
    bool seen() const { return m_seen; }

private:
    QTimer m_timer;
    bool m_seen = false;
};

void TestMainWindow::rightsHideAndDisable_data()
{
    // The installed rights of each role (install/velkor.sql).
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("expected");
    // The Edit menu is never among them: the start in run mode disables it whatever
    // the right says, until design mode is entered.
    QTest::newRow("Installer") << int(Installer)
                               << "clear design manager setting saveas view voltage users orn timers tws twnc";
    QTest::newRow("Administrator") << int(Administrator)
                                   << "clear design manager setting saveas view voltage users timers";
    QTest::newRow("Operator") << int(Operator) << "voltage";
}

void TestMainWindow::rightsHideAndDisable()
{
    QFETCH(int, role);
    QFETCH(QString, expected);
    QCOMPARE(Accounts::addAccount(QStringLiteral("keeper"), QStringLiteral("keeper-pass"), RoleId(role)),
             Accounts::AddResult::Added);
    currentUserName = QStringLiteral("keeper");
    buildWindow();
    currentUserName = QStringLiteral("Installer");

    QStringList allowed;
    const auto note = [&allowed](bool on, const char *name) {
        if (on)
            allowed << QLatin1String(name);
    };
    note(m_window->userActionLogDlg->btnClear->isVisibleTo(m_window->userActionLogDlg), "clear");
    note(m_ui->actDesignMode->isVisible(), "design");
    note(m_ui->actActionManager->isVisible(), "manager");
    note(m_ui->actSetting->isVisible(), "setting");
    note(m_ui->actSaveAs->isVisible(), "saveas");
    note(m_ui->menuEdit->menuAction()->isEnabled(), "edit");
    note(m_ui->menuView->menuAction()->isEnabled(), "view");
    note(m_ui->menuVoltageDiagrams->menuAction()->isEnabled(), "voltage");
    note(m_ui->actUserAdministration->isVisible(), "users");
    note(m_ui->actTalvikOrnSetup->isVisible(), "orn");
    note(m_ui->actTimers->isVisible(), "timers");
    note(m_ui->actTWSensorsSetup->isVisible(), "tws");
    note(m_ui->actTWNC_setup->isVisible(), "twnc");
    QCOMPARE(allowed.join(QLatin1Char(' ')), expected);
}

void TestMainWindow::launchersOpenTheirDialogs_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("dialog");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("marksChanged");
    QTest::newRow("user administration, Administrator")
        << "actUserAdministration" << QByteArray("UserAdminDlg") << int(Administrator) << true << false;
    QTest::newRow("user administration, Operator")
        << "actUserAdministration" << QByteArray("UserAdminDlg") << int(Operator) << false << false;
    // The set-up's edits apply at once to the live sites: the workspace counts as changed.
    QTest::newRow("site set-up, Installer")
        << "actTalvikOrnSetup" << QByteArray("SetupDlgTalvikOrn") << int(Installer) << true << true;
    QTest::newRow("site set-up, Administrator")
        << "actTalvikOrnSetup" << QByteArray("SetupDlgTalvikOrn") << int(Administrator) << false << false;
    QTest::newRow("about box, Operator") << "actAbout" << QByteArray("AboutDlg") << int(Operator) << true << false;
    // A taut-wire set-up counts its changes: closed without one, it leaves nothing to save.
    QTest::newRow("taut-wire set-up, Installer")
        << "actTWSensorsSetup" << QByteArray("SetupDlgTWS") << int(Installer) << true << false;
    QTest::newRow("node-controller set-up, Installer")
        << "actTWNC_setup" << QByteArray("SetupDlgTWNC") << int(Installer) << true << false;
    QTest::newRow("taut-wire set-up, Administrator")
        << "actTWSensorsSetup" << QByteArray("SetupDlgTWS") << int(Administrator) << false << false;
    QTest::newRow("settings, Administrator")
        << "actSetting" << QByteArray("SettingDlg") << int(Administrator) << true << false;
    QTest::newRow("settings, Operator") << "actSetting" << QByteArray("SettingDlg") << int(Operator) << false << false;
}

// Each launcher asks the right itself, whatever reached its action.
void TestMainWindow::launchersOpenTheirDialogs()
{
    QFETCH(QString, action);
    QFETCH(QByteArray, dialog);
    QFETCH(int, role);
    QFETCH(bool, opens);
    QFETCH(bool, marksChanged);
    // One account of each role, added by the first row that logs in with it: the rows
    // share the station, and hashing a password is slow on purpose.
    const QString keeper = QStringLiteral("keeper%1").arg(role);
    const Accounts::NameCheck known = Accounts::checkName(keeper);
    QVERIFY(known != Accounts::NameCheck::StatementFailed);
    if (known == Accounts::NameCheck::Free)
        QCOMPARE(Accounts::addAccount(keeper, QStringLiteral("keeper-pass"), RoleId(role)), Accounts::AddResult::Added);
    currentUserName = keeper;
    m_ui->actSave->setEnabled(false);
    Prompt::Script script;
    DialogCloser closer(dialog);
    m_window->findChild<QAction *>(action)->trigger();
    currentUserName = QStringLiteral("Installer");
    QCOMPARE(closer.seen(), opens);
    QCOMPARE(script.shown().size(), opens ? 0 : 1);
    QCOMPARE(m_ui->actSave->isEnabled(), marksChanged);
}

// Whatever the settings dialog's result, the launcher pushes the settings as they
// then are into every workspace and makes the first workspace the tree's current row.
void TestMainWindow::cancelledSettingsStillReachEveryWorkspace()
{
    m_window->addWorkspace(QStringLiteral("South"));
    m_ui->tabWidget->setCurrentIndex(0);
    m_ui->treeView->setCurrentIndex(QModelIndex());
    theConfiguration->alarmCaption = QStringLiteral("BREACH");
    QCOMPARE(Accounts::addAccount(QStringLiteral("keeper"), QStringLiteral("keeper-pass"), Administrator),
             Accounts::AddResult::Added);
    currentUserName = QStringLiteral("keeper");
    Prompt::Script script;
    DialogCloser closer("SettingDlg");
    m_ui->actSetting->trigger();
    currentUserName = QStringLiteral("Installer");
    QVERIFY(closer.seen());
    QCOMPARE(m_ui->treeView->currentIndex().data().toString(), m_ui->tabWidget->tabText(0));
    for (int tab = 0; tab < m_ui->tabWidget->count(); ++tab) {
        auto *scene = WorkspaceTabs::sceneIn(m_ui->tabWidget, tab);
        QCOMPARE(scene->alarmCaption(), QStringLiteral("BREACH"));
    }
}

// Settings asked again while its dialog is open brings that dialog up: never two,
// each in a loop of its own.
void TestMainWindow::settingsOpenOnlyOnce()
{
    QCOMPARE(Accounts::addAccount(QStringLiteral("settler"), QStringLiteral("settler-pass"), Administrator),
             Accounts::AddResult::Added);
    currentUserName = QStringLiteral("settler");
    Prompt::Script script;
    int open = 0;
    DialogCloser closer("SettingDlg", [&](QDialog &) {
        m_ui->actSetting->trigger();
        for (QWidget *widget : QApplication::topLevelWidgets())
            open += widget->inherits("SettingDlg") && widget->isVisible() ? 1 : 0;
    });
    m_ui->actSetting->trigger();
    currentUserName = QStringLiteral("Installer");
    QVERIFY(closer.seen());
    QCOMPARE(open, 1);
    QVERIFY(script.shown().isEmpty());
}

void TestMainWindow::tautWireSetupAddsToTheCurrentWorkspace_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("dialog");
    QTest::addColumn<int>("siteType");
    QTest::newRow("sensor unit") << "actTWSensorsSetup" << QByteArray("SetupDlgTWS") << int(ControlUnitAbstract::TWS);
    QTest::newRow("node controller") << "actTWNC_setup" << QByteArray("SetupDlgTWNC") << int(ControlUnitAbstract::TWNC);
}

// A unit added in the set-up and given an address joins the current workspace, and
// the connection strip shows an icon for it once the dialog has closed.
void TestMainWindow::tautWireSetupAddsToTheCurrentWorkspace()
{
    QFETCH(QString, action);
    QFETCH(QByteArray, dialog);
    QFETCH(int, siteType);
    m_window->addWorkspace(QStringLiteral("South"));
    auto *strip = m_window->statusBar()->findChild<ConnectionStatus *>();
    const auto icons = [strip] { return strip->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly).size(); };
    const int iconsBefore = icons();
    QCOMPARE(Accounts::addAccount(QStringLiteral("keeper"), QStringLiteral("keeper-pass"), Installer),
             Accounts::AddResult::Added);
    currentUserName = QStringLiteral("keeper");
    DialogCloser closer(dialog, [](QDialog &setup) {
        QTest::mouseClick(setup.findChild<QToolButton *>(QStringLiteral("btnAddTW")), Qt::LeftButton);
        setup.findChild<QLineEdit *>(QStringLiteral("edtIPAddress"))->setText(QStringLiteral("127.0.0.9"));
        QTest::mouseClick(setup.findChild<QToolButton *>(QStringLiteral("btnSetIP")), Qt::LeftButton);
    });
    m_window->findChild<QAction *>(action)->trigger();
    currentUserName = QStringLiteral("Installer");
    QVERIFY(closer.seen());

    const auto units = theDataCenter->unitsOfType(siteType);
    QCOMPARE(int(units.size()), 1);
    QCOMPARE(units.front()->workspace(), m_window->currentScene()->rootNode());
    QCOMPARE(units.front()->host(), QStringLiteral("127.0.0.9"));
    QCOMPARE(icons(), iconsBefore + 1);
}

void TestMainWindow::screenshot()
{
    m_window->resize(1280, 800);
    QCoreApplication::processEvents();
    const QString path = MapTest::savePicture(m_window->grab().toImage(), QStringLiteral("mainwindow"));
    QVERIFY(!path.isEmpty());
    qInfo().noquote() << "main window:" << path;
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
