/*
 * Converts sound alarms between XML elements and nodes, attribute by attribute, without checking
 * the texts. Reading gathers the name and the three paths in one SoundPaths and lays it in the
 * node's columns; writing takes those columns apart into the same five attributes, so both
 * directions must spell the attributes alike.
 */
#include "base/settings/SoundAlarmXml.h"

#include "base/model/Node.h"
#include "base/settings/SoundPaths.h"

#include <QDomDocument>
#include <QDomElement>

namespace SoundAlarmXml {

namespace {
const QString elementName = QStringLiteral("SoundAlarm");
}

Node *readSoundAlarm(const QDomElement &element)
{
    SoundPaths paths;
    paths.name = element.attribute(QStringLiteral("name"));
    paths.criticalSound = element.attribute(QStringLiteral("criticalSound"));
    paths.warningSound = element.attribute(QStringLiteral("warningSound"));
    paths.okSound = element.attribute(QStringLiteral("okSound"));

    Node *node = new Node(paths.name);
    node->type = NodeType::SoundAlarm;
    // soundAlarmElement() takes the columns back by these positions, so a change of their order
    // has to be made there as well.
    node->columns = {paths.name, QVariant::fromValue(paths), element.attribute(QStringLiteral("guid"))};
    return node;
}

QList<Node *> readSoundAlarms(const QDomNode &parent)
{
    QList<Node *> soundAlarms;
    for (QDomElement e = parent.firstChildElement(elementName); !e.isNull(); e = e.nextSiblingElement(elementName))
        soundAlarms.append(readSoundAlarm(e));
    return soundAlarms;
}

QDomElement soundAlarmElement(QDomDocument &document, const Node &soundAlarm)
{
    // A column that holds no SoundPaths gives empty paths.
    const SoundPaths paths = soundAlarm.data(1).value<SoundPaths>();
    QDomElement element = document.createElement(elementName);
    // The name written is the one of column 0, not paths.name: a rename made only inside the
    // SoundPaths would not reach the file.
    element.setAttribute(QStringLiteral("name"), soundAlarm.data(0).toString());
    element.setAttribute(QStringLiteral("okSound"), paths.okSound);
    element.setAttribute(QStringLiteral("warningSound"), paths.warningSound);
    element.setAttribute(QStringLiteral("criticalSound"), paths.criticalSound);
    element.setAttribute(QStringLiteral("guid"), soundAlarm.data(2).toString());
    return element;
}

void writeSoundAlarms(QDomDocument &document, QDomNode &parent, const QList<Node *> &soundAlarms)
{
    for (const Node *soundAlarm : soundAlarms)
        parent.appendChild(soundAlarmElement(document, *soundAlarm));
}

} // namespace SoundAlarmXml
