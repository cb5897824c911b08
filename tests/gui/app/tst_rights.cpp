#include "ControllerSimulator.h"
#include "MapTestItems.h"
#include "TestSupport.h"

#include "base/admin/Accounts.h"
#include "base/admin/AppDatabase.h"
#include "base/comms/ControlUnitQX.h"
#include "base/comms/ControlUnitTWS.h"
#include "base/comms/DataCenter.h"
#include "base/comms/EnergizerSite.h"
#include "base/model/ElementTreeProxyModel.h"
#include "base/model/MetaTypes.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/services/AppPaths.h"
#include "base/services/Configuration.h"
#include "gui/app/AlarmActionEditor.h"
#include "gui/app/MainWindow.h"
#include "gui/app/PropertyEdits.h"
#include "gui/app/Startup.h"
#include "gui/app/StationModes.h"
#include "gui/app/UnitWiring.h"
#include "gui/app/WorkspaceFile.h"
#include "gui/app/WorkspaceTabs.h"
#include "gui/common/CurrentUser.h"
#include "gui/common/Prompt.h"
#include "gui/common/SiteTrees.h"
#include "gui/logs/UserActionLogDlg.h"
#include "gui/map/GraphicsLabel.h"
#include "gui/map/GraphicsLine.h"
#include "gui/map/GraphicsScene.h"
#include "gui/map/GraphicsTalvik.h"
#include "gui/platform/propertybrowser/QtTreePropertyBrowser.h"
#include "gui/platform/propertybrowser/QtVariantProperty.h"
#include "gui/properties/PropertySet.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDomDocument>
#include <QFile>
#include <QGraphicsView>
#include <QPointer>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QUndoStack>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>

// Every privileged effect of the station, reached the ways a user reaches it (an
// action's trigger, its shortcut or tool button, a direct call of what a menu entry
// calls, a panel edit or a press on a panel row, the map's mouse), by accounts that
// hold its right, lack it, or whose account was deactivated, in run and in design
// mode. A row names the effect, the path, the account, the mode and the outcome:
// - granted: the effect takes place, and nothing is refused;
// - refused: nothing changes, the user is told "You have no right to ...", and one
//   "Rights" line names the account, the effect and the right;
// - ignored: nothing changes and nothing is said (an action disabled in run mode,
//   an edit that needs design mode, a row the mode keeps fixed).
// One body drives every row, and every row starts from the same station: its
// workspace read anew from one document, in run mode, as the installer.

namespace {

enum Path { Trigger, Shortcut, ToolButton, Call, Panel, PanelPress, Mouse };
enum Outcome { Granted, Refused, Ignored };

const char *const pathNames[] = {"trigger", "shortcut", "tool button", "call", "panel edit", "panel press", "mouse"};
const char *const outcomeNames[] = {"granted", "refused", "ignored"};

const QString installer = QStringLiteral("installer");
const QString administrator = QStringLiteral("administrator");
const QString operatorName = QStringLiteral("operator");
// An Installer's account, deactivated while its session goes on.
const QString retired = QStringLiteral("retired");

QString savedFile()
{
    return AppPaths::appDir() + QStringLiteral("/saved.xml");
}

// An element with its attributes in name order and its children in document order:
// two documents of the same workspaces read alike.
QString canonical(const QDomElement &element)
{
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
    QStringList lines;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        lines << it.key() + '=' + it.value().toString();
    return lines.join('\n');
}

QString queryText(const QString &statement)
{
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

// Every dialog shown while it lives but the alarm pop-up, by class and title, each
// closed as its Cancel would close it once its loop runs.
class ShownDialogs : public QObject
{
public:
    ShownDialogs() { qApp->installEventFilter(this); }
    ~ShownDialogs() override { qApp->removeEventFilter(this); }
    const QStringList &names() const { return m_names; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (event->type() != QEvent::Show || !dialog || dialog->windowTitle() == QLatin1String("Alarm confirm"))
            return false;
        m_names << QString::fromLatin1(dialog->metaObject()->className());
        QTimer::singleShot(0, dialog, [dialog = QPointer<QDialog>(dialog)] {
            if (dialog && dialog->isVisible())
                dialog->done(QDialog::Rejected);
        });
        return false;
    }

private:
    QStringList m_names;
};

// What a row may change or must not.
struct Snapshot
{
    QString workspace;
    QString settings;
    QString accounts;
    QString audit;
    int tabs = 0;
    bool design = false;
    bool unsaved = false;
    int tool = 0;
    int hiddenItems = 0;
    int undoSteps = 0;

    bool operator==(const Snapshot &other) const
    {
        return workspace == other.workspace && settings == other.settings && accounts == other.accounts
               && audit == other.audit && tabs == other.tabs && design == other.design && unsaved == other.unsaved
               && tool == other.tool && hiddenItems == other.hiddenItems && undoSteps == other.undoSteps;
    }
    bool operator!=(const Snapshot &other) const { return !(*this == other); }
};

// The one main window of the run, and what the effects act on, found anew in it.
struct Station
{
    MainWindow &window;
    Ui::MainWindow &ui;

    GraphicsScene *scene() const { return window.currentScene(); }
    QGraphicsItem *item(const QString &name) const
    {
        for (QGraphicsItem *each : scene()->items()) {
            const GraphicsHelperClass *helper = GraphicsHelperClass::of(each);
            if (helper && helper->name() == name)
                return each;
        }
        return nullptr;
    }
    GraphicsTalvik *site() const { return static_cast<GraphicsTalvik *>(item(QStringLiteral("North gate"))); }
    GraphicsLabel *label() const { return static_cast<GraphicsLabel *>(item(QStringLiteral("Gate sign"))); }
    Node *energizer() const { return site()->node()->child(0); }
    Node *sector() const { return energizer()->child(0); }
    Node *tautWireUnit() const
    {
        const auto units = theDataCenter->unitsOfType(ControlUnitAbstract::TWS);
        return units.empty() ? nullptr : units.front()->siteNode();
    }
    AlarmActionEditor &alarmActions() const { return *window.findChild<AlarmActionEditor *>(); }
    void select(QGraphicsItem *mapItem) const { GraphicsHelperClass::of(mapItem)->setItemSelected(true); }
    void makeCurrentInTree(Node *node) const
    {
        auto *proxy = qobject_cast<ElementTreeProxyModel *>(ui.treeView->model());
        proxy->invalidateFilter();
        ui.treeView->setCurrentIndex(proxy->mapFromSource(workspaceTreeModel->indexFromNode(node)));
    }
    // The Properties dock's panel, showing the element as a selection shows it.
    PropertySet &panelFor(QGraphicsItem *mapItem, Node *node) const
    {
        PropertySet *panel = window.propertySets.first();
        panel->currentNode = node;
        window.fillPropertySet(panel, mapItem, node);
        return *panel;
    }
    // The row's editor commits a value.
    void edit(PropertySet &panel, const QString &key, const QVariant &value) const
    {
        panel.propertyOf(key)->setValue(value);
    }
    // A mouse press on the row's name.
    void press(PropertySet &panel, const QString &key) const
    {
        auto *tree = panel.browser->findChild<QTreeWidget *>();
        QTreeWidgetItem *row = panel.browser->treeItem(panel.browser->items(panel.propertyOf(key)).value(0));
        QVERIFY(tree && row);
        tree->scrollToItem(row);
        const QPoint onTheName = tree->visualItemRect(row).topLeft() + QPoint(5, 5);
        QVERIFY(tree->viewport()->rect().contains(onTheName));
        QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, onTheName);
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, onTheName);
    }
    // The keys pressed on the map: a text field with the focus would take them as its own.
    void shortcut(const QKeySequence &keys) const
    {
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QGraphicsView *view = WorkspaceTabs::viewIn(ui.tabWidget, ui.tabWidget->currentIndex());
        view->setFocus();
        QTest::keySequence(view, keys);
        // The application keeps the last key's modifiers, which the map reads at a press.
        QTest::keyRelease(view, Qt::Key_Control, Qt::NoModifier);
    }
    void clickToolButton(QAction *action) const
    {
        for (QToolBar *bar : window.findChildren<QToolBar *>()) {
            if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action))) {
                button->click();
                return;
            }
        }
        QFAIL("the action has no tool button");
    }
    void enterDesignMode() const
    {
        Prompt::Script warning;
        window.stationModes->setDesignMode(true, StationModes::Origin::Station);
    }
    void leaveDesignMode() const { window.stationModes->setDesignMode(false, StationModes::Origin::Station); }

    Snapshot snapshot() const
    {
        Snapshot now;
        now.workspace = canonical(window.workspaceFile->buildDocument().documentElement());
        now.settings = canonical(theConfiguration->savedValues());
        now.accounts = queryText(QStringLiteral("SELECT * FROM users ORDER BY id_user"))
                       + queryText(QStringLiteral("SELECT * FROM rights ORDER BY id_right"));
        // The audit but its refusals, which the row checks itself (the router writes its
        // own line of a refused command beside the "Rights" line).
        now.audit = queryText(QStringLiteral("SELECT subject, info FROM logUserAction WHERE subject <> 'Rights'"
                                             " AND info NOT LIKE '%refused: no right%' ORDER BY \"key\""));
        now.tabs = ui.tabWidget->count();
        now.design = ui.actDesignMode->isChecked();
        now.unsaved = ui.actSave->isEnabled();
        now.tool = scene()->mode();
        for (QGraphicsItem *each : scene()->items())
            now.hiddenItems += GraphicsHelperClass::of(each) && !each->isVisible() ? 1 : 0;
        now.undoSteps = scene()->undoStack()->count();
        return now;
    }
};

using Act = std::function<void(Station &, Path, Prompt::Script &)>;
using Seen = std::function<bool(const Station &, const Snapshot &before, const QStringList &shownDialogs)>;

// One privileged effect: the right it needs, the words that name it in a refusal, what
// the installer prepares for it in design mode, how each path reaches it, and how a
// row sees that it took place.
struct Effect
{
    UserRight right;
    const char *named;
    std::function<void(Station &)> setUp;
    Act act;
    Seen tookPlace;
};

const Seen anyChange = [](const Station &station, const Snapshot &before, const QStringList &) {
    return station.snapshot() != before;
};

Seen shown(const char *dialog)
{
    return [dialog](const Station &, const Snapshot &, const QStringList &shownDialogs) {
        return shownDialogs.contains(QLatin1String(dialog));
    };
}

// Triggers the action, clicks its tool button or presses its keys.
Act reach(QAction *Ui::MainWindow::*member, const QKeySequence &keys = {})
{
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

// A panel edit of `key` on what `target` names, or a press on its row.
Act panelEdit(const QString &key, const QVariant &value,
              std::function<std::pair<QGraphicsItem *, Node *>(const Station &)> target)
{
    return [key, value, target](Station &station, Path path, Prompt::Script &) {
        const auto [mapItem, node] = target(station);
        PropertySet &panel = station.panelFor(mapItem, node);
        if (path == PanelPress)
            station.press(panel, key);
        else
            station.edit(panel, key, value);
    };
}

const std::map<QString, Effect> &effects()
{
    using S = Station;
    using Snap = Snapshot;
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
                              return s.scene()->mode() == GraphicsScene::TextMode;
                          }}},
        {"cut", {EditWorkspace, "edit the map", selectLabel, reach(&Ui::MainWindow::actCut, QKeySequence::Cut),
                 anyChange}},
        {"paste", {EditWorkspace, "edit the map",
                   [](S &s) {
                       s.select(s.label());
                       s.ui.actCopy->trigger();
                   },
                   reach(&Ui::MainWindow::actPaste, QKeySequence::Paste), anyChange}},
        {"undo", {EditWorkspace, "edit the map",
                  [](S &s) {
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
                               s.alarmActions().attachActions(s.sector(), {s.label()->node()});
                               s.makeCurrentInTree(s.label()->node());
                           },
                           [](S &s, Path, Prompt::Script &) { s.alarmActions().removeEnergAction(); }, anyChange}},
        {"clear user-action log", {ClearLog, "clear the user-action log", {},
                                   [](S &s, Path, Prompt::Script &script) {
                                       script.answer(int(QMessageBox::Yes));
                                       s.window.userActionLogDlg->btnClear->click();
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
                            panelEdit(QStringLiteral("IP"), QStringLiteral("192.0.2.7"), site), anyChange}},
        {"taut-wire unit's address", {SensorsSetup, "set up taut-wire units", {},
                                      panelEdit(QStringLiteral("IPTW"), QStringLiteral("192.0.2.8"), unit), anyChange}},
        {"zone command", {SendCommand, "send commands", {},
                          [energizer](S &s, Path path, Prompt::Script &script) {
                              if (path == PanelPress) {
                                  panelEdit(QStringLiteral("FenceOn1"), false, energizer)(s, path, script);
                                  return;
                              }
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

} // namespace

class TestRights : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void effectNeedsItsRight_data();
    void effectNeedsItsRight();

private:
    void buildWorkspace();

    std::unique_ptr<TempAppDir> m_dir;
    std::unique_ptr<ControllerSimulator> m_energizers;
    std::unique_ptr<ControllerSimulator> m_sensors;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<Station> m_station;
    std::unique_ptr<QSignalSpy> m_audit;
    QDomDocument m_workspace;
    // The settings the panel's rows change, as every row starts with them.
    QString m_alarmCaption;
    bool m_soundAlarmActive = true;
};

void TestRights::initTestCase()
{
    Startup::initResources();
    QCoreApplication::setApplicationName(QStringLiteral("Velkor Palisor"));
    MetaTypes::registerSiteTreeTypes();
    QVERIFY(ControllerSimulator::isBuilt());
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/DefaultParams.xml")));
    QVERIFY(m_dir->installDatabase());
    QVERIFY(m_dir->installLogDatabase());
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
    const std::pair<QString, RoleId> accounts[] = {
        {installer, Installer}, {administrator, Administrator}, {operatorName, Operator}, {retired, Installer}};
    for (const auto &[name, role] : accounts)
        QCOMPARE(Accounts::addAccount(name, QStringLiteral("pass-word"), role), Accounts::AddResult::Added);
    QSqlQuery deactivate;
    QVERIFY(deactivate.exec(QStringLiteral("UPDATE users SET active = 0 WHERE \"user\" = 'retired'")));
    m_energizers = std::make_unique<ControllerSimulator>(
        QStringList{"--kind", "qx5", "--push-ms", "0", "--energizers", "2", "--iocards", "1"});
    m_sensors = std::make_unique<ControllerSimulator>(QStringList{"--kind", "tws", "--push-ms", "0"});
    QVERIFY(m_energizers->port() && m_sensors->port());

    currentUserName = installer;
    m_window = std::make_unique<MainWindow>();
    m_station = std::make_unique<Station>(Station{*m_window, *m_window->ui});
    buildWorkspace();
    m_audit = std::make_unique<QSignalSpy>(m_window.get(), &MainWindow::writeUserActionLog);
}

// One workspace as the installer lays it out: a site at the energizer simulator, its
// first energizer supervised, a label and a fence line, and a taut-wire sensor unit
// at the sensor simulator. Every row reads it anew.
void TestRights::buildWorkspace()
{
    Station &station = *m_station;
    GraphicsScene *scene = station.scene();
    m_window->workspaceTabs->setSiteSetup([this](ControlUnitQX *unit) {
        unit->siteNode()->child(0)->setEnabled(true);
        unit->setHost(QStringLiteral("127.0.0.1"));
        unit->setPort(m_energizers->port());
    });
    auto *site = new GraphicsTalvik;
    site->setName(QStringLiteral("North gate"));
    site->setPositionXY(100, 100);
    scene->addMapItem(site, false);
    m_window->workspaceTabs->graphicsItemAdded(site);
    site->site()->setIp(QStringLiteral("127.0.0.1"));
    site->site()->setPort(m_energizers->port());
    auto *label = new GraphicsLabel;
    label->setName(QStringLiteral("Gate sign"));
    label->setPositionXY(450, 100);
    scene->addMapItem(label, false);
    scene->joinElementTree(label->node());
    auto *line = new GraphicsLine;
    line->setName(QStringLiteral("fence1"));
    line->setPoints({QPointF(50, 350), QPointF(400, 350)});
    scene->addMapItem(line, false);
    scene->joinElementTree(line->node());
    auto *sensors = new ControlUnitTWS(scene->rootNode(), nullptr);
    sensors->stateModel = twsStatesModel;
    sensors->siteModel = workspaceTreeModel;
    sensors->buildTree();
    sensors->setHost(QStringLiteral("127.0.0.1"));
    sensors->setPort(m_sensors->port());
    sensors->siteNode()->setData(0, QStringLiteral("East wire"));
    sensors->siteNode()->setData(1, QStringLiteral("127.0.0.1"));
    theDataCenter->addUnit(sensors);
    m_window->unitWiring->wire(sensors);
    m_workspace = m_window->workspaceFile->buildDocument();
    QVERIFY(m_workspace.toString().contains(QLatin1String("Gate sign")));
    m_alarmCaption = theConfiguration->alarmCaption;
    m_soundAlarmActive = theConfiguration->soundAlarmActive;
}

void TestRights::cleanupTestCase()
{
    m_audit.reset();
    m_station.reset();
    m_window.reset();
    m_sensors.reset();
    m_energizers.reset();
    currentUserName.clear();
    AppDatabase::close();
    m_dir.reset();
}

void TestRights::init()
{
    currentUserName = installer;
    QFile::remove(savedFile());
    theConfiguration->alarmCaption = m_alarmCaption;
    theConfiguration->soundAlarmActive = m_soundAlarmActive;
    // In run mode first: a workspace read in design mode comes with its warning.
    m_station->leaveDesignMode();
    m_window->workspaceFile->readDocument(m_workspace);
    m_window->ui->actSave->setEnabled(false);
    QCOMPARE(m_window->ui->tabWidget->count(), 1);
    QVERIFY(m_station->site() && m_station->label() && m_station->tautWireUnit());
    m_audit->clear();
}

void TestRights::effectNeedsItsRight_data()
{
    QTest::addColumn<QString>("effect");
    QTest::addColumn<int>("path");
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("design");
    QTest::addColumn<int>("outcome");

    struct Row
    {
        const char *effect;
        Path path;
        QString account;
        bool design;
        Outcome outcome;
    };
    const Row rows[] = {
        // Design mode is the workspace editor's; the installer's tool button and trigger
        // enter it, the operator's are refused.
        {"design mode", Trigger, operatorName, false, Refused},
        {"design mode", ToolButton, operatorName, false, Refused},
        {"design mode", Trigger, retired, false, Refused},
        {"design mode", ToolButton, installer, false, Granted},
        // Saving, opening, a new file.
        {"save", Trigger, operatorName, false, Refused},
        {"save", Trigger, installer, false, Granted},
        // Save is offered only once there is a change: its keys do nothing before.
        {"save", Shortcut, operatorName, false, Ignored},
        {"save as", Trigger, operatorName, false, Refused},
        {"save as", Trigger, administrator, false, Granted},
        {"open", Trigger, operatorName, false, Refused},
        {"open", Shortcut, operatorName, false, Refused},
        {"open", Shortcut, retired, false, Refused},
        {"open", Shortcut, installer, false, Granted},
        {"new file", Trigger, operatorName, false, Refused},
        {"new file", Shortcut, operatorName, false, Ignored},
        {"new file", Shortcut, installer, true, Granted},
        // Locking is asked of the window's user before any password.
        {"lock", Trigger, operatorName, false, Refused},
        {"lock", Trigger, installer, false, Granted},
        // Workspaces: disabled in run mode, asked for design mode and the right where
        // they act.
        {"add workspace", Trigger, operatorName, false, Refused},
        {"add workspace", ToolButton, operatorName, false, Ignored},
        {"add workspace", Trigger, installer, false, Ignored},
        {"add workspace", Trigger, operatorName, true, Refused},
        {"add workspace", ToolButton, installer, true, Granted},
        {"set up workspace", Trigger, operatorName, false, Refused},
        {"set up workspace", Trigger, installer, false, Ignored},
        {"set up workspace", Trigger, installer, true, Granted},
        {"delete workspace", Trigger, operatorName, false, Refused},
        {"delete workspace", Trigger, installer, false, Ignored},
        {"delete workspace", Trigger, retired, true, Refused},
        {"delete workspace", Trigger, installer, true, Granted},
        // The map's editing commands: a disabled action's keys do nothing; a trigger is
        // refused without the right and ignored outside design mode.
        {"drawing tool", Trigger, operatorName, false, Refused},
        {"drawing tool", ToolButton, installer, false, Ignored},
        {"drawing tool", Trigger, installer, true, Granted},
        {"cut", Shortcut, operatorName, false, Ignored},
        {"cut", Trigger, operatorName, true, Refused},
        {"cut", Shortcut, installer, true, Granted},
        {"paste", Shortcut, installer, false, Ignored},
        {"paste", Trigger, operatorName, false, Refused},
        {"paste", Shortcut, operatorName, true, Refused},
        {"paste", Shortcut, installer, true, Granted},
        {"undo", Shortcut, installer, false, Ignored},
        {"undo", Trigger, installer, false, Ignored},
        {"undo", Trigger, operatorName, false, Refused},
        {"undo", Shortcut, operatorName, true, Refused},
        {"undo", Shortcut, installer, true, Granted},
        {"bold", Trigger, operatorName, false, Refused},
        {"bold", Trigger, installer, false, Ignored},
        {"bold", Trigger, installer, true, Granted},
        {"font colour", Trigger, operatorName, true, Refused},
        {"font colour", Trigger, installer, true, Granted},
        {"line thickness", Call, operatorName, false, Refused},
        {"line thickness", Call, installer, false, Ignored},
        {"line thickness", Call, installer, true, Granted},
        {"delete item", Trigger, operatorName, false, Ignored},
        {"delete item", Trigger, operatorName, true, Refused},
        {"delete item", Trigger, installer, true, Granted},
        // The map's mouse: a site stays clickable in run mode, never movable.
        {"drag a site", Mouse, operatorName, false, Ignored},
        {"drag a site", Mouse, installer, false, Ignored},
        {"drag a site", Mouse, operatorName, true, Refused},
        {"drag a site", Mouse, installer, true, Granted},
        // The map's keys edit in design mode only, and only with the right.
        {"move by keys", Shortcut, installer, false, Ignored},
        {"move by keys", Shortcut, operatorName, true, Refused},
        {"move by keys", Shortcut, retired, true, Refused},
        {"move by keys", Shortcut, installer, true, Granted},
        {"resize by keys", Shortcut, operatorName, true, Refused},
        {"resize by keys", Shortcut, installer, true, Granted},
        // The privileged windows open for their right only.
        {"schedule", Trigger, operatorName, false, Refused},
        {"schedule", Trigger, administrator, false, Granted},
        {"action manager", Trigger, operatorName, true, Refused},
        {"action manager", Trigger, installer, true, Granted},
        {"user administration", Trigger, operatorName, false, Refused},
        {"user administration", Trigger, retired, false, Refused},
        {"user administration", Trigger, administrator, false, Granted},
        {"settings", Trigger, operatorName, false, Refused},
        {"settings", Trigger, administrator, false, Granted},
        {"site set-up", Trigger, administrator, true, Refused},
        {"site set-up", Trigger, installer, true, Granted},
        {"drawn site's set-up", Call, administrator, true, Refused},
        {"drawn site's set-up", Call, installer, true, Granted},
        {"taut-wire set-up", Trigger, administrator, true, Refused},
        {"taut-wire set-up", Trigger, installer, true, Granted},
        {"node-controller set-up", Trigger, operatorName, true, Refused},
        {"node-controller set-up", Trigger, installer, true, Granted},
        {"voltage diagrams", Trigger, retired, false, Refused},
        {"voltage diagrams", Trigger, operatorName, false, Granted},
        // Alarm actions and the audit.
        {"attach action", Call, operatorName, true, Refused},
        {"attach action", Call, installer, true, Granted},
        {"detach action", Call, operatorName, true, Refused},
        {"detach action", Call, administrator, true, Granted},
        {"clear user-action log", Call, operatorName, false, Refused},
        {"clear user-action log", Call, administrator, false, Granted},
        // The property panel: every edit but the silence switch and the command rows
        // needs edit_workspace; re-pointing a controller needs its set-up right too.
        {"supervision switch", Panel, operatorName, false, Refused},
        {"supervision switch", Panel, installer, false, Granted},
        {"supervision switch", PanelPress, operatorName, false, Refused},
        {"energizer's name", Panel, operatorName, true, Refused},
        {"energizer's name", Panel, installer, true, Granted},
        {"energizer's name", PanelPress, operatorName, false, Refused},
        {"energizer's name", PanelPress, installer, false, Ignored},
        {"label's caption", Panel, retired, true, Refused},
        {"label's caption", Panel, installer, true, Granted},
        {"workspace's caption", Panel, operatorName, true, Refused},
        {"workspace's caption", Panel, installer, true, Granted},
        {"text-alarm caption", Panel, operatorName, true, Refused},
        {"text-alarm caption", Panel, installer, true, Granted},
        {"site's address", Panel, administrator, true, Refused},
        {"site's address", Panel, installer, true, Granted},
        {"taut-wire unit's address", Panel, administrator, true, Refused},
        {"taut-wire unit's address", Panel, installer, true, Granted},
        {"zone command", Call, retired, false, Refused},
        {"zone command", PanelPress, retired, false, Refused},
        {"zone command", Call, operatorName, false, Granted},
        {"silence switch", Panel, operatorName, false, Granted},
        {"silence switch", Panel, retired, false, Granted},
    };
    for (const Row &row : rows) {
        QTest::addRow("%s, %s, %s, %s: %s", row.effect, pathNames[row.path], qPrintable(row.account),
                      row.design ? "design mode" : "run mode", outcomeNames[row.outcome])
            << QString::fromLatin1(row.effect) << int(row.path) << row.account << row.design << int(row.outcome);
    }
}

void TestRights::effectNeedsItsRight()
{
    QFETCH(QString, effect);
    QFETCH(int, path);
    QFETCH(QString, account);
    QFETCH(bool, design);
    QFETCH(int, outcome);
    const auto found = effects().find(effect);
    QVERIFY2(found != effects().end(), qPrintable(effect));
    const Effect &it = found->second;
    Station &station = *m_station;

    // Prepared by the installer in design mode, then the row's mode.
    station.enterDesignMode();
    if (it.setUp)
        it.setUp(station);
    if (!design)
        station.leaveDesignMode();
    m_window->ui->actSave->setEnabled(false);
    const Snapshot before = station.snapshot();
    m_audit->clear();

    QStringList messages;
    QStringList dialogs;
    {
        ShownDialogs shownDialogs;
        Prompt::Script script;
        currentUserName = account;
        it.act(station, Path(path), script);
        currentUserName = installer;
        // What a refusal left to the next turn of the event loop (a panel shown again).
        QCoreApplication::processEvents();
        dialogs = shownDialogs.names();
        for (const Prompt::Shown &each : script.shown()) {
            if (each.kind == Prompt::Kind::OpenFile || each.kind == Prompt::Kind::SaveFile)
                dialogs << QStringLiteral("file chooser");
            else if (each.kind == Prompt::Kind::Color)
                dialogs << QStringLiteral("colour chooser");
            else
                messages << each.text;
        }
    }
    QStringList rightsLines;
    for (const QList<QVariant> &line : qAsConst(*m_audit)) {
        if (line.at(0).toString() == QLatin1String("Rights"))
            rightsLines << line.at(1).toString();
    }
    const QString refusal = QStringLiteral("You have no right to %1.").arg(QLatin1String(it.named));
    const bool tookPlace = it.tookPlace(station, before, dialogs);

    switch (Outcome(outcome)) {
    case Granted:
        QVERIFY2(tookPlace, qPrintable(dialogs.join(", ")));
        QVERIFY2(!messages.contains(refusal), qPrintable(messages.join('\n')));
        QCOMPARE(rightsLines, QStringList());
        break;
    case Refused:
        QVERIFY(!tookPlace);
        QCOMPARE(messages, QStringList{refusal});
        QCOMPARE(rightsLines, QStringList{QStringLiteral("Refused to %1: %2 (needs %3)")
                                              .arg(account, QLatin1String(it.named),
                                                   QLatin1String(userRightColumns[it.right]))});
        QCOMPARE(dialogs, QStringList());
        QVERIFY(station.snapshot() == before);
        break;
    case Ignored:
        QVERIFY(!tookPlace);
        QCOMPARE(messages, QStringList());
        QCOMPARE(rightsLines, QStringList());
        QCOMPARE(dialogs, QStringList());
        QVERIFY(station.snapshot() == before);
        break;
    }
}

QTEST_MAIN(TestRights)
#include "tst_rights.moc"
