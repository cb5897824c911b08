/*
 * Draws one handle and gives it the hover look. Hovering turns it red and sets an application-wide
 * cursor; leaving brings back the base colour and the earlier cursor. Press and move are ignored
 * and release is accepted.
 */
#include "gui/map/CornerGrabber.h"

#include <QApplication>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

CornerGrabber::CornerGrabber(QGraphicsItem *parent, int corner)
    : QGraphicsItem(parent)
    , m_corner(corner)
{
    setAcceptHoverEvents(true);
}

void CornerGrabber::setSize(double size)
{
    // The scene must hear of the change before boundingRect() starts to give the new size, or it
    // would keep looking for the handle in its old area.
    prepareGeometryChange();
    m_width = size;
    m_height = size;
}

void CornerGrabber::setColor(const QColor &color)
{
    m_baseColor = color;
    m_currentColor = color;
}

Qt::CursorShape CornerGrabber::cursorShape(int corner)
{
    // Diagonals for 0 to 3, vertical for 4 and 5, horizontal for 6 and 7; negative numbers get the
    // arrow too.
    static constexpr Qt::CursorShape shapes[] = {
        Qt::SizeFDiagCursor, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor, Qt::SizeBDiagCursor,
        Qt::SizeVerCursor,   Qt::SizeVerCursor,   Qt::SizeHorCursor,   Qt::SizeHorCursor,
    };
    return corner >= 0 && corner < 8 ? shapes[corner] : Qt::ArrowCursor;
}

void CornerGrabber::setMouseDownPosition(const QPointF &position)
{
    m_mouseDownX = position.x();
    m_mouseDownY = position.y();
}

QRectF CornerGrabber::boundingRect() const
{
    return {0, 0, m_width, m_height};
}

void CornerGrabber::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->fillRect(boundingRect(), m_currentColor);
}

void CornerGrabber::hoverEnterEvent(QGraphicsSceneHoverEvent *)
{
    m_currentColor = Qt::red;
    // Handles numbered 8 and up turn red but set no cursor.
    if (m_corner >= 0 && m_corner < 8)
        QApplication::setOverrideCursor(cursorShape(m_corner));
    update();
}

void CornerGrabber::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    m_currentColor = m_baseColor;
    QApplication::restoreOverrideCursor();
    update();
}

// The owning item's scene event filter does the real work; the handle only lets the
// release end its grab.
void CornerGrabber::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    event->ignore();
}

void CornerGrabber::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    event->ignore();
}

void CornerGrabber::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
}
