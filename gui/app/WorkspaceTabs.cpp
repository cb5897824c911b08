#include "gui/app/WorkspaceTabs.h"

#include "base/comms/ControlUnitQX.h"
#include "base/comms/DataCenter.h"
#include "base/comms/EnergizerSite.h"
#include "base/comms/TimerUnit.h"
#include "base/model/AlarmStatus.h"
#include "base/model/ElementTreeProxyModel.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/settings/Configuration.h"
#include "gui/app/AlarmActionEditor.h"
#include "gui/app/UnitWiring.h"
#include "gui/app/WorkspaceTabPage.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/map/GraphicsBox.h"
#include "gui/map/GraphicsCircle.h"
#include "gui/map/GraphicsHelperClass.h"
#include "gui/map/GraphicsLabel.h"
#include "gui/map/GraphicsLine.h"
#include "gui/map/GraphicsScene.h"
#include "gui/map/GraphicsTalvik.h"
#include "gui/map/GraphicsTriangle.h"
#include "gui/map/MapItemType.h"
#include "gui/session/PrivilegedWindows.h"
#include "gui/setup/SensorStatesPanel.h"
#include "gui/setup/SetupDlgTalvikOrn.h"
#include "gui/setup/StatesQX5_Widget.h"
#include "gui/setup/TautWireSetupDlg.h"
#include "gui/siteviews/ConnectionStatus.h"
#include "gui/stationwindows/Prompt.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsView>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTreeView>
#include <QUndoStack>
#include <QUuid>

#include <algorithm>

namespace {

constexpr int NodeColumns = 3;
constexpr int UuidColumn = 2;

} // namespace

WorkspaceTabs::WorkspaceTabs(const Parts &parts, QObject *parent)
    : QObject(parent)
    , m_parts(parts)
{
    m_siteSetup = [this](ControlUnitQX *unit) { runSiteSetupDialog(unit); };
    m_workspacePage = [this](QString &caption, QString &picture) {
        const QString before = caption;
        CommonDlg page(m_parts.dialogParent);
        if (m_parts.privilegedWindows)
            m_parts.privilegedWindows->add(&page, tr("workspace set-up"));
        page.workspaceSetup(caption, picture);
        return caption != before || !picture.isEmpty();
    };
    // Delete takes what is selected on the map the operator sees: items left
    // selected in another workspace stay.
    if (m_parts.deleteItem)
        connect(m_parts.deleteItem, &QAction::triggered, this, [this] {
            if (GraphicsScene *scene = currentScene())
                scene->deleteItem();
        });
}

WorkspaceTabs::Parts WorkspaceTabs::formParts(Ui::MainWindow &ui)
{
    Parts parts;
    parts.tabs = ui.tabWidget;
    parts.treeView = ui.treeView;
    parts.undo = ui.actUndo;
    parts.redo = ui.actRedo;
    parts.deleteItem = ui.actDelete;
    parts.save = ui.actSave;
    parts.selectObject = ui.actSelectObject;
    parts.designMode = ui.actDesignMode;
    return parts;
}

void WorkspaceTabs::setTickSource(TimerUnit *timer)
{
    // Queued: the tick comes from the scheduler's thread. One connection and one
    // event a tick for all the scenes, however many workspaces there are.
    connect(timer, &TimerUnit::timerTick, this, &WorkspaceTabs::tick, Qt::UniqueConnection);
}

void WorkspaceTabs::tick()
{
    for (int tab = 0; tab < count(); ++tab) {
        if (GraphicsScene *scene = sceneOf(tab))
            scene->afterTimer();
    }
}

int WorkspaceTabs::count() const
{
    return m_parts.tabs->count();
}

GraphicsScene *WorkspaceTabs::sceneIn(const QTabWidget *tabs, int tab)
{
    return WorkspaceTabPage::sceneIn(tabs, tab);
}

QGraphicsView *WorkspaceTabs::viewIn(const QTabWidget *tabs, int tab)
{
    return WorkspaceTabPage::viewIn(tabs, tab);
}

GraphicsScene *WorkspaceTabs::sceneOf(int tab) const
{
    return sceneIn(m_parts.tabs, tab);
}

QGraphicsView *WorkspaceTabs::viewAt(int tab) const
{
    return viewIn(m_parts.tabs, tab);
}

GraphicsScene *WorkspaceTabs::currentScene() const
{
    return sceneOf(m_parts.tabs->currentIndex());
}

QList<GraphicsTalvik *> WorkspaceTabs::talvikItemsOf(const GraphicsScene *scene)
{
    return WorkspaceTabPage::talvikItemsOf(scene);
}

QList<GraphicsTalvik *> WorkspaceTabs::talvikItemsOfTab(int tab) const
{
    return talvikItemsOf(sceneOf(tab));
}

QString WorkspaceTabs::untitled(int number) const
{
    return tr("Untitled %1").arg(number);
}

void WorkspaceTabs::enableSave()
{
    if (m_parts.save)
        m_parts.save->setEnabled(true);
}

QHash<int, std::function<QGraphicsItem *()>> WorkspaceTabs::makeItemFactories() const
{
    GraphicsScene::ItemFactories factories;
    factories.insert(GraphicsScene::LineMode, [this]() -> QGraphicsItem * {
        auto *line = new GraphicsLine;
        // A new fence line takes the width the tool bar shows.
        if (m_parts.lineWidthCombo)
            line->setPenWidth(m_parts.lineWidthCombo->currentText().toInt());
        return line;
    });
    factories.insert(GraphicsScene::TextMode, [] {
        // Drawn unbound: it shows an element's state once it is attached to one.
        auto *label = new GraphicsLabel;
        label->setVisualAlarmState(AlarmStatus::OK);
        return label;
    });
    factories.insert(GraphicsScene::EnergizerMode, [] { return new GraphicsTalvik; });
    factories.insert(GraphicsScene::ButtonMode, [] { return new GraphicsBox(GraphicsBox::ActionButton); });
    factories.insert(GraphicsScene::SectorMode, [] { return new GraphicsCircle; });
    factories.insert(GraphicsScene::TriangleMode, [] { return new GraphicsTriangle; });
    return factories;
}

GraphicsScene *WorkspaceTabs::createScene(const QString &caption)
{
    auto *scene = new GraphicsScene(caption, NodeColumns, m_parts.tabs);
    scene->setDesignMode(m_parts.designMode && m_parts.designMode->isChecked());
    scene->setEditGate([this] { return mayEdit(tr("edit the map")); });
    scene->setActions(m_parts.save, m_parts.selectObject);
    scene->setModel(m_parts.elements);
    scene->setItemFactories(m_itemFactories);

    Node *root = scene->rootNode();
    root->setData(UuidColumn, QUuid::createUuid().toString());
    if (TreeModel *elements = m_parts.elements) {
        elements->insertNode(elements->rootNode(), elements->rootNode()->childCount(), root);
        connectElementTree(scene);
    }

    return scene;
}

// What the operator does on a map (a move, a click, a double click, an item drawn,
// an action button pressed) comes through the map's view: the connections are made
// with the view, and a workspace never looked at holds none. A hundred workspaces
// opened would otherwise weigh twice what their tabs and maps do.
void WorkspaceTabs::connectOperatorSignals(GraphicsScene *scene)
{
    if (m_parts.dataCenter)
        connect(scene, &GraphicsScene::btnCmdClick, m_parts.dataCenter, &DataCenter::commandSending);
    connect(scene, &GraphicsScene::mousePos, this, &WorkspaceTabs::mousePos);
    connect(scene, &GraphicsScene::textItemChanged, this, &WorkspaceTabs::textItemChanged);
    connect(scene, &GraphicsScene::showParams, this, &WorkspaceTabs::showParams);
    connect(scene, &GraphicsScene::itemAdded, this, &WorkspaceTabs::graphicsItemAdded);
    connect(scene, &GraphicsScene::nodeSelected, this, &WorkspaceTabs::selectTreeNode);
}

void WorkspaceTabs::addWorkspace(const QString &caption)
{
    appendWorkspace(caption);
    m_parts.tabs->setCurrentIndex(count() - 1);
}

void WorkspaceTabs::appendWorkspace(const QString &caption)
{
    const QString name = caption.isEmpty() ? untitled(count() + 1) : caption;
    GraphicsScene *scene = createScene(name);
    scene->deferWidgets();

    auto *page = new WorkspaceTabPage(
        scene,
        [this](QGraphicsView *view) {
            view->installEventFilter(this);
            view->setDragMode(QGraphicsView::NoDrag);
            view->setViewportUpdateMode(QGraphicsView::BoundingRectViewportUpdate);
            view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            view->setRenderHint(QPainter::Antialiasing);
            if (auto *scene = qobject_cast<GraphicsScene *>(view->scene()))
                connectOperatorSignals(scene);
        },
        m_parts.tabs);
    m_parts.tabs->addTab(page, name);
    applyTextAlarmSettingsTo(scene);
}

bool WorkspaceTabs::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        if (auto *view = qobject_cast<QGraphicsView *>(watched)) {
            if (auto *scene = qobject_cast<GraphicsScene *>(view->scene()))
                scene->embedWidgets();
            // Once is enough: the view's later events need not pass here.
            view->removeEventFilter(this);
        }
    }
    return QObject::eventFilter(watched, event);
}

bool WorkspaceTabs::mayEdit(const QString &effect) const
{
    return !m_parts.mayEdit || m_parts.mayEdit(effect);
}

void WorkspaceTabs::newWorkspace()
{
    if (!mayEdit(tr("add a workspace")))
        return;
    enableSave();
    addWorkspace(QString());
    emit writeUserActionLog(QStringLiteral("Workplace"),
                            tr("Workspace %1 added").arg(m_parts.tabs->tabText(count() - 1)));
    setUpCurrentWorkspace();
    currentTabChanged(count() - 1);
}

void WorkspaceTabs::workspaceSetup()
{
    if (currentScene() && mayEdit(tr("set up the workspace")))
        setUpCurrentWorkspace();
}

void WorkspaceTabs::setUpCurrentWorkspace()
{
    GraphicsScene *scene = currentScene();
    if (!scene)
        return;
    const int tab = m_parts.tabs->currentIndex();
    QString caption = m_parts.tabs->tabText(tab);
    QString picture;
    if (m_workspacePage && m_workspacePage(caption, picture)) {
        renameWorkspace(tab, caption);
        QString problem;
        if (!picture.isEmpty() && !scene->setBackgroundImage(picture, &problem))
            Prompt::warning(m_parts.dialogParent, tr("Error"),
                            tr("The picture %1 cannot be used:\n%2").arg(picture, problem));
        else if (!picture.isEmpty())
            emit writeUserActionLog(QStringLiteral("Workplace"),
                                    tr("Workspace %1: background picture %2").arg(caption, picture));
    }
    if (m_parts.connectionStatus)
        m_parts.connectionStatus->rebuild();
    enableSave();
    if (m_parts.elementProxy)
        m_parts.elementProxy->invalidate();
}

void WorkspaceTabs::renameWorkspace(int tab, const QString &caption)
{
    GraphicsScene *scene = sceneOf(tab);
    if (!scene)
        return;
    const QString before = m_parts.tabs->tabText(tab);
    if (before != caption)
        emit writeUserActionLog(QStringLiteral("Workplace"), tr("Workspace %1 renamed to %2").arg(before, caption));
    m_parts.tabs->setTabText(tab, caption);
    const bool current = tab == m_parts.tabs->currentIndex();
    // The filter takes the new caption before the row does, so the proxy never finds
    // the workspace's row unwanted and the tree's current row stays.
    if (current && m_parts.elementProxy)
        m_parts.elementProxy->workspaceFilter = caption;
    Node *root = scene->rootNode();
    root->setData(0, caption);
    if (m_parts.elements)
        m_parts.elements->refreshNode(root);
    if (Node *stateRoot = m_parts.twsStates ? m_parts.twsStates->rootNode() : nullptr) {
        for (Node *unitRow : qAsConst(stateRoot->children)) {
            if (unitRow->data(3).value<Node *>() != root)
                continue;
            unitRow->setData(2, caption);
            m_parts.twsStates->updateNode(unitRow);
            if (unitRow->twin && m_parts.elements) {
                unitRow->twin->setData(2, caption);
                m_parts.elements->updateNode(unitRow->twin);
            }
        }
    }
    for (GraphicsTalvik *talvik : talvikItemsOf(scene)) {
        Node *stateNode = talvik->site()->stateNode();
        talvik->site()->setSiteCaption(caption);
        if (m_parts.energizerStates) {
            m_parts.energizerStates->updateNode(stateNode);
            for (Node *row : qAsConst(stateNode->children))
                m_parts.energizerStates->updateNode(row);
        }
    }
    if (current) {
        if (m_parts.elementProxy)
            m_parts.elementProxy->invalidateFilter();
        filterPanels(caption);
    }
}

void WorkspaceTabs::deleteWorkspace()
{
    GraphicsScene *scene = currentScene();
    if (!scene || !mayEdit(tr("delete the workspace")))
        return;
    const int tab = m_parts.tabs->currentIndex();
    const QString name = m_parts.tabs->tabText(tab);
    const QString text = tr("The workplace labeled %1 will be deleted.\nIt cannot be recovered!").arg(name);
    if (Prompt::question(m_parts.dialogParent, tr("Warning"), text, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The answer took a turn of the event loop: the tab asked about may have gone.
    if (sceneOf(tab) != scene)
        return;
    emit writeUserActionLog(QStringLiteral("Workplace"), tr("Workspace %1 deleted").arg(name));
    removeWorkspace(tab);
}

void WorkspaceTabs::removeWorkspace(int tab)
{
    GraphicsScene *scene = sceneOf(tab);
    if (!scene)
        return;
    Node *root = scene->rootNode();
    returnActionsToTheirMaps(scene);
    returnLentNodes(scene);
    // Before the units go: they take their devices' nodes with them, which a panel
    // may be showing.
    emit workspaceAboutToBeEmptied(root);
    if (DataCenter *units = m_parts.dataCenter) {
        units->removeUnitsOfType(root, ControlUnitAbstract::TWNC);
        units->removeUnitsOfType(root, ControlUnitAbstract::TWS);
        units->removeUnitsOfType(root, ControlUnitAbstract::QX5);
    }
    // Held with the energizer states, the strip is rebuilt once, with them.
    if (m_parts.connectionStatus && !m_holdEnergizerStates)
        m_parts.connectionStatus->rebuild();
    releaseSites(scene);

    if (count() == 1) {
        scene->clear();
        scene->undoStack()->clear();
        // The cleared items leave their nodes to the tree, which lets them go now.
        if (TreeModel *elements = m_parts.elements) {
            if (root->childCount() > 0)
                elements->removeRows(0, root->childCount(), elements->indexFromNode(root));
        } else {
            qDeleteAll(root->children);
            root->children.clear();
        }
        const QString name = untitled(tab + 1);
        m_parts.tabs->setTabText(tab, name);
        root->setData(0, name);
        if (m_parts.elements)
            m_parts.elements->updateNode(root);
    } else {
        if (m_parts.elements)
            m_parts.elements->detachNode(root);
        // Unlinked, the root goes with its scene.
        root->setParent(nullptr);
        QWidget *page = m_parts.tabs->widget(tab);
        m_parts.tabs->removeTab(tab);
        delete scene;
        delete page;
    }
    rebuildEnergizerStates();
    enableSave();
}

// A workspace leaves the element tree before its units do: taken out unit by unit,
// each site would cost every view of the tree all the places it keeps (minutes for
// a thousand sites). The first tab's workspace stays in it, to be emptied there.
void WorkspaceTabs::removeAllWorkspaces()
{
    {
        const QScopedValueRollback<bool> held(m_holdEnergizerStates, true);
        for (int tab = count() - 1; tab >= 0; --tab) {
            if (tab > 0)
                takeOutOfElementTree(sceneOf(tab));
            removeWorkspace(tab);
        }
    }
    rebuildEnergizerStates();
}

void WorkspaceTabs::takeOutOfElementTree(GraphicsScene *scene)
{
    if (!scene)
        return;
    if (m_parts.elements)
        m_parts.elements->detachNode(scene->rootNode());
    scene->rootNode()->setParent(nullptr);
    scene->setNodeChangedCallback({});
    scene->setNodeRemovedCallback({});
    scene->setNodeInsertedCallback({});
}

void WorkspaceTabs::putIntoElementTree(GraphicsScene *scene)
{
    if (!scene || scene->rootNode()->isListed())
        return;
    TreeModel *elements = m_parts.elements;
    if (!elements) {
        scene->rootNode()->setParent(nullptr);
        return;
    }
    // In tab order: after the roots of the tabs before it that the tree lists.
    const int tab = m_parts.tabs->indexOf(pageOf(scene));
    int row = 0;
    for (int before = 0; before < tab; ++before) {
        if (GraphicsScene *other = sceneOf(before); other && other->rootNode()->isListed()
                                                   && other->rootNode()->parent() == elements->rootNode())
            row = other->rootNode()->row() + 1;
    }
    elements->insertNode(elements->rootNode(), row, scene->rootNode());
    connectElementTree(scene);
}

void WorkspaceTabs::settleUnboundLabels(GraphicsScene *scene)
{
    if (!scene)
        return;
    const QList<QGraphicsItem *> items = scene->everyItem();
    for (QGraphicsItem *item : items) {
        if (item->type() != MapItemType::Label)
            continue;
        auto *label = static_cast<GraphicsLabel *>(item);
        if (label->node() && label->node()->parent() == scene->rootNode())
            label->setVisualAlarmState(AlarmStatus::OK);
    }
}

QWidget *WorkspaceTabs::pageOf(const GraphicsScene *scene) const
{
    for (int tab = 0; tab < count(); ++tab) {
        if (sceneOf(tab) == scene)
            return m_parts.tabs->widget(tab);
    }
    return nullptr;
}

void WorkspaceTabs::connectElementTree(GraphicsScene *scene) const
{
    TreeModel *elements = m_parts.elements;
    if (!elements)
        return;
    scene->setNodeChangedCallback([elements](Node *node) { return elements->refreshNode(node); });
    scene->setNodeRemovedCallback([elements](Node *node) { elements->detachNode(node); });
    scene->setNodeInsertedCallback(
        [elements](Node *parent, int row, Node *node) { elements->insertNode(parent, row, node); });
}

// A site's alarm actions are the nodes of labels and lines, which their map items
// own: they go back under their own workspace's root before the units delete what
// hangs below the sites.
void WorkspaceTabs::returnActionsToTheirMaps(GraphicsScene *scene) const
{
    for (GraphicsTalvik *item : talvikItemsOf(scene)) {
        for (Node *device : qAsConst(item->node()->children)) {
            for (Node *sector : qAsConst(device->children)) {
                const QVector<Node *> actions = sector->children;
                for (Node *action : actions) {
                    auto *home = action->graphicsItem ? qobject_cast<GraphicsScene *>(action->graphicsItem->scene())
                                                      : nullptr;
                    if (!home)
                        continue;
                    Node *root = home->rootNode();
                    if (!(home->nodeRemoved(action) && home->nodeInserted(root, root->childCount(), action)))
                        action->moveTo(root, -1);
                }
            }
        }
    }
}

// What the workspace holds of other workspaces, and what it lent them, is settled
// before its items and root go with their nodes: a sensor in one of its taut-wire
// sectors goes back to its unit (a supervised site's sensor, wherever its unit is),
// and the node of one of its items that is an alarm action of another workspace's
// site leaves that site, to go with its item.
void WorkspaceTabs::returnLentNodes(GraphicsScene *scene) const
{
    Node *root = scene->rootNode();
    TreeModel *elements = m_parts.elements;
    const QList<QGraphicsItem *> items = scene->items();
    for (QGraphicsItem *item : items) {
        const GraphicsHelperClass *helper = GraphicsHelperClass::of(item);
        Node *node = helper ? helper->node() : nullptr;
        if (!node)
            continue;
        if (node->type == NodeType::TWSector) {
            const QVector<Node *> members = node->children;
            for (Node *member : members) {
                Node *home = member->type == NodeType::TWSensor ? AlarmActionEditor::sensorHome(member) : nullptr;
                if (!home)
                    continue;
                // Among its unit's sensors in their order again, whatever order the
                // sector holds them in.
                const int row = AlarmActionEditor::homeRow(home, member);
                if (elements) {
                    elements->detachNode(member);
                    member->setParent(nullptr);
                    elements->insertNode(home, row, member);
                } else {
                    member->moveTo(home, row);
                }
            }
        }
        if (node->isListed() && !root->isAncestorOf(node)) {
            if (elements)
                elements->detachNode(node);
            node->setParent(nullptr);
        }
    }
}

// The units are gone and took the site nodes out of the element tree; the nodes and
// the state rows are left to their sites, which go with the map. A site node taken
// out of the tree belongs to its item again, so that it goes with it.
void WorkspaceTabs::releaseSites(GraphicsScene *scene) const
{
    for (GraphicsTalvik *item : talvikItemsOf(scene)) {
        item->discardStateRows();
        Node *siteNode = item->node();
        if (siteNode && !siteNode->isListed())
            siteNode->setParent(nullptr);
    }
}

void WorkspaceTabs::filterPanels(const QString &workspaceName, const std::function<void()> &pause)
{
    if (m_parts.energizerPanel) {
        m_parts.energizerPanel->workspaceName = workspaceName;
        m_parts.energizerPanel->filtering();
    }
    for (SensorStatesPanel *panel : {m_parts.twsPanel, m_parts.twncPanel}) {
        if (panel) {
            if (pause)
                pause();
            panel->workspaceName = workspaceName;
            panel->filtering();
        }
    }
}

// Undo and Redo act on the workspace shown: they say what its stack holds, whatever
// the stacks of the workspaces behind do.
void WorkspaceTabs::followUndoStackOf(GraphicsScene *scene)
{
    disconnect(m_undoFollows);
    disconnect(m_redoFollows);
    const QUndoStack *stack = scene->undoStack();
    if (m_parts.undo) {
        m_parts.undo->setEnabled(stack->canUndo());
        m_undoFollows = connect(stack, &QUndoStack::canUndoChanged, m_parts.undo, &QAction::setEnabled);
    }
    if (m_parts.redo) {
        m_parts.redo->setEnabled(stack->canRedo());
        m_redoFollows = connect(stack, &QUndoStack::canRedoChanged, m_parts.redo, &QAction::setEnabled);
    }
}

void WorkspaceTabs::currentTabChanged(int index)
{
    followCurrentTab(index, {});
}

void WorkspaceTabs::followCurrentTab(int index, const std::function<void()> &pause)
{
    const QString name = m_parts.tabs->tabText(index);
    if (GraphicsScene *scene = sceneOf(index)) {
        followUndoStackOf(scene);
        if (m_parts.elementProxy) {
            m_parts.elementProxy->workspaceFilter = name;
            m_parts.elementProxy->invalidate();
            if (m_parts.treeView && m_parts.elements) {
                const QModelIndex row =
                    m_parts.elementProxy->mapFromSource(m_parts.elements->indexFromNode(scene->rootNode()));
                m_parts.treeView->expand(row);
                m_parts.treeView->setCurrentIndex(row);
            }
        }
    }
    if (pause)
        pause();
    filterPanels(name, pause);
    emit currentWorkspaceChanged(index);
}

void WorkspaceTabs::applyTextAlarmSettings()
{
    VelkorPalisor::Configuration *settings = theConfiguration;
    if (!settings)
        return;
    for (int tab = 0; tab < count(); ++tab) {
        if (GraphicsScene *scene = sceneOf(tab))
            applyTextAlarmSettingsTo(scene);
    }
    settings->saveSettings();
}

void WorkspaceTabs::applyTextAlarmSettingsTo(GraphicsScene *scene)
{
    if (const VelkorPalisor::Configuration *settings = theConfiguration) {
        scene->setTextAlarmMode(settings->textAlarmMode);
        scene->setTextAlarmColor(settings->textAlarmBGColorMode);
        scene->setAlarmCaption(settings->alarmCaption);
    }
}

bool WorkspaceTabs::runSiteSetupDialog(ControlUnitQX *unit)
{
    SetupDlgTalvikOrn dialog(*m_parts.rights, m_parts.dialogParent);
    connect(&dialog, &SetupDlgTalvikOrn::devicesEnabledChanged, this, &WorkspaceTabs::refilterEnabledDevices);
    connect(&dialog, &SetupDlgTalvikOrn::writeUserActionLog, this, &WorkspaceTabs::writeUserActionLog);
    if (m_parts.privilegedWindows)
        m_parts.privilegedWindows->add(&dialog, tr("site set-up"));
    return dialog.runSetup(unit);
}

void WorkspaceTabs::deleteScenes()
{
    QList<GraphicsScene *> scenes;
    for (int tab = 0; tab < count(); ++tab)
        scenes << sceneOf(tab);
    qDeleteAll(scenes);
}

bool WorkspaceTabs::runTautWireSetup(TautWireSetupDlg &dialog, SensorStatesPanel *panel)
{
    connect(&dialog, &TautWireSetupDlg::unitCreated, this, [this](ControlUnitAbstract *unit) {
        if (m_parts.unitWiring)
            m_parts.unitWiring->wire(unit);
    });
    connect(&dialog, &TautWireSetupDlg::enabledStatesChanged, this, [this, panel] {
        if (m_parts.elementProxy)
            m_parts.elementProxy->invalidateFilter();
        panel->invalidate();
    });
    if (m_parts.connectionStatus)
        connect(&dialog, &TautWireSetupDlg::unitsChanged, m_parts.connectionStatus, &ConnectionStatus::rebuild);
    connect(&dialog, &TautWireSetupDlg::unitsChanged, this, &WorkspaceTabs::tautWireUnitsChanged);
    connect(&dialog, &TautWireSetupDlg::writeUserActionLog, this, &WorkspaceTabs::writeUserActionLog);
    if (m_parts.privilegedWindows)
        m_parts.privilegedWindows->add(&dialog, tr("taut-wire set-up"));
    if (dialog.runSetup(currentScene()) < 0)
        return false;
    // The dialog's edits apply at once to the live units and nodes.
    if (dialog.changedWorkspace())
        enableSave();
    if (m_parts.connectionStatus)
        m_parts.connectionStatus->rebuild();
    return true;
}

void WorkspaceTabs::refilterEnabledDevices()
{
    if (m_parts.elementProxy)
        m_parts.elementProxy->invalidateFilter();
    if (m_parts.energizerPanel)
        m_parts.energizerPanel->invalidate();
}

void WorkspaceTabs::rebuildEnergizerStates(PanelFilter filter)
{
    TreeModel *states = m_parts.energizerStates;
    if (!states || m_holdEnergizerStates)
        return;
    states->detachAll();
    // The sites' rows join the tree as one insertion, each already showing its
    // workspace: the views lay the tree out once, whatever the number of sites.
    QVector<Node *> sites;
    for (int tab = 0; tab < count(); ++tab) {
        const QString workspace = m_parts.tabs->tabText(tab);
        for (GraphicsTalvik *item : talvikItemsOfTab(tab)) {
            EnergizerSite *site = item->site();
            if (!site || !site->stateNode())
                continue;
            site->setSiteCaption(workspace);
            sites << site->stateNode();
        }
    }
    states->appendNodes(states->rootNode(), sites);
    if (m_parts.energizerPanel && filter == PanelFilter::Now)
        m_parts.energizerPanel->filtering();
    if (m_parts.connectionStatus)
        m_parts.connectionStatus->rebuild();
}

void WorkspaceTabs::graphicsItemAdded(QGraphicsItem *item)
{
    if (!item)
        return;
    if (item->type() == MapItemType::Line) {
        if (m_parts.lineWidthCombo)
            static_cast<GraphicsLine *>(item)->setPenWidth(m_parts.lineWidthCombo->currentText().toInt());
        return;
    }
    if (item->type() != MapItemType::Talvik)
        return;
    auto *talvik = static_cast<GraphicsTalvik *>(item);
    auto *scene = qobject_cast<GraphicsScene *>(item->scene());
    // A site whose deletion was undone keeps the unit it had.
    if (!scene || !talvik->site() || talvik->site()->unit())
        return;
    auto *unit = new ControlUnitQX(talvik->site(), scene->rootNode(), nullptr);
    unit->stateModel = m_parts.energizerStates;
    unit->siteModel = m_parts.elements;
    unit->joinModels();
    if (m_parts.dataCenter)
        m_parts.dataCenter->addUnit(unit);
    rebuildEnergizerStates();
    if (m_parts.unitWiring)
        m_parts.unitWiring->wire(unit);
    if (m_siteSetup)
        m_siteSetup(unit);
}

void WorkspaceTabs::selectTreeNode(Node *node)
{
    if (!node || !m_parts.treeView || !m_parts.elements || !m_parts.elementProxy)
        return;
    m_parts.treeView->setCurrentIndex(m_parts.elementProxy->mapFromSource(m_parts.elements->indexFromNode(node)));
}
