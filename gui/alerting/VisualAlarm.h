#pragma once

#include <functional>

class AlarmSound;
class GraphicsScene;
class Node;
struct SoundPaths;

// Hands an element's alarm level each second to what hangs below it on the map: the
// fence lines of an energizer's zones and gate take the zone's colour and blink, the
// text labels take the alarm state, and the sound-alarm actions attached there sound
// through AlarmSound. Only the workspace on screen is coloured; in design mode, or
// with the sounds switched off in the settings, nothing sounds.
class VisualAlarm
{
public:
    using SceneQuestion = std::function<GraphicsScene *()>;
    VisualAlarm(AlarmSound &sound, SceneQuestion currentScene);

    // `parentNode` is an element (energizer, zone, gate, I/O card, taut-wire sector),
    // `nodeStatus` the AlarmStatus level it has this second.
    void activateVisualAalrm(Node *parentNode, int nodeStatus);
    // The same with the workspace on screen already asked for: every device hands
    // its elements over one after another, each second.
    void activateVisualAalrm(Node *parentNode, int nodeStatus, const GraphicsScene *scene);
    const GraphicsScene *currentScene() const { return m_currentScene(); }

private:
    bool soundsAllowed(const GraphicsScene *scene) const;
    void soundEnergizer(Node *energizer, int nodeStatus, const GraphicsScene *scene);
    void colourChild(const GraphicsScene *scene, Node *parentNode, Node *owner, Node *child, int nodeStatus) const;
    static int soundLevel(const Node *parentNode, int nodeStatus);

    AlarmSound &m_sound;
    SceneQuestion m_currentScene;
};
