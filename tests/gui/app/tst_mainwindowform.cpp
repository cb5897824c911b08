/*
 * Builds a plain QMainWindow from the generated form and compares it with tables of expected
 * actions, menus, tool bars and docks. Widgets and actions are mostly looked up by object name, so
 * renaming one in the form breaks its row here. Each _data method fills a table, and Qt Test runs
 * the method of the same name once per row, with init and cleanup around each run, so a row never
 * sees what another changed. The last test takes its expectations from the operator's guide in the
 * source tree instead of a table, and walks the menus and tool bars by the texts shown there.
 */
#include "ui_MainWindow.h"

#include "TestSupport.h"

#include <QAction>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <QtTest>

namespace {

// What a menu or tool bar holds, left to right or top to bottom: actions by object
// name, "-" for a separator, a submenu by its menu's object name.
QStringList entries(const QWidget *container)
{
    // The order of actions() is kept, so a comparison fails on a moved entry as well as on a
    // missing one. An action without an object name adds an empty string and so still takes up a
    // place in the list.
    QStringList names;
    for (const QAction *action : container->actions()) {
        if (action->isSeparator())
            names << QStringLiteral("-");
        else if (action->menu())
            names << action->menu()->objectName();
        else
            names << action->objectName();
    }
    return names;
}

// Whether `path` ("File", "Save") leads from `container` through menus titled by
// its steps to an entry with its last step's text.
bool reachable(const QWidget *container, QStringList path)
{
    // The path must hold at least one step, since takeFirst needs an element. It is a by-value
    // copy, so shortening it here leaves the caller's list alone.
    const QString step = path.takeFirst();
    for (const QAction *action : container->actions()) {
        // A mnemonic marker is dropped before comparing, so a title of "&File" matches the step
        // "File". Case and trailing dots still count: "Save as" does not match "Save as...".
        const QString text = action->menu() ? action->menu()->title() : action->text();
        if (QString(text).remove(QLatin1Char('&')) != step)
            continue;
        // The last step may name a submenu as well as a command, so a path that ends at "View",
        // "Toolbars" is accepted too.
        if (path.isEmpty())
            return true;
        // A failed descent does not end the search: a later entry with the same text still gets
        // its turn.
        if (action->menu() && reachable(action->menu(), path))
            return true;
    }
    return false;
}

// QIcon has no equality operator, so icons are compared as pictures rendered at the same requested
// size. Two icons that load nothing both give a null image and compare equal, so a caller that
// needs a real picture has to check for the file itself.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(32, 32).toImage();
}

} // namespace

// The private slots are the tests. Qt Test treats initTestCase, init, cleanup and the names ending
// in _data specially and does not count them as tests.
class TestMainWindowForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void window();
    void actions_data();
    void actions();
    void onlyClipboardActionsHaveShortcuts();
    void menus_data();
    void menus();
    void toolBars_data();
    void toolBars();
    void docks_data();
    void docks();
    void visibilityToggles_data();
    void visibilityToggles();
    void guideNamesControlsAsTheWindowShowsThem();

private:
    // Owns the widgets and actions the form creates. It is new for each row, so no pointer into it
    // may be kept from one row to the next.
    QMainWindow *m_window = nullptr;
    // Holds plain pointers to the form's objects and owns none of them.
    Ui::MainWindow *m_ui = nullptr;
};

void TestMainWindowForm::initTestCase()
{
    // Registers the icon collection explicitly. This matters when the collection is linked from a
    // static library, where its own initializer may be dropped and the ":/icons/" paths would then
    // not resolve.
    Q_INIT_RESOURCE(icons);
}

void TestMainWindowForm::init()
{
    // Runs before each data row as well as before each plain test, so a toggle switched off in one
    // row is back at the form's default in the next.
    m_window = new QMainWindow;
    m_ui = new Ui::MainWindow;
    // Gives the form's objects the window as parent or ancestor, which is why cleanup need not
    // delete them one by one.
    m_ui->setupUi(m_window);
}

void TestMainWindowForm::cleanup()
{
    // Frees just the struct of pointers; the widgets go with the window on the next line.
    delete m_ui;
    delete m_window;
}

void TestMainWindowForm::window()
{
    // The window was made without a name, and setupUi gives an unnamed window the one stored in
    // the form.
    QCOMPARE(m_window->objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(m_window->size(), QSize(1073, 745));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Velkor"));
    // The icons are compared by their pixels, because icons made from the same file are still
    // separate objects.
    QCOMPARE(iconImage(m_window->windowIcon()), iconImage(QIcon(QStringLiteral(":/icons/logoVelkor.png"))));

    QCOMPARE(m_ui->tabWidget->count(), 1);
    QCOMPARE(m_ui->tabWidget->tabText(0), QStringLiteral("Tab 1"));
    QCOMPARE(m_ui->tabWidget->currentIndex(), 0);
    QVERIFY(!m_ui->tabWidget->documentMode());
    QCOMPARE(m_ui->verticalLayout->spacing(), 0);
    // A default QMargins is zero on all four sides, so together with the zero spacing the layout
    // adds no gaps.
    QCOMPARE(m_ui->verticalLayout->contentsMargins(), QMargins());
    // With no edit triggers, a double click or key press in the tree does not open an editor on a
    // row.
    QCOMPARE(m_ui->treeView->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The parent has to be the dock's content widget itself, not a widget nested deeper.
    QCOMPARE(m_ui->dummyWidget->parentWidget(), m_ui->dockProperties->widget());
    // QMainWindow::statusBar() creates a bar when none is set, so comparing pointers shows that
    // the form's own bar is the installed one.
    QCOMPARE(m_window->statusBar(), m_ui->statusBar);
}

// Expected state of the actions right after setupUi, before any program code has changed them. The
// column types have to match those fetched or compared in actions(), or Qt Test stops the row.
void TestMainWindowForm::actions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("shortcut");

    // Plain literals keep one action to one table line. The tool tip comes last because it is
    // nearly always nullptr, so the field order differs from the column order.
    struct Row
    {
        const char *name;
        const char *text;
        const char *icon;
        // The three flags stand in the order checkable, checked, enabled. So "true, true, true" is
        // a toggle that starts on, and "true, false, false" one that starts off and cannot be used
        // yet.
        bool checkable;
        bool checked;
        bool enabled;
        const char *shortcut;
        const char *toolTip; // nullptr: the text
    };
    // An empty icon or shortcut is an expectation too: the action must have none. Texts may
    // repeat, as "Delete" does for actDeleteWorkplace and actDelete; the object names keep such
    // rows apart, and the first of the two also has a tool tip of its own.
    const Row rows[] = {
        {"actNew", "New", "new", false, false, true, "", nullptr},
        {"actOpen", "Open", "open", false, false, true, "", nullptr},
        {"actSave", "Save", "save", false, false, false, "", nullptr},
        {"actSaveAs", "Save as...", "saveAll", false, false, true, "", nullptr},
        {"actPrintPreview", "Print preview", "preview", false, false, true, "", nullptr},
        {"actExit", "Exit", "", false, false, true, "", nullptr},
        {"actDesignMode", "Design mode", "designForm", true, false, true, "", nullptr},
        {"actNewBlankWorkspace", "New blank workspace", "newPageReport", false, false, true, "", nullptr},
        {"actWorkspaceSetup", "Workspace setup", "setWorkspace", false, false, true, "", nullptr},
        {"actDeleteWorkplace", "Delete", "deletePage", false, false, true, "", "Delete workspace"},
        {"actSelectObject", "Select object", "select", true, false, true, "", nullptr},
        {"actDrawLine", "Add line", "line", true, false, true, "", nullptr},
        {"actDrawText", "Add text", "label", true, false, true, "", nullptr},
        {"actDrawButton", "Add action button", "button", true, false, true, "", nullptr},
        {"actAddTalvikOrnWizard", "Add QX5 Wizard", "stage", true, false, true, "", nullptr},
        {"actAddTWsector", "Add TW sector", "light_circle_green", true, false, true, "", nullptr},
        {"actSnapToGrid", "Snap to grid", "grid-snap-dot", true, false, true, "", nullptr},
        {"actUndo", "Undo", "undo", false, false, true, "", nullptr},
        {"actRedo", "Redo", "redo", false, false, true, "", nullptr},
        {"actCut", "Cut", "cut", false, false, true, "Ctrl+X", nullptr},
        {"actCopy", "Copy", "copy", false, false, true, "Ctrl+C", nullptr},
        {"actPaste", "Paste", "paste", false, false, false, "Ctrl+V", nullptr},
        {"actDelete", "Delete", "delete", false, false, true, "", nullptr},
        {"actTalvikOrnSetup", "QX5 setup", "server_stanchion", false, false, true, "", nullptr},
        {"actTWSensorsSetup", "TWS setup", "network_hub", false, false, true, "", nullptr},
        {"actTWNC_setup", "TWNC setup", "network_ethernet", false, false, true, "", nullptr},
        {"actActionManager", "Action manager", "actionManager", false, false, true, "", nullptr},
        {"actionText_toolbar", "Text toolbar", "", true, true, true, "", nullptr},
        {"actionZoom_toolbar", "Zoom toolbar", "", true, true, true, "", nullptr},
        {"actionEdit_toolbar", "Edit toolbar", "", true, true, true, "", nullptr},
        {"actionFile_toolbar", "File toolbar", "", true, true, true, "", nullptr},
        {"actionAlarm_toolbar", "Alarm toolbar", "", true, true, true, "", nullptr},
        {"actionWorkplace_toolbar", "Workplace toolbar", "", true, true, true, "", nullptr},
        {"actionStatusbar", "Status bar", "", true, true, true, "", nullptr},
        {"actFullScreen", "Full screen", "view_fullscreen", true, false, true, "", nullptr},
        {"actionDefault", "Default", "", true, false, true, "", nullptr},
        {"actionDark", "DarkBlue", "", true, false, true, "", nullptr},
        {"actionDarkOrange", "DarkOrange", "", true, false, true, "", nullptr},
        {"actionBronze", "Bronze", "", true, false, true, "", nullptr},
        {"actionCoffee", "Coffee", "", true, false, true, "", nullptr},
        {"actionGrey", "Grey", "", true, false, true, "", nullptr},
        {"actShowUserActionLog", "Show user action log", "notebook", false, false, true, "", nullptr},
        {"actUserAdministration", "User administration", "Login", false, false, true, "", nullptr},
        {"actSetting", "Setting", "setting", false, false, true, "", nullptr},
        {"actTimers", "Timers", "time", false, false, true, "", nullptr},
        {"actBatteryDiagram", "Battery", "", false, false, true, "", nullptr},
        {"actOutputDiagram", "Outputs", "", false, false, true, "", nullptr},
        {"actPalisorReadme", "Palisor readme", "readme", false, false, true, "", nullptr},
        {"actAbout", "About", "", false, false, true, "", nullptr},
        {"actBold", "Bold", "text_bold", true, false, false, "", nullptr},
        {"actItalic", "Italic", "text_italic", true, false, false, "", nullptr},
        {"actUnderline", "Underline", "text_underline", true, false, false, "", nullptr},
        {"actAlignLeft", "Align left", "text_align_left", true, false, false, "", nullptr},
        {"actAlignCenter", "Align center", "text_align_center", true, false, false, "", nullptr},
        {"actAlignRight", "Align right", "text_align_right", true, false, false, "", nullptr},
        {"actFontColor", "Font color", "fontColor", false, false, false, "", nullptr},
        {"actBackgroundColor", "Background color", "backgroundColor", false, false, false, "", nullptr},
        {"actBorderColor", "Border color", "borderColor", false, false, false, "", nullptr},
        {"actScaleToWidth", "Scale to width", "scaleToWidth", false, false, true, "", nullptr},
        {"actScaleToHeight", "Scale to height", "scaleToHeigth", false, false, true, "", nullptr},
        {"actZoomIn", "Zoom in", "zoom_in", false, false, true, "", nullptr},
        {"actZoomOut", "Zoom out", "zoom_out", false, false, true, "", nullptr},
        {"actLockFullscrren", "Lock Fullscreen", "lock", false, false, true, "", nullptr},
    };
    for (const Row &row : rows) {
        // The values must be streamed in column order, so the tool tip goes in third although it
        // is the last field. For actSave, with nullptr there, the text "Save" is used for both
        // columns. The object name doubles as row name, so a failure report says which action it
        // is about.
        QTest::newRow(row.name) << row.name << row.text << (row.toolTip ? row.toolTip : row.text) << row.icon
                                << row.checkable << row.checked << row.enabled << row.shortcut;
    }
}

void TestMainWindowForm::actions()
{
    // Two columns are fetched into variables here; the other expected values are read by QTEST
    // straight from the column it is given.
    QFETCH(QString, name);
    QFETCH(QString, icon);
    auto *action = m_window->findChild<QAction *>(name);
    // A failed QVERIFY2 returns from the test function, so the lines below never use a null
    // action.
    QVERIFY2(action, qPrintable(name));
    // The action must hang on the window itself, not on the menu or tool bar that shows it.
    QCOMPARE(action->parent(), m_window);
    QTEST(action->text(), "text");
    QTEST(action->toolTip(), "toolTip");
    QTEST(action->isCheckable(), "checkable");
    QTEST(action->isChecked(), "checked");
    QTEST(action->isEnabled(), "enabled");
    QTEST(action->shortcut().toString(), "shortcut");
    if (icon.isEmpty()) {
        QVERIFY(action->icon().isNull());
    } else {
        // The table holds bare file names: "saveAll" becomes ":/icons/saveAll.png".
        const QString path = QStringLiteral(":/icons/%1.png").arg(icon);
        // Without this check a mistyped name could pass, since a missing file on both sides gives
        // two equal empty images.
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QCOMPARE(iconImage(action->icon()), iconImage(QIcon(path)));
    }
}

// Complements the action table, which looks just at the actions it lists. This search covers all
// QAction descendants of the window, including those that menus, docks and tool bars create for
// themselves.
void TestMainWindowForm::onlyClipboardActionsHaveShortcuts()
{
    QStringList withShortcut;
    for (const QAction *action : m_window->findChildren<QAction *>()) {
        if (!action->shortcut().isEmpty())
            withShortcut << action->objectName();
    }
    // findChildren follows the object tree, so sorting makes the result independent of the order
    // of creation in the form.
    withShortcut.sort();
    QCOMPARE(withShortcut, (QStringList{"actCopy", "actCut", "actPaste"}));
}

// Expected contents in the notation of entries(): submenus appear under their menu's object name,
// such as menuToolbars inside menuView, and have a row of their own for what they hold.
void TestMainWindowForm::menus_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("entries");
    // The menu bar has no title to compare; menus() checks its identity instead, so the empty
    // string is just a filler.
    QTest::newRow("menuBar") << "menuBar" << ""
                             << QStringList{"menuFile", "menuWorkplace", "menuEdit", "menuAlarms",
                                            "menuView", "menuService", "menuHelp"};
    QTest::newRow("menuFile") << "menuFile" << "File"
                              << QStringList{"actNew", "actOpen", "actSave", "actSaveAs", "-",
                                             "actPrintPreview", "-", "actExit"};
    QTest::newRow("menuWorkplace") << "menuWorkplace" << "Workspace"
                                   << QStringList{"actNewBlankWorkspace", "actWorkspaceSetup", "actDeleteWorkplace"};
    // A trailing separator is an action like any other and has to be listed, so the list ends with
    // "-".
    QTest::newRow("menuEdit") << "menuEdit" << "Edit"
                              << QStringList{"actUndo", "actRedo", "-", "actCut", "actCopy", "actPaste",
                                             "actDelete", "-"};
    QTest::newRow("menuAlarms") << "menuAlarms" << "Alarms"
                                << QStringList{"actTalvikOrnSetup", "actAddTalvikOrnWizard", "actTWSensorsSetup",
                                               "actTWNC_setup", "-", "actActionManager"};
    QTest::newRow("menuView") << "menuView" << "View"
                              << QStringList{"menuToolbars", "menuDockableWindows", "actionStatusbar", "-",
                                             "actFullScreen", "-", "menuApplication_look"};
    QTest::newRow("menuToolbars") << "menuToolbars" << "Toolbars"
                                  << QStringList{"actionText_toolbar", "actionZoom_toolbar", "actionEdit_toolbar",
                                                 "actionFile_toolbar", "actionAlarm_toolbar",
                                                 "actionWorkplace_toolbar"};
    // In the form this menu is empty, and the row fails as soon as an entry is added there.
    QTest::newRow("menuDockableWindows") << "menuDockableWindows" << "Dockable windows" << QStringList{};
    QTest::newRow("menuApplication_look") << "menuApplication_look" << "Application look"
                                          << QStringList{"actionDefault", "actionDark", "actionDarkOrange",
                                                         "actionBronze", "actionCoffee", "actionGrey"};
    QTest::newRow("menuService") << "menuService" << "Service"
                                 << QStringList{"actShowUserActionLog", "actUserAdministration", "actSetting",
                                                "actTimers", "menuVoltageDiagrams", "-", "actLockFullscrren"};
    QTest::newRow("menuVoltageDiagrams") << "menuVoltageDiagrams" << "Voltage diagrams"
                                         << QStringList{"actBatteryDiagram", "actOutputDiagram"};
    QTest::newRow("menuHelp") << "menuHelp" << "Help" << QStringList{"actPalisorReadme", "actAbout"};
}

void TestMainWindowForm::menus()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    // Looked up as a QWidget because the rows name both a QMenuBar and QMenus, whose common base
    // is QWidget.
    auto *menu = m_window->findChild<QWidget *>(name);
    QVERIFY2(menu, qPrintable(name));
    // Tells the two kinds of row apart. A menu is checked by title; anything else must be the very
    // menu bar the window uses.
    if (auto *asMenu = qobject_cast<QMenu *>(menu))
        QCOMPARE(asMenu->title(), title);
    else
        QCOMPARE(m_window->menuBar(), menu);
    QTEST(entries(menu), "entries");
}

// The titles listed here are also what the guide test matches tool bar names against, so changing
// one may call for a change in the guide.
void TestMainWindowForm::toolBars_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("breakBefore");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("fileToolBar") << "fileToolBar" << "Main toolbar" << false
                                 << QStringList{"actNew", "actOpen", "actSave", "actSaveAs", "actDesignMode",
                                                "actPrintPreview"};
    QTest::newRow("editToolBar") << "editToolBar" << "Edit toolbar" << false
                                 << QStringList{"actCut", "actCopy", "actPaste", "-", "actUndo", "actRedo", "-"};
    QTest::newRow("fontToolBar") << "fontToolBar" << "Font toolbar" << false
                                 << QStringList{"actBold", "actItalic", "actUnderline", "-", "actAlignLeft",
                                                "actAlignCenter", "actAlignRight", "-", "actFontColor",
                                                "actBackgroundColor", "actBorderColor"};
    // The one bar with a break before it, which makes it start a new line of the tool bar area.
    QTest::newRow("zoomToolBar") << "zoomToolBar" << "Zoom toolbar" << true
                                 << QStringList{"actScaleToWidth", "actScaleToHeight", "actZoomIn", "actZoomOut",
                                                "actFullScreen", "actLockFullscrren"};
    QTest::newRow("mapEditToolBar") << "mapEditToolBar" << "Map edit toolbar" << false
                                    << QStringList{"actNewBlankWorkspace", "actDeleteWorkplace", "actWorkspaceSetup",
                                                   "-", "actSelectObject", "actDrawLine", "actDrawText",
                                                   "actDrawButton", "actAddTalvikOrnWizard", "actAddTWsector",
                                                   "actDelete", "actSnapToGrid"};
    // The odd capital in this title matters for the exact comparison in toolBars(); the guide test
    // ignores case.
    QTest::newRow("alarmToolBar") << "alarmToolBar" << "Alarms toolBar" << false
                                  << QStringList{"actActionManager", "actTalvikOrnSetup", "actTWSensorsSetup",
                                                 "actTWNC_setup", "actUserAdministration", "-"};
}

void TestMainWindowForm::toolBars()
{
    QFETCH(QString, name);
    auto *bar = m_window->findChild<QToolBar *>(name);
    QVERIFY2(bar, qPrintable(name));
    QTEST(bar->windowTitle(), "title");
    QCOMPARE(m_window->toolBarArea(bar), Qt::TopToolBarArea);
    // toolBarBreak reports a break placed before the bar, not after it.
    QTEST(m_window->toolBarBreak(bar), "breakBefore");
    QTEST(entries(bar), "entries");
}

// The area travels as an int, and docks() casts the window's answer the same way, so the enum
// itself need not be a column type.
void TestMainWindowForm::docks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("area");
    QTest::addColumn<QString>("contents");
    // The numbers in the content names do not follow the order of the docks, so the last column
    // pins which content belongs to which dock.
    QTest::newRow("dockAllList") << "dockAllList" << "All list" << int(Qt::RightDockWidgetArea)
                                 << "dockWidgetContents_2";
    QTest::newRow("dockProperties") << "dockProperties" << "Properties" << int(Qt::RightDockWidgetArea)
                                    << "dockWidgetContents_4";
    QTest::newRow("dockAlarmStates") << "dockAlarmStates" << "Energizer Status" << int(Qt::BottomDockWidgetArea)
                                     << "dockWidgetContents_3";
    QTest::newRow("dockLogs") << "dockLogs" << "Logs" << int(Qt::BottomDockWidgetArea) << "dockWidgetContents_8";
    QTest::newRow("dockTWSState") << "dockTWSState" << "Taut wire Status" << int(Qt::BottomDockWidgetArea)
                                  << "dockWidgetContents_5";
    QTest::newRow("dockTWNCState") << "dockTWNCState" << "TWNC Status" << int(Qt::BottomDockWidgetArea)
                                   << "dockWidgetContents_6";
}

void TestMainWindowForm::docks()
{
    QFETCH(QString, name);
    QFETCH(int, area);
    auto *dock = m_window->findChild<QDockWidget *>(name);
    QVERIFY2(dock, qPrintable(name));
    QTEST(dock->windowTitle(), "title");
    QCOMPARE(int(m_window->dockWidgetArea(dock)), area);
    QVERIFY(!dock->isFloating());
    // Compares the name of the widget inside the dock, which catches contents swapped between two
    // docks that keep their titles and areas.
    QTEST(dock->widget()->objectName(), "contents");
}

// Pairs each action that the action table expects to start checked with the widget it shows or
// hides. The names do not always correspond: the "Text toolbar" action belongs to fontToolBar, and
// the workplace one to mapEditToolBar.
void TestMainWindowForm::visibilityToggles_data()
{
    QTest::addColumn<QString>("toggle");
    QTest::addColumn<QString>("target");
    QTest::newRow("text") << "actionText_toolbar" << "fontToolBar";
    QTest::newRow("zoom") << "actionZoom_toolbar" << "zoomToolBar";
    QTest::newRow("edit") << "actionEdit_toolbar" << "editToolBar";
    QTest::newRow("file") << "actionFile_toolbar" << "fileToolBar";
    QTest::newRow("status") << "actionStatusbar" << "statusBar";
    QTest::newRow("alarm") << "actionAlarm_toolbar" << "alarmToolBar";
    QTest::newRow("workplace") << "actionWorkplace_toolbar" << "mapEditToolBar";
}

void TestMainWindowForm::visibilityToggles()
{
    QFETCH(QString, toggle);
    QFETCH(QString, target);
    // isVisible is true only when the window itself is shown, so without this call the first check
    // below would fail.
    m_window->show();
    auto *action = m_window->findChild<QAction *>(toggle);
    auto *widget = m_window->findChild<QWidget *>(target);
    QVERIFY(widget->isVisible());
    // The test makes no connection itself, so the one from toggle to widget must come with the
    // form. The signal is sent only on a change, which is why the action has to start checked.
    action->setChecked(false);
    QVERIFY(!widget->isVisible());
    // Only its own bar follows the toggle.
    for (QToolBar *bar : m_window->findChildren<QToolBar *>()) {
        // In the status bar row the target is no tool bar, so nothing is skipped and all tool bars
        // must still be visible.
        if (bar != widget)
            QVERIFY2(bar->isVisible(), qPrintable(bar->objectName()));
    }
    // Switching back on shows that the connection works both ways, not just for hiding.
    action->setChecked(true);
    QVERIFY(widget->isVisible());
}

// The operator's guide leads to commands by the words the window shows: a menu path
// ("*File > Save*") or a tool-bar button ("the *Design mode* button of the main
// tool bar"). A name the window does not show sends the reader looking in vain.
void TestMainWindowForm::guideNamesControlsAsTheWindowShowsThem()
{
    // Read from the source tree rather than from a resource, so the test needs that directory at
    // run time.
    QFile guide(TestSupport::sourceDir() + QStringLiteral("/docs/VelkorPalisorReadme.md"));
    QVERIFY(guide.open(QIODevice::ReadOnly | QIODevice::Text));
    // simplified() turns line breaks and runs of blanks into single spaces, so a phrase wrapped
    // over two lines of the guide is still found.
    const QString text = QString::fromUtf8(guide.readAll()).simplified();

    int menuPaths = 0;
    // Matches emphasised text that contains " > ". Excluding asterisks inside the capture keeps
    // one match from running on into the next emphasised phrase. Longer paths are caught whole,
    // since the capture may contain further " > " parts.
    QRegularExpressionMatchIterator paths = QRegularExpression(QStringLiteral("\\*([^*]+ > [^*]+)\\*")).globalMatch(text);
    while (paths.hasNext()) {
        const QString path = paths.next().captured(1);
        // "File > Save" is split into "File" and "Save"; the first is sought in the menu bar and
        // the second inside the menu found.
        QVERIFY2(reachable(m_window->menuBar(), path.split(QStringLiteral(" > "))), qPrintable(path));
        ++menuPaths;
    }
    // Keeps the loop from passing because nothing matched, for instance after a change in how the
    // guide marks its paths. At least six paths are required.
    QVERIFY(menuPaths > 5);

    int buttons = 0;
    // The first capture is the button text, the second the words before "tool bar". "*Design mode*
    // button of the main tool bar" gives "Design mode" and "main". The word "button" may be
    // missing, and "on the" is accepted like "of the".
    QRegularExpressionMatchIterator mentions =
        QRegularExpression(QStringLiteral("\\*([^*]+)\\*(?: button)? (?:of|on) the ([A-Za-z ]+?) tool bar")).globalMatch(text);
    while (mentions.hasNext()) {
        const QRegularExpressionMatch mention = mentions.next();
        // Brings the guide's wording and the window title to one form: "main" becomes
        // "maintoolbar", and so does the title "Main toolbar". Removing blanks also lets "map
        // edit" match "Map edit toolbar".
        const QString bar = mention.captured(2).toLower().remove(QLatin1Char(' ')) + QStringLiteral("toolbar");
        // Stays null when no title fits, and the check after the loop then fails with the whole
        // phrase from the guide.
        const QToolBar *toolBar = nullptr;
        for (const QToolBar *candidate : m_window->findChildren<QToolBar *>()) {
            if (candidate->windowTitle().toLower().remove(QLatin1Char(' ')) == bar)
                toolBar = candidate;
        }
        QVERIFY2(toolBar, qPrintable(mention.captured(0)));
        // A path of one step looks at the bar's own entries, so the button must be on the bar the
        // guide names and not merely somewhere in the window.
        QVERIFY2(reachable(toolBar, {mention.captured(1)}), qPrintable(mention.captured(0)));
        ++buttons;
    }
    // Like the count of menu paths, this fails the test if the pattern finds no mention at all.
    QVERIFY(buttons > 0);
}

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestMainWindowForm)
#include "tst_mainwindowform.moc"
