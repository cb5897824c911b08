/*
 * Pairs a map scene with a view built on demand: showEvent() and outside callers both go through
 * view(), which builds once and then returns the same view. The page is the view's parent but
 * holds the scene only through a QPointer.
 */
#include "gui/app/WorkspaceTabPage.h"

#include "gui/map/GraphicsScene.h"
#include "gui/map/GraphicsTalvik.h"
#include "gui/map/MapItemType.h"

#include <QGraphicsView>
#include <QTabWidget>

WorkspaceTabPage::WorkspaceTabPage(GraphicsScene *scene, ViewSetup setup, QWidget *parent)
    : QWidget(parent)
    , m_scene(scene)
    , m_setup(std::move(setup))
{
}

GraphicsScene *WorkspaceTabPage::sceneIn(const QTabWidget *tabs, int tab)
{
    // An index out of range gives a null widget, which the cast passes on as null.
    const auto *page = tabs ? qobject_cast<const WorkspaceTabPage *>(tabs->widget(tab)) : nullptr;
    return page ? page->scene() : nullptr;
}

QGraphicsView *WorkspaceTabPage::viewIn(const QTabWidget *tabs, int tab)
{
    auto *page = tabs ? qobject_cast<WorkspaceTabPage *>(tabs->widget(tab)) : nullptr;
    return page ? page->view() : nullptr;
}

QList<GraphicsTalvik *> WorkspaceTabPage::talvikItemsOf(const GraphicsScene *scene)
{
    QList<GraphicsTalvik *> sites;
    if (!scene)
        return sites;
    for (QGraphicsItem *item : scene->items(Qt::DescendingOrder)) {
        if (item->type() == MapItemType::Talvik)
            sites << static_cast<GraphicsTalvik *>(item);
    }
    return sites;
}

GraphicsScene *WorkspaceTabPage::scene() const
{
    // Null once the scene is deleted, as WorkspaceTabs::deleteScenes() does while the pages
    // remain.
    return m_scene.data();
}

QGraphicsView *WorkspaceTabPage::view()
{
    if (m_view)
        return m_view;
    m_view = new QGraphicsView(this);
    m_view->setScene(m_scene.data());
    // m_view is already set, so a set-up that calls view() gets this one, not a second.
    if (m_setup)
        m_setup(m_view);
    m_view->setGeometry(rect());
    // Keyboard focus given to the tab reaches the map.
    setFocusProxy(m_view);
    // Shows with the page: a child made after its parent showed stays hidden unless told.
    m_view->show();
    return m_view;
}

void WorkspaceTabPage::showEvent(QShowEvent *event)
{
    view();
    QWidget::showEvent(event);
}

void WorkspaceTabPage::resizeEvent(QResizeEvent *event)
{
    // Before the view exists there is nothing to size; view() takes the page's rectangle itself.
    if (m_view)
        m_view->setGeometry(rect());
    QWidget::resizeEvent(event);
}
