#pragma once

#include "gui/map/GraphicsHelperClass.h"

#include <QList>
#include <QObject>
#include <QPointF>

class QGraphicsItem;

// The QObject side of the fence line: the line is a polygon item, not an
// AbstractGraphics, so its signal, the point editing that the scene's
// line mode and the move-line undo command rely on, and what every fence line does as
// a map item are declared here.
class LineHelper : public QObject, public GraphicsHelperClass
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QList<QPointF> points() const = 0;
    virtual void setPoints(const QList<QPointF> &points) = 0;
    virtual void setLinePos(QPointF position) = 0;
    virtual void addPoint(QPointF point) = 0;
    virtual void moveLastPoint(QPointF point) = 0;
    virtual double firstSegmentLength() const = 0;
    virtual void setFirstSegmentLength(double length) = 0;
    virtual void setLineSelected(bool selected) = 0;
    // The lightning mark at the first point; the scene routes its events to the line.
    virtual QGraphicsItem *icon() const = 0;

    QString namePattern() const override;
    // The lightning mark's events reach the line, and the mark stays on top.
    void joinScene(MapItemHost &scene, bool connect) override;
    void setItemSelected(bool on) override { setLineSelected(on); }
    bool showsParamsOnDoubleClick() const override { return true; }

signals:
    void selected(QGraphicsItem *item);

protected:
    // The lightning mark stays clickable in run mode.
    void followDesignMode(bool on) override;
};
