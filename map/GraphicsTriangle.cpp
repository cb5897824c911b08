/*
 * Draws an upright triangle marker inside its drawn rectangle, and copies, saves and loads it.
 * Painting takes its outline from corners(), so the figure follows that rectangle. Cloning and
 * both XML directions leave the shape data to the inherited helpers, and the only thing added here
 * is the item type "Triangle".
 */
#include "map/GraphicsTriangle.h"

#include "map/MapItemType.h"
#include "model/Node.h"

#include <QDomDocument>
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
    // A rectangle at left 10, top 0, 40 wide and 30 high gives (30, 0), (10, 30) and (50, 30).
    const QRectF r = drawnRect();
    return QPolygonF({QPointF(r.left() + r.width() / 2, r.top()), r.bottomLeft(), r.bottomRight()});
}

void GraphicsTriangle::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    m_pen.setColor(m_borderColor);
    m_pen.setStyle(Qt::SolidLine);
    painter->setPen(m_pen);
    if (!alarmVisible())
        return;
    painter->setBrush(QBrush(m_backgroundColor, Qt::SolidPattern));
    painter->drawPolygon(corners());
}

GraphicsTriangle *GraphicsTriangle::clone() const
{
    auto *copy = new GraphicsTriangle;
    copyShapeTo(*copy);
    return copy;
}

QDomElement GraphicsTriangle::writeXml(QDomDocument &doc) const
{
    QDomElement element = doc.createElement(QStringLiteral("Item"));
    writeCommonAttributes(element);
    element.setAttribute(QStringLiteral("itemType"), QStringLiteral("Triangle"));
    writeShapeAttributes(element);
    return element;
}

void GraphicsTriangle::readXml(const QDomElement &element)
{
    readCommonAttributes(element);
    readShapeAttributes(element);
}
