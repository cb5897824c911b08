#pragma once

#include <QList>
#include <QUuid>

class Node;

// The copies of a configured sound alarm that elements hold. A sound alarm owns no
// copies: each element that sounds it holds a copy of its own below its node (a
// sector or gate of an energizer, a taut-wire sector), which carries the sound
// alarm's uuid in column 2 and is found again by it, wherever in the element tree
// it hangs and whichever way it got there (attached by the operator or read from
// a workspace file).
namespace SoundAlarmCopies {

constexpr int UuidColumn = 2;

// The uuid of a sound-alarm node (column 2 holds it as text or as a QUuid); null
// for anything else.
QUuid uuidOf(const Node *soundAlarm);

// Every sound-alarm node below `root` (not `root` itself) carrying that uuid, depth
// first in row order. Nothing for a null root or a null uuid.
QList<Node *> copiesBelow(const Node *root, const QUuid &uuid);

// A copy for an element to hold: the sound alarm's values with no parent, no
// children and no links.
Node *makeCopy(const Node &soundAlarm);

} // namespace SoundAlarmCopies
