/*
 * Supplies what is specific to a triangle marker: its type, outline, name pattern and XML tag.
 * Size, colours, dragging and attribute handling come from MarkerItem.
 */
#include "gui/map/GraphicsTriangle.h"

#include "base/model/Node.h"
#include "gui/map/MapItemType.h"

#include <QDomElement>
#include <QPainter>

GraphicsTriangle::GraphicsTriangle()
    : MarkerItem(NodeType::Triangle)
{
    // Only now does the item answer with its own type.
    setDesignMode(false);
}

int GraphicsTriangle::type() const
{
    return MapItemType::Triangle;
}

QPolygonF GraphicsTriangle::corners() const
{
    const QRectF r = drawnRect();
    // For a drawn rectangle at (3, 3) sized 40 by 40, the corners are (23, 3), (3, 43) and (43,
    // 43).
    return QPolygonF({QPointF(r.left() + r.width() / 2, r.top()), r.bottomLeft(), r.bottomRight()});
}

void GraphicsTriangle::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // A false result means the marker is hidden and nothing may be drawn.
    if (beginPaint(painter))
        painter->drawPolygon(corners());
}

QString GraphicsTriangle::namePattern() const
{
    return QStringLiteral("triangle%1");
}

GraphicsTriangle *GraphicsTriangle::clone() const
{
    // The copy starts with constructor defaults and takes over only colours, size and a shifted
    // position. The caller places it in a scene.
    auto *copy = new GraphicsTriangle;
    copyShapeTo(*copy);
    return copy;
}

QDomElement GraphicsTriangle::writeXml(QDomDocument &doc) const
{
    return shapeElement(doc, QStringLiteral("Triangle"));
}

void GraphicsTriangle::readXml(const QDomElement &element)
{
    readShapeAttributes(element);
}
