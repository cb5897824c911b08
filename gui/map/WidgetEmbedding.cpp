/*
 * Creates the widgets of a scene's boxes bit by bit, so that the event loop can run in between.
 * embed() does nothing unless defer() came before it; it queues the boxes in m_unembedded, and
 * embedNext() works through the queue, restarting a timer until none is left. A new defer()
 * empties the queue, and a timer still running then finds nothing to do.
 */
#include "gui/map/WidgetEmbedding.h"

#include "gui/map/GraphicsBox.h"
#include "gui/map/GraphicsScene.h"
#include "gui/map/MapItemType.h"

#include <QElapsedTimer>
#include <QGraphicsView>
#include <QTimer>

#include <algorithm>

WidgetEmbedding::WidgetEmbedding(GraphicsScene &scene)
    : QObject(&scene)
    , m_scene(scene)
{
}

void WidgetEmbedding::defer()
{
    m_deferred = true;
    m_unembedded.clear();
}

void WidgetEmbedding::embed()
{
    if (!m_deferred)
        return;
    m_deferred = false;
    QRectF shown;
    const QList<QGraphicsView *> shownBy = m_scene.views();
    for (const QGraphicsView *view : shownBy) {
        // With no visible view the rectangle stays null, intersects nothing, and every box counts
        // as out of sight.
        if (view->isVisible())
            shown |= view->mapToScene(view->viewport()->rect()).boundingRect();
    }
    QVector<GraphicsBox *> inSight;
    QVector<GraphicsBox *> outOfSight;
    const QList<QGraphicsItem *> all = m_scene.everyItem();
    for (QGraphicsItem *item : all) {
        if (item->type() == MapItemType::Box)
            (shown.intersects(item->sceneBoundingRect()) ? inSight : outOfSight) << static_cast<GraphicsBox *>(item);
    }
    // Boxes at (50, 10), (5, 20) and (5, 10) come out as (5, 10), (50, 10), (5, 20).
    std::sort(inSight.begin(), inSight.end(), [](const GraphicsBox *one, const GraphicsBox *other) {
        const QPointF a = one->scenePos();
        const QPointF b = other->scenePos();
        return a.y() < b.y() || (a.y() == b.y() && a.x() < b.x());
    });
    m_unembedded.clear();
    m_unembedded.reserve(inSight.size() + outOfSight.size());
    for (const QVector<GraphicsBox *> *boxes : {&inSight, &outOfSight}) {
        for (GraphicsBox *box : *boxes)
            m_unembedded.append(box);
    }
    embedNext();
}

void WidgetEmbedding::embedNext()
{
    QElapsedTimer slice;
    slice.start();
    // The clock is read only between boxes, so a box once begun is finished.
    while (!m_unembedded.isEmpty() && slice.elapsed() < GraphicsScene::EmbedSliceMs) {
        const QPointer<GraphicsBox> box = m_unembedded.takeFirst();
        // One deleted, or taken out by an edit, meanwhile embeds as it comes back.
        if (box && box->scene() == &m_scene)
            box->createWidgets();
    }
    if (m_unembedded.isEmpty())
        return;
    if (!m_next) {
        m_next = new QTimer(this);
        m_next->setSingleShot(true);
        connect(m_next, &QTimer::timeout, this, &WidgetEmbedding::embedNext);
    }
    m_next->start(0);
}
