#include "base/model/SoundAlarmCopies.h"

#include "base/model/Node.h"

namespace SoundAlarmCopies {

QUuid uuidOf(const Node *soundAlarm)
{
    if (!soundAlarm || soundAlarm->type != NodeType::SoundAlarm)
        return {};
    const QVariant value = soundAlarm->data(UuidColumn);
    return value.userType() == qMetaTypeId<QUuid>() ? value.toUuid() : QUuid(value.toString());
}

namespace {

void collect(const Node *below, const QUuid &uuid, QList<Node *> &found)
{
    for (Node *child : below->children) {
        if (child->type == NodeType::SoundAlarm && uuidOf(child) == uuid)
            found.append(child);
        collect(child, uuid, found);
    }
}

} // namespace

QList<Node *> copiesBelow(const Node *root, const QUuid &uuid)
{
    QList<Node *> found;
    if (root && !uuid.isNull())
        collect(root, uuid, found);
    return found;
}

Node *makeCopy(const Node &soundAlarm)
{
    // The copy constructor takes no children; the links go too, so that the copy
    // belongs to nothing but the element that will hold it.
    auto *copy = new Node(soundAlarm);
    copy->parentNode = nullptr;
    copy->twin = nullptr;
    copy->graphicsItem = nullptr;
    copy->stateNodes.clear();
    return copy;
}

} // namespace SoundAlarmCopies
