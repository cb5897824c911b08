/*
 * Keeps what map items hold besides their graphics: a tree node carrying name and uuid, the design
 * mode, the alarm state with its blinking, and the common XML attributes. An item stores the
 * visibility it last showed together with its scene's tick count, and alarmVisible answers with
 * the scene's phase once that count has changed. Without a followed scene the stored value stands.
 * Name and uuid are kept even while m_item is null.
 */
#include "gui/map/GraphicsHelperClass.h"

#include "base/model/Node.h"
#include "gui/map/AbstractGraphics.h"
#include "gui/map/MapItemHost.h"

#include <QDomElement>
#include <QGraphicsScene>

namespace {
constexpr int nameColumn = 0;
constexpr int uuidColumn = 2;
constexpr int nodeColumns = 3;
} // namespace

GraphicsHelperClass::GraphicsHelperClass()
    : m_node(new Node(QString(), nullptr))
{
    // Columns 0 to 2 must exist before the uuid is written into the last of them.
    m_node->columns = QVector<QVariant>(nodeColumns, QString());
    m_node->setData(uuidColumn, m_uuid);
}

GraphicsHelperClass::~GraphicsHelperClass() = default;

GraphicsHelperClass *GraphicsHelperClass::of(QGraphicsItem *item)
{
    // A cast across to a sibling base class, so it needs the run-time check; an item without this
    // base gives null.
    return dynamic_cast<GraphicsHelperClass *>(item);
}

const MapItemHost *GraphicsHelperClass::followedScene() const
{
    return m_followedScene ? m_host : nullptr;
}

quint64 GraphicsHelperClass::sceneTicks() const
{
    const MapItemHost *scene = followedScene();
    return scene ? scene->blinkTicks() : 0;
}

int GraphicsHelperClass::alarmVisible() const
{
    const MapItemHost *scene = followedScene();
    // A value stored at tick 5 holds throughout tick 5; from tick 6 a blinking item takes the
    // scene's phase, while one that does not blink keeps the stored value.
    if (scene && scene->blinkTicks() != m_visibleSince && blinks())
        return int(scene->blinkPhase());
    return m_alarmVisible;
}

void GraphicsHelperClass::followBlinkPhase(bool drawingState)
{
    setAlarmVisible(blinks() ? int(drawingState) : 1);
}

void GraphicsHelperClass::setAlarmVisible(int visible)
{
    // Taken before the members change, as alarmVisible computes from them.
    const int shown = alarmVisible();
    m_alarmVisible = visible;
    m_visibleSince = sceneTicks();
    if (visible != shown)
        repaintItem();
}

void GraphicsHelperClass::setVisualAlarmState(int state)
{
    if (state == m_visualAlarmState)
        return;
    // The item shows as it did until the next tick, unless it stops blinking.
    const int shown = alarmVisible();
    m_visualAlarmState = state;
    m_alarmVisible = blinks() ? shown : 1;
    m_visibleSince = sceneTicks();
    repaintItem();
}

void GraphicsHelperClass::repaintItem() const
{
    if (m_item)
        m_item->update();
}

void GraphicsHelperClass::setName(const QString &name)
{
    if (name != m_name)
        repaintItem(); // a site shows its name
    m_name = name;
    if (m_node && m_item)
        m_node->setData(nameColumn, name);
}

void GraphicsHelperClass::setUuid(const QUuid &uuid)
{
    m_uuid = uuid;
    m_node->setData(uuidColumn, uuid);
}

void GraphicsHelperClass::setDesignMode(bool on)
{
    if (!m_item)
        return;
    // An item that stays enabled in run mode (a site, for its double click) must not
    // be dragged there.
    m_item->setFlag(QGraphicsItem::ItemIsMovable, on);
    // Runs before m_designMode changes, so an override still finds the previous mode there.
    followDesignMode(on);
    m_designMode = on;
}

void GraphicsHelperClass::reportSelection() const
{
    if (MapItemHost *scene = MapItemHost::of(m_item ? m_item->scene() : nullptr))
        scene->itemSelected(m_item);
}

bool GraphicsHelperClass::follows(const MapItemHost &scene) const
{
    return followedScene() == &scene;
}

void GraphicsHelperClass::follow(MapItemHost &scene)
{
    if (follows(scene))
        return;
    // Must come before the switch, while the old scene still decides. An item showing 0 that joins
    // a scene at tick 3 stores 0 and 3, and so shows 0 until that scene's next tick.
    m_alarmVisible = alarmVisible();
    m_followedScene = scene.hostScene();
    m_host = &scene;
    m_visibleSince = scene.blinkTicks();
}

void GraphicsHelperClass::followDesignMode(bool on)
{
    // Needs m_item, which setDesignMode has checked.
    m_item->setEnabled(on);
}

void GraphicsHelperClass::writeCommonAttributes(QDomElement &element) const
{
    element.setAttribute(QStringLiteral("name"), m_name);
    element.setAttribute(QStringLiteral("uuid"), m_uuid.toString());
    if (!m_item)
        return;
    element.setAttribute(QStringLiteral("zvalue"), QString::number(m_item->zValue()));
    // Cut to a whole number, 12.7 to 12, because reading accepts integers only.
    element.setAttribute(QStringLiteral("x"), QString::number(int(m_item->pos().x())));
    element.setAttribute(QStringLiteral("y"), QString::number(int(m_item->pos().y())));
}

void GraphicsHelperClass::readCommonAttributes(const QDomElement &element)
{
    setName(element.attribute(QStringLiteral("name")));
    const QString uuidText =
        element.attribute(QStringLiteral("uuid"), QUuid::createUuid().toString());
    // An element without the attribute gets a fresh uuid; unreadable text gives the null uuid.
    setUuid(QUuid::fromString(uuidText));
    if (!m_item)
        return;
    // A text that is no integer (a fraction included) reads as 0.
    const int y = element.attribute(QStringLiteral("y")).toInt();
    const int x = element.attribute(QStringLiteral("x")).toInt();
    // A rectangular item drags from the position it last set itself.
    if (auto *rectangular = dynamic_cast<AbstractGraphics *>(m_item))
        rectangular->setPositionXY(x, y);
    else
        m_item->setPos(x, y);
    m_item->setZValue(element.attribute(QStringLiteral("zvalue")).toInt());
}
