/*
 * Holds what marker shapes share: setup, colours, painting preparation, attaching to fence lines
 * and XML attributes. The background exists twice: the colour shown, which alarms change, and the
 * configured one, which is saved and copied. Releasing the mouse selects the marker and then makes
 * it a child of the fence line it touches, or frees it. Subclasses call beginPaint() before
 * drawing and build their outline from drawnRect().
 */
#include "gui/map/MarkerItem.h"

#include "base/model/AlarmStatus.h"
#include "base/model/Node.h"
#include "base/model/Utilities.h"
#include "gui/map/LineHelper.h"
#include "gui/map/MapItemHost.h"

#include <QDomDocument>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

namespace {
constexpr int defaultSize = 40;
const QColor initialColor(196, 196, 196);
const QString defaultBackground = QStringLiteral("rgba(150,150,150,255)");
const QString defaultBorder = QStringLiteral("rgba(50,50,50,255)");

// A number attribute: its default when absent, 0 when it is no integer.
int sizeAttribute(const QDomElement &element, const QString &name)
{
    return element.hasAttribute(name) ? element.attribute(name).toInt() : defaultSize;
}
} // namespace

// The kind is passed in because virtual calls made here do not reach the subclass yet.
MarkerItem::MarkerItem(int kind)
{
    setGraphicsItem(this);
    m_left = 0;
    m_top = 0;
    setItemKind(kind);
    node()->type = kind;
    node()->graphicsItem = this;
    setVisualAlarm(AlarmStatus::OffLine, initialColor);
    m_configuredBackground = m_backgroundColor;
    m_grabberCount = 4;
    setZValue(15);
    setWidth(defaultSize);
    setHeight(defaultSize);
    setAlarmVisible(1);
    resizeBy(0, 0);
    setAcceptHoverEvents(true);
}

void MarkerItem::joinScene(MapItemHost &scene, bool connect)
{
    // Both modes are read on every join, wired or not; settleOn() relies on the attach setting.
    setDesignMode(scene.isDesignMode());
    setAttachToLine(scene.attachToLine());
    if (connect)
        follow(scene);
}

void MarkerItem::setVisualAlarm(int state, const QColor &color)
{
    // Only the shown colour changes here. A marker turned red by an alarm is still saved with its
    // configured colour.
    setBackgroundColor(host() ? color : QColor(Qt::lightGray));
    setVisualAlarmState(state);
}

void MarkerItem::setConfiguredBackground(const QColor &color)
{
    m_configuredBackground = color;
    setBackgroundColor(color);
}

QRectF MarkerItem::drawnRect() const
{
    // The rectangle is shifted by 3, not shrunk: edges at 0 and 40 give a span from 3 to 43.
    return {m_left + 3, m_top + 3, m_right - m_left, m_bottom - m_top};
}

bool MarkerItem::beginPaint(QPainter *painter)
{
    m_pen.setColor(m_borderColor);
    m_pen.setStyle(Qt::SolidLine);
    painter->setPen(m_pen);
    // The pen is set either way, but the brush only for a visible marker, so callers draw only on
    // true.
    if (!alarmVisible())
        return false;
    painter->setBrush(QBrush(m_backgroundColor, Qt::SolidPattern));
    return true;
}

// No snapping here: a marker stays where it was dropped on its fence.
void MarkerItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (event)
        event->accept();
    settleOn(lineBelow());
}

QGraphicsItem *MarkerItem::lineBelow() const
{
    // Any overlap of shapes counts, whatever the stacking order, and the first line in the list
    // wins. The line the marker already hangs on can be found again.
    const QList<QGraphicsItem *> below = collidingItems();
    for (QGraphicsItem *item : below) {
        if (dynamic_cast<LineHelper *>(item))
            return item;
    }
    return nullptr;
}

void MarkerItem::settleOn(QGraphicsItem *line)
{
    setFlag(ItemIsSelectable, true);
    setItemSelected(true);
    emit selected(this);
    reportSelection();

    if (line && m_attachToLine) {
        // On its own line the marker's pos() is already in line coordinates; mapping it again
        // would move it.
        if (parentItem() == line)
            return;
        // setParentItem() keeps the numbers of pos() and reads them in the new parent's
        // coordinates, so a free marker's position is converted first. At (130, 60) over an
        // unrotated, unscaled line at (100, 50) it becomes (30, 10).
        const QPointF onLine = line->mapFromScene(pos());
        setParentItem(line);
        setPosition(onLine);
    } else if (QGraphicsItem *parent = parentItem()) {
        // Reached when no line is touched or attaching is off. The scene position is taken while
        // the parent still exists: (30, 10) on that line becomes (130, 60) again.
        const QPointF inScene = parent->mapToScene(pos());
        setParentItem(nullptr);
        setPosition(inScene);
    }
}

QDomElement MarkerItem::shapeElement(QDomDocument &doc, const QString &itemType) const
{
    QDomElement element = doc.createElement(QStringLiteral("Item"));
    writeCommonAttributes(element);
    element.setAttribute(QStringLiteral("itemType"), itemType);
    // Cut to a whole number because sizeAttribute() reads with toInt(), which would turn "40.5"
    // into 0.
    element.setAttribute(QStringLiteral("width"), QString::number(int(m_width)));
    element.setAttribute(QStringLiteral("height"), QString::number(int(m_height)));
    element.setAttribute(QStringLiteral("backgroundColor"), colorToText(m_configuredBackground));
    element.setAttribute(QStringLiteral("borderColor"), colorToText(m_borderColor));
    return element;
}

void MarkerItem::readShapeAttributes(const QDomElement &element)
{
    readCommonAttributes(element);
    setHeight(sizeAttribute(element, QStringLiteral("height")));
    setWidth(sizeAttribute(element, QStringLiteral("width")));
    // Sets the shown and the configured colour together, so saving again keeps what was read.
    setConfiguredBackground(textToColor(element.attribute(QStringLiteral("backgroundColor"), defaultBackground)));
    setBorderColor(textToColor(element.attribute(QStringLiteral("borderColor"), defaultBorder)));
}

void MarkerItem::copyShapeTo(MarkerItem &copy) const
{
    copy.setConfiguredBackground(m_configuredBackground);
    copy.setBorderColor(m_borderColor);
    // The offset keeps the copy from covering its original; fractions are dropped first, so x =
    // 10.7 becomes 35.
    copy.setPositionXY(int(x()) + 25, int(y()) + 25);
    copy.setWidth(m_width);
    copy.setHeight(m_height);
}
