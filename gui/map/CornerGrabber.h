#pragma once

#include <QColor>
#include <QGraphicsItem>

// A small square handle on a map item: the eight resize handles of a rectangular item
// (corner 0..7) or the point handles of a fence line (corner = point index). The
// handle only paints and tracks its mouse state; the item that owns it watches its
// mouse events through Qt's scene event filter and does the resizing.
class CornerGrabber : public QGraphicsItem
{
public:
    CornerGrabber(QGraphicsItem *parent, int corner);

    int corner() const { return m_corner; }
    int mouseState() const { return m_mouseState; }
    void setMouseState(int state) { m_mouseState = state; }
    void setSize(double size);
    void setColor(const QColor &color);
    QColor color() const { return m_currentColor; }

    // The hover cursor of an item's handle; Qt::ArrowCursor for numbers above 7.
    static Qt::CursorShape cursorShape(int corner);

    QPointF mouseDownPosition() const { return {m_mouseDownX, m_mouseDownY}; }
    void setMouseDownPosition(const QPointF &position);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    double m_mouseDownX = 0;
    double m_mouseDownY = 0;
    QColor m_baseColor = Qt::black;
    QColor m_currentColor = Qt::black;
    int m_corner;
    int m_mouseState = 0;   // 0 released, 1 pressed, 2 moving
    double m_width = 6;
    double m_height = 6;
};
