/*
 * Supplies minimal map items, a scene in its own element tree, and helpers that drive and draw
 * such a scene. A blink test takes its table from addBlinkRows, lets applyBlinkRow set mode and
 * phase, and looks at what render draws; blinkSheet runs through three fixed combinations and
 * stacks them in one picture. The click and drag helpers send their events through the scene at
 * scene positions, while dragHandle addresses one item directly.
 */
#include "MapTestItems.h"

#include "base/model/Node.h"

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QtTest>
#include <QtMath>

TestMapItem::TestMapItem(int type, int kind)
    : m_type(type)
{
    setGraphicsItem(this);
    setItemKind(kind);
    node()->type = kind;
    node()->graphicsItem = this;
}

void TestMapItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // Nothing is painted while the alarm is hidden, so a rendered picture shows the bare
    // background in that phase.
    if (alarmVisible())
        painter->fillRect(boundingRect(), backgroundColor());
}

namespace {
// The element is created by `doc` but not inserted anywhere; placing it is left to the caller.
QDomElement commonElement(const GraphicsHelperClass &item, QDomDocument &doc)
{
    QDomElement element = doc.createElement(QStringLiteral("Item"));
    item.writeCommonAttributes(element);
    return element;
}
} // namespace

QDomElement TestMapItem::writeXml(QDomDocument &doc) const
{
    return commonElement(*this, doc);
}

void TestMapItem::joinScene(MapItemHost &host, bool connect)
{
    // The design mode is taken over even when no connection is asked for.
    setDesignMode(host.isDesignMode());
    if (!connect)
        return;
    // Counts requests, not connections: after joining the same scene twice with `connect` set this
    // is 2, yet one tick of the scene still raises `ticks` by 1, because the connections below are
    // unique.
    ++connectRequests;
    auto *scene = qobject_cast<GraphicsScene *>(host.hostScene());
    QObject::connect(scene, &GraphicsScene::timerTick, this, &TestMapItem::timerTick,
                     Qt::UniqueConnection);
    QObject::connect(scene, &GraphicsScene::setBtnState, this, &TestMapItem::setBtnState,
                     Qt::UniqueConnection);
}

void TestMapItem::timerTick(bool drawingState)
{
    ++ticks;
    followBlinkPhase(drawingState);
}

void TestMapItem::setBtnState(void *)
{
    ++buttonStates;
}

// The icon is a child of the line, so it moves with the line and is deleted with it.
TestFenceLine::TestFenceLine()
    : m_icon(new QGraphicsPixmapItem(QPixmap(16, 16), this))
{
    setGraphicsItem(this);
    setItemKind(NodeType::Line);
    setVisualAlarmState(0);
    node()->type = NodeType::Line;
    node()->graphicsItem = this;
    setFlag(ItemIsSelectable);
}

QDomElement TestFenceLine::writeXml(QDomDocument &doc) const
{
    return commonElement(*this, doc);
}

void TestFenceLine::setPoints(const QList<QPointF> &points)
{
    m_points = points;
    rebuildPath();
}

void TestFenceLine::addPoint(QPointF point)
{
    m_points.append(point);
    rebuildPath();
}

void TestFenceLine::moveLastPoint(QPointF point)
{
    if (m_points.isEmpty())
        return;
    m_points.last() = point;
    rebuildPath();
}

double TestFenceLine::firstSegmentLength() const
{
    // With fewer than two points there is no segment, and the length is 0.
    return m_points.size() < 2 ? 0 : QLineF(m_points.at(0), m_points.at(1)).length();
}

void TestFenceLine::setFirstSegmentLength(double length)
{
    // Two equal points give no direction to stretch along, so such a line is left unchanged.
    if (m_points.size() < 2 || m_points.at(0) == m_points.at(1))
        return;
    QLineF segment(m_points.at(0), m_points.at(1));
    // Keeps the start and the direction and moves the end: with points (0, 0) and (30, 40) the
    // length is 50, and setting 100 puts the second point at (60, 80). Later points stay where
    // they are.
    segment.setLength(length);
    m_points[1] = segment.p2();
    rebuildPath();
}

void TestFenceLine::rebuildPath()
{
    QPainterPath path;
    if (!m_points.isEmpty())
        path.addPolygon(QPolygonF(m_points.toVector()));
    // A wide hit band, so that a click on a point finds the line.
    QPainterPathStroker stroker;
    // The band reaches 5 units to each side of the line.
    stroker.setWidth(10);
    setPath(stroker.createStroke(path));
    // The icon follows the first point at a fixed offset; without points it keeps its last place.
    if (!m_points.isEmpty())
        m_icon->setPos(m_points.first() + QPointF(5, 2));
}

TestWorkspace::TestWorkspace()
{
    scene.rootNode()->setParent(&tree);
}

namespace MapTest {
void setBlinkPhase(GraphicsScene &scene, bool on)
{
    // One tick runs even when the phase is already right, so a change of mode made just before is
    // followed by a tick. In design mode, asking for off costs two ticks and still leaves the
    // phase on.
    scene.afterTimer();
    if (scene.blinkPhase() != on)
        scene.afterTimer();
}

void addBlinkRows(const QList<int> &blinkingStates)
{
    QTest::addColumn<bool>("design");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("phase");
    QTest::addColumn<bool>("drawn");
    // These two states give four rows and each blinking state adds three, so a list of two states
    // makes ten rows.
    for (int state : {0, 9}) {
        for (bool phase : {true, false})
            QTest::addRow("run, state %d, phase %s", state, phase ? "on" : "off")
                << false << state << phase << true;
    }
    for (int state : blinkingStates) {
        QTest::addRow("run, state %d, phase on", state) << false << state << true << true;
        QTest::addRow("run, state %d, phase off", state) << false << state << false << false;
        // The phase column is off here so that setBlinkPhase runs both its ticks; the item must be
        // drawn all the same.
        QTest::addRow("design, state %d, after ticks", state) << true << state << false << true;
    }
}

void applyBlinkRow(GraphicsScene &scene)
{
    QFETCH(bool, design);
    QFETCH(bool, phase);
    // The mode is set before the ticks, because it decides what they do to the phase. The columns
    // `state` and `drawn` are left to the test.
    scene.setDesignMode(design);
    setBlinkPhase(scene, phase);
}

QImage blinkSheet(GraphicsScene &scene, const QRectF &area)
{
    const int height = int(area.height());
    // Three pictures of equal height: an area of 40 by 30 gives a sheet of 40 by 90, with the
    // pictures starting at 0, 30 and 60.
    QImage sheet(int(area.width()), 3 * height, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int row = 0;
    // Design mode comes last, so the scene is still in it when this returns.
    for (const auto &[design, phase] : {std::pair{false, true}, {false, false}, {true, true}}) {
        scene.setDesignMode(design);
        setBlinkPhase(scene, phase);
        painter.drawImage(0, height * row++, render(scene, area));
    }
    return sheet;
}

void sendMouse(QGraphicsScene &scene, QEvent::Type type, QPointF scenePos)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(scenePos);
    event.setButton(Qt::LeftButton);
    // On a release the button is already up, so it is named as the cause but no longer as held.
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
    event.setButtonDownScenePos(Qt::LeftButton, scenePos);
    event.setLastScenePos(scenePos);
    // Modifier keys held at that moment count, as they would in a real click.
    event.setModifiers(QGuiApplication::keyboardModifiers());
    // Delivered at once and not queued, so the scene has handled the event when this returns.
    QApplication::sendEvent(&scene, &event);
}

void drag(QGraphicsScene &scene, QPointF from, QPointF to)
{
    sendMouse(scene, QEvent::GraphicsSceneMousePress, from);
    sendMouse(scene, QEvent::GraphicsSceneMouseMove, to);
    sendMouse(scene, QEvent::GraphicsSceneMouseRelease, to);
}

void click(QGraphicsScene &scene, QPointF at)
{
    sendMouse(scene, QEvent::GraphicsSceneMousePress, at);
    sendMouse(scene, QEvent::GraphicsSceneMouseRelease, at);
}

void dragHandle(QGraphicsScene &scene, QGraphicsItem *handle, QPointF delta)
{
    const QPointF down(3, 3);
    // With a delta of (10, 0) the press is at (3, 3), and the move and the release are at (13, 3).
    for (const auto &[type, at] : {std::pair{QEvent::GraphicsSceneMousePress, down},
                                   std::pair{QEvent::GraphicsSceneMouseMove, down + delta},
                                   std::pair{QEvent::GraphicsSceneMouseRelease, down + delta}}) {
        QGraphicsSceneMouseEvent event(type);
        // Only the position in the handle's coordinates is filled in; the scene and screen
        // positions stay at zero.
        event.setPos(at);
        event.setButton(Qt::LeftButton);
        // Offers the event to the handle's scene event filters first and makes no hit test, so an
        // item lying over the handle does not get in the way.
        scene.sendEvent(handle, &event);
    }
}

QImage render(QGraphicsScene &scene, const QRectF &area)
{
    QImage image(area.size().toSize(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it has to be filled before anything is drawn on it.
    image.fill(Qt::white);
    QPainter painter(&image);
    // Source and target have the same size, so nothing is scaled: for an area starting at (100,
    // 50), the scene point (110, 55) lands on pixel (10, 5).
    scene.render(&painter, QRectF(QPointF(), area.size()), area);
    return image;
}

QString savePicture(const QImage &image, const QString &name)
{
    QDir here;
    // mkpath also succeeds when the directory is already there.
    if (!here.mkpath(QStringLiteral("renders")))
        return {};
    const QString path = here.absoluteFilePath(QStringLiteral("renders/%1.png").arg(name));
    // A picture already kept under this name is replaced.
    return image.save(path) ? path : QString();
}

QString saveBlinkSheet(GraphicsScene &scene, const QRectF &area, const QString &name)
{
    return savePicture(blinkSheet(scene, area), name);
}
} // namespace MapTest
