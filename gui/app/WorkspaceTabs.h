#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>

#include <functional>

class ConnectionStatus;
class ControlUnitQX;
class DataCenter;
class ElementTreeProxyModel;
class GraphicsScene;
class GraphicsTalvik;
class Node;
class PrivilegedWindows;
class QAction;
class QComboBox;
class QGraphicsItem;
class QGraphicsView;
class QTabWidget;
class QTreeView;
class RightsGate;
class SensorStatesPanel;
class StatesQX5_Widget;
class TautWireSetupDlg;
class TimerUnit;
class TreeModel;
class UnitWiring;

namespace Ui {
class MainWindow;
}

// The workspace tabs of the main window: one tab per workspace, each a page showing
// one GraphicsScene through a view made when first needed. The scene's root Node
// (name in column 0, uuid text in column 2) hangs under the element tree's root.
// Creates, wires, names, switches and deletes the tabs, gives a site drawn on a map
// its control unit, rebuilds the energizer-state tree from the sites of all tabs and
// pushes the text-alarm settings into every scene.
//
// There is always at least one tab once the first is added: deleting the only one
// empties and renames it and keeps its uuid.
//
// Adding, setting up and deleting a workspace, and every edit on a map, ask at their
// point of effect whether the workspaces may be edited now (design mode and
// `edit_workspace`); adding, renaming and deleting a workspace are audited.
class WorkspaceTabs : public QObject
{
    Q_OBJECT

public:
    // What the tabs work with; all owned elsewhere and alive as long as the tabs.
    struct Parts
    {
        QTabWidget *tabs = nullptr;
        QTreeView *treeView = nullptr;
        QAction *undo = nullptr;
        QAction *redo = nullptr;
        QAction *deleteItem = nullptr;
        QAction *save = nullptr;
        QAction *selectObject = nullptr;
        QAction *designMode = nullptr;
        TreeModel *elements = nullptr;
        TreeModel *energizerStates = nullptr;
        TreeModel *twsStates = nullptr;
        ElementTreeProxyModel *elementProxy = nullptr;
        DataCenter *dataCenter = nullptr;
        ConnectionStatus *connectionStatus = nullptr;
        StatesQX5_Widget *energizerPanel = nullptr;
        SensorStatesPanel *twsPanel = nullptr;
        SensorStatesPanel *twncPanel = nullptr;
        QComboBox *lineWidthCombo = nullptr;
        const UnitWiring *unitWiring = nullptr;
        // Parent of the questions and messages.
        QWidget *dialogParent = nullptr;
        // Whether the workspaces may be edited now for the effect named (refusals are
        // the gate's to tell); unset, they may.
        std::function<bool(const QString &effect)> mayEdit;
        // Where the site set-up dialog is listed while open, for the lock to close it.
        PrivilegedWindows *privilegedWindows = nullptr;
        // What the site set-up dialog asks before it applies a change.
        const RightsGate *rights = nullptr;
    };

    // The set-up of a site just drawn: asks for its address and name and connects it.
    using SiteSetup = std::function<void(ControlUnitQX *unit)>;
    // The workspace page: caption in and out, picture path out (empty for none);
    // false when cancelled.
    using WorkspacePage = std::function<bool(QString &caption, QString &picture)>;

    WorkspaceTabs(const Parts &parts, QObject *parent = nullptr);
    // The main window form's tab widget, element tree view and actions; the models,
    // panels, registry and wiring are the caller's to add.
    static Parts formParts(Ui::MainWindow &ui);

    // The defaults run the set-up dialog and the workspace page of CommonDlg.
    void setSiteSetup(SiteSetup setup) { m_siteSetup = std::move(setup); }
    void setWorkspacePage(WorkspacePage page) { m_workspacePage = std::move(page); }

    // The scheduler's tick flips the blink phase of every scene, present and later.
    void setTickSource(TimerUnit *timer);

    int count() const;
    // Every reach for a tab's scene or view goes through these (or the page's own,
    // WorkspaceTabPage::sceneIn and viewIn, below the tabs): a tab's view is made when
    // first needed, and asking for it makes it.
    static GraphicsScene *sceneIn(const QTabWidget *tabs, int tab);
    static QGraphicsView *viewIn(const QTabWidget *tabs, int tab);
    GraphicsScene *sceneOf(int tab) const;
    QGraphicsView *viewAt(int tab) const;
    GraphicsScene *currentScene() const;
    // The energizer-controller sites of a scene, in its descending stacking order.
    static QList<GraphicsTalvik *> talvikItemsOf(const GraphicsScene *scene);
    QList<GraphicsTalvik *> talvikItemsOfTab(int tab) const;

    // Removes the tab's units, then the tab, without asking (the only tab is emptied
    // and renamed instead, keeping its uuid).
    void removeWorkspace(int tab);
    // The same for every tab, the last first: what is left is the first tab, emptied.
    void removeAllWorkspaces();
    // While a workspace is filled in bulk its root is out of the element tree, with
    // no tree callbacks: nodes are linked without announcing each one. Putting it
    // back announces the whole workspace as one row, in tab order.
    void takeOutOfElementTree(GraphicsScene *scene);
    void putIntoElementTree(GraphicsScene *scene);
    // Labels that stand for no element show the normal look: the off-line state a
    // map item starts in would blink as a fault for the whole run.
    static void settleUnboundLabels(GraphicsScene *scene);
    // How the energizer panel follows a rebuild of its tree: filtered at once, or
    // by the tab change its caller makes right after (which filters every panel;
    // filtered twice, a tree of a thousand sites costs twice).
    enum class PanelFilter { Now, WithTheTabChange };
    // What currentTabChanged does, with `pause` called between the filtering of the
    // element tree and of each state panel, for a caller that breaks a long work up.
    void followCurrentTab(int index, const std::function<void()> &pause);

public slots:
    // A new tab, made current; an empty caption becomes "Untitled N" with N the
    // number of tabs it makes.
    void addWorkspace(const QString &caption);
    // The same, left behind the current tab: a file's workspaces are read into tabs
    // that no one sees until they are chosen, and their widgets wait until then.
    void appendWorkspace(const QString &caption);
    // A workspace added by the operator: an unsaved change, named on the workspace page.
    void newWorkspace();
    // Asks first; removes the current workspace's units, then its tab (the only tab is
    // emptied and renamed instead).
    void deleteWorkspace();
    void workspaceSetup();
    // The tab's text, its root node and the Workspace column of its units' and sites'
    // state rows take `caption`; the element tree and the state panels, which show the
    // current workspace by its caption, keep showing it.
    void renameWorkspace(int tab, const QString &caption);
    void currentTabChanged(int index);
    void applyTextAlarmSettings();
    void rebuildEnergizerStates(PanelFilter filter = PanelFilter::Now);
    void graphicsItemAdded(QGraphicsItem *item);
    void selectTreeNode(Node *node);
    // The energizer-site set-up: with the unit of a site just drawn, or without one to
    // choose any site. The views of enabled devices filter again after each change.
    // False when the user may not set up sites.
    bool runSiteSetupDialog(ControlUnitQX *unit);
    // A taut-wire set-up dialog for the current workspace: the units it creates are
    // wired, its enabling refilters the element tree and `panel`, and the
    // connection strip follows its units. False when the user may not set them up.
    bool runTautWireSetup(TautWireSetupDlg &dialog, SensorStatesPanel *panel);
    // Deletes the scene of every tab, with its map items; for the window's teardown,
    // after the control units that point at the items have gone.
    void deleteScenes();

signals:
    void mousePos(QPointF pos);
    void textItemChanged(QGraphicsItem *item);
    void showParams(QGraphicsItem *item);
    // Before the items and nodes below the workspace root are destroyed, for whoever
    // holds a pointer into them (property panels, clipboard).
    void workspaceAboutToBeEmptied(Node *workspaceRoot);
    // After currentTabChanged has filtered the tree and the panels.
    void currentWorkspaceChanged(int index);
    // A set-up dialog added, removed, enabled or disabled a taut-wire unit.
    void tautWireUnitsChanged();
    void writeUserActionLog(QString subject, QString message);

protected:
    // A view's first showing embeds its scene's widgets.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The alarm-text settings on one scene; a new workspace takes them without the
    // settings being saved again.
    void applyTextAlarmSettingsTo(GraphicsScene *scene);
    GraphicsScene *createScene(const QString &caption);
    void connectOperatorSignals(GraphicsScene *scene);
    void followUndoStackOf(GraphicsScene *scene);
    // The map items a press places, by insert mode (GraphicsScene::ItemFactories).
    QHash<int, std::function<QGraphicsItem *()>> makeItemFactories() const;
    // Flips the blink phase of every scene.
    void tick();
    void connectElementTree(GraphicsScene *scene) const;
    QWidget *pageOf(const GraphicsScene *scene) const;
    void returnActionsToTheirMaps(GraphicsScene *scene) const;
    void returnLentNodes(GraphicsScene *scene) const;
    void releaseSites(GraphicsScene *scene) const;
    // `pause`, when given, is called between two panels.
    void filterPanels(const QString &workspaceName, const std::function<void()> &pause = {});
    bool mayEdit(const QString &effect) const;
    // The workspace page for the current tab: its caption and background picture.
    void setUpCurrentWorkspace();
    void refilterEnabledDevices();
    void enableSave();
    QString untitled(int number) const;

    Parts m_parts;
    // Shared by every scene.
    const QHash<int, std::function<QGraphicsItem *()>> m_itemFactories = makeItemFactories();
    SiteSetup m_siteSetup;
    WorkspacePage m_workspacePage;
    // The current workspace's undo stack to the Undo and Redo actions.
    QMetaObject::Connection m_undoFollows;
    QMetaObject::Connection m_redoFollows;
    // The energizer-state tree is rebuilt once all tabs are gone, not once per tab.
    bool m_holdEnergizerStates = false;
};
