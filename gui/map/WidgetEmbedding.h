#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class GraphicsBox;
class GraphicsScene;
class QTimer;

// The widgets a scene's boxes embed, put off while the scene is unseen or being
// read and embedded later in slices of at most GraphicsScene::EmbedSliceMs: the
// boxes a view shows first, top to bottom, then the rest, each slice drawn before
// the next.
class WidgetEmbedding : public QObject
{
    Q_OBJECT
public:
    explicit WidgetEmbedding(GraphicsScene &scene);

    void defer();
    // The first slice at once, the others from the event loop; nothing unless put off.
    void embed();
    bool deferred() const { return m_deferred; }
    // The scene's boxes are going: none of them is embedded any more.
    void forget() { m_unembedded.clear(); }

private:
    void embedNext();

    GraphicsScene &m_scene;
    bool m_deferred = false;
    // The boxes whose widgets are still to come, in the order they come.
    QList<QPointer<GraphicsBox>> m_unembedded;
    QTimer *m_next = nullptr;
};
