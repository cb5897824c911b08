#pragma once

#include <QColor>
#include <QGraphicsObject>
#include <QPen>
#include <QSharedPointer>
#include <QVector>

class CornerGrabber;
class MapItemHost;

// Base of every rectangular map item (all kinds but the fence line): position, size,
// an inner rectangle inset by margins, colours and a pen for the kind to paint with.
// It follows mouse drags, snaps to the scene's grid when snapping is on, and, when
// selected in design mode, shows eight CornerGrabber handles through which it is
// resized. Each kind also derives from GraphicsHelperClass and paints itself.
class AbstractGraphics : public QGraphicsObject
{
    Q_OBJECT
public:
    // Below this many pixels a handle drag stops shrinking the item.
    static constexpr int minimumSize = 40;

    explicit AbstractGraphics(QGraphicsItem *parent = nullptr);
    ~AbstractGraphics() override;

    virtual void setPosition(QPointF position);
    virtual void setPositionXY(double x, double y);
    virtual void setWidth(double width);
    virtual void setHeight(double height);
    // Kinds that override this keep the same size bookkeeping as part of their own.
    virtual void resizeBy(int dx, int dy);

    QRectF boundingRect() const override;

    double width() const { return m_width; }
    double height() const { return m_height; }
    QColor backgroundColor() const { return m_backgroundColor; }
    // Both repaint the item when the colour changes.
    void setBackgroundColor(const QColor &color);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    bool isMovable() const { return m_movable; }
    void setMovable(bool on) { m_movable = on; }
    bool snaps() const { return m_snaps; }
    void setSnaps(bool on) { m_snaps = on; }

    // Handles are shown only on a selected item of a scene in design mode.
    void setItemSelected(bool on);
    void showGrabbers();
    void hideGrabbers();
    void layoutGrabbers();
    // The grid point nearest to p, or (0, 0) when nothing is to be snapped.
    QPointF snapOffset(QPointF p) const;
    CornerGrabber *grabber(int corner) const;

signals:
    void clicked();
    void selected(QGraphicsItem *item);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    bool sceneEventFilter(QGraphicsItem *watched, QEvent *event) override;

    // The map scene holding the item; null for none.
    MapItemHost *host() const;
    // Whether the item's scene edits its map now.
    bool inDesignMode() const;
    bool snapping() const;
    static QPen sharedPen();

    QPointF m_position;
    QPointF m_pressPosition;
    // The handles while shown, none otherwise: most items are never selected.
    QVector<QSharedPointer<CornerGrabber>> m_grabbers;
    int m_grabberCount = 8;
    int m_marginX = 20;
    int m_marginY = 20;
    double m_width = 200;
    double m_height = 80;
    double m_right = 180;
    double m_bottom = 60;
    double m_left = 20;
    double m_top = 20;
    QColor m_backgroundColor = Qt::lightGray;
    QColor m_borderColor = Qt::black;
    // Shared by the items until one paints with its own colours: a pen of its own
    // per item weighed more than many items' geometry.
    QPen m_pen = sharedPen();

private:
    bool m_movable = true;
    bool m_snaps = true;

    void resizeFromHandle(const CornerGrabber &handle, QPointF eventPosition);
    void shiftAwayFromHandle(int corner, int dW, int dH);
};
