#pragma once

#include <QGraphicsEffect>
#include <QRectF>

// The soft shadow below and right of an action button. A blurring drop shadow
// blurs the item's picture anew at every paint, and a map repaints its buttons
// with every blink of the items around them. A button is a rectangle, so its
// shadow is a blurred rectangle, drawn in nine pieces from one small blurred
// square; the item's picture is drawn as it is kept, never blurred.
class ButtonShadow : public QGraphicsEffect
{
    Q_OBJECT

public:
    explicit ButtonShadow(QObject *parent = nullptr);

    // The rectangle, in the item's coordinates, that casts the shadow: the button.
    void setShadowedRect(const QRectF &rect);

    QRectF boundingRectFor(const QRectF &sourceRect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    // Where the shadow falls, its blurred edge included, in the item's coordinates.
    QRectF shadowRect() const;
    void drawShadow(QPainter *painter) const;

    QRectF m_shadowed;
};
