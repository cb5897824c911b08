#include "gui/map/GraphicsLine.h"

#include "base/model/Node.h"
#include "base/model/Utilities.h"
#include "gui/map/CornerGrabber.h"
#include "gui/map/MapItemHost.h"
#include "gui/map/MapItemType.h"

#include <QDomDocument>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QXmlStreamReader>
#include <cmath>

namespace {
constexpr double iconZAbove = 2;
// A selected line is drawn over the lines of its own stacking, never over an item
// its file puts above it.
constexpr double selectionLift = 0.5;

// The lightning mark at a fence's first point: a yellow bolt with a dark outline,
// drawn once and shared by every line.
QPixmap lightningMark()
{
    static const QPixmap mark = [] {
        QPixmap pixmap(12, 20);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF bolt[] = {{7, 0.5}, {1, 11}, {5.5, 11}, {3.5, 19.5}, {11, 7.5}, {6.5, 7.5}, {9, 0.5}};
        painter.setPen(QPen(QColor(90, 60, 0), 1));
        painter.setBrush(QColor(255, 200, 0));
        painter.drawPolygon(bolt, int(std::size(bolt)));
        return pixmap;
    }();
    return mark;
}

bool isOrigin(QPointF p)
{
    return std::abs(p.x()) <= 1e-12 && std::abs(p.y()) <= 1e-12;
}
} // namespace

GraphicsLine::GraphicsLine()
    : m_icon(new QGraphicsPixmapItem(lightningMark(), this))
{
    setGraphicsItem(this);
    setItemKind(NodeType::Line);
    node()->type = NodeType::Line;
    node()->graphicsItem = this;
    m_icon->setZValue(1000);
    m_icon->setFlag(ItemIsMovable, false);
    m_icon->setFlag(ItemIsSelectable, false);
    // Shape and bounds come from the hit polygon alone; the line paints itself.
    setPen(Qt::NoPen);
    setVisualAlarm(0, QColor());
    setFlags(ItemIsSelectable | ItemSendsGeometryChanges);
    m_pen.setWidth(2);
    setZValue(m_stacking);
    setAlarmVisible(1);
    setAcceptHoverEvents(true);
    setDesignMode(false);
}

// The handles are both shared pointers and Qt child items: let go of them first.
GraphicsLine::~GraphicsLine()
{
    removeHandles();
}

int GraphicsLine::type() const
{
    return MapItemType::Line;
}

// A thick line reaches beyond the hit polygon; its bounds grow with it so that no
// trace of it is left on screen when it moves.
QRectF GraphicsLine::boundingRect() const
{
    const double reach = m_pen.widthF() / 2;
    return QGraphicsPolygonItem::boundingRect().adjusted(-reach, -reach, reach, reach);
}

// Filled by winding: the squares traced around the points overlap the band between
// them, and filled even-odd they would be holes, so that a click on a point, where
// its handle sits, would miss the line.
QPainterPath GraphicsLine::shape() const
{
    QPainterPath path;
    path.addPolygon(m_hitPolygon);
    path.setFillRule(Qt::WindingFill);
    return path;
}

void GraphicsLine::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!alarmVisible() || m_points.isEmpty())
        return;
    m_pen.setStyle(Qt::SolidLine);
    m_pen.setColor(m_lineColor);
    // Segment by segment: an antialiased wide pen stroked along a whole fence at once
    // is rasterised over the fence's whole extent, ten times slower on a long fence.
    // The pen's square caps close the joints.
    painter->setPen(m_pen);
    painter->setBrush(Qt::NoBrush);
    for (int i = 1; i < m_points.size(); ++i)
        painter->drawLine(m_points.at(i - 1), m_points.at(i));
}

MapItemHost *GraphicsLine::host() const
{
    return MapItemHost::of(scene());
}

void GraphicsLine::setPenWidth(int width)
{
    prepareGeometryChange();
    m_pen.setWidth(width);
}

void GraphicsLine::setVisualAlarm(int state, const QColor &color)
{
    const QColor shown = host() ? color : QColor(Qt::gray);
    if (shown != m_lineColor) {
        m_lineColor = shown;
        update();
    }
    setVisualAlarmState(state);
}

void GraphicsLine::setConfiguredColor(const QColor &color)
{
    m_configuredColor = color;
    setVisualAlarm(visualAlarmState(), color);
}

void GraphicsLine::setPoints(const QList<QPointF> &points)
{
    if (points != m_points)
        m_points = points;
    rebuildHitPolygon();
    // An undo step may change the points while their handles are shown.
    positionHandles();
}

void GraphicsLine::setLinePos(QPointF position)
{
    m_storedPos = position;
    setPos(position);
}

void GraphicsLine::setPositionXY(double x, double y)
{
    setLinePos(QPointF(int(x), int(y)));
}

void GraphicsLine::addPoint(QPointF point)
{
    m_points.append(point);
    m_handles.append(QSharedPointer<CornerGrabber>());
}

void GraphicsLine::moveLastPoint(QPointF point)
{
    if (m_points.isEmpty())
        return;
    m_points.last() = point;
    rebuildHitPolygon();
    positionHandles();
}

double GraphicsLine::firstSegmentLength() const
{
    return m_points.size() < 2 ? 0 : QLineF(m_points.at(0), m_points.at(1)).length();
}

void GraphicsLine::setFirstSegmentLength(double length)
{
    if (m_points.size() < 2 || m_points.at(0) == m_points.at(1))
        return;
    QLineF segment(m_points.at(0), m_points.at(1));
    segment.setLength(length);
    m_points[1] = segment.p2();
    rebuildHitPolygon();
    positionHandles();
}

QGraphicsItem *GraphicsLine::icon() const
{
    return m_icon;
}

CornerGrabber *GraphicsLine::handle(int index) const
{
    return index >= 0 && index < m_handles.size() ? m_handles.at(index).data() : nullptr;
}

void GraphicsLine::rebuildHitPolygon()
{
    const double mx = hitMarginX;
    const double my = hitMarginY;
    m_hitPolygon.clear();
    m_hitPolygon.reserve(m_points.size() * 8 + 5);
    for (const QPointF &p : qAsConst(m_points)) {
        const double x = p.x();
        const double y = p.y();
        m_hitPolygon << QPointF(x - mx, y - my) << QPointF(x + mx, y - my)
                     << QPointF(x + mx, y + my) << QPointF(x - mx, y + my)
                     << QPointF(x - mx, y - my) << QPointF(x + mx, y - my)
                     << QPointF(x - mx, y - my);
    }
    for (auto p = m_points.crbegin(); p != m_points.crend(); ++p)
        m_hitPolygon << QPointF(p->x() + mx, p->y() + my);
    const QPointF first = m_points.isEmpty() ? QPointF() : m_points.first();
    if (!m_points.isEmpty()) {
        const double X = first.x() + mx;
        const double Y = first.y() + my;
        const QSizeF mark = m_icon->pixmap().size();
        const double w = mark.width();
        const double h = mark.height();
        m_hitPolygon << QPointF(X, Y) << QPointF(X + w - 5, Y) << QPointF(X + w - 5, Y + h - 2)
                     << QPointF(X, Y + h - 2) << QPointF(X, Y);
        m_icon->setPos(first.x() + 5, first.y() + 2);
    }
    setPolygon(m_hitPolygon);
    m_icon->setZValue(zValue() + iconZAbove);
    update();
}

void GraphicsLine::setLineSelected(bool selected)
{
    if (selected) {
        if (designMode())
            showHandles();
    } else {
        removeHandles();
    }
    m_lifting = true;
    setZValue(m_stacking + (selected ? selectionLift : 0));
    m_lifting = false;
    setSelected(selected);
}

void GraphicsLine::showHandles()
{
    // Handles report to the line through its scene event filter, which needs a scene.
    const MapItemHost *s = host();
    if (!s)
        return;
    m_handles.resize(m_points.size());
    for (int i = 0; i < m_handles.size(); ++i) {
        if (m_handles.at(i))
            continue;
        auto *handle = new CornerGrabber(this, i);
        handle->setSize(s->handleSize());
        handle->setColor(m_lineColor);
        handle->installSceneEventFilter(this);
        m_handles[i].reset(handle);
    }
    positionHandles();
}

void GraphicsLine::removeHandles()
{
    for (QSharedPointer<CornerGrabber> &handle : m_handles) {
        if (!handle)
            continue;
        handle->setParentItem(nullptr);
        handle.reset();
    }
}

void GraphicsLine::positionHandles()
{
    if (!handle(0) || !handle(1))
        return;
    const QRectF size = handle(0)->boundingRect();
    const int halfW = int(size.width() / 2);
    const int halfH = int(size.height() / 2);
    for (int i = 0; i < m_handles.size() && i < m_points.size(); ++i) {
        if (CornerGrabber *h = handle(i))
            h->setPos(m_points.at(i).x() - halfW, m_points.at(i).y() - halfH);
    }
}

void GraphicsLine::selectFromIcon()
{
    setLineSelected(true);
    emit selected(this);
    reportSelection();
}

bool GraphicsLine::sceneEventFilter(QGraphicsItem *watched, QEvent *event)
{
    if (watched == m_icon) {
        if (event->type() == QEvent::GraphicsSceneMousePress) {
            selectFromIcon();
            return false;
        }
        if (event->type() == QEvent::GraphicsSceneMouseRelease) {
            selectFromIcon();
            return true;
        }
        return false;
    }
    auto *grabber = dynamic_cast<CornerGrabber *>(watched);
    if (!grabber)
        return false;
    switch (event->type()) {
    case QEvent::GraphicsSceneMousePress:
        grabber->setMouseState(1);
        grabber->setMouseDownPosition(static_cast<QGraphicsSceneMouseEvent *>(event)->scenePos());
        if (MapItemHost *s = host())
            s->recordItemState(this);
        break;
    case QEvent::GraphicsSceneMouseRelease:
        grabber->setMouseState(0);
        break;
    case QEvent::GraphicsSceneMouseMove:
        grabber->setMouseState(2);
        break;
    default:
        return false;
    }
    if (grabber->mouseState() == 2) {
        const QPointF mouse = static_cast<QGraphicsSceneMouseEvent *>(event)->pos();
        const QPointF at = mapFromScene(grabber->mapToScene(mouse));
        movePointOfHandle(grabber, at);
        if (QGraphicsScene *s = scene())
            s->update();
    }
    return true;
}

bool GraphicsLine::movePointOfHandle(const CornerGrabber *grabber, QPointF position)
{
    bool moved = false;
    for (int i = 0; i < m_handles.size() && i < m_points.size(); ++i) {
        if (m_handles.at(i).data() == grabber) {
            m_points[i] = position;
            moved = true;
        }
    }
    rebuildHitPolygon();
    if (moved)
        positionHandles();
    return moved;
}

void GraphicsLine::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
    m_pressPos = event->pos();
}

void GraphicsLine::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    setLinePos(m_storedPos + event->pos() - m_pressPos);
}

void GraphicsLine::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
    if (!isOrigin(m_storedPos))
        setPos(m_storedPos);
    setFlag(ItemIsSelectable, true);
    setLineSelected(true);
    emit selected(this);
    reportSelection();
}

QVariant GraphicsLine::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemPositionChange) {
        if (MapItemHost *s = host())
            s->itemAboutToMove(this);
    } else if (change == ItemZValueHasChanged && !m_lifting) {
        // A stacking given (read, set by an edit) is the line's own; the selection's
        // lift is only its look.
        m_stacking = value.toReal();
    } else if (change == ItemPositionHasChanged) {
        // Keyboard moves and undo steps place the line directly; a later drag must
        // start from where it stands, not from where it was last dragged to.
        m_storedPos = value.toPointF();
    }
    return QGraphicsPolygonItem::itemChange(change, value);
}

GraphicsLine *GraphicsLine::clone() const
{
    auto *copy = new GraphicsLine;
    // The copy stands for no zone yet: it shows the colour it was given, not the state.
    copy->m_configuredColor = m_configuredColor;
    copy->m_lineColor = m_configuredColor;
    copy->setPoints(m_points);
    copy->setLinePos(QPointF(int(x()) + 5, int(y()) + 5));
    return copy;
}

QDomElement GraphicsLine::writeXml(QDomDocument &doc) const
{
    QDomElement element = doc.createElement(QStringLiteral("Item"));
    writeCommonAttributes(element);
    // The stacking as given, without the lift of a selection.
    element.setAttribute(QStringLiteral("zvalue"), QString::number(m_stacking));
    element.setAttribute(QStringLiteral("itemType"), QStringLiteral("line"));
    element.setAttribute(QStringLiteral("borderColor"), colorToText(m_configuredColor));
    element.setAttribute(QStringLiteral("borderWidth"), QString::number(m_pen.width()));
    for (const QPointF &point : m_points) {
        QDomElement child = doc.createElement(QStringLiteral("Point"));
        child.setAttribute(QStringLiteral("x"), QString::number(int(point.x())));
        child.setAttribute(QStringLiteral("y"), QString::number(int(point.y())));
        element.appendChild(child);
    }
    return element;
}

// The colour is kept for the next save but not painted: the line shows the live alarm
// state of its zone, and a file saved by an older station may hold an alarm colour.
void GraphicsLine::readXml(const QDomElement &element)
{
    readCommonAttributes(element);
    const QString colour = element.attribute(QStringLiteral("borderColor"));
    if (!colour.isEmpty())
        m_configuredColor = textToColor(colour);
    m_storedPos = pos();
    setPenWidth(element.attribute(QStringLiteral("borderWidth")).toInt());
    removeHandles();
    m_handles.clear();
    m_points.clear();
    // Every child element is a point, whatever its tag.
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        m_points.append(QPointF(child.attribute(QStringLiteral("x")).toInt(),
                                child.attribute(QStringLiteral("y")).toInt()));
    }
    rebuildHitPolygon();
}

// Every child element of the station's is a point, whatever its tag, as in readXml
// (whose document holds no other); another program's are no points.
void GraphicsLine::readPoints(const QByteArray &elementText, const XmlNamespaces &names)
{
    removeHandles();
    m_handles.clear();
    m_points.clear();
    QXmlStreamReader reader(elementText);
    // The element's namespaces are declared outside it, in the file.
    names.prepare(reader);
    if (!reader.readNextStartElement())
        return;
    const QLatin1String x("x");
    const QLatin1String y("y");
    while (reader.readNextStartElement()) {
        if (names.isStations(reader)) {
            const QXmlStreamAttributes attributes = reader.attributes();
            m_points.append(QPointF(attributes.value(x).toInt(), attributes.value(y).toInt()));
        }
        reader.skipCurrentElement();
    }
    rebuildHitPolygon();
}
