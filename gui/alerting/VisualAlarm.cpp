#include "gui/alerting/VisualAlarm.h"

#include "base/model/AlarmStatus.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/Node.h"
#include "base/settings/Configuration.h"
#include "base/settings/SoundPaths.h"
#include "base/vocabulary/Velkor.h"
#include "gui/alerting/AlarmSound.h"
#include "gui/map/GraphicsHelperClass.h"
#include "gui/map/GraphicsLabel.h"
#include "gui/map/GraphicsLine.h"
#include "gui/map/GraphicsScene.h"
#include "gui/map/MapItemType.h"

namespace {

// What a fence line under an energizer's zone or gate shows: the zone's colour, and
// the level of its alarm while the alarm is over but not yet cleared.
struct ZoneLook
{
    QColor color;
    int historyFlag;
    int alarmFlag;
};

bool zoneLookOf(const Node &element, const Node &row, ZoneLook &look)
{
    if (element.type == NodeType::Sector && element.address() == 1)
        look = {row.zone1Color, Velkor::FenceAlarmHsty_1, Velkor::FenceAlarm_1};
    else if (element.type == NodeType::Sector && element.address() == 2)
        look = {row.zone2Color, Velkor::FenceAlarmHsty_2, Velkor::FenceAlarm_2};
    else if (element.type == NodeType::Gate)
        look = {row.gateColor, Velkor::GateAlarmHsty, Velkor::GateAlarm};
    else
        return false;
    return true;
}

} // namespace

VisualAlarm::VisualAlarm(AlarmSound &sound, SceneQuestion currentScene)
    : m_sound(sound)
    , m_currentScene(std::move(currentScene))
{
}

bool VisualAlarm::soundsAllowed(const GraphicsScene *scene) const
{
    return theConfiguration && theConfiguration->soundAlarmActive && !(scene && scene->isDesignMode());
}

void VisualAlarm::activateVisualAalrm(Node *parentNode, int nodeStatus)
{
    if (parentNode)
        activateVisualAalrm(parentNode, nodeStatus, m_currentScene());
}

void VisualAlarm::activateVisualAalrm(Node *parentNode, int nodeStatus, const GraphicsScene *scene)
{
    if (!parentNode)
        return;
    if (parentNode->type == NodeType::Energizer) {
        // An energizer's own sound; its map items hang below its zones and gate.
        soundEnergizer(parentNode, nodeStatus, scene);
        return;
    }
    const bool zoneOrGate = parentNode->type == NodeType::Sector || parentNode->type == NodeType::Gate;
    Node *owner = zoneOrGate ? parentNode->parent() : parentNode;
    if (!owner)
        return;
    const bool sounds = owner->enabled && soundsAllowed(scene);
    for (Node *child : qAsConst(parentNode->children)) {
        if (child->type == NodeType::TWSensor)
            continue;
        if (sounds && child->type == NodeType::SoundAlarm)
            m_sound.playAlarmSound(owner, soundLevel(parentNode, nodeStatus), child->data(1).value<SoundPaths>());
        colourChild(scene, parentNode, owner, child, nodeStatus);
    }
}

void VisualAlarm::soundEnergizer(Node *energizer, int nodeStatus, const GraphicsScene *scene)
{
    // Every energizer is shown again each second, most of them at a level that
    // sounds nothing: that is known before the sound and the level are looked up.
    if (!AlarmSound::isHeard(nodeStatus) || !energizer->enabled || !theConfiguration
        || theConfiguration->soundAlarms.isEmpty()
        || !soundsAllowed(scene) || !energizer->twin)
        return;
    if (energizer->twin->updateEnergizerStatus() == AlarmStatus::Tamper)
        return;
    const Node *energizersSound = theConfiguration->soundAlarms.first();
    m_sound.playAlarmSound(energizer, nodeStatus, energizersSound->data(1).value<SoundPaths>());
}

// A zone switched off sounds at the level configured for a switched-off fence.
int VisualAlarm::soundLevel(const Node *parentNode, int nodeStatus)
{
    if (nodeStatus != AlarmStatus::Off || parentNode->type != NodeType::Sector)
        return nodeStatus;
    if (parentNode->address() == 1)
        return AlarmVisualizer::alarmStatus(Velkor::FenceOnOff_1);
    if (parentNode->address() == 2)
        return AlarmVisualizer::alarmStatus(Velkor::FenceOnOff_2);
    return nodeStatus;
}

void VisualAlarm::colourChild(const GraphicsScene *scene, Node *parentNode, Node *owner, Node *child,
                              int nodeStatus) const
{
    QGraphicsItem *item = child->graphicsItem;
    if (!item || !scene || item->scene() != scene)
        return;
    if (item->type() == MapItemType::Line) {
        ZoneLook look;
        Node *row = owner->twin;
        if (!row || !zoneLookOf(*parentNode, *row, look))
            return;
        auto *line = static_cast<GraphicsLine *>(item);
        // The state is set once: a line that went through the zone's level to its
        // alarm's each second would be repainted each second for nothing.
        if (row->energizerParam(look.historyFlag).toBool() && !row->energizerParam(look.alarmFlag).toBool()) {
            line->setVisualAlarm(AlarmVisualizer::alarmStatus(look.alarmFlag), look.color);
            line->setAlarmVisible(true);
        } else {
            line->setVisualAlarm(nodeStatus, look.color);
        }
    } else if (item->type() == MapItemType::Label) {
        static_cast<GraphicsLabel *>(item)->setVisualAlarm(nodeStatus, QColor());
    }
}
