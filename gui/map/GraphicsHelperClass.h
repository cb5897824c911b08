#pragma once

#include <QPointer>
#include <QString>
#include <QUuid>

class MapItemHost;
class Node;
class QDomDocument;
class QDomElement;
class QGraphicsItem;
class QGraphicsScene;

// What every map item carries beside its graphics base: name, uuid, kind, its own row
// in the element tree (Node), the visual alarm state with its blink flag, and the
// design-mode flag. Code holding a QGraphicsItem* reaches it through a cross cast
// (GraphicsHelperClass::of); an item for which the cast fails is not a map item.
//
// It is also what the scene, the undo steps and the workspace file know of a kind:
// each kind copies, saves, reads, names and wires itself through the virtuals below,
// so that adding a kind is adding its class (and its factory where items are made).
//
// Who owns the item's node: the element tree while the node hangs in it (a Node
// deletes its children). A node that hangs in no tree belongs to whoever holds the
// item: the scene for the items in it (clear() and the scene's destructor delete such
// nodes with the items), an undo step for an item it holds out of the scene
// (GraphicsScene::releaseItem takes the node out of the tree and deletes it with the
// item when the step is dropped). The item itself never deletes its node; a node
// left in the tree by a cleared scene no longer points at the item, and a scene is
// cleared before the tree its nodes hang in is emptied.
class GraphicsHelperClass
{
public:
    // The steady alarm look: shown in every blink phase, like state 0.
    static constexpr int steadyAlarmState = 9;

    GraphicsHelperClass();
    GraphicsHelperClass(const GraphicsHelperClass &) = delete;
    GraphicsHelperClass &operator=(const GraphicsHelperClass &) = delete;
    virtual ~GraphicsHelperClass();

    static GraphicsHelperClass *of(QGraphicsItem *item);

    // The clipboard copy, made outside any scene; null for a kind that is not copied.
    virtual QGraphicsItem *clone() const = 0;
    // The item's "Item" element of the workspace file, not yet attached.
    virtual QDomElement writeXml(QDomDocument &doc) const = 0;
    // Reads such an element into this fresh item, whose node already hangs in the
    // element tree (references to other elements are looked up there).
    virtual void readXml(const QDomElement &element) = 0;
    // The default name, "%1" standing for the first number no item of the kind has.
    virtual QString namePattern() const = 0;
    // Called each time the scene has added the item: the kind takes the scene's design
    // mode and what else it follows of the scene, and, when `connect` is true, starts
    // following the scene (an item back from undo keeps what it follows and its
    // widgets). The scene makes the connections to its signals itself.
    virtual void joinScene(MapItemHost &scene, bool connect) = 0;
    // The selection look: handles in design mode, or the fence line's own.
    virtual void setItemSelected(bool on) = 0;
    // Whether a double click on the item shows its parameters.
    virtual bool showsParamsOnDoubleClick() const { return false; }
    // Whether the kind shows its alarm state by blinking: one that does not is never
    // repainted by its scene's tick.
    virtual bool showsBlinking() const { return true; }

    // The item is deleted undoably from `scene`; called before it and its node leave.
    virtual void aboutToBeDeleted(MapItemHost &) {}
    // The deletion was undone: the item is back in its scene. Where its node hangs
    // again: under the workspace's root by default, null for nowhere.
    virtual Node *restoredParent(Node *workspaceRoot) const { return workspaceRoot; }
    virtual void deletionUndone() {}
    // The item goes for good; called before its node leaves the tree and both are
    // deleted.
    virtual void aboutToBeReleased(MapItemHost &) {}

    // Whether the item joined `scene` before and blinks with its phase: the scene
    // connects an item to its signals only the first time.
    bool follows(const MapItemHost &scene) const;

    QGraphicsItem *graphicsItem() const { return m_item; }
    Node *node() const { return m_node; }
    int itemKind() const { return m_kind; }
    Node *stateNode() const { return m_stateNode; }
    void setStateNode(Node *node) { m_stateNode = node; }

    // The map repaints an item only when it asks to be repainted: each setter of what
    // the item shows asks for it when the value changes.
    //
    // Whether the item shows now. A blinking item shows the blink phase of its scene
    // from the scene's next tick on: the tick does nothing to the item itself, so
    // that the blinking items of a large map cost the second nothing but the repaint
    // of those a view shows.
    int alarmVisible() const;
    // Shows or hides the item until its scene's next tick.
    void setAlarmVisible(int visible);
    int visualAlarmState() const { return m_visualAlarmState; }
    // A state that stops blinking shows the item at once.
    void setVisualAlarmState(int state);
    // States 0 and 9 stay visible; every other state follows the scene's blink phase
    // in a kind that shows blinking.
    bool blinks() const
    {
        return m_visualAlarmState != 0 && m_visualAlarmState != steadyAlarmState && showsBlinking();
    }
    // The blink step of an item that follows a tick of its own: shows or hides it
    // as the phase `drawingState` says.
    void followBlinkPhase(bool drawingState);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QUuid uuid() const { return m_uuid; }
    void setUuid(const QUuid &uuid);

    bool designMode() const { return m_designMode; }
    void setDesignMode(bool on);

    void writeCommonAttributes(QDomElement &element) const;
    void readCommonAttributes(const QDomElement &element);

protected:
    // Called by each kind's constructor.
    void setGraphicsItem(QGraphicsItem *item) { m_item = item; }
    void setItemKind(int kind) { m_kind = kind; }
    // What design mode changes on the item, before the flag is set: by default it
    // takes mouse input in design mode only.
    virtual void followDesignMode(bool on);
    // From the first call on, the item blinks with `scene`'s phase.
    void follow(MapItemHost &scene);
    // Asks the scene to repaint the item (none while it has no graphics part yet).
    void repaintItem() const;
    // Tells the scene holding the item that the operator selected it: a call, not a
    // connection per item, which weighed as much as a small item in a large file.
    void reportSelection() const;

private:
    quint64 sceneTicks() const;
    // The scene followed while it lives; null for none.
    const MapItemHost *followedScene() const;

    QPointer<QGraphicsScene> m_followedScene;
    const MapItemHost *m_host = nullptr;
    QGraphicsItem *m_item = nullptr;
    int m_kind = 0;
    int m_alarmVisible = 1;
    // The scene's tick count when m_alarmVisible was set.
    quint64 m_visibleSince = 0;
    int m_visualAlarmState = 8;   // OffLine until the owner sets a state
    QUuid m_uuid = QUuid::createUuid();
    QString m_name;
    Node *m_node;
    bool m_designMode = false;
    Node *m_stateNode = nullptr;
};
