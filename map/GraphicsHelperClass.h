#pragma once

#include <QString>
#include <QUuid>

class Node;
class QDomElement;
class QGraphicsItem;

// What every map item carries beside its graphics base: name, uuid, kind, its own row
// in the element tree (Node), the visual alarm state with its blink flag, and the
// design-mode flag. Code holding a QGraphicsItem* reaches it through a cross cast
// (GraphicsHelperClass::of); an item for which the cast fails is not a map item.
//
// The item creates its Node; the element tree owns it once the item has joined its
// scene, so the item never deletes it.
class GraphicsHelperClass
{
public:
    // The steady alarm look: shown in every blink phase, like state 0.
    static constexpr int steadyAlarmState = 9;

    GraphicsHelperClass();
    GraphicsHelperClass(const GraphicsHelperClass &) = delete;
    GraphicsHelperClass &operator=(const GraphicsHelperClass &) = delete;

    static GraphicsHelperClass *of(QGraphicsItem *item);

    QGraphicsItem *graphicsItem() const { return m_item; }
    Node *node() const { return m_node; }
    int itemKind() const { return m_kind; }
    Node *stateNode() const { return m_stateNode; }
    void setStateNode(Node *node) { m_stateNode = node; }

    int alarmVisible() const { return m_alarmVisible; }
    void setAlarmVisible(int visible) { m_alarmVisible = visible; }
    int visualAlarmState() const { return m_visualAlarmState; }
    void setVisualAlarmState(int state) { m_visualAlarmState = state; }
    // The blink step of every kind's timerTick: states 0 and 9 stay visible, every
    // other state follows the scene's blink phase.
    void followBlinkPhase(bool drawingState);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QUuid uuid() const { return m_uuid; }
    void setUuid(const QUuid &uuid);

    bool designMode() const { return m_designMode; }
    void setDesignMode(bool on);
    void setItemSelected(bool on);

    void writeCommonAttributes(QDomElement &element) const;
    void readCommonAttributes(const QDomElement &element);

protected:
    // Called by each kind's constructor.
    void setGraphicsItem(QGraphicsItem *item) { m_item = item; }
    void setItemKind(int kind) { m_kind = kind; }

private:
    QGraphicsItem *m_item = nullptr;
    int m_kind = 0;
    int m_alarmVisible = 1;
    int m_visualAlarmState = 8;   // OffLine until the owner sets a state
    QUuid m_uuid = QUuid::createUuid();
    QString m_name;
    Node *m_node;
    bool m_designMode = false;
    Node *m_stateNode = nullptr;
};
