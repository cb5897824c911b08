#pragma once

#include "gui/map/AbstractGraphics.h"
#include "gui/map/GraphicsHelperClass.h"

class QDomDocument;
class QDomElement;

// What the two marker shapes of the site map, the taut-wire sector and the triangle,
// share: a 40 x 40 item drawn in its 20 x 20 inner rectangle that blinks unless its
// state is 0 or 9, takes its colour only while on a map scene, and, released over
// fence lines, attaches itself to the topmost one so that it moves with the fence.
// Released away from every line it becomes top-level again, keeping its place.
class MarkerItem : public AbstractGraphics, public GraphicsHelperClass
{
    Q_OBJECT
public:
    void joinScene(MapItemHost &scene, bool connect) override;
    void setItemSelected(bool on) override { AbstractGraphics::setItemSelected(on); }
    bool showsParamsOnDoubleClick() const override { return true; }

    bool attachToLine() const { return m_attachToLine; }
    void setAttachToLine(bool on) { m_attachToLine = on; }
    // On a map scene the background becomes the colour, an invalid one included;
    // elsewhere it becomes light grey. Only what is painted: a save keeps writing the
    // configured background.
    void setVisualAlarm(int state, const QColor &color);
    // The background the marker was given (read, copied or its first), which a save
    // and a copy take whatever state it paints now.
    QColor configuredBackground() const { return m_configuredBackground; }
    // Gives the marker its background, painted until a state paints another.
    void setConfiguredBackground(const QColor &color);

    // Also called without an event, to attach an item placed by code.
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    // The topmost fence line the marker touches, or null.
    QGraphicsItem *lineBelow() const;
    // What a release does once the line below (or null) is known: the marker is
    // selected and rides on that line, or on none.
    void settleOn(QGraphicsItem *line);

protected:
    // kind: the item's kind and its node's type. The kind's own constructor sets
    // the design mode, which depends on the type the item answers with.
    explicit MarkerItem(int kind);

    // The item's "Item" element with the common, size and colour attributes.
    QDomElement shapeElement(QDomDocument &doc, const QString &itemType) const;
    // The common, size and colour attributes, each with its default when absent.
    void readShapeAttributes(const QDomElement &element);
    // A copy's colours, size and place, 25 pixels down and right of this one.
    void copyShapeTo(MarkerItem &copy) const;
    // The inner rectangle as drawn: inset by 3 pixels.
    QRectF drawnRect() const;
    // Sets the outline pen and the solid fill; false while the blink phase hides the
    // marker, which then draws nothing.
    bool beginPaint(QPainter *painter);

private:
    bool m_attachToLine = true;
    QColor m_configuredBackground;
};
