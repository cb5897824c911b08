#pragma once

#include <QColor>
#include <QString>

class GraphicsCircle;
class Node;
class QGraphicsItem;
class QGraphicsScene;
struct CommandAction;

// What a map item asks of the map scene that holds it: the scene's modes and looks,
// its element tree, and the gestures and clicks the item reports. The items know
// the scene only through this, so that the scene may know every kind of item
// without the kinds knowing it back.
class MapItemHost
{
public:
    // The host behind an item's scene; null for none, or for a scene that holds no map.
    static MapItemHost *of(QGraphicsScene *scene);

    virtual ~MapItemHost();

    // The scene itself: an item that follows its host keeps a guarded pointer to it,
    // as an item taken out of the scene may outlive it.
    virtual QGraphicsScene *hostScene() = 0;

    virtual bool isDesignMode() const = 0;
    virtual bool snapToGrid() const = 0;
    virtual int gridSize() const = 0;
    virtual int handleSize() const = 0;
    virtual bool attachToLine() const = 0;
    // Whether the items' embedded widgets are left out until the scene is shown.
    virtual bool widgetsDeferred() const = 0;
    virtual int nameColumn() const = 0;
    // The phase that blinking items show, and the ticks that turned it so far.
    virtual bool blinkPhase() const = 0;
    virtual quint64 blinkTicks() const = 0;
    // The look of a text label in alarm.
    virtual QString alarmCaption() const = 0;
    virtual int textAlarmMode() const = 0;
    virtual QColor textAlarmColor() const = 0;

    virtual Node *rootNode() const = 0;
    // Announced changes of the element tree; false when nobody announces them, and
    // the caller moves the node itself.
    virtual bool nodeRemoved(Node *node) const = 0;
    virtual bool nodeInserted(Node *parent, int row, Node *node) const = 0;
    virtual void moveSectorMembersOut(Node *sectorNode) const = 0;
    virtual void listSector(GraphicsCircle *sector) = 0;
    virtual void unlistSector(GraphicsCircle *sector) = 0;

    // The operator selected the item; null for none.
    virtual void itemSelected(QGraphicsItem *item) = 0;
    // A gesture on the item starts: its place and size before it, for the undo step.
    virtual void recordItemState(QGraphicsItem *item) = 0;
    virtual void itemAboutToMove(QGraphicsItem *item) = 0;
    // An action button was clicked in run mode: its command goes to the controller.
    virtual void sendButtonCommand(CommandAction &action) = 0;
};
