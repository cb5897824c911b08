#pragma once

#include <QObject>

class GraphicsScene;

// The alarm blink of a scene's items: a phase that flips on every one-second tick
// in run mode and stays on in design mode. A tick repaints only the blinking items
// that a view shows: a still map costs nothing per second, however many items it
// holds.
class BlinkPhase : public QObject
{
    Q_OBJECT
public:
    explicit BlinkPhase(GraphicsScene &scene);

    bool isOn() const { return m_on; }
    // The ticks that turned the phase so far.
    quint64 ticks() const { return m_ticks; }
    void tick(bool designMode);
    // Design mode starts with the phase on, shown at once.
    void restart();

signals:
    // A tick: the blinking items took the phase.
    void shown(bool on);

private:
    void show();
    void repaintShownBlinkingItems();

    GraphicsScene &m_scene;
    bool m_on = true;
    quint64 m_ticks = 0;
};
