#include "TestSupport.h"

#include "base/admin/Accounts.h"
#include "base/admin/AppDatabase.h"
#include "base/comms/ControlUnitQX.h"
#include "base/comms/EnergizerSite.h"
#include "base/comms/TimerUnit.h"
#include "base/model/ElementTreeProxyModel.h"
#include "base/model/MetaTypes.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "gui/admin/SettingDlg.h"
#include "gui/app/AlarmActionEditor.h"
#include "gui/app/MainWindow.h"
#include "gui/app/PropertyEdits.h"
#include "gui/app/Startup.h"
#include "gui/app/StationModes.h"
#include "gui/app/ViewSettings.h"
#include "gui/app/WorkspaceFile.h"
#include "gui/app/WorkspaceTabs.h"
#include "gui/common/CurrentUser.h"
#include "gui/common/Prompt.h"
#include "gui/common/SiteTrees.h"
#include "gui/logs/UserActionLogDlg.h"
#include "gui/map/GraphicsLabel.h"
#include "gui/map/GraphicsScene.h"
#include "gui/map/GraphicsTalvik.h"
#include "gui/platform/propertybrowser/QtVariantProperty.h"
#include "gui/properties/PropertySet.h"
#include "gui/setup/SetupDlgTWNC.h"
#include "gui/setup/SetupDlgTWS.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QString installerName = QStringLiteral("installer");

// The account of each installed role (install/velkor.sql), logged in by name.
const QString roleUsers[RoleCount] = {installerName, QStringLiteral("administrator"), QStringLiteral("operator")};

// Rejects every visible dialog while a modal loop runs (the settings dialog makes
// itself non-modal, so the top-level windows are searched), and counts them.
class DialogCloser
{
public:
    DialogCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QDialog *>(widget);
                if (dialog && dialog->isVisible()) {
                    m_shown << QString::fromLatin1(dialog->metaObject()->className());
                    dialog->reject();
                }
            }
        });
        m_timer.start(5);
    }
    const QStringList &shown() const { return m_shown; }

private:
    QTimer m_timer;
    QStringList m_shown;
};

int auditRows()
{
    QSqlQuery query(QStringLiteral("SELECT COUNT(*) FROM logUserAction"));
    return query.next() ? query.value(0).toInt() : -1;
}

} // namespace

// Every privileged effect asked at its own entry, as each installed role: with the
// right it takes place; without it the user is told, a user-action line says so and
// nothing changes. One window serves every case.
class TestRights : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void effectNeedsItsRight_data();
    void effectNeedsItsRight();

private:
    // The panel of the Properties dock, filled for `item` (or `node`).
    PropertySet *panelFor(QGraphicsItem *item, Node *node);
    Node *sector() const { return m_site->site()->siteNode()->child(0)->child(0); }
    void makeCurrentInTree(Node *node);

    std::unique_ptr<TempAppDir> m_dir;
    std::unique_ptr<MainWindow> m_window;
    GraphicsTalvik *m_site = nullptr;
    GraphicsLabel *m_label = nullptr;
    std::unique_ptr<QSignalSpy> m_audit;
};

void TestRights::initTestCase()
{
    Startup::initResources();
    QCoreApplication::setApplicationName(QStringLiteral("Velkor Palisor"));
    MetaTypes::registerSiteTreeTypes();
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/DefaultParams.xml")));
    QVERIFY(m_dir->installDatabase());
    QVERIFY(m_dir->installLogDatabase());
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
    // Where an untitled workspace is saved.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    for (int role = 0; role < RoleCount; ++role) {
        QCOMPARE(Accounts::addAccount(roleUsers[role], QStringLiteral("pass-word"), RoleId(role)),
                 Accounts::AddResult::Added);
    }
    currentUserName = installerName;
    m_window = std::make_unique<MainWindow>();
    GraphicsScene *scene = m_window->currentScene();
    QVERIFY(scene);
    // A drawn site, its first energizer supervised, and a label, as the installer
    // places them; the site's set-up dialog is closed unchanged.
    m_site = new GraphicsTalvik;
    scene->addMapItem(m_site, false);
    {
        DialogCloser closer;
        m_window->workspaceTabs->graphicsItemAdded(m_site);
        QCOMPARE(closer.shown(), QStringList{"SetupDlgTalvikOrn"});
    }
    QVERIFY(m_site->site() && m_site->site()->unit());
    m_site->site()->siteNode()->child(0)->setEnabled(true);
    m_label = new GraphicsLabel;
    scene->assignDefaultName(m_label);
    scene->addMapItem(m_label, false);
    scene->joinElementTree(m_label->node());
    QVERIFY(m_label->node()->parent());
    m_audit = std::make_unique<QSignalSpy>(m_window.get(), &MainWindow::writeUserActionLog);
}

void TestRights::cleanupTestCase()
{
    m_audit.reset();
    m_window.reset();
    currentUserName.clear();
    AppDatabase::close();
    m_dir.reset();
}

void TestRights::init()
{
    currentUserName = installerName;
    m_window->stationModes->setDesignMode(false, StationModes::Origin::Station);
    m_window->ui->actSave->setEnabled(false);
    m_audit->clear();
}

void TestRights::cleanup()
{
    currentUserName = installerName;
}

PropertySet *TestRights::panelFor(QGraphicsItem *item, Node *node)
{
    PropertySet *panel = m_window->propertySets.value(0);
    panel->currentNode = node;
    m_window->fillPropertySet(panel, item, node);
    return panel;
}

void TestRights::makeCurrentInTree(Node *node)
{
    auto *proxy = qobject_cast<ElementTreeProxyModel *>(m_window->ui->treeView->model());
    proxy->invalidateFilter();
    m_window->ui->treeView->setCurrentIndex(proxy->mapFromSource(workspaceTreeModel->indexFromNode(node)));
}

void TestRights::effectNeedsItsRight_data()
{
    QTest::addColumn<QString>("effect");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("granted");
    // The text that names the effect in the refusal, and the right it needs.
    QTest::addColumn<QString>("named");
    QTest::addColumn<int>("right");

    struct Effect
    {
        const char *effect;
        const char *named;
        UserRight right;
    };
    const Effect effects[] = {
        {"design mode", "enter design mode", EditWorkspace},
        {"save", "save the workspace", EditWorkspace},
        {"save as", "save the workspace", EditWorkspace},
        {"open", "open a workspace", EditWorkspace},
        {"schedule", "set up the schedule", TimersSetup},
        {"action manager", "connect alarm actions", ConnectVisualAlarm},
        {"attach action", "connect alarm actions", ConnectVisualAlarm},
        {"detach action", "connect alarm actions", ConnectVisualAlarm},
        {"clear user-action log", "clear the user-action log", ClearLog},
        {"site set-up", "set up sites", OrnSetup},
        {"drawn site's set-up", "set up sites", OrnSetup},
        {"site's IP", "set up sites", OrnSetup},
        {"site's port", "set up sites", OrnSetup},
        {"taut-wire set-up", "set up taut-wire units", SensorsSetup},
        {"node-controller set-up", "set up taut-wire units", SensorsSetup},
        {"settings", "change the settings", EditWorkspace},
        {"StateEnable", "switch an element's supervision", EditWorkspace},
        // Last: it takes the site and the label away.
        {"new workspace", "start a new workspace", EditWorkspace},
    };
    // The installed rights: the Administrator lacks only the two set-up rights, the
    // Operator holds only send_command and voltage_diagramms.
    const auto holds = [](int role, UserRight right) {
        switch (role) {
        case Installer: return true;
        case Administrator: return right != OrnSetup && right != SensorsSetup;
        default: return right == SendCommand || right == VoltageDiagrams;
        }
    };
    for (const Effect &each : effects) {
        for (int role = 0; role < RoleCount; ++role) {
            QTest::addRow("%s, %s", each.effect, roleTexts[role])
                << QString::fromLatin1(each.effect) << role << holds(role, each.right)
                << QString::fromLatin1(each.named) << int(each.right);
        }
    }
}

void TestRights::effectNeedsItsRight()
{
    QFETCH(QString, effect);
    QFETCH(int, role);
    QFETCH(bool, granted);
    QFETCH(QString, named);
    QFETCH(int, right);
    MainWindow &window = *m_window;
    Ui::MainWindow &ui = *window.ui;
    auto *edits = window.findChild<PropertyEdits *>();
    auto *actions = window.findChild<AlarmActionEditor *>();
    QVERIFY(edits && actions);
    const QString savedFile = m_dir->file(QStringLiteral("saved-%1.xml").arg(QTest::currentDataTag()));
    const QPointer<GraphicsScene> sceneBefore = window.currentScene();
    const int tabsBefore = ui.tabWidget->count();
    if (effect == QLatin1String("new workspace")) {
        // Something on the map that a new workspace takes away.
        auto *marker = new GraphicsLabel;
        sceneBefore->assignDefaultName(marker);
        sceneBefore->addMapItem(marker, false);
        sceneBefore->joinElementTree(marker->node());
        const auto elements = [] {
            const Node *workspace = workspaceTreeModel->rootNode()->child(0);
            return workspace ? workspace->childCount() : 0;
        };
        const int elementsBefore = elements();
        QVERIFY(elementsBefore > 0);
        currentUserName = roleUsers[role];
        Prompt::Script script;
        const bool tookPlace = window.workspaceFile->newFile();
        currentUserName = installerName;
        QCOMPARE(tookPlace, granted);
        QCOMPARE(elements(), granted ? 0 : elementsBefore);
        if (granted) {
            m_site = nullptr;
            m_label = nullptr;
        } else {
            QCOMPARE(script.shown().size(), 1);
            QCOMPARE(script.shown().first().text, QStringLiteral("You have no right to %1.").arg(named));
            QCOMPARE(m_audit->size(), 1);
            QCOMPARE(m_audit->first().at(1).toString(),
                     QStringLiteral("Refused to %1: %2 (needs %3)")
                         .arg(roleUsers[role], named, QLatin1String(userRightColumns[right])));
            QCOMPARE(ui.tabWidget->count(), tabsBefore);
        }
        return;
    }
    QVERIFY(m_site && m_label);
    EnergizerSite &site = *m_site->site();
    Node *label = m_label->node();
    Node *labelHome = label->parent();

    // What the case set up as the installer; the user logs in after it.
    if (effect == QLatin1String("detach action")) {
        actions->attachActions(sector(), {label});
        QCOMPARE(label->parent(), sector());
        makeCurrentInTree(label);
        QCOMPARE(actions->currentElement(), label);
    }
    if (effect == QLatin1String("clear user-action log")) {
        // Something to clear beside the clean-up's own line.
        emit window.writeUserActionLog(QStringLiteral("Test"), QStringLiteral("a line to clear"));
        emit window.writeUserActionLog(QStringLiteral("Test"), QStringLiteral("another line to clear"));
        m_audit->clear();
    }
    PropertySet *panel = nullptr;
    if (effect.startsWith(QLatin1String("site's")))
        panel = panelFor(m_site, m_site->node());
    else if (effect == QLatin1String("StateEnable"))
        panel = panelFor(m_label, label);
    const bool labelEnabled = label->enabled;
    const int rowsBefore = auditRows();
    const QString ipBefore = site.ip();
    const int portBefore = site.port();
    const QString hostBefore = site.unit()->host();
    Node *detachedFrom = label->parent();

    currentUserName = roleUsers[role];
    Prompt::Script script;
    DialogCloser closer;
    bool tookPlace = false;
    if (effect == QLatin1String("design mode")) {
        window.stationModes->setDesignMode(true, StationModes::Origin::User);
        tookPlace = ui.actDesignMode->isChecked() && window.currentScene()->isDesignMode();
    } else if (effect == QLatin1String("save") || effect == QLatin1String("save as")) {
        // An untitled workspace may ask for its name on Save too.
        script.answer(savedFile);
        const bool saveAs = effect == QLatin1String("save as");
        tookPlace = window.workspaceFile->save(saveAs) && (!saveAs || QFile::exists(savedFile));
    } else if (effect == QLatin1String("open")) {
        script.answer(QString()); // the file dialog, cancelled
        window.openFile();
        tookPlace = script.remainingAnswers() == 0;
    } else if (effect == QLatin1String("schedule")) {
        window.viewSettings->showTimers(theTimerUnit);
        tookPlace = closer.shown() == QStringList{"TimerDlg"};
    } else if (effect == QLatin1String("action manager")) {
        // Actions hang only on a sector, a gate or a taut-wire sector.
        makeCurrentInTree(sector());
        actions->showActionManager();
        tookPlace = closer.shown() == QStringList{"ActionManagerDlg"};
    } else if (effect == QLatin1String("attach action")) {
        actions->attachActions(sector(), {label});
        tookPlace = label->parent() == sector();
    } else if (effect == QLatin1String("detach action")) {
        actions->removeEnergAction();
        tookPlace = label->parent() != detachedFrom;
    } else if (effect == QLatin1String("clear user-action log")) {
        script.answer(int(QMessageBox::Yes));
        window.userActionLogDlg->clearAllLog();
        tookPlace = auditRows() < rowsBefore;
    } else if (effect == QLatin1String("site set-up")) {
        tookPlace = window.workspaceTabs->runSiteSetupDialog(nullptr)
                    && closer.shown() == QStringList{"SetupDlgTalvikOrn"};
    } else if (effect == QLatin1String("drawn site's set-up")) {
        tookPlace = window.workspaceTabs->runSiteSetupDialog(site.unit())
                    && closer.shown() == QStringList{"SetupDlgTalvikOrn"};
    } else if (effect == QLatin1String("site's IP")) {
        edits->propertyChanged(panel, panel->propertyOf(QStringLiteral("IP")), QStringLiteral("127.0.0.9"));
        tookPlace = site.ip() == QLatin1String("127.0.0.9") && site.unit()->host() == QLatin1String("127.0.0.9");
    } else if (effect == QLatin1String("site's port")) {
        const QString port = QString::number(portBefore + 1);
        edits->propertyChanged(panel, panel->propertyOf(QStringLiteral("Port")), port);
        tookPlace = site.port() == portBefore + 1;
    } else if (effect == QLatin1String("taut-wire set-up") || effect == QLatin1String("node-controller set-up")) {
        std::unique_ptr<TautWireSetupDlg> dialog;
        if (effect == QLatin1String("taut-wire set-up"))
            dialog = std::make_unique<SetupDlgTWS>(&window);
        else
            dialog = std::make_unique<SetupDlgTWNC>(&window);
        tookPlace = dialog->runSetup(window.currentScene()) >= 0 && !closer.shown().isEmpty();
    } else if (effect == QLatin1String("settings")) {
        SettingDlg dialog(&window);
        tookPlace = dialog.execSettings() >= 0 && closer.shown() == QStringList{"SettingDlg"};
    } else if (effect == QLatin1String("StateEnable")) {
        edits->propertyChanged(panel, panel->propertyOf(QStringLiteral("StateEnable")), !labelEnabled);
        tookPlace = label->enabled != labelEnabled;
    } else {
        QFAIL("no such effect");
    }
    currentUserName = installerName;

    const QString refusal = QStringLiteral("You have no right to %1.").arg(named);
    QStringList rightsLines;
    for (const QList<QVariant> &line : qAsConst(*m_audit)) {
        if (line.at(0).toString() == QLatin1String("Rights"))
            rightsLines << line.at(1).toString();
    }
    QStringList messages;
    for (const Prompt::Shown &shown : script.shown())
        messages << shown.text;
    QCOMPARE(tookPlace, granted);
    if (granted) {
        QVERIFY2(!messages.contains(refusal), qPrintable(messages.join('\n')));
        QCOMPARE(rightsLines, QStringList());
    } else {
        QCOMPARE(messages, QStringList{refusal});
        QCOMPARE(rightsLines, QStringList{QStringLiteral("Refused to %1: %2 (needs %3)")
                                              .arg(roleUsers[role], named, QLatin1String(userRightColumns[right]))});
        QVERIFY(closer.shown().isEmpty());
        // Nothing changed, and nothing counts as changed.
        QVERIFY(!ui.actSave->isEnabled());
        QVERIFY(!ui.actDesignMode->isChecked());
        QVERIFY(!QFile::exists(savedFile));
        QCOMPARE(ui.tabWidget->count(), tabsBefore);
        QCOMPARE(window.currentScene(), sceneBefore.data());
        QCOMPARE(label->parent(), detachedFrom);
        QCOMPARE(label->enabled, labelEnabled);
        QCOMPARE(site.ip(), ipBefore);
        QCOMPARE(site.port(), portBefore);
        QCOMPARE(site.unit()->host(), hostBefore);
        QVERIFY(auditRows() > rowsBefore || effect != QLatin1String("clear user-action log"));
        if (panel) {
            // The refused row shows the element's own value again.
            const QString key = effect == QLatin1String("StateEnable") ? QStringLiteral("StateEnable")
                                : effect.endsWith(QLatin1String("IP")) ? QStringLiteral("IP")
                                                                       : QStringLiteral("Port");
            const QVariant expected = key == QLatin1String("StateEnable") ? QVariant(labelEnabled)
                                      : key == QLatin1String("IP")        ? QVariant(ipBefore)
                                                                          : QVariant(QString::number(portBefore));
            QCOMPARE(panel->propertyOf(key)->value().toString(), expected.toString());
        }
    }

    // The next case starts from the same station.
    if (tookPlace) {
        if (effect == QLatin1String("site's IP"))
            edits->propertyChanged(panel, panel->propertyOf(QStringLiteral("IP")), ipBefore);
        else if (effect == QLatin1String("site's port"))
            edits->propertyChanged(panel, panel->propertyOf(QStringLiteral("Port")), QString::number(portBefore));
        else if (effect == QLatin1String("StateEnable"))
            edits->propertyChanged(panel, panel->propertyOf(QStringLiteral("StateEnable")), labelEnabled);
    }
    if (label->parent() != labelHome) {
        window.currentScene()->joinElementTree(label);
        QCOMPARE(label->parent(), labelHome);
    }
}

QTEST_MAIN(TestRights)
#include "tst_rights.moc"
