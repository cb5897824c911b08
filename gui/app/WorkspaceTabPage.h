#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class GraphicsScene;
class GraphicsTalvik;
class QGraphicsView;
class QTabWidget;

// One workspace tab's page. The graphics view that shows the scene is the costly
// part of a tab (a scroll area with its bars and viewport, a style-option reserve),
// and a file may hold many workspaces no one looks at: the view is made when the
// page is first shown or when someone asks for it, and fills the page from then on.
class WorkspaceTabPage : public QWidget
{
    Q_OBJECT

public:
    // Sets up a view just made and given its scene (flags, event filters, what
    // the operator does on the map), before it shows.
    using ViewSetup = std::function<void(QGraphicsView *view)>;

    WorkspaceTabPage(GraphicsScene *scene, ViewSetup setup, QWidget *parent = nullptr);

    // The scene and the view of tab `tab`, null where the tab holds no page. Here,
    // below everything that shows a workspace, so that the workspace tabs and the
    // parts they own (the action manager, the live display) reach a tab's map alike.
    static GraphicsScene *sceneIn(const QTabWidget *tabs, int tab);
    static QGraphicsView *viewIn(const QTabWidget *tabs, int tab);
    // The energizer-controller sites of a scene, in its descending stacking order.
    static QList<GraphicsTalvik *> talvikItemsOf(const GraphicsScene *scene);

    GraphicsScene *scene() const;
    // The view, made now if it was not.
    QGraphicsView *view();
    // Null while no one has needed the view.
    QGraphicsView *madeView() const { return m_view; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<GraphicsScene> m_scene;
    ViewSetup m_setup;
    QGraphicsView *m_view = nullptr;
};
