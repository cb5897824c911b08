/*
 * Drives a whole main window through its view, dock, theme, schedule, guide and audit actions, and
 * checks what widgets, the settings object, setting.ini and the database hold afterwards. init()
 * lays a new program directory before each test row, and a Station then starts the window on it;
 * whatever the window reads at its start (environment, database, user name) has to be set before
 * the Station is built. Restart tests build two Stations in turn over one directory, so the second
 * starts from what the first left. Modal dialogs block the action that opens them, so their steps
 * are queued before the trigger. The file URL handler, the palette and the user name belong to the
 * whole process and outlive a test unless put back.
 */
#include "SettingsSaves.h"
#include "SignedInUser.h"
#include "base/comms/DataCenter.h"
#include "base/comms/TimerUnit.h"
#include "base/database/AppDatabase.h"
#include "base/files/AppPaths.h"
#include "base/model/Node.h"
#include "base/settings/Configuration.h"
#include "gui/app/MainWindow.h"
#include "gui/app/ViewSettings.h"
#include "gui/app/WorkspaceTabPage.h"
#include "gui/dialogs/TimerDlg.h"
#include "gui/logs/UserActionLogDlg.h"
#include "gui/map/GraphicsScene.h"
#include "gui/session/CurrentUser.h"
#include "gui/stationwindows/Prompt.h"
#include "ui_MainWindow.h"

#include "AuditRows.h"
#include "DialogSteps.h"
#include "FormParts.h"
#include "PdfTools.h"
#include "TestSupport.h"
#include "UrlCatcher.h"
#include "WaitLimits.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QGraphicsRectItem>
#include <QGraphicsView>
#include <QLabel>
#include <QMessageBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QPushButton>
#include <QSettings>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QUndoStack>
#include <QTableWidget>
#include <QToolButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Environment variables set for one test and given back their old values after it.
class ScopedEnvironment
{
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char *, QString>> values)
    {
        for (const auto &[name, value] : values) {
            // The old value is read before it is overwritten. List a name once: the destructor
            // restores front to back, so for a repeated name the last record, which holds the
            // list's own earlier value, would win.
            m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            qputenv(name, value.toLocal8Bit());
        }
    }
    ~ScopedEnvironment()
    {
        for (const Saved &saved : qAsConst(m_saved)) {
            if (saved.wasSet)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
        }
    }
    // A copy would restore the same variables a second time, possibly over values set since.
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    struct Saved
    {
        // Holds the caller's pointer, not a copy of the text, so the name must outlive this
        // object; the tests pass string literals.
        const char *name;
        QByteArray value;
        // qgetenv() gives an empty array both for a variable that is unset and for one set to
        // nothing. This flag tells them apart, so that an unset variable is removed again and not
        // left empty.
        bool wasSet;
    };
    QList<Saved> m_saved;
};

// The station's main window with a workspace tab, the current one, whose scene holds, on request,
// a rectangle 800 by 300; the zoom combo, the mouse-position label and the settings
// object are the window's own.
struct Station
{
    Station()
    {
        // The window's start ends from the event loop, where it is shown anew at its
        // stored scale: over before the test sets its own.
        QVERIFY(QSignalSpy(&window, &MainWindow::startupCompleted).wait(WaitLimit::windowStartMs));
        configuration = theConfiguration;
        const QList<QAction *> zoomBar = window.ui->zoomToolBar->actions();
        // The combo is found by its place: the widget of the tool bar entry directly before
        // actScaleToWidth. Putting another entry between the two makes the cast give null, and the
        // zoom tests have no combo to work on.
        zoomCombo = qobject_cast<QComboBox *>(
            window.ui->zoomToolBar->widgetForAction(zoomBar.at(zoomBar.indexOf(window.ui->actScaleToWidth) - 1)));
        // The first label that lies directly in the status bar; labels nested in other widgets
        // there are passed over. value(0) gives null when there is none, so a label added before
        // it would be taken instead.
        mousePosLabel = window.statusBar()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly).value(0);
        scene = new GraphicsScene(QStringLiteral("Untitled 1"), 3);
        // Hangs the scene's nodes under a tree that the Station holds itself, which lives longer
        // than the scene.
        scene->rootNode()->setParent(&tree);
        page = new WorkspaceTabPage(scene, [](QGraphicsView *made) {
            // A fit depends on the viewport, which scroll bars would change as they come and go.
            made->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            made->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        });
        // In front of the window's own first workspace.
        window.ui->tabWidget->setCurrentIndex(window.ui->tabWidget->addTab(page, QStringLiteral("Untitled 1")));
        view = page->view();
        window.ui->dockAllList->setVisible(true);
    }
    // This body runs before the members are destroyed, so page and scene are gone by the time the
    // window goes. The page goes first because its view shows the scene.
    ~Station()
    {
        delete page;
        delete scene;
    }
    void addContent() { scene->addRect(QRectF(0, 0, 800, 300)); }
    // The horizontal scale of the view's transform, which equals the zoom as long as the view is
    // neither rotated nor sheared.
    qreal zoom() const { return view->transform().m11(); }

    // Declared before the window, hence destroyed after it, and after the scene whose root node is
    // its child.
    Node tree{QStringLiteral("tree")};
    MainWindow window;
    VelkorPalisor::Configuration *configuration;
    QComboBox *zoomCombo;
    QLabel *mousePosLabel;
    GraphicsScene *scene;
    WorkspaceTabPage *page;
    QGraphicsView *view;
};

// What setting.ini holds once the settings' writer has done the writes asked so far,
// read without handling any event meanwhile: the window stays as the test left it.
QVariant storedSetting(const QString &key)
{
    // A key that is not stored gives an invalid QVariant, which the callers' conversions turn into
    // 0, false or an empty value.
    return VelkorPalisor::Configuration::openSettings()->value(key);
}

// The text of the current tab of the tab group that holds `dock`'s title.
QString currentTabOfGroup(const QMainWindow &window, const QString &title)
{
    // QMainWindow gives each group of tabbed docks a tab bar of its own, so the group is found by
    // searching the bars for the title. The bar of the workspace tabs is searched too: a workspace
    // with the same title as a dock could be taken for it.
    for (const QTabBar *bar : window.findChildren<QTabBar *>()) {
        for (int tab = 0; tab < bar->count(); ++tab) {
            if (bar->tabText(tab) == title)
                return bar->tabText(bar->currentIndex());
        }
    }
    // Reached when the title stands in no tab bar, as for a dock that shares its place with no
    // other.
    return QString();
}

// Makes undo and redo visible as a number: each redo adds one, each undo takes one away. It keeps
// a reference, so the counter must exist whenever the stack runs the command.
class CountingCommand : public QUndoCommand
{
public:
    explicit CountingCommand(int &value) : m_value(value) {}
    void redo() override { ++m_value; }
    void undo() override { --m_value; }

private:
    int &m_value;
};

} // namespace

// Qt Test runs the slots in the order declared here, with init() and cleanup() around each data
// row as well as each plain test. A slot ending in _data supplies the rows for the test of the
// same name.
class TestViewSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void zoomLevelsAreAbsolute();
    void zoomStopsAtTheEnds_data();
    void zoomStopsAtTheEnds();
    void zoomStepsOneLevelAndIsSaved();
    void fitsAreRestoredAfterARestart_data();
    void fitsAreRestoredAfterARestart();
    void fittingAnEmptySceneChangesNothing();
    void themeIsStoredAndChecked();
    void unknownThemeChecksNothing();
    void dockTogglesRaiseAllButTheTautWirePanels_data();
    void dockTogglesRaiseAllButTheTautWirePanels();
    void hiddenDockStaysHiddenAfterARestart();
    void windowGeometryComesBack();
    void mousePositionReadOut();
    void undoRedoAndSnapActOnTheCurrentScene();
    void acceptedScheduleMarksTheWorkspaceChanged_data();
    void acceptedScheduleMarksTheWorkspaceChanged();
    void acceptedScheduleAuditsEachChange();
    void helpDocumentIsOpenedBesideTheProgram_data();
    void helpDocumentIsOpenedBesideTheProgram();
    void helpDocumentIsNotOpenedWhileLocked();
    void guidePathIsShownOnOneLine();
    void helpDocumentIsBuiltBesideTheProgram();
    void auditSignalsReachTheLog();

private:
    // Held by pointer so that init() can make a new directory and cleanup() can end it for each
    // row, while the test object itself lives through the whole run.
    std::unique_ptr<TempAppDir> m_dir;
    // Shared by all tests, so the URLs caught earlier are still in it; a test that counts them
    // clears the list first.
    UrlCatcher m_catcher;
};

void TestViewSettings::initTestCase()
{
    // Registers the icons by hand, which Qt needs when a resource sits in a static library and
    // nothing else pulls its initialiser in. The macro does not work inside a namespace.
    Q_INIT_RESOURCE(icons);
    // From here on openUrl() hands file URLs to m_catcher and not to the desktop, so a test can
    // look at the URL and no viewer starts on the machine.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_catcher, "open");
}

void TestViewSettings::init()
{
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/DefaultParams.xml")));
}

void TestViewSettings::cleanup()
{
    m_dir.reset();
    // The palette belongs to the application, not to a window. Without this, a test that ends or
    // fails in the dark theme would pass its colours on to the next one.
    QApplication::setPalette(QApplication::style()->standardPalette());
}

// The combo's levels rise by 25% from 50%: index 0 is 0.5, 2 is 1.0, 4 is 1.5 and 6 is 2.0. The
// window starts at index 2, so one zoom in gives index 3, 125%, whatever scale the view's
// transform held before.
void TestViewSettings::zoomLevelsAreAbsolute()
{
    Station station;
    station.addContent();
    // A translation held in the view's transform stays; the scale does not build up.
    station.view->setTransform(QTransform::fromTranslate(10, 20).scale(0.5, 0.5));
    station.window.ui->actZoomIn->trigger();
    QCOMPARE(station.zoomCombo->currentText(), QStringLiteral("125%"));
    station.zoomCombo->setCurrentIndex(4);
    QCOMPARE(station.zoom(), 1.5);
    QCOMPARE(station.view->transform().m22(), 1.5);
    // The offset of 10 and 20 set above survives because only the scale part of the transform is
    // replaced.
    QCOMPARE(station.view->transform().dx(), 10.0);
    QCOMPARE(station.view->transform().dy(), 20.0);
    station.window.ui->actScaleToWidth->trigger();
    // Goes by way of another level: a combo set to the index it already has sends no change
    // signal, so if it still stood at 4 after the fit, asking for 4 alone would do nothing.
    station.zoomCombo->setCurrentIndex(2);
    station.zoomCombo->setCurrentIndex(4);
    QCOMPARE(station.zoom(), 1.5);
}

// Both ends of the combo, index 6 and index 0, each with the action that would step past it.
void TestViewSettings::zoomStopsAtTheEnds_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("zoomIn");
    QTest::addColumn<qreal>("factor");
    QTest::newRow("in at 200%") << 6 << true << 2.0;
    QTest::newRow("out at 50%") << 0 << false << 0.5;
}

void TestViewSettings::zoomStopsAtTheEnds()
{
    QFETCH(int, level);
    QFETCH(bool, zoomIn);
    QFETCH(qreal, factor);
    Station station;
    station.zoomCombo->setCurrentIndex(level);
    (zoomIn ? station.window.ui->actZoomIn : station.window.ui->actZoomOut)->trigger();
    // A step too far would ask for index 7 or -1, and -1 would leave the combo with nothing
    // selected. The stored scale and the view must stay at the end level as well.
    QCOMPARE(station.zoomCombo->currentIndex(), level);
    QCOMPARE(station.configuration->scale, level);
    QCOMPARE(station.zoom(), factor);
}

void TestViewSettings::zoomStepsOneLevelAndIsSaved()
{
    Station station;
    station.window.ui->actZoomIn->trigger();
    // One step up from the starting index 2.
    QCOMPARE(station.zoomCombo->currentIndex(), 3);
    QCOMPARE(station.zoom(), 1.25);
    QCOMPARE(storedSetting(QStringLiteral("Scale")).toInt(), 3);
    station.window.ui->actZoomOut->trigger();
    // Two steps down from 3 end at index 1, which is 75%.
    station.window.ui->actZoomOut->trigger();
    QCOMPARE(station.zoom(), 0.75);
    QCOMPARE(storedSetting(QStringLiteral("Scale")).toInt(), 1);
}

void TestViewSettings::fitsAreRestoredAfterARestart_data()
{
    QTest::addColumn<QString>("fit");
    // One number holds both kinds of scale: zero and above is an index of the zoom combo, so 5
    // means 175%, while -1 is the fit to height and -2 the fit to width.
    QTest::addColumn<int>("scale");
    QTest::newRow("width") << "actScaleToWidth" << -2;
    QTest::newRow("height") << "actScaleToHeight" << -1;
    QTest::newRow("level") << "" << 5;
}

namespace {

// The scene fitted as `scale` asks (-2 width, else height): width fits (0, 0, w, w / 3),
// height (0, 0, h / 2, h) of the items' bounds, a rectangle that then fills the
// viewport in one direction and fits in the other.
void verifyFitted(const Station &station, int scale)
{
    // The bounds include the rectangle's outline, one unit wide by default, so 800 by 300 counts
    // as 801 by 301. The width fit then shows 801 by 267, and the height fit 150.5 by 301.
    const QRectF bounds = station.scene->itemsBoundingRect();
    const QRectF fitted = scale == -2 ? QRectF(0, 0, bounds.width(), bounds.width() / 3)
                                      : QRectF(0, 0, bounds.height() / 2, bounds.height());
    // mapFromScene() rounds to whole pixels of the viewport, so the comparisons below allow a
    // difference of 3.
    const QRectF shown = station.view->mapFromScene(fitted).boundingRect();
    const QRect viewport = station.view->viewport()->rect();
    QVERIFY2(qAbs(shown.width() - viewport.width()) <= 3 || qAbs(shown.height() - viewport.height()) <= 3,
             qPrintable(QStringLiteral("%1 x %2 in %3 x %4").arg(shown.width()).arg(shown.height())
                            .arg(viewport.width()).arg(viewport.height())));
    // The first check is met by one matching direction; this one makes sure the other does not run
    // out of the viewport.
    QVERIFY(shown.width() <= viewport.width() + 3 && shown.height() <= viewport.height() + 3);
    // A view that was never fitted would still stand at 1.0.
    QVERIFY(station.zoom() != 1.0);
}

} // namespace

// The first window sets the scale and is destroyed at the end of its block; the second must find
// the same scale and show it. Rows with a fit name trigger that action, the others choose the
// level in the combo.
void TestViewSettings::fitsAreRestoredAfterARestart()
{
    QFETCH(QString, fit);
    QFETCH(int, scale);
    {
        Station station;
        station.addContent();
        // Laid out, so the viewport has its size when the view is fitted.
        station.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&station.window));
        if (fit.isEmpty()) {
            station.zoomCombo->setCurrentIndex(scale);
            QCOMPARE(station.zoom(), 1.75);
        } else {
            // Kept as text, so that a key not yet stored compares equal to itself and the check
            // works in either case.
            const QString before = storedSetting(QStringLiteral("Scale")).toString();
            station.window.findChild<QAction *>(fit)->trigger();
            // A fit is not saved by itself.
            QCOMPARE(storedSetting(QStringLiteral("Scale")).toString(), before);
            // Choosing a level saves at once, but a fit has to be saved explicitly here, or the
            // restarted window would find the former scale.
            QVERIFY(SettingsSaves::saved(*station.configuration));
            verifyFitted(station, scale);
        }
        QCOMPARE(station.configuration->scale, scale);
    }
    Station restarted;
    restarted.addContent();
    restarted.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&restarted.window));
    QCOMPARE(restarted.configuration->scale, scale);
    // The window's start was over before this page and its rectangle existed, and a fit needs both
    // content and a viewport of final size. So the stored scale is applied again now.
    restarted.window.viewSettings->applyStoredScale();
    // A fit is made anew for the window as it now stands; a level is kept as it was.
    if (fit.isEmpty())
        QCOMPARE(restarted.zoom(), 1.75);
    else
        verifyFitted(restarted, scale);
}

// An empty scene gives a fit nothing to measure, so the view keeps 1.0. The choice itself is still
// remembered, as -1 for height and -2 for width.
void TestViewSettings::fittingAnEmptySceneChangesNothing()
{
    Station station;
    station.window.ui->actScaleToHeight->trigger();
    QCOMPARE(station.zoom(), 1.0);
    QCOMPARE(station.configuration->scale, -1);
    station.window.ui->actScaleToWidth->trigger();
    QCOMPARE(station.zoom(), 1.0);
    QCOMPARE(station.configuration->scale, -2);
}

void TestViewSettings::themeIsStoredAndChecked()
{
    Station station;
    // Read before the switch: it serves to prove that the dark theme changes the colour and, at
    // the end, that the default theme brings the same colour back.
    const QColor defaultWindow = QApplication::palette().color(QPalette::Window);
    station.window.ui->actionDark->trigger();
    QCOMPARE(station.configuration->palette, QStringLiteral("DarkBlue"));
    // Collects every marked entry of the menu, so a mark left behind on the former theme would
    // fail the comparison too.
    QStringList checked;
    for (QAction *action : station.window.ui->menuApplication_look->actions()) {
        if (action->isChecked())
            checked << action->text();
    }
    QCOMPARE(checked, QStringList{"DarkBlue"});
    const QColor darkWindow = QApplication::palette().color(QPalette::Window);
    QVERIFY(darkWindow != defaultWindow);
    // A show (as after locking or unlocking) applies the stored theme again.
    station.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&station.window));
    QCOMPARE(station.configuration->palette, QStringLiteral("DarkBlue"));
    QVERIFY(station.window.ui->actionDark->isChecked());
    QCOMPARE(QApplication::palette().color(QPalette::Window), darkWindow);
    // Back to the default: the palette the window started from.
    station.window.ui->actionDefault->trigger();
    QCOMPARE(QApplication::palette().color(QPalette::Window), defaultWindow);
    QVERIFY(!station.window.ui->actionDark->isChecked());
}

// Puts a name that no entry has straight into the settings, as a stored file could hold it.
// restore() must then leave the whole menu unmarked and not keep the mark of the theme before.
void TestViewSettings::unknownThemeChecksNothing()
{
    Station station;
    station.configuration->palette = QStringLiteral("Purple");
    station.window.viewSettings->restore();
    for (QAction *action : station.window.ui->menuApplication_look->actions())
        QVERIFY2(!action->isChecked(), qPrintable(action->text()));
}

void TestViewSettings::dockTogglesRaiseAllButTheTautWirePanels_data()
{
    // The number is the one each menu action carries as its data and dockOfNumber() takes;
    // `raised` tells whether showing that dock again must bring its tab to the front.
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("raised");
    QTest::newRow("1 Logs") << 1 << true;
    QTest::newRow("4 Taut wire Status") << 4 << false;
    QTest::newRow("5 alarm states") << 5 << true;
    QTest::newRow("6 TWNC Status") << 6 << false;
}

void TestViewSettings::dockTogglesRaiseAllButTheTautWirePanels()
{
    QFETCH(int, number);
    QFETCH(bool, raised);
    Station station;
    Ui::MainWindow &ui = *station.window.ui;
    // The three calls chain four docks into one tab group. Only one tab of a group can be in
    // front, which is what makes raising visible.
    station.window.tabifyDockWidget(ui.dockLogs, ui.dockTWSState);
    station.window.tabifyDockWidget(ui.dockTWSState, ui.dockTWNCState);
    station.window.tabifyDockWidget(ui.dockTWNCState, ui.dockAlarmStates);
    station.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&station.window));

    QDockWidget *dock = station.window.viewSettings->dockOfNumber(number);
    // The dock that is in front while the tested one is hidden. It has to be another one, so the
    // Logs row uses the alarm states and the other rows use Logs.
    QDockWidget *other = number == 1 ? ui.dockAlarmStates : ui.dockLogs;
    QAction *toggle = nullptr;
    for (QAction *action : ui.menuDockableWindows->actions()) {
        if (action->data().toInt() == number)
            toggle = action;
    }
    QVERIFY(toggle);
    toggle->trigger();
    QVERIFY(!dock->isVisible());
    // This key belongs to the Logs dock, so it turns false in row 1 and stays true when another
    // dock is hidden.
    QCOMPARE(storedSetting(QStringLiteral("DockAlarmLog")).toBool(), number != 1);
    other->raise();
    // The tab bar follows raise() through the event loop, hence the waiting comparison. The front
    // tab must be known before the dock is shown again.
    QTRY_COMPARE(currentTabOfGroup(station.window, other->windowTitle()), other->windowTitle());
    toggle->trigger();
    QVERIFY(dock->isVisible());
    // Lets a pending raise take effect first. Otherwise the rows that expect no raise could pass
    // just because the change had not arrived yet.
    QCoreApplication::processEvents();
    QCOMPARE(currentTabOfGroup(station.window, dock->windowTitle()),
             raised ? dock->windowTitle() : other->windowTitle());
}

void TestViewSettings::hiddenDockStaysHiddenAfterARestart()
{
    {
        Station station;
        QStringList numbers;
        for (QAction *action : station.window.ui->menuDockableWindows->actions())
            numbers << action->data().toString();
        // The order of the entries in the menu, given by their dock numbers; it is not the numeric
        // order.
        QCOMPARE(numbers, QStringList({"3", "2", "5", "1", "4", "6"}));
        station.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&station.window));
        // Uses the dock's own toggle action, not the window's menu entry: hiding a dock this way
        // must be saved as well.
        station.window.ui->dockProperties->toggleViewAction()->trigger();
        QCOMPARE(storedSetting(QStringLiteral("DockProperty")).toBool(), false);
        QCOMPARE(storedSetting(QStringLiteral("DockTree")).toBool(), true);
    }
    Station restarted;
    restarted.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&restarted.window));
    QVERIFY(!restarted.window.ui->dockProperties->isVisible());
    QVERIFY(restarted.window.ui->dockAllList->isVisible());
    QVERIFY(restarted.window.ui->dockLogs->isVisible());
}

// The window hands its geometry and state to the settings whenever the view settings
// save; every show puts them back, within the run and after a restart.
void TestViewSettings::windowGeometryComesBack()
{
    QSize saved;
    {
        Station station;
        // The window comes up maximized; the operator makes it a window again.
        station.window.showNormal();
        // A little smaller than the screen, and above the least size the window takes
        // while its panels show their notices (a log read, an index built).
        station.window.setGeometry(10, 12, 760, 560);
        station.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&station.window));
        // The size the window really got is kept, not the 760 by 560 asked for, because the window
        // system may adjust a request.
        saved = station.window.geometry().size();
        // Any saving of the view settings would do; zooming in is used here for its side effect of
        // storing the geometry and the window state.
        station.window.ui->actZoomIn->trigger();
        QVERIFY(!storedSetting(QStringLiteral("geometry")).toByteArray().isEmpty());
        QVERIFY(!storedSetting(QStringLiteral("windowState")).toByteArray().isEmpty());

        // Resized but not saved: the next show restores the saved geometry.
        station.window.hide();
        station.window.setGeometry(10, 20, 300, 200);
        station.window.show();
        // The window system may apply the size a little after show(), so the comparison is
        // repeated until it holds or times out.
        QTRY_COMPARE(station.window.geometry().size(), saved);
    }
    Station restarted;
    // The window is hidden and given a wrong size first, so that the saved size can come only from
    // the show that follows.
    restarted.window.hide();
    restarted.window.setGeometry(10, 20, 300, 200);
    restarted.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&restarted.window));
    QTRY_COMPARE(restarted.window.geometry().size(), saved);
}

void TestViewSettings::mousePositionReadOut()
{
    Station station;
    QCOMPARE(station.mousePosLabel->text(), QStringLiteral("X: 0 Y: 0"));
    // This scene was added by the Station and is not yet connected to the view settings, so the
    // label must not react. The same signal counts once the connection below is made.
    emit station.scene->mousePos(QPointF(12.5, -3));
    QCOMPARE(station.mousePosLabel->text(), QStringLiteral("X: 0 Y: 0"));
    connect(station.scene, &GraphicsScene::mousePos, station.window.viewSettings, &ViewSettings::mousePos);
    emit station.scene->mousePos(QPointF(12.5, -3));
    QCOMPARE(station.mousePosLabel->text(), QStringLiteral("X: 12.5 Y: -3"));
    emit station.scene->mousePos(QPointF(1.0 / 3, 1234567));
    // Coordinates are shown with six significant digits: a third becomes 0.333333, and 1234567
    // turns to exponent form as 1.23457e+06.
    QCOMPARE(station.mousePosLabel->text(), QStringLiteral("X: 0.333333 Y: 1.23457e+06"));
}

void TestViewSettings::undoRedoAndSnapActOnTheCurrentScene()
{
    // Undo and redo edit the map: in design mode, for who may edit it.
    SignedInUser installer;
    QVERIFY(installer.isReady());
    Station station;
    QCOMPARE(station.window.currentScene(), station.scene);
    {
        Prompt::Script prompts;
        station.window.ui->actDesignMode->trigger();
    }
    int value = 0;
    // push() runs redo() at once, so the value is 1 before any action is triggered; undo takes it
    // to 0 and redo back to 1. The stack owns the command from here on.
    station.scene->undoStack()->push(new CountingCommand(value));
    QCOMPARE(value, 1);
    station.window.ui->actUndo->trigger();
    QCOMPARE(value, 0);
    station.window.ui->actRedo->trigger();
    QCOMPARE(value, 1);

    // A second scene that is in no tab: the snap action must reach the scene of the current tab
    // and leave this one alone. Declared after the Station, it is destroyed before the tree its
    // root hangs on.
    GraphicsScene other(QStringLiteral("Untitled 2"), 3);
    other.rootNode()->setParent(&station.tree);
    QVERIFY(!station.scene->snapToGrid());
    station.window.ui->actSnapToGrid->trigger();
    QVERIFY(station.window.ui->actSnapToGrid->isChecked());
    QVERIFY(station.scene->snapToGrid());
    QVERIFY(!other.snapToGrid());
    station.window.ui->actSnapToGrid->trigger();
    QVERIFY(!station.scene->snapToGrid());
}

void TestViewSettings::acceptedScheduleMarksTheWorkspaceChanged_data()
{
    // The first three columns steer the dialog, the last is the outcome: Save may become enabled
    // only when an edited schedule was accepted and nobody replaced the timers in between.
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<bool>("replacedMeanwhile");
    QTest::addColumn<bool>("saveEnabled");
    QTest::newRow("accepted") << true << true << false << true;
    // Viewed only, and closed with its only button: nothing changed.
    QTest::newRow("viewed and closed") << true << false << false << false;
    QTest::newRow("cancelled") << false << true << false << false;
    QTest::newRow("schedule replaced meanwhile") << true << true << true << false;
}

void TestViewSettings::acceptedScheduleMarksTheWorkspaceChanged()
{
    QFETCH(bool, accept);
    QFETCH(bool, edited);
    QFETCH(bool, replacedMeanwhile);
    QFETCH(bool, saveEnabled);
    SignedInUser installer;
    QVERIFY(installer.isReady());
    Station station;
    TimerUnit unit;
    unit.createDefaultTimers();
    const QList<TimerEntry> before = unit.timers();
    // Switched off by hand, so that an enabled Save at the end can come only from the dialog.
    station.window.ui->actSave->setEnabled(false);
    Prompt::Script prompts;
    // The deletion's question, answered Yes.
    prompts.answer(int(QMessageBox::Yes));
    // Stays false if the queued steps never run or find no dialog, so the check after the trigger
    // also proves that the dialog was there.
    bool nonModal = false;
    // Queued before the trigger, because triggering the action does not return until the dialog is
    // closed. The steps run from the dialog's own event loop.
    QTimer::singleShot(0, &station.window, [&] {
        auto *dialog = station.window.findChild<TimerDlg *>();
        QVERIFY(dialog);
        nonModal = dialog->windowModality() == Qt::NonModal;
        if (edited) {
            dialog->findChild<QTableWidget *>()->selectRow(0);
            dialog->findChild<QToolButton *>(QStringLiteral("btnDel"))->click();
        }
        // Empties the unit's list while the dialog still holds the former one. Accepting must then
        // not write the dialog's entries over the newer list.
        if (replacedMeanwhile)
            unit.setTimers({});
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
    station.window.ui->actTimers->trigger();
    QVERIFY(nonModal);
    QCOMPARE(station.window.ui->actSave->isEnabled(), saveEnabled);
    // With the two default timers, an accepted deletion leaves one entry, and cancelling or only
    // viewing leaves both.
    const int kept = accept && edited ? before.size() - 1 : before.size();
    QCOMPARE(unit.timers().size(), replacedMeanwhile ? 0 : kept);
    // One prompt for the deletion and one more when the schedule was replaced, so that row shows
    // two and the viewed one none.
    QCOMPARE(prompts.shown().size(), (edited ? 1 : 0) + (replacedMeanwhile ? 1 : 0));
    // The dialog is gone with the slot.
    QVERIFY(!station.window.findChild<TimerDlg *>());
}

// An accepted schedule writes one user-action line per entry it adds, changes or
// removes.
void TestViewSettings::acceptedScheduleAuditsEachChange()
{
    SignedInUser installer;
    QVERIFY(installer.isReady());
    Station station;
    TimerUnit unit;
    unit.createDefaultTimers();
    // Set up before the action is triggered, since the spy records only what is emitted after it
    // exists.
    QSignalSpy audit(&station.window, &MainWindow::writeUserActionLog);
    Prompt::Script prompts;
    prompts.answer(int(QMessageBox::Yes));
    QTimer::singleShot(0, &station.window, [&] {
        auto *dialog = station.window.findChild<TimerDlg *>();
        QVERIFY(dialog);
        dialog->findChild<QTableWidget *>()->selectRow(0);
        dialog->findChild<QToolButton *>(QStringLiteral("btnDel"))->click();
        dialog->accept();
    });
    station.window.ui->actTimers->trigger();
    QStringList lines;
    for (const QList<QVariant> &line : qAsConst(audit)) {
        // The signal carries the subject first and the text second. Lines on other subjects are
        // left out, so unrelated audit rows do not disturb the comparison.
        if (line.at(0).toString() == QLatin1String("Schedule"))
            lines << line.at(1).toString();
    }
    QCOMPARE(lines, QStringList{"Timer Timer1 removed"});
    QCOMPARE(unit.timers().size(), 1);
}

void TestViewSettings::helpDocumentIsOpenedBesideTheProgram_data()
{
    // Each row writes one list of the desktop's file associations, under a path relative to the
    // test's own desktop directory. No viewer.desktop file is created: the association alone
    // decides.
    QTest::addColumn<QString>("desktopList");
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("opened");
    QTest::newRow("a viewer among the applications") << "data/applications/mimeinfo.cache"
                                                     << QByteArray("application/pdf=viewer.desktop;\n") << true;
    QTest::newRow("a viewer chosen by the user") << "config/mimeapps.list"
                                                 << QByteArray("[Default Applications]\napplication/pdf=viewer.desktop\n")
                                                 << true;
    QTest::newRow("no viewer") << "data/applications/mimeinfo.cache"
                               << QByteArray("image/png=display.desktop;\n") << false;
}

// The desktop's opener is only handed the guide when a program takes PDF documents;
// else the operator learns where the guide lies instead of seeing nothing happen.
void TestViewSettings::helpDocumentIsOpenedBesideTheProgram()
{
    QFETCH(QString, desktopList);
    QFETCH(QByteArray, entry);
    QFETCH(bool, opened);
    const QString desktop = m_dir->path() + QStringLiteral("/desktop/");
    QVERIFY(QDir().mkpath(QFileInfo(desktop + desktopList).path()));
    QFile list(desktop + desktopList);
    QVERIFY(list.open(QIODevice::WriteOnly) && list.write(entry) == entry.size());
    list.close();
    // Set before the Station and restored after it is gone. All four directories point into the
    // test's own, two of them to a path that is never created, so programs installed on the
    // machine cannot change the result.
    const ScopedEnvironment environment({{"XDG_DATA_HOME", desktop + QStringLiteral("data")},
                                         {"XDG_DATA_DIRS", desktop + QStringLiteral("none")},
                                         {"XDG_CONFIG_HOME", desktop + QStringLiteral("config")},
                                         {"XDG_CONFIG_DIRS", desktop + QStringLiteral("none")}});

    Station station;
    // The guide is looked for before it is handed to the desktop.
    const QString guidePath = m_dir->path() + QStringLiteral("/VelkorPalisorReadme.pdf");
    // An empty file is enough, since no program really opens it. The expected path above is
    // spelled out, so a changed document name is noticed here.
    QFile guide(m_dir->file(ViewSettings::helpDocumentName()));
    QVERIFY(guide.open(QIODevice::WriteOnly));
    guide.close();
    Prompt::Script prompts;
    m_catcher.urls.clear();
    station.window.ui->actPalisorReadme->trigger();
    if (opened) {
        QVERIFY(prompts.shown().isEmpty());
        QCOMPARE(m_catcher.urls.size(), 1);
        const QUrl url = m_catcher.urls.first();
        QVERIFY(url.isLocalFile());
        QCOMPARE(url.toLocalFile(), guidePath);
    } else {
        QVERIFY(m_catcher.urls.isEmpty());
        QCOMPARE(prompts.shown().size(), 1);
        // The message must name the full path, so that the operator can find the guide without a
        // viewer.
        QVERIFY(prompts.shown().first().text.contains(guidePath));
    }
}

// A viewer started at a locked station would be a way out of the lock: the guide
// waits, and the operator is told why.
void TestViewSettings::helpDocumentIsNotOpenedWhileLocked()
{
    Station station;
    QFile guide(m_dir->file(ViewSettings::helpDocumentName()));
    QVERIFY(guide.open(QIODevice::WriteOnly));
    guide.close();
    // The guide exists at this point, so the lock alone must hold it back.
    station.configuration->lockScreen = true;
    Prompt::Script prompts;
    m_catcher.urls.clear();
    station.window.ui->actPalisorReadme->trigger();
    // Taken back before the checks, because a failing check leaves the function at once and the
    // lock would stay set.
    station.configuration->lockScreen = false;
    QVERIFY(m_catcher.urls.isEmpty());
    QCOMPARE(prompts.shown().size(), 1);
    QCOMPARE(prompts.shown().first().text, QStringLiteral("While the screen is locked no other program is started."));
}

// The message box wraps its text: the guide's path, which could break after any
// "/", is laid out on a line of its own, whole, in the box as it is shown.
void TestViewSettings::guidePathIsShownOnOneLine()
{
    // This directory is never created here, so no association for PDF documents is found and the
    // message with the path has to appear.
    const QString desktop = m_dir->path() + QStringLiteral("/desktop/");
    const ScopedEnvironment environment({{"XDG_DATA_HOME", desktop + QStringLiteral("data")},
                                         {"XDG_DATA_DIRS", desktop + QStringLiteral("none")},
                                         {"XDG_CONFIG_HOME", desktop + QStringLiteral("config")},
                                         {"XDG_CONFIG_DIRS", desktop + QStringLiteral("none")}});
    Station station;
    const QString guidePath = m_dir->path() + QStringLiteral("/VelkorPalisorReadme.pdf");
    QFile guide(guidePath);
    QVERIFY(guide.open(QIODevice::WriteOnly));
    guide.close();
    int pathLines = 0;
    int pathBlocks = 0;
    bool shown = false;
    // Registered before the trigger, because the message box blocks it. The steps measure the
    // label and then close the box, which lets the trigger return.
    DialogSteps::whenShown("QMessageBox", [&](QDialog &box) {
        shown = true;
        // Qt's own object name for the text label inside a QMessageBox.
        const auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        if (!label)
            return;
        // The label's own layout: its text at its width in its font.
        QTextDocument document;
        // A text document has a margin by default, which would narrow the lines and could wrap a
        // path that fits in the label.
        document.setDocumentMargin(0);
        document.setDefaultFont(label->font());
        document.setHtml(label->text());
        document.setTextWidth(label->contentsRect().width());
        document.size(); // lays the text out
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            // The whole block must equal the path, so a path set within a sentence is not counted.
            if (block.text() != guidePath)
                continue;
            ++pathBlocks;
            pathLines = block.layout()->lineCount();
        }
        box.reject();
    });
    m_catcher.urls.clear();
    station.window.ui->actPalisorReadme->trigger();
    QVERIFY(shown);
    QVERIFY(m_catcher.urls.isEmpty());
    // Exactly one block holds the path, and its layout has exactly one line. A count of zero lines
    // would mean that the path was never found as a block.
    QCOMPARE(pathBlocks, 1);
    QCOMPARE(pathLines, 1);
}

void TestViewSettings::helpDocumentIsBuiltBesideTheProgram()
{
    // The guide as built beside the test program, not a file in the temporary directory.
    const QString pdf = TestSupport::programPath(ViewSettings::helpDocumentName());
    QVERIFY2(QFileInfo::exists(pdf), qPrintable(pdf));
    // The pages are joined into one text, so a heading is found on whichever page it falls.
    const QString text = PdfTools::pageTexts(pdf).join(QLatin1Char('\n'));
    for (const char *heading : {"Velkor Palisor 2.6.9", "Starting and logging in", "Zoom and look", "User action log",
                                "Files beside the program"})
        QVERIFY2(text.contains(QLatin1String(heading)), heading);
    // The Markdown was laid out, not printed as source.
    QVERIFY(!text.contains(QLatin1String("## ")));
    QVERIFY(!text.contains(QLatin1String("**")));
}

void TestViewSettings::auditSignalsReachTheLog()
{
    // The database must be open and the user name set before the window is built, because its
    // start is already recorded under that name.
    QVERIFY(m_dir->installDatabase());
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
    currentUserName = QStringLiteral("Night shift");
    {
        // The window records its own start.
        Station station;
        // One signal with a list of two entries must give two rows, in the order of the list.
        emit station.window.writeUserActionLogList(
            {{QStringLiteral("ConfirmAlarm"), QStringLiteral("Alarm Energ1 is confirmed")},
             {QStringLiteral("ConfirmAlarm"), QStringLiteral("Alarm Energ2 is confirmed")}});
        emit theDataCenter->writeUserActionLog(QStringLiteral("Command"), QStringLiteral("GlobalEnerg"));
        // The rows are written apart from the signals that ask for them, so the query has to wait
        // until they are stored.
        QVERIFY(AuditRows::waitUntilStored(*station.window.userActionLogDlg->log()));

        // The clean-up's own audit rows come with its first pass, a tick after the
        // start: on a slow machine before this reading, on a fast one after it.
        QSqlQuery query(QStringLiteral("SELECT \"user\", subject, info FROM logUserAction"
                                       " WHERE info NOT LIKE '%: rows removed from log%' ORDER BY \"key\""));
        QStringList rows;
        while (query.next())
            rows << QStringList{query.value(0).toString(), query.value(1).toString(), query.value(2).toString()}.join('|');
        QCOMPARE(rows, QStringList({"Night shift|Application|Application start",
                                    "Night shift|ConfirmAlarm|Alarm Energ1 is confirmed",
                                    "Night shift|ConfirmAlarm|Alarm Energ2 is confirmed",
                                    "Night shift|Command|GlobalEnerg"}));

        // The one log window, shown again on every request.
        for (int showing = 0; showing < 2; ++showing) {
            bool shown = false;
            QTimer::singleShot(0, station.window.userActionLogDlg, [&] {
                shown = station.window.userActionLogDlg->isVisible();
                part<QPushButton>(*station.window.userActionLogDlg, "btnClose")->click();
            });
            station.window.ui->actShowUserActionLog->trigger();
            // The trigger may return before the queued step has run, so the flag is waited for.
            QTRY_VERIFY(shown);
        }
    }
    // Both are shared by the whole process. The database is closed once the Station is gone, as
    // its window still writes to it, and before cleanup() ends the directory it lies in.
    currentUserName.clear();
    AppDatabase::close();
}

// Builds a QApplication, which the windows need, and runs the slots. The generated code included
// below is needed because the Q_OBJECT class stands in this source file and not in a header.
QTEST_MAIN(TestViewSettings)
#include "tst_viewsettings.moc"
