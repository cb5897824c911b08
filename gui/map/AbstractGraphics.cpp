#include "gui/map/AbstractGraphics.h"

#include "gui/map/CornerGrabber.h"
#include "gui/map/MapItemHost.h"

#include <QGraphicsSceneMouseEvent>
#include <cmath>

namespace {
struct ResizeFactors
{
    int fx;
    int fy;
};

// How a handle's travel turns into growth: +1 where dragging toward larger
// coordinates shrinks the item (left and top edges), -1 where it grows it.
ResizeFactors resizeFactors(int corner)
{
    static constexpr ResizeFactors factors[] = {
        {+1, +1}, {-1, +1}, {-1, -1}, {+1, -1}, {0, -1}, {0, +1}, {+1, 0}, {-1, 0},
    };
    return corner >= 0 && corner < 8 ? factors[corner] : ResizeFactors{0, 0};
}

// The nearest integer, a half going toward plus infinity.
double nearestHalfUp(double v)
{
    return std::floor(v + 0.5);
}
} // namespace

AbstractGraphics::AbstractGraphics(QGraphicsItem *parent)
    : QGraphicsObject(parent)
{
}

// The handles are held both as shared pointers and as Qt child items; letting go of
// them first keeps Qt from deleting them a second time.
AbstractGraphics::~AbstractGraphics()
{
    hideGrabbers();
}

QPen AbstractGraphics::sharedPen()
{
    static const QPen pen(Qt::black, 1);
    return pen;
}

void AbstractGraphics::setPosition(QPointF position)
{
    m_position = position;
    setPos(position);
}

void AbstractGraphics::setPositionXY(double x, double y)
{
    setPosition(QPointF(x, y));
}

void AbstractGraphics::setWidth(double width)
{
    m_width = width;
    // Laid out after the size bookkeeping, so the handles follow the new edges.
    resizeBy(0, 0);
    layoutGrabbers();
}

void AbstractGraphics::setHeight(double height)
{
    m_height = height;
    resizeBy(0, 0);
    layoutGrabbers();
}

void AbstractGraphics::resizeBy(int dx, int dy)
{
    prepareGeometryChange();
    m_width += dx;
    m_height += dy;
    m_right = m_width - m_marginX;
    m_bottom = m_height - m_marginY;
    update();
}

void AbstractGraphics::setBackgroundColor(const QColor &color)
{
    if (color == m_backgroundColor)
        return;
    m_backgroundColor = color;
    update();
}

void AbstractGraphics::setBorderColor(const QColor &color)
{
    if (color == m_borderColor)
        return;
    m_borderColor = color;
    update();
}

QRectF AbstractGraphics::boundingRect() const
{
    return {0, 0, m_width, m_height};
}

MapItemHost *AbstractGraphics::host() const
{
    return MapItemHost::of(scene());
}

bool AbstractGraphics::snapping() const
{
    const MapItemHost *s = host();
    return m_snaps && s && s->snapToGrid();
}

QPointF AbstractGraphics::snapOffset(QPointF p) const
{
    if (!snapping())
        return {};
    const double grid = host()->gridSize();
    return {nearestHalfUp(p.x() / grid) * grid, nearestHalfUp(p.y() / grid) * grid};
}

CornerGrabber *AbstractGraphics::grabber(int corner) const
{
    return corner >= 0 && corner < m_grabbers.size() ? m_grabbers.at(corner).data() : nullptr;
}

void AbstractGraphics::setItemSelected(bool on)
{
    // Handles exist only in design mode (and need a scene to watch them through).
    const MapItemHost *s = host();
    if (on && s && s->isDesignMode())
        showGrabbers();
    else
        hideGrabbers();
    setFlag(ItemIsSelectable, true);
    setSelected(on);
}

void AbstractGraphics::showGrabbers()
{
    if (m_grabbers.isEmpty())
        m_grabbers.resize(m_grabberCount);
    for (int i = 0; i < m_grabbers.size(); ++i) {
        if (m_grabbers.at(i))
            continue;
        m_grabbers[i].reset(new CornerGrabber(this, i));
        m_grabbers.at(i)->installSceneEventFilter(this);
    }
    layoutGrabbers();
}

void AbstractGraphics::hideGrabbers()
{
    for (QSharedPointer<CornerGrabber> &handle : m_grabbers) {
        if (!handle)
            continue;
        handle->setParentItem(nullptr);
        handle.reset();
    }
    m_grabbers.clear();
}

void AbstractGraphics::layoutGrabbers()
{
    for (int i = 0; i < 4; ++i) {
        if (!grabber(i))
            return;
    }
    const double middleX = (m_left + m_right) / 2;
    const double middleY = (m_top + m_bottom) / 2;
    const QPointF places[] = {
        {m_left, m_top},  {m_right, m_top},  {m_right, m_bottom}, {m_left, m_bottom},
        {middleX, m_bottom}, {middleX, m_top}, {m_left, middleY},  {m_right, middleY},
    };
    const int placed = m_grabbers.size() > 4 ? qMin(8, int(m_grabbers.size())) : 4;
    for (int i = 0; i < placed; ++i) {
        if (CornerGrabber *handle = grabber(i))
            handle->setPos(places[i]);
    }
}

void AbstractGraphics::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mousePressEvent(event);
    event->accept();
    m_pressPosition = event->pos();
}

// Each move event carries the position relative to where the item stood before it,
// so the item travels by the mouse's travel since the previous event.
void AbstractGraphics::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseMoveEvent(event);
    // Only design mode edits the map; a site stays clickable in run mode, not movable.
    if (!m_movable || !inDesignMode())
        return;
    m_position += event->pos() - m_pressPosition;
    setPosition(m_position);
}

bool AbstractGraphics::inDesignMode() const
{
    const MapItemHost *s = host();
    return s && s->isDesignMode();
}

void AbstractGraphics::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    const QPointF snapped = inDesignMode() ? snapOffset(pos()) : QPointF();
    if (!snapped.isNull())
        setPositionXY(snapped.x(), snapped.y());
    QGraphicsObject::mouseReleaseEvent(event);
    event->accept();
    setFlag(ItemIsSelectable, true);
    setItemSelected(true);
    emit selected(this);
    // A call, not a connection per item: one weighed as much as a small item.
    if (MapItemHost *s = host())
        s->itemSelected(this);
}

QVariant AbstractGraphics::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemPositionChange) {
        if (MapItemHost *s = host())
            s->itemAboutToMove(this);
    }
    return QGraphicsObject::itemChange(change, value);
}

bool AbstractGraphics::sceneEventFilter(QGraphicsItem *watched, QEvent *event)
{
    auto *handle = dynamic_cast<CornerGrabber *>(watched);
    if (!handle)
        return false;
    switch (event->type()) {
    case QEvent::GraphicsSceneMousePress:
        handle->setMouseState(1);
        handle->setMouseDownPosition(static_cast<QGraphicsSceneMouseEvent *>(event)->pos());
        if (MapItemHost *s = host())
            s->recordItemState(this);
        return true;
    case QEvent::GraphicsSceneMouseRelease:
        handle->setMouseState(0);
        return true;
    case QEvent::GraphicsSceneMouseMove:
        handle->setMouseState(2);
        resizeFromHandle(*handle, static_cast<QGraphicsSceneMouseEvent *>(event)->pos());
        return true;
    default:
        return false;
    }
}

// Moves the item so that the edges away from the handle stay where they were.
void AbstractGraphics::shiftAwayFromHandle(int corner, int dW, int dH)
{
    const QPointF p = pos();
    switch (corner) {
    case 0:
        setPositionXY(int(p.x() - dW), int(p.y() - dH));
        break;
    case 1:
    case 5:
        setPositionXY(p.x(), int(p.y() - dH));
        break;
    case 3:
    case 6:
        setPositionXY(int(p.x() - dW), p.y());
        break;
    default:
        break;
    }
}

void AbstractGraphics::resizeFromHandle(const CornerGrabber &handle, QPointF eventPosition)
{
    const int corner = handle.corner();
    const ResizeFactors f = resizeFactors(corner);
    const QPointF down = handle.mouseDownPosition();
    double newWidth = int(int(down.x() - eventPosition.x()) * f.fx + m_width);
    double newHeight = int(int(down.y() - eventPosition.y()) * f.fy + m_height);
    newWidth = qMax<double>(newWidth, minimumSize);
    newHeight = qMax<double>(newHeight, minimumSize);
    const int dW = int(newWidth - m_width);
    const int dH = int(newHeight - m_height);

    if (!snapping()) {
        resizeBy(dW, dH);
        shiftAwayFromHandle(corner, dW, dH);
    } else {
        switch (corner) {
        case 0:
        case 5:
        case 6:
            resizeBy(0, 0);
            break;
        case 1:
            resizeBy(dW, 0);
            break;
        case 3:
            resizeBy(0, dH);
            break;
        default:
            resizeBy(dW, dH);
            break;
        }
        const QPointF p = pos();
        const double w = m_width;
        const double h = m_height;
        shiftAwayFromHandle(corner, dW, dH);
        if (corner == 2 || corner == 4 || corner == 7) {
            // The snapped edges stop 5 pixels short of the grid line.
            const QPointF t = snapOffset(QPointF(x() + m_width, y() + m_height));
            if (!t.isNull()) {
                setWidth(t.x() - x() - 5);
                setHeight(t.y() - y() - 5);
            }
        } else {
            // The top-left corner lands on the grid; right and bottom stay put.
            const QPointF from = pos();
            const QPointF s = snapOffset(from);
            setWidth(p.x() + w - s.x());
            setHeight(p.y() + h - s.y());
            setPositionXY(s.x(), s.y());
            if (corner == 3) {
                const QPointF t = snapOffset(QPointF(from.x(), p.y() + h));
                setHeight(t.y() - y() - 5);
            } else if (corner == 1) {
                const QPointF t = snapOffset(QPointF(p.x() + w, from.y()));
                setWidth(t.x() - x() - 5);
            }
        }
    }
    layoutGrabbers();
    update();
}
