#pragma once

#include <QList>

class Node;
class QDomDocument;
class QDomElement;
class QDomNode;

// The "SoundAlarm" elements of the workspace file and of the defaults file. A
// sound alarm is a parentless node of type SoundAlarm: column 0 its name, column 1
// its SoundPaths, column 2 its guid text.
namespace SoundAlarmXml {

// A new sound-alarm node from one element; absent attributes read as empty texts.
Node *readSoundAlarm(const QDomElement &element);
// New nodes, caller-owned, from every "SoundAlarm" child element of `parent`, in
// document order.
QList<Node *> readSoundAlarms(const QDomNode &parent);

QDomElement soundAlarmElement(QDomDocument &document, const Node &soundAlarm);
// Appends one element per node to `parent`, in list order.
void writeSoundAlarms(QDomDocument &document, QDomNode &parent, const QList<Node *> &soundAlarms);

} // namespace SoundAlarmXml
