#include "gui/map/GraphicsCircle.h"

#include "base/model/AlarmVisualizer.h"
#include "base/model/Node.h"
#include "base/settings/Configuration.h"
#include "base/vocabulary/Velkor.h"
#include "gui/map/MapItemHost.h"
#include "gui/map/MapItemType.h"

#include <QDomDocument>
#include <QPainter>
#include <QUuid>
#include <functional>

namespace {
constexpr int uuidColumn = 2;

QUuid uuidOf(const Node *node)
{
    const QVariant value = node->data(uuidColumn);
    return value.userType() == QMetaType::QUuid ? value.toUuid()
                                                : QUuid::fromString(value.toString());
}

Node *findBelow(Node *top, const QUuid &uuid)
{
    for (Node *child : qAsConst(top->children)) {
        if (uuidOf(child) == uuid)
            return child;
        if (Node *found = findBelow(child, uuid))
            return found;
    }
    return nullptr;
}

Node *treeRoot(Node *node)
{
    while (node->parent())
        node = node->parent();
    return node;
}
} // namespace

GraphicsCircle::GraphicsCircle()
    : MarkerItem(NodeType::TWSector)
{
    // Only now does the item answer with its own type.
    setDesignMode(false);
}

int GraphicsCircle::type() const
{
    return MapItemType::Circle;
}

void GraphicsCircle::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // Stays blue until the next setVisualAlarm sets the background again.
    if (!node()->enabled)
        setBackgroundColor(Qt::blue);
    if (!beginPaint(painter))
        return;
    painter->drawEllipse(drawnRect());
    painter->setBrush(Qt::NoBrush);
}

int GraphicsCircle::moreSevere(int state, int other)
{
    return int(Velkor::moreSevere(Velkor::SensorState(state), Velkor::SensorState(other)));
}

int GraphicsCircle::stateColumnOf(const Node *member)
{
    // A node controller's state row holds both channels of a sensor post and lists
    // the channel elements in order; a sensor unit's row holds one sensor.
    constexpr int channel1Column = 1;
    constexpr int channel2Column = 2;
    const Node *row = member->twin;
    return row && row->stateNodes.value(1) == member ? channel2Column : channel1Column;
}

int GraphicsCircle::sensorState() const
{
    bool any = false;
    int state = int(Velkor::SensorState::Ready);
    for (const Node *member : qAsConst(node()->children)) {
        if (member->type != NodeType::TWSensor || !member->twin)
            continue;
        const int memberState = member->twin->data(stateColumnOf(member)).toInt();
        state = any ? moreSevere(state, memberState) : memberState;
        any = true;
    }
    return any ? state : int(Velkor::SensorState::Undefinied);
}

void GraphicsCircle::showSensorState()
{
    if (!node()->enabled)
        return;
    const AlarmStateInfo info = AlarmVisualizer::sensorStateInfo(sensorState());
    setVisualAlarm(info.level, info.color);
}

QString GraphicsCircle::namePattern() const
{
    return QStringLiteral("twsector%1");
}

void GraphicsCircle::aboutToBeDeleted(MapItemHost &scene)
{
    scene.moveSectorMembersOut(node());
}

void GraphicsCircle::aboutToBeReleased(MapItemHost &scene)
{
    scene.moveSectorMembersOut(node());
}

QVariant GraphicsCircle::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // Every way into or out of a scene (read, drawn, pasted, deleted and undone,
    // moved to another workspace) passes here, the items riding on a fence line
    // with their line.
    if (change == ItemSceneChange) {
        if (MapItemHost *left = host())
            left->unlistSector(this);
    } else if (change == ItemSceneHasChanged) {
        if (MapItemHost *joined = host())
            joined->listSector(this);
    }
    return MarkerItem::itemChange(change, value);
}

Node *GraphicsCircle::restoredParent(Node *workspaceRoot) const
{
    for (int row = workspaceRoot->childCount() - 1; row >= 0; --row) {
        Node *candidate = workspaceRoot->child(row);
        if (candidate->twin && candidate->twin->type == NodeType::TWSUnit)
            return candidate;
    }
    return nullptr;
}

GraphicsCircle *GraphicsCircle::clone() const
{
    auto *copy = new GraphicsCircle;
    copyShapeTo(*copy);
    return copy;
}

QDomElement GraphicsCircle::writeXml(QDomDocument &doc) const
{
    QDomElement element = shapeElement(doc, QStringLiteral("TWSector"));
    for (const Node *member : qAsConst(node()->children)) {
        QDomElement action = doc.createElement(QStringLiteral("Action"));
        action.setAttribute(QStringLiteral("actRefObjType"), member->type);
        action.setAttribute(QStringLiteral("StateEnable"), member->enabled ? 1 : 0);
        if (member->type == NodeType::SoundAlarm || member->type == NodeType::Label
            || member->type == NodeType::TWSensor)
            action.setAttribute(QStringLiteral("actRefObj"), member->data(uuidColumn).toString());
        element.appendChild(action);
    }
    return element;
}

void GraphicsCircle::readXml(const QDomElement &element)
{
    readXmlLeavingMembers(element);
    resolveMembers();
}

void GraphicsCircle::readXmlLeavingMembers(const QDomElement &element)
{
    readShapeAttributes(element);
    m_pendingMembers.clear();
    for (QDomElement action = element.firstChildElement(); !action.isNull();
         action = action.nextSiblingElement()) {
        const QUuid uuid = QUuid::fromString(action.attribute(QStringLiteral("actRefObj")));
        if (uuid.isNull())
            continue;
        const int type = action.attribute(QStringLiteral("actRefObjType")).toInt();
        const bool enabled =
            action.attribute(QStringLiteral("StateEnable"), QStringLiteral("1")).toInt() != 0;
        m_pendingMembers.append({uuid, type, enabled});
    }
}

int GraphicsCircle::resolveMembers(const std::function<Node *(const QString &uuidText)> &findElement)
{
    const QVector<PendingMember> pending = std::move(m_pendingMembers);
    m_pendingMembers.clear();
    int dropped = 0;
    for (const PendingMember &entry : pending) {
        Node *member = findMember(entry, findElement);
        if (!member || !adoptMember(member, entry.enabled))
            ++dropped;
    }
    return dropped;
}

// A sound alarm is configured once and copied into every sector that sounds it;
// the copy carries the configured alarm's uuid, by which it is found again.
Node *GraphicsCircle::findMember(const PendingMember &member,
                                 const std::function<Node *(const QString &uuidText)> &findElement) const
{
    if (member.type == NodeType::SoundAlarm) {
        if (!theConfiguration)
            return nullptr;
        const QList<Node *> &configured = theConfiguration->soundAlarms;
        for (auto it = configured.crbegin(); it != configured.crend(); ++it) {
            if (uuidOf(*it) != member.uuid)
                continue;
            // A copy takes no children; it must not take the links either.
            auto *copy = new Node(**it);
            copy->parentNode = nullptr;
            copy->twin = nullptr;
            return copy;
        }
        return nullptr;
    }
    if (findElement)
        return findElement(member.uuid.toString());
    const MapItemHost *s = host();
    return findBelow(treeRoot(s ? s->rootNode() : node()), member.uuid);
}

// Members keep the order of the file. Through the scene the element tree's model
// moves them, so that its views follow.
bool GraphicsCircle::adoptMember(Node *member, bool enabled)
{
    member->setEnabled(enabled);
    Node *sector = node();
    if (member == sector || member->isAncestorOf(sector))
        return false;
    const MapItemHost *s = host();
    if (!s || !s->nodeInserted(sector, sector->childCount(), member))
        member->moveTo(sector, -1);
    return true;
}
