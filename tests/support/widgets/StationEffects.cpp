/*
 * Drives a main window through a table of effects and tells from the outside whether each took
 * place. StationRun prepares a folder, two simulators and the window, lays out a workspace once
 * and keeps its document; reset() reads that document back before each row. Station looks its
 * items up by name at every call, since pointers from an earlier reading may be stale. An effect's
 * act works through actions, keys, the property panel or direct calls, and its check compares
 * snapshots, reads the window's state or looks for a recorded dialog. The order is install(),
 * start(), reset() for each row, then stop().
 */
#include "MapTestItems.h"
#include "StationEffects.h"

#include "AuditRows.h"
#include "WaitLimits.h"

#include "ui_MainWindow.h"

#include "base/comms/ControlUnitQX.h"
#include "base/comms/ControlUnitTWS.h"
#include "base/comms/DataCenter.h"
#include "base/comms/EnergizerSite.h"
#include "base/database/AppDatabase.h"
#include "base/files/AppPaths.h"
#include "base/model/ElementTreeProxyModel.h"
#include "base/model/MetaTypes.h"
#include "base/model/TreeModel.h"
#include "base/settings/Configuration.h"
#include "gui/app/PropertyEdits.h"
#include "gui/app/Startup.h"
#include "gui/app/UnitWiring.h"
#include "gui/app/WorkspaceFile.h"
#include "gui/app/WorkspaceTabs.h"
#include "gui/logs/UserActionLogDlg.h"
#include "gui/map/GraphicsLine.h"
#include "gui/map/GraphicsScene.h"
#include "gui/platform/propertybrowser/QtTreePropertyBrowser.h"
#include "gui/platform/propertybrowser/QtVariantProperty.h"
#include "gui/properties/PropertySet.h"
#include "gui/session/CurrentUser.h"
#include "gui/siteviews/SiteTrees.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGraphicsView>
#include <QPointer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <QUndoStack>

namespace StationEffects {

QString savedFile()
{
    return AppPaths::appDir() + QStringLiteral("/saved.xml");
}

QString canonical(const QDomElement &element)
{
    // QDomNamedNodeMap promises no order for attributes, so they are sorted: y=2 and x=1 come out
    // as "x=1 y=2" whichever was written first. Just child elements are walked, so text between
    // them does not count as a difference.
    QStringList attributes;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i)
        attributes << map.item(i).nodeName() + '=' + map.item(i).nodeValue();
    attributes.sort();
    QString text = '<' + element.tagName() + ' ' + attributes.join(' ') + '>';
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        text += canonical(child);
    return text + QStringLiteral("</>");
}

QString canonical(const QVariantMap &values)
{
    // A QVariantMap iterates by key, so no sorting is needed here. A value with no string form,
    // such as a nested map, leaves just its key and the equals sign.
    QStringList lines;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        lines << it.key() + '=' + it.value().toString();
    return lines.join('\n');
}

QString queryText(const QString &statement)
{
    // Fields are joined by a bar and rows by a line break. A NULL field reads like an empty one,
    // and a statement that fails reads like one that finds no rows. The order of rows counts in a
    // comparison, so callers add ORDER BY.
    QStringList rows;
    QSqlQuery query(statement);
    while (query.next()) {
        QStringList row;
        for (int column = 0; column < query.record().count(); ++column)
            row << query.value(column).toString();
        rows << row.join('|');
    }
    return rows.join('\n');
}

ShownDialogs::ShownDialogs()
{
    // A filter on the application sees events before their receivers do, so a dialog created deep
    // inside an action is caught without a pointer to it.
    qApp->installEventFilter(this);
}

ShownDialogs::~ShownDialogs()
{
    qApp->removeEventFilter(this);
}

bool ShownDialogs::eventFilter(QObject *watched, QEvent *event)
{
    auto *dialog = qobject_cast<QDialog *>(watched);
    if (event->type() != QEvent::Show || !dialog || dialog->windowTitle() == QLatin1String("Alarm confirm"))
        return false;
    // The meta-object gives the class of the actual object, not of QDialog; shown() looks for
    // exactly this name.
    m_names << QString::fromLatin1(dialog->metaObject()->className());
    // The Show event arrives before exec() has entered its own loop, and a dialog closed at that
    // moment would leave the loop with nothing to end it. The zero timer fires once a loop runs.
    // The timer is dropped if the dialog is destroyed first, and the visibility test leaves alone
    // a dialog that has already closed.
    QTimer::singleShot(0, dialog, [dialog = QPointer<QDialog>(dialog)] {
        if (dialog && dialog->isVisible())
            dialog->done(QDialog::Rejected);
    });
    return false;
}

bool Snapshot::operator==(const Snapshot &other) const
{
    // Every field of Snapshot takes part. One added to the struct must be added here as well, or
    // anyChange will not notice it.
    return workspace == other.workspace && settings == other.settings && accounts == other.accounts
           && audit == other.audit && tabs == other.tabs && design == other.design && unsaved == other.unsaved
           && tool == other.tool && hiddenItems == other.hiddenItems && undoSteps == other.undoSteps;
}

QGraphicsItem *Station::item(const QString &name) const
{
    // Items that have no GraphicsHelperClass give null and are passed over. Station::site() and
    // Station::label() static_cast the result, so each of their two names must stay with an item
    // of the matching class. A name that is not found gives null.
    for (QGraphicsItem *each : scene()->items()) {
        const GraphicsHelperClass *helper = GraphicsHelperClass::of(each);
        if (helper && helper->name() == name)
            return each;
    }
    return nullptr;
}

Node *Station::tautWireUnit() const
{
    // Takes the first unit of the type, or null when there is none; reset() checks for that before
    // a row runs.
    const auto units = theDataCenter->unitsOfType(ControlUnitAbstract::TWS);
    return units.empty() ? nullptr : units.front()->siteNode();
}

void Station::makeCurrentInTree(Node *node) const
{
    auto *proxy = qobject_cast<ElementTreeProxyModel *>(ui.treeView->model());
    // The filter is applied anew first, so that a node added since the last pass can be mapped. A
    // row still filtered out maps to an invalid index, which would clear the current row instead
    // of setting it.
    proxy->invalidateFilter();
    ui.treeView->setCurrentIndex(proxy->mapFromSource(workspaceTreeModel->indexFromNode(node)));
}

PropertySet &Station::panelFor(QGraphicsItem *mapItem, Node *node) const
{
    PropertySet *panel = window.propertySets.first();
    // mapItem may be null: the table passes none for the energizer, the workspace's root and the
    // taut-wire unit, which are named by their node alone.
    panel->currentNode = node;
    window.fillPropertySet(panel, mapItem, node);
    return *panel;
}

void Station::edit(PropertySet &panel, const QString &key, const QVariant &value) const
{
    // Sets the property directly, without opening an editor widget. The value must differ from the
    // present one if anyChange is to see the edit.
    panel.propertyOf(key)->setValue(value);
}

void Station::press(PropertySet &panel, const QString &key) const
{
    auto *tree = panel.browser->findChild<QTreeWidget *>();
    // A property can have several rows in the browser; the first is taken. The panel must have
    // been filled by panelFor() before, so that the key has a property.
    QTreeWidgetItem *row = panel.browser->treeItem(panel.browser->items(panel.propertyOf(key)).value(0));
    // A failed QVERIFY records the failure and returns from this function alone; the act that
    // called it goes on.
    QVERIFY(tree && row);
    // visualItemRect() is in viewport coordinates, so a row outside the visible part has to be
    // scrolled in before it can be pressed.
    tree->scrollToItem(row);
    // Five pixels in from the row's corner falls on the name, not the value: a row starting at (0,
    // 40) is pressed at (5, 45).
    const QPoint onTheName = tree->visualItemRect(row).topLeft() + QPoint(5, 5);
    QVERIFY(tree->viewport()->rect().contains(onTheName));
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, onTheName);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, onTheName);
}

void Station::shortcut(const QKeySequence &keys) const
{
    // Qt matches a window's shortcuts only while that window is active, so the keys wait for the
    // activation; without it they would go nowhere and look like a refusal.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QGraphicsView *view = WorkspaceTabs::viewIn(ui.tabWidget, ui.tabWidget->currentIndex());
    view->setFocus();
    QTest::keySequence(view, keys);
    // The application keeps the last key's modifiers, which the map reads at a press.
    QTest::keyRelease(view, Qt::Key_Control, Qt::NoModifier);
}

void Station::clickToolButton(QAction *action) const
{
    // widgetForAction() gives null for a bar that does not hold the action, so the search goes on
    // to the next bar. click() does nothing on a disabled button, which a row then sees as no
    // effect.
    for (QToolBar *bar : window.findChildren<QToolBar *>()) {
        if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action))) {
            button->click();
            return;
        }
    }
    QFAIL("the action has no tool button");
}

void Station::enterDesignMode() const
{
    Prompt::Script warning;
    window.stationModes->setDesignMode(true, StationModes::Origin::Station);
}

Snapshot Station::snapshot() const
{
    // The workspace text is built from the live window instead of being read from a file, so an
    // edit counts before it is saved.
    Snapshot now;
    now.workspace = canonical(window.workspaceFile->buildDocument().documentElement());
    // The logs' clean-up runs on its own thread whenever one falls due, and records
    // its date and an audit line: no effect of what a row does.
    QVariantMap settings = theConfiguration->savedValues();
    for (const char *key : {"AL_LastClear", "UL_LastClear", "VL_LastClear"})
        settings.remove(QLatin1String(key));
    now.settings = canonical(settings);
    // The audit rows the window handed over, once committed.
    if (!AuditRows::waitUntilStored(*window.userActionLogDlg->log()))
        QTest::qFail("the audit rows handed over were not stored", __FILE__, __LINE__);
    // SELECT * takes in every column, so a change to a password or a single right shows up as
    // well. Ordering by id keeps the text the same while the rows are.
    now.accounts = queryText(QStringLiteral("SELECT * FROM users ORDER BY id_user"))
                   + queryText(QStringLiteral("SELECT * FROM rights ORDER BY id_right"));
    // The audit but its refusals, which the row checks itself (the router writes its
    // own line of a refused command beside the "Rights" line).
    now.audit = queryText(QStringLiteral("SELECT subject, info FROM logUserAction WHERE subject <> 'Rights'"
                                         " AND info NOT LIKE '%refused: no right%'"
                                         " AND info NOT LIKE '%: rows removed from log%' ORDER BY \"key\""));
    now.tabs = ui.tabWidget->count();
    now.design = ui.actDesignMode->isChecked();
    now.unsaved = ui.actSave->isEnabled();
    now.tool = scene()->mode();
    for (QGraphicsItem *each : scene()->items())
        now.hiddenItems += GraphicsHelperClass::of(each) && !each->isVisible() ? 1 : 0;
    // count() includes steps that were undone and could be redone, so an undo does not lower it
    // and has to show in another field.
    now.undoSteps = scene()->undoStack()->count();
    return now;
}

// Takes a fresh snapshot at each call, which includes waiting for the audit rows to be stored. The
// dialogs shown play no part in it.
const Seen anyChange = [](const Station &station, const Snapshot &before, const QStringList &) {
    return station.snapshot() != before;
};

Seen shown(const char *dialog)
{
    // The lambda keeps the pointer, not a copy of the text, so `dialog` must outlive it; the table
    // passes string literals. The whole name has to match, not a part of it.
    return [dialog](const Station &, const Snapshot &, const QStringList &shownDialogs) {
        return shownDialogs.contains(QLatin1String(dialog));
    };
}

Act reach(QAction *Ui::MainWindow::*member, const QKeySequence &keys)
{
    // The action is held as a pointer to a member and looked up in station.ui at each call, so the
    // table can be built without a window. Shortcut makes sense just for entries that name keys,
    // since the default sequence is empty. Paths other than Shortcut and ToolButton fall through
    // to trigger().
    return [member, keys](Station &station, Path path, Prompt::Script &) {
        QAction *action = station.ui.*member;
        if (path == Shortcut)
            station.shortcut(keys);
        else if (path == ToolButton)
            station.clickToolButton(action);
        else
            action->trigger();
    };
}

Act panelEdit(const QString &key, const QVariant &value,
              std::function<std::pair<QGraphicsItem *, Node *>(const Station &)> target)
{
    // `target` is asked at the time of the act, because reset() reads the workspace anew between
    // rows. With PanelPress the value is not used: the press itself decides what happens. Any
    // other path commits the value.
    return [key, value, target](Station &station, Path path, Prompt::Script &) {
        const auto [mapItem, node] = target(station);
        PropertySet &panel = station.panelFor(mapItem, node);
        if (path == PanelPress)
            station.press(panel, key);
        else
            station.edit(panel, key, value);
    };
}

// The table is built at the first call and kept for the run, so its functions hold no pointer into
// a window or a workspace; they take the Station and look up what they need. The first call must
// come after static initialisation, because anyChange is copied into the entries.
const std::map<QString, Effect> &effects()
{
    using S = Station;
    using Snap = Snapshot;
    // These helpers capture nothing, so copies of them stay valid in the static table after this
    // function has returned.
    const auto label = [](const S &s) { return std::pair<QGraphicsItem *, Node *>(s.label(), s.label()->node()); };
    const auto energizer = [](const S &s) { return std::pair<QGraphicsItem *, Node *>(nullptr, s.energizer()); };
    const auto site = [](const S &s) { return std::pair<QGraphicsItem *, Node *>(s.site(), s.site()->node()); };
    const auto workspace = [](const S &s) {
        return std::pair<QGraphicsItem *, Node *>(nullptr, s.scene()->rootNode());
    };
    const auto unit = [](const S &s) { return std::pair<QGraphicsItem *, Node *>(nullptr, s.tautWireUnit()); };
    const auto selectLabel = [](S &s) { s.select(s.label()); };

    static const std::map<QString, Effect> all = {
        // The workspace file and the modes.
        {"design mode", {EditWorkspace, "enter design mode", {}, reach(&Ui::MainWindow::actDesignMode),
                         [](const S &s, const Snap &, const QStringList &) { return s.ui.actDesignMode->isChecked(); }}},
        {"save", {EditWorkspace, "save the workspace", {},
                  [](S &s, Path path, Prompt::Script &script) {
                      // The answer is given before the action runs, because the question comes up
                      // while reach() is still at work.
                      script.answer(savedFile()); // an untitled workspace is named first
                      reach(&Ui::MainWindow::actSave, QKeySequence::Save)(s, path, script);
                  },
                  [](const S &, const Snap &, const QStringList &) { return QFile::exists(savedFile()); }}},
        {"save as", {EditWorkspace, "save the workspace", {},
                     [](S &s, Path path, Prompt::Script &script) {
                         script.answer(savedFile());
                         reach(&Ui::MainWindow::actSaveAs)(s, path, script);
                     },
                     [](const S &, const Snap &, const QStringList &) { return QFile::exists(savedFile()); }}},
        {"open", {EditWorkspace, "open a workspace", {},
                  [](S &s, Path path, Prompt::Script &script) {
                      // The check below looks for "file chooser", which has a space and so cannot
                      // be a class name that ShownDialogs recorded; the caller has to put it into
                      // the list of dialogs.
                      script.answer(QString()); // the file chooser, cancelled
                      reach(&Ui::MainWindow::actOpen, QKeySequence::Open)(s, path, script);
                  },
                  shown("file chooser")}},
        {"new file", {EditWorkspace, "start a new workspace", {}, reach(&Ui::MainWindow::actNew, QKeySequence::New),
                      anyChange}},
        {"lock", {LockScreen, "lock the screen", {}, reach(&Ui::MainWindow::actLockFullscrren), shown("CommonDlg")}},
        // The workspaces and their maps.
        {"add workspace", {EditWorkspace, "add a workspace", {}, reach(&Ui::MainWindow::actNewBlankWorkspace),
                           anyChange}},
        {"set up workspace", {EditWorkspace, "set up the workspace", {}, reach(&Ui::MainWindow::actWorkspaceSetup),
                              shown("CommonDlg")}},
        {"delete workspace", {EditWorkspace, "delete the workspace", {},
                              [](S &s, Path path, Prompt::Script &script) {
                                  script.answer(int(QMessageBox::Yes));
                                  reach(&Ui::MainWindow::actDeleteWorkplace)(s, path, script);
                              },
                              anyChange}},
        {"drawing tool", {EditWorkspace, "edit the map", {}, reach(&Ui::MainWindow::actDrawText),
                          [](const S &s, const Snap &, const QStringList &) {
                              // Choosing a tool draws nothing yet, so the scene's mode is what
                              // shows that it was accepted.
                              return s.scene()->mode() == GraphicsScene::TextMode;
                          }}},
        {"cut", {EditWorkspace, "edit the map", selectLabel, reach(&Ui::MainWindow::actCut, QKeySequence::Cut),
                 anyChange}},
        {"paste", {EditWorkspace, "edit the map",
                   [](S &s) {
                       // Paste needs something copied beforehand, so the set-up selects the label
                       // and copies it, where other entries need just the selection.
                       s.select(s.label());
                       s.ui.actCopy->trigger();
                   },
                   reach(&Ui::MainWindow::actPaste, QKeySequence::Paste), anyChange}},
        {"undo", {EditWorkspace, "edit the map",
                  [](S &s) {
                      // Gives undo a step to take back. The site is gripped 20 in from its corner,
                      // so that the press lands on it: with pos() at (100, 100) the mouse goes
                      // down at (120, 120) and up at (270, 240), which moves the site by (150,
                      // 120).
                      const QPointF at = s.site()->pos() + QPointF(20, 20);
                      MapTest::drag(*s.scene(), at, at + QPointF(150, 120));
                  },
                  reach(&Ui::MainWindow::actUndo, QKeySequence::Undo), anyChange}},
        {"bold", {EditWorkspace, "edit the map", selectLabel, reach(&Ui::MainWindow::actBold), anyChange}},
        {"font colour", {EditWorkspace, "edit the map", selectLabel,
                         [](S &s, Path path, Prompt::Script &script) {
                             script.answer(QColor(Qt::red));
                             reach(&Ui::MainWindow::actFontColor)(s, path, script);
                         },
                         anyChange}},
        {"line thickness", {EditWorkspace, "edit the map", {},
                            [](S &s, Path, Prompt::Script &) {
                                // QComboBox emits activated() when a user picks an entry, not when
                                // setCurrentIndex() is called, so the signal is emitted by hand
                                // after the last entry is set.
                                auto *widths = s.ui.mapEditToolBar->findChild<QComboBox *>();
                                widths->setCurrentIndex(widths->count() - 1);
                                emit widths->activated(widths->count() - 1);
                            },
                            anyChange}},
        {"delete item", {EditWorkspace, "edit the map", selectLabel, reach(&Ui::MainWindow::actDelete), anyChange}},
        {"drag a site", {EditWorkspace, "edit the map", {},
                         [](S &s, Path, Prompt::Script &) {
                             const QPointF at = s.site()->pos() + QPointF(20, 20);
                             MapTest::drag(*s.scene(), at, at + QPointF(150, 120));
                         },
                         anyChange}},
        // The map's keys: Ctrl+arrow moves the selection, Shift+arrow resizes it.
        {"move by keys", {EditWorkspace, "edit the map", selectLabel,
                          [](S &s, Path, Prompt::Script &) { s.shortcut(QKeySequence(Qt::CTRL | Qt::Key_Right)); },
                          anyChange}},
        {"resize by keys", {EditWorkspace, "edit the map", selectLabel,
                            [](S &s, Path, Prompt::Script &) { s.shortcut(QKeySequence(Qt::SHIFT | Qt::Key_Down)); },
                            anyChange}},
        // The privileged windows.
        {"schedule", {TimersSetup, "set up the schedule", {}, reach(&Ui::MainWindow::actTimers), shown("TimerDlg")}},
        {"action manager", {ConnectVisualAlarm, "connect alarm actions", [](S &s) { s.makeCurrentInTree(s.sector()); },
                            reach(&Ui::MainWindow::actActionManager), shown("ActionManagerDlg")}},
        {"user administration", {EditUsers, "administer users", {}, reach(&Ui::MainWindow::actUserAdministration),
                                 shown("UserAdminDlg")}},
        {"settings", {EditWorkspace, "change the settings", {}, reach(&Ui::MainWindow::actSetting),
                      shown("SettingDlg")}},
        {"site set-up", {OrnSetup, "set up sites", {}, reach(&Ui::MainWindow::actTalvikOrnSetup),
                         shown("SetupDlgTalvikOrn")}},
        {"drawn site's set-up", {OrnSetup, "set up sites", {},
                                 [](S &s, Path, Prompt::Script &) {
                                     // Starts at the dialog's own function instead of a menu
                                     // action, so the row shows whether the right is asked on this
                                     // way in too.
                                     s.window.workspaceTabs->runSiteSetupDialog(s.site()->site()->unit());
                                 },
                                 shown("SetupDlgTalvikOrn")}},
        {"taut-wire set-up", {SensorsSetup, "set up taut-wire units", {}, reach(&Ui::MainWindow::actTWSensorsSetup),
                              shown("SetupDlgTWS")}},
        {"node-controller set-up", {SensorsSetup, "set up taut-wire units", {}, reach(&Ui::MainWindow::actTWNC_setup),
                                    shown("SetupDlgTWNC")}},
        {"voltage diagrams", {VoltageDiagrams, "show the voltage diagrams", {},
                              reach(&Ui::MainWindow::actBatteryDiagram), shown("VoltageDiagrammsDlg")}},
        // Alarm actions and logs.
        {"attach action", {ConnectVisualAlarm, "connect alarm actions", {},
                           [](S &s, Path, Prompt::Script &) {
                               s.alarmActions().attachActions(s.sector(), {s.label()->node()});
                           },
                           anyChange}},
        {"detach action", {ConnectVisualAlarm, "connect alarm actions",
                           [](S &s) {
                               // There must be an attached action before one can be detached.
                               // removeEnergAction() takes no argument, so what it removes has to
                               // come from the window's state; the label's row is made current for
                               // it.
                               s.alarmActions().attachActions(s.sector(), {s.label()->node()});
                               s.makeCurrentInTree(s.label()->node());
                           },
                           [](S &s, Path, Prompt::Script &) { s.alarmActions().removeEnergAction(); }, anyChange}},
        {"clear user-action log", {ClearLog, "clear the user-action log", {},
                                   [](S &s, Path path, Prompt::Script &script) {
                                       // ToolButton means the log window's own button here, not
                                       // one on a tool bar; other paths call the clearing function
                                       // directly. snapshot() leaves out audit lines about rows
                                       // removed from a log, so such a line alone would not count
                                       // as a change.
                                       script.answer(int(QMessageBox::Yes));
                                       if (path == ToolButton)
                                           s.window.userActionLogDlg->btnClear->click();
                                       else
                                           s.window.userActionLogDlg->clearAllLog();
                                   },
                                   anyChange}},
        // The property panel.
        {"supervision switch", {EditWorkspace, "switch an element's supervision", {},
                                panelEdit(QStringLiteral("StateEnable"), false, label), anyChange}},
        {"energizer's name", {EditWorkspace, "change the workspace", {},
                              panelEdit(QStringLiteral("EnergizerName"), QStringLiteral("Gatehouse"), energizer),
                              anyChange}},
        {"label's caption", {EditWorkspace, "change the workspace", selectLabel,
                             panelEdit(QStringLiteral("Caption"), QStringLiteral("Keep out"), label), anyChange}},
        {"workspace's caption", {EditWorkspace, "change the workspace", {},
                                 panelEdit(QStringLiteral("WorkspaceCaption"), QStringLiteral("Yard"), workspace),
                                 anyChange}},
        {"text-alarm caption", {EditWorkspace, "change the workspace", {},
                                panelEdit(QStringLiteral("TextAlarmCaption"), QStringLiteral("INTRUDER"), workspace),
                                anyChange}},
        {"site's address", {OrnSetup, "set up sites", {},
                            panelEdit(QStringLiteral("IP"), QStringLiteral("127.0.0.2"), site), anyChange}},
        {"taut-wire unit's address", {SensorsSetup, "set up taut-wire units", {},
                                      panelEdit(QStringLiteral("IPTW"), QStringLiteral("127.0.0.3"), unit), anyChange}},
        {"zone command", {SendCommand, "send commands", {},
                          [energizer](S &s, Path path, Prompt::Script &script) {
                              // A press on the row goes through panelEdit(), which fills the panel
                              // itself; `energizer` is captured by copy because this function's
                              // locals are gone when the act runs.
                              if (path == PanelPress) {
                                  panelEdit(QStringLiteral("FenceOn1"), false, energizer)(s, path, script);
                                  return;
                              }
                              // The other paths hand the change straight to PropertyEdits. The
                              // panel has to be filled first, because FenceOn1 is looked up among
                              // its properties.
                              PropertySet &panel = s.panelFor(nullptr, s.energizer());
                              s.window.findChild<PropertyEdits *>()->chkClick(
                                  &panel, panel.propertyOf(QStringLiteral("FenceOn1")), false);
                          },
                          anyChange}},
        {"silence switch", {EditWorkspace, "", {},
                            panelEdit(QStringLiteral("SoundAlarmActive"), false, workspace), anyChange}},
    };
    return all;
}

QDomDocument layOutWorkspace(Station &station, quint16 energizersPort, quint16 sensorsPort)
{
    MainWindow &window = station.window;
    GraphicsScene *scene = station.scene();
    // The port is captured by value, so the function stays valid if it is called after this one
    // has returned. It is set before the site is added, and gives the unit its address without a
    // dialog.
    window.workspaceTabs->setSiteSetup([energizersPort](ControlUnitQX *unit) {
        unit->siteNode()->child(0)->setEnabled(true);
        unit->setHost(QStringLiteral("127.0.0.1"));
        unit->setPort(energizersPort);
    });
    auto *site = new GraphicsTalvik;
    site->setName(QStringLiteral("North gate"));
    site->setPositionXY(100, 100);
    scene->addMapItem(site, false);
    window.workspaceTabs->graphicsItemAdded(site);
    site->site()->setIp(QStringLiteral("127.0.0.1"));
    site->site()->setPort(energizersPort);
    auto *label = new GraphicsLabel;
    label->setName(QStringLiteral("Gate sign"));
    label->setPositionXY(450, 100);
    scene->addMapItem(label, false);
    // The label and the line join the element tree by this call, while the site above goes through
    // graphicsItemAdded().
    scene->joinElementTree(label->node());
    auto *line = new GraphicsLine;
    line->setName(QStringLiteral("fence1"));
    // A level line at y = 350, clear of the site and label at y = 100. A site dragged down by 120
    // comes to y = 220, still above it.
    line->setPoints({QPointF(50, 350), QPointF(400, 350)});
    scene->addMapItem(line, false);
    scene->joinElementTree(line->node());
    auto *sensors = new ControlUnitTWS(scene->rootNode(), nullptr);
    // The unit has no map item, so it is put together by hand: the models come before buildTree(),
    // and the tree before siteNode() is written to.
    sensors->stateModel = twsStatesModel;
    sensors->siteModel = workspaceTreeModel;
    sensors->buildTree();
    sensors->setHost(QStringLiteral("127.0.0.1"));
    sensors->setPort(sensorsPort);
    sensors->siteNode()->setData(0, QStringLiteral("East wire"));
    sensors->siteNode()->setData(1, QStringLiteral("127.0.0.1"));
    // Station::tautWireUnit() asks theDataCenter for its unit, so without this call it would not
    // find the one built here.
    theDataCenter->addUnit(sensors);
    window.unitWiring->wire(sensors);
    return window.workspaceFile->buildDocument();
}

void StationRun::install()
{
    Startup::initResources();
    QCoreApplication::setApplicationName(QStringLiteral("Velkor Palisor"));
    MetaTypes::registerSiteTreeTypes();
    QVERIFY(ControllerSimulator::isBuilt());
    // The folder has to exist before the settings and databases are copied into it, and they have
    // to be in place before the last line opens one. start() builds the window on top of all this.
    dir = std::make_unique<TempAppDir>();
    QVERIFY(dir->installFromSource(QStringLiteral("install/DefaultParams.xml")));
    QVERIFY(dir->installDatabase());
    QVERIFY(dir->installLogDatabase());
    QCOMPARE(AppDatabase::open(dir->file(QStringLiteral("velkor.db"))), QString());
}

void StationRun::start()
{
    // The simulators start before the window, since layOutWorkspace() writes their ports into the
    // workspace. A port of 0 fails the check below.
    energizers = std::make_unique<ControllerSimulator>(
        QStringList{"--kind", "qx5", "--push-ms", "0", "--energizers", "2", "--iocards", "1"});
    sensors = std::make_unique<ControllerSimulator>(QStringList{"--kind", "tws", "--push-ms", "0"});
    QVERIFY(energizers->port() && sensors->port());

    // The user is set before the window is built, because the start applies that user's rights.
    currentUserName = installer;
    window = std::make_unique<MainWindow>();
    // The start ends from the event loop: the rights and the modes are applied there.
    QVERIFY(QSignalSpy(window.get(), &MainWindow::startupCompleted).wait(WaitLimit::windowStartMs));
    // Station holds references into the window, so it must be destroyed before it, as stop() does.
    station = std::make_unique<Station>(Station{*window, *window->ui});
    workspace = layOutWorkspace(*station, energizers->port(), sensors->port());
    QVERIFY(workspace.toString().contains(QLatin1String("Gate sign")));
    // Kept because panel rows change these in theConfiguration; reset() puts them back separately
    // from the workspace document.
    alarmCaption = theConfiguration->alarmCaption;
    soundAlarmActive = theConfiguration->soundAlarmActive;
    // Created last, so lines written during the start and the laying out are not recorded.
    audit = std::make_unique<QSignalSpy>(window.get(), &MainWindow::writeUserActionLog);
}

void StationRun::reset()
{
    // The row before may have run as another user; leaving design mode and reading the workspace
    // are done as the installer.
    currentUserName = installer;
    // The save rows succeed when this file exists, so one left by an earlier row would pass for a
    // new save.
    QFile::remove(savedFile());
    theConfiguration->alarmCaption = alarmCaption;
    theConfiguration->soundAlarmActive = soundAlarmActive;
    // In run mode first: a workspace read in design mode comes with its warning.
    station->leaveDesignMode();
    // The spy is connected before the reading begins, so that its end is not missed. wait() runs
    // the event loop for up to 60 seconds.
    QSignalSpy read(window->workspaceFile, &WorkspaceFile::openFinished);
    window->workspaceFile->readDocument(workspace);
    QVERIFY(read.wait(60000));
    // snapshot() takes the enabled state of this action as "unsaved", so it is cleared whatever
    // the reading left behind.
    window->ui->actSave->setEnabled(false);
    QCOMPARE(window->ui->tabWidget->count(), 1);
    // The items were created anew by the reading; acts dereference them without a check of their
    // own, so a missing one has to fail here.
    QVERIFY(station->site() && station->label() && station->tautWireUnit());
    // Cleared last, so that audit lines caused by the reset itself are not counted for the row.
    audit->clear();
}

void StationRun::stop()
{
    // The spy and the station refer to the window and go first; the window goes before the
    // simulators its units talk to. The database is closed once the window is gone and before its
    // folder is removed. Resetting an empty pointer does nothing, so this also serves after a
    // start that broke off halfway.
    audit.reset();
    station.reset();
    window.reset();
    sensors.reset();
    energizers.reset();
    currentUserName.clear();
    AppDatabase::close();
    dir.reset();
}

} // namespace StationEffects
