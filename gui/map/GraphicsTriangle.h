#pragma once

#include "gui/map/MarkerItem.h"

class QDomDocument;
class QDomElement;

// A marker triangle of the site map, standing on its base inside the inner rectangle.
class GraphicsTriangle : public MarkerItem
{
    Q_OBJECT
public:
    GraphicsTriangle();

    int type() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    // Apex, left and right base corner, in item coordinates.
    QPolygonF corners() const;

    GraphicsTriangle *clone() const override;
    QDomElement writeXml(QDomDocument &doc) const override;
    QString namePattern() const override;
    void readXml(const QDomElement &element) override;
};
