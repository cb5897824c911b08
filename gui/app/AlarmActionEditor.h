#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <QString>

#include <functional>

class GraphicsScene;
class Node;
class PrivilegedWindows;
class QAbstractProxyModel;
class QAction;
class QMenu;
class QPoint;
class QTreeView;
class QWidget;
class RightsGate;
class TreeModel;

// The alarm actions and taut-wire sensors that hang below an element of the element
// tree: the tree's context menu, attaching actions through the action manager and
// sensors through the sensor chooser, and removing them with their audit lines.
//
// Every operation works on the tree's current row at the moment it acts: a row
// that a workspace change removed while a dialog was open receives nothing (and the
// sound-alarm copies made for it are dropped). A sound-alarm copy belongs to the
// element tree alone, so removing it deletes it.
class AlarmActionEditor : public QObject
{
    Q_OBJECT

public:
    struct Parts
    {
        QTreeView *treeView = nullptr;
        // What the tree view shows; its indexes map to `elements`.
        QAbstractProxyModel *elementProxy = nullptr;
        TreeModel *elements = nullptr;
        QAction *designMode = nullptr;
        QAction *deleteItem = nullptr;
        QAction *save = nullptr;
        QWidget *dialogParent = nullptr;
        std::function<GraphicsScene *()> currentScene;
        // Whether the logged-in user may attach and remove alarm actions.
        std::function<bool()> mayConnectActions;
        // Where the action manager is listed while open, for the lock to close it.
        PrivilegedWindows *privilegedWindows = nullptr;
        // Asked before actions are attached or removed.
        const RightsGate *rights = nullptr;
    };

    explicit AlarmActionEditor(const Parts &parts, QObject *parent = nullptr);

    // The element of the tree's current row; null without one.
    Node *currentElement() const;
    // Whether alarm actions may hang below `element`: a sector or gate of an
    // energizer, or a taut-wire sector.
    static bool carriesActions(const Node *element);
    // Where a taut-wire sensor taken out of a taut-wire sector belongs: a node
    // controller's sensor under its channel row ("Ch1" for the first of its two
    // element nodes), any other sensor under its unit's site node; null when its
    // state row is gone.
    static Node *sensorHome(const Node *sensor);
    static int homeRow(const Node *home, const Node *sensor);

    // Fills `menu` anew with the entries for the current row.
    void buildMenu(QMenu *menu);
    // Builds the menu and shows it at the tree view's point (nothing when empty).
    void showMenu(QMenu *menu, const QPoint &point);

    // Each of the four below first asks for `connect_visual_alarm`; a refusal is
    // shown and audited, and nothing moves.
    // Runs the action manager and hangs the chosen actions at row 0 of the current
    // element; on a row that carries no actions it says so and changes nothing.
    void showActionManager();
    // Inserts the chosen actions, each at row 0 of the element (so they end up in
    // reverse order); an element that carries no actions, or none: the copies are
    // dropped and nothing moves.
    void attachActions(Node *element, const QList<Node *> &actions);
    void selectSensor();
    // The current row, a taut-wire sensor in a taut-wire sector, goes back to its unit.
    void removeSensor();
    // The current row, an alarm action of a sector or gate, leaves it.
    void removeEnergAction();

signals:
    void writeUserActionLog(QString subject, QString message);
    // Actions of the element changed: its look is to be worked out again at once,
    // with the element's parent (the energizer) as the live display takes it.
    void elementActionsChanged(Node *elementParent);

private:
    bool mayConnect() const;
    QModelIndex currentSourceIndex() const;
    void expand(Node *element);
    void enableSave();
    GraphicsScene *scene() const;

    Parts m_parts;
};
