#pragma once

#include "base/files/XmlNamespaces.h"
#include "gui/map/LineHelper.h"

#include <QGraphicsPolygonItem>
#include <QPen>
#include <QSharedPointer>
#include <QVector>

class CornerGrabber;
class MapItemHost;
class QDomDocument;
class QDomElement;
class QGraphicsPixmapItem;

// The fence line of the site map: an open polyline through the operator's points with
// a lightning mark at its first point. It shows the alarm state of the fence zone or
// gate it stands for in its colour, steadily or blinking with the scene's blink phase.
// In design mode it is dragged as a whole, and each point through its own handle.
//
// Its shape is a hit polygon of small squares around the points plus the mark's area,
// so that a click near a point or on the mark finds the line but one between two
// distant points does not.
class GraphicsLine : public QGraphicsPolygonItem, public LineHelper
{
public:
    GraphicsLine();
    ~GraphicsLine() override;

    int type() const override;
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void setPenWidth(int width);
    int penWidth() const { return m_pen.width(); }
    QColor lineColor() const { return m_lineColor; }
    // The colour is taken only on a map scene; elsewhere the line is grey. Only what is
    // painted: a save keeps writing the configured colour.
    void setVisualAlarm(int state, const QColor &color);
    // The colour the line was given (chosen, read or copied), which a save and a copy
    // take whatever its zone's state paints now.
    QColor configuredColor() const { return m_configuredColor; }
    // Gives the line its colour, painted as setVisualAlarm paints until a state paints
    // another.
    void setConfiguredColor(const QColor &color);

    QList<QPointF> points() const override { return m_points; }
    void setPoints(const QList<QPointF> &points) override;
    void setLinePos(QPointF position) override;
    void setPositionXY(double x, double y);
    void addPoint(QPointF point) override;
    void moveLastPoint(QPointF point) override;
    double firstSegmentLength() const override;
    void setFirstSegmentLength(double length) override;
    void setLineSelected(bool selected) override;
    QGraphicsItem *icon() const override;

    QPolygonF hitPolygon() const { return m_hitPolygon; }
    CornerGrabber *handle(int index) const;

    GraphicsLine *clone() const override;
    QDomElement writeXml(QDomDocument &doc) const override;
    void readXml(const QDomElement &element) override;
    // Takes the points of the line's element from its text (UTF-8, well-formed), as
    // readXml takes them from a document: a line may hold as many points as a file
    // has elements, and a document of them weighs some fifty times their text.
    // `names` says which children are the station's and holds the prefixes declared
    // around the element in its file.
    void readPoints(const QByteArray &elementText, const XmlNamespaces &names = XmlNamespaces());

protected:
    bool sceneEventFilter(QGraphicsItem *watched, QEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    static constexpr int hitMarginX = 5;
    static constexpr int hitMarginY = 5;

    QGraphicsPixmapItem *m_icon;
    // Where the line stands among the map's items, as its file gives it (a new line
    // below sites and labels); a selection lifts it only while selected.
    qreal m_stacking = 2;
    bool m_lifting = false;
    QColor m_lineColor = Qt::gray;
    QColor m_configuredColor = Qt::gray;
    QPen m_pen;
    QPointF m_storedPos;
    QPointF m_pressPos;
    QList<QPointF> m_points;
    QVector<QSharedPointer<CornerGrabber>> m_handles;
    QPolygonF m_hitPolygon;

    MapItemHost *host() const;
    void rebuildHitPolygon();
    void showHandles();
    void removeHandles();
    void positionHandles();
    bool movePointOfHandle(const CornerGrabber *handle, QPointF scenePosition);
    void selectFromIcon();
};
