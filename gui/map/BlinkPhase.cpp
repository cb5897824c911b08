#include "gui/map/BlinkPhase.h"

#include "gui/map/GraphicsHelperClass.h"
#include "gui/map/GraphicsScene.h"

#include <QGraphicsItem>
#include <QGraphicsView>

BlinkPhase::BlinkPhase(GraphicsScene &scene)
    : QObject(&scene)
    , m_scene(scene)
{
}

void BlinkPhase::tick(bool designMode)
{
    if (designMode) {
        m_on = true;
        return;
    }
    // Each item repaints itself when its look changes, the blink phase included:
    // a scene-wide repaint would draw every site and fence each second.
    m_on = !m_on;
    show();
}

void BlinkPhase::restart()
{
    m_on = true;
    show();
}

void BlinkPhase::show()
{
    ++m_ticks;
    repaintShownBlinkingItems();
    emit shown(m_on);
}

// An item drawn later, as a view scrolls or its tab comes up, is drawn as it
// stands. The area is repainted, not the item: a repaint asked of an item costs the
// scene a pass over all its items.
void BlinkPhase::repaintShownBlinkingItems()
{
    const QList<QGraphicsView *> shownBy = m_scene.views();
    for (QGraphicsView *view : shownBy) {
        if (!view->isVisible())
            continue;
        const QRectF shown = view->mapToScene(view->viewport()->rect()).boundingRect();
        const QList<QGraphicsItem *> inView =
            m_scene.items(shown, Qt::IntersectsItemBoundingRect, GraphicsScene::UnsortedOrder);
        for (QGraphicsItem *item : inView) {
            const GraphicsHelperClass *helper = GraphicsHelperClass::of(item);
            if (helper && helper->blinks() && item->isVisible())
                m_scene.update(item->sceneBoundingRect());
        }
    }
}
