/*
 * Map items for tests, with helpers that feed them mouse input without a view. Both items enter
 * themselves as the graphics item of their helper base and of their node, so that code starting
 * from the node reaches the item. The fence line's shape follows from its point list: each change
 * of the points ends in rebuildPath(), which derives the hit band and the icon's place.
 */
#include "MapTestItems.h"

#include "model/Node.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QtMath>

// `type` is only what type() returns, while `kind` goes to both the item kind and the node's type,
// which keeps those two equal.
TestMapItem::TestMapItem(int type, int kind)
    : m_type(type)
{
    setGraphicsItem(this);
    setItemKind(kind);
    node()->type = kind;
    node()->graphicsItem = this;
}

void TestMapItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (alarmVisible())
        painter->fillRect(boundingRect(), backgroundColor());
}

void TestMapItem::timerTick(bool drawingState)
{
    ++ticks;
    followBlinkPhase(drawingState);
}

void TestMapItem::setBtnState(void *)
{
    ++buttonStates;
}

TestFenceLine::TestFenceLine()
    : m_icon(new QGraphicsPixmapItem(QPixmap(16, 16), this))
{
    setGraphicsItem(this);
    setItemKind(NodeType::Line);
    setVisualAlarmState(0);
    node()->type = NodeType::Line;
    node()->graphicsItem = this;
    setFlag(ItemIsSelectable);
}

void TestFenceLine::setPoints(const QList<QPointF> &points)
{
    m_points = points;
    rebuildPath();
}

void TestFenceLine::addPoint(QPointF point)
{
    m_points.append(point);
    rebuildPath();
}

void TestFenceLine::moveLastPoint(QPointF point)
{
    if (m_points.isEmpty())
        return;
    m_points.last() = point;
    rebuildPath();
}

double TestFenceLine::firstSegmentLength() const
{
    return m_points.size() < 2 ? 0 : QLineF(m_points.at(0), m_points.at(1)).length();
}

// Moves only the second point, along the segment's direction; the first point and those after the
// second stay. With points (0,0) and (3,4), a length of 10 puts the second at (6,8). Two equal
// points have no direction to follow, so they are left alone.
void TestFenceLine::setFirstSegmentLength(double length)
{
    if (m_points.size() < 2 || m_points.at(0) == m_points.at(1))
        return;
    QLineF segment(m_points.at(0), m_points.at(1));
    segment.setLength(length);
    m_points[1] = segment.p2();
    rebuildPath();
}

void TestFenceLine::rebuildPath()
{
    QPainterPath path;
    if (!m_points.isEmpty())
        path.addPolygon(QPolygonF(m_points.toVector()));
    // A wide hit band, so that a click on a point finds the line.
    QPainterPathStroker stroker;
    // The stroke reaches 5 units to either side, so a line from (0,0) to (100,0) is also hit at
    // (50,4).
    stroker.setWidth(10);
    setPath(stroker.createStroke(path));
    // The icon is a child item, so this is in the line's own coordinates: a first point of (10,10)
    // puts it at (15,12). Without points it keeps its last place.
    if (!m_points.isEmpty())
        m_icon->setPos(m_points.first() + QPointF(5, 2));
}

namespace MapTest {
void sendMouse(QGraphicsScene &scene, QEvent::Type type, QPointF scenePos)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(scenePos);
    event.setButton(Qt::LeftButton);
    // A release reports no button as still held, though button() names the left one as its cause.
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
    event.setButtonDownScenePos(Qt::LeftButton, scenePos);
    event.setLastScenePos(scenePos);
    event.setModifiers(QGuiApplication::keyboardModifiers());
    // Delivery is synchronous, so the event can live on the stack and its handlers have run when
    // this returns.
    QApplication::sendEvent(&scene, &event);
}

void drag(QGraphicsScene &scene, QPointF from, QPointF to)
{
    sendMouse(scene, QEvent::GraphicsSceneMousePress, from);
    sendMouse(scene, QEvent::GraphicsSceneMouseMove, to);
    sendMouse(scene, QEvent::GraphicsSceneMouseRelease, to);
}

void click(QGraphicsScene &scene, QPointF at)
{
    sendMouse(scene, QEvent::GraphicsSceneMousePress, at);
    sendMouse(scene, QEvent::GraphicsSceneMouseRelease, at);
}

void dragHandle(QGraphicsScene &scene, QGraphicsItem *handle, QPointF delta)
{
    // With a delta of (10,0) the press is at (3,3), the move and the release at (13,3).
    const QPointF down(3, 3);
    for (const auto &[type, at] : {std::pair{QEvent::GraphicsSceneMousePress, down},
                                   std::pair{QEvent::GraphicsSceneMouseMove, down + delta},
                                   std::pair{QEvent::GraphicsSceneMouseRelease, down + delta}}) {
        QGraphicsSceneMouseEvent event(type);
        event.setPos(at);
        event.setButton(Qt::LeftButton);
        scene.sendEvent(handle, &event);
    }
}
} // namespace MapTest
