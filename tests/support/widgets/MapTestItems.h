#pragma once

#include "base/model/Node.h"
#include "gui/map/AbstractGraphics.h"
#include "gui/map/GraphicsHelperClass.h"
#include "gui/map/GraphicsScene.h"
#include "gui/map/LineHelper.h"
#include "gui/map/MapItemType.h"

#include <QEvent>
#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>
#include <QImage>

class QGraphicsSceneMouseEvent;

// A rectangular map item of any map item type: the smallest thing the scene, the undo
// commands and the item base act on. It is not copied, saves and reads the common
// attributes, is named "item<n>", shows its parameters on a double click when told to,
// and on joining a scene connects its selection, the blink tick and the button state,
// counting how often it was asked to connect.
class TestMapItem : public AbstractGraphics, public GraphicsHelperClass
{
    Q_OBJECT
public:
    explicit TestMapItem(int type = MapItemType::Label, int kind = 2);

    int type() const override { return m_type; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    QGraphicsItem *clone() const override { return nullptr; }
    QDomElement writeXml(QDomDocument &doc) const override;
    void readXml(const QDomElement &element) override { readCommonAttributes(element); }
    QString namePattern() const override { return QStringLiteral("item%1"); }
    void joinScene(MapItemHost &host, bool connect) override;
    void setItemSelected(bool on) override { AbstractGraphics::setItemSelected(on); }
    bool showsParamsOnDoubleClick() const override { return showsParams; }

    bool showsParams = false;
    int ticks = 0;
    int buttonStates = 0;
    int connectRequests = 0;

public slots:
    void timerTick(bool drawingState);
    void setBtnState(void *object);

private:
    int m_type;
};

// A fence line reduced to its points: position, points and the lightning mark; it is
// not copied and saves the common attributes only.
class TestFenceLine : public LineHelper, public QGraphicsPathItem
{
public:
    TestFenceLine();

    int type() const override { return MapItemType::Line; }
    QList<QPointF> points() const override { return m_points; }
    void setPoints(const QList<QPointF> &points) override;
    void setLinePos(QPointF position) override { setPos(position); }
    void addPoint(QPointF point) override;
    void moveLastPoint(QPointF point) override;
    double firstSegmentLength() const override;
    void setFirstSegmentLength(double length) override;
    void setLineSelected(bool selected) override { setSelected(selected); }
    QGraphicsItem *icon() const override { return m_icon; }
    QGraphicsItem *clone() const override { return nullptr; }
    QDomElement writeXml(QDomDocument &doc) const override;
    void readXml(const QDomElement &element) override { readCommonAttributes(element); }

private:
    QList<QPointF> m_points;
    QGraphicsPixmapItem *m_icon;

    void rebuildPath();
};

// A map scene hung in its own element tree, as the main window makes one per tab;
// the scene goes first.
struct TestWorkspace
{
    TestWorkspace();
    Node tree{QStringLiteral("tree")};
    GraphicsScene scene{QStringLiteral("north"), 3};

    // Takes a map item in and hangs its node under the scene's root.
    template<class Item>
    Item *adopt(Item *item)
    {
        scene.addMapItem(item, false);
        item->node()->setParent(scene.rootNode());
        return item;
    }
};

namespace MapTest {
// Delivers one mouse event to the scene as a view would, at a scene position.
void sendMouse(QGraphicsScene &scene, QEvent::Type type, QPointF scenePos);
// A press, a move to `to` and a release.
void drag(QGraphicsScene &scene, QPointF from, QPointF to);
void click(QGraphicsScene &scene, QPointF at);
// Drives a handle's scene event filter directly: press at the handle's centre, move
// by delta, release; positions in the handle's own coordinates.
void dragHandle(QGraphicsScene &scene, QGraphicsItem *handle, QPointF delta);
// Runs the scene's one-second ticks until its blink phase is `on` (in design mode
// the scene holds it on).
void setBlinkPhase(GraphicsScene &scene, bool on);
// The rows of a render table with the columns bool design, int state, bool phase
// and bool drawn: states 0 and 9 drawn in both phases of run mode, every other
// given state only while the phase is on, and in design mode after the ticks.
void addBlinkRows(const QList<int> &blinkingStates);
// Applies the current row of such a table to the scene.
void applyBlinkRow(GraphicsScene &scene);
// The area in run mode with the phase on, in run mode with it off and in design
// mode, stacked from top to bottom.
QImage blinkSheet(GraphicsScene &scene, const QRectF &area);
// A part of the scene drawn 1:1 on white, as a view shows it; pixel (0, 0) is the
// area's top-left corner.
QImage render(QGraphicsScene &scene, const QRectF &area);
// Keeps a picture for a person to look at, as renders/<name>.png in the working
// directory; returns its path, empty when it could not be written.
QString savePicture(const QImage &image, const QString &name);
// Keeps the blink sheet of the area as such a picture; returns its path, empty when
// it could not be written.
QString saveBlinkSheet(GraphicsScene &scene, const QRectF &area, const QString &name);
} // namespace MapTest
