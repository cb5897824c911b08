#pragma once

#include "map/AbstractGraphics.h"
#include "map/GraphicsHelperClass.h"
#include "map/LineHelper.h"
#include "map/MapItemType.h"

#include <QEvent>
#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>

class QGraphicsSceneMouseEvent;

// A rectangular map item of any map item type: the smallest thing the scene, the undo
// commands and the item base act on, until the real kinds carry their own tests.
class TestMapItem : public AbstractGraphics, public GraphicsHelperClass
{
    Q_OBJECT
public:
    explicit TestMapItem(int type = MapItemType::Label, int kind = 2);
    using AbstractGraphics::setItemSelected;

    int type() const override { return m_type; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void createWidgets() override { ++widgetSets; }

    int ticks = 0;
    int buttonStates = 0;
    int widgetSets = 0;

public slots:
    void timerTick(bool drawingState);
    void setBtnState(void *object);

private:
    int m_type;
};

// A fence line reduced to its points: position, points and the lightning mark.
class TestFenceLine : public LineHelper, public QGraphicsPathItem
{
public:
    TestFenceLine();

    int type() const override { return MapItemType::Line; }
    QList<QPointF> points() const override { return m_points; }
    void setPoints(const QList<QPointF> &points) override;
    void setLinePos(QPointF position) override { setPos(position); }
    void addPoint(QPointF point) override;
    void moveLastPoint(QPointF point) override;
    double firstSegmentLength() const override;
    void setFirstSegmentLength(double length) override;
    void setLineSelected(bool selected) override { setSelected(selected); }
    QGraphicsItem *icon() const override { return m_icon; }

private:
    QList<QPointF> m_points;
    QGraphicsPixmapItem *m_icon;

    void rebuildPath();
};

namespace MapTest {
// Delivers one mouse event to the scene as a view would, at a scene position.
void sendMouse(QGraphicsScene &scene, QEvent::Type type, QPointF scenePos);
// A press, a move to `to` and a release.
void drag(QGraphicsScene &scene, QPointF from, QPointF to);
void click(QGraphicsScene &scene, QPointF at);
// Drives a handle's scene event filter directly: press at the handle's centre, move
// by delta, release; positions in the handle's own coordinates.
void dragHandle(QGraphicsScene &scene, QGraphicsItem *handle, QPointF delta);
} // namespace MapTest
