#pragma once

#include "base/model/TreeModel.h"
#include "gui/map/GraphicsScene.h"

#include <QAbstractItemModelTester>

#include <memory>
#include <vector>

class GraphicsLabel;
class GraphicsLine;

// Workspaces as the main window's tabs make them, without the window: one element
// tree, watched by a model tester, and a scene per workspace whose root node hangs
// under the tree's root and whose node callbacks go to the tree. Items are added
// the way the scene places them.
struct WorkspaceScenes
{
    WorkspaceScenes();
    ~WorkspaceScenes();
    WorkspaceScenes(const WorkspaceScenes &) = delete;
    WorkspaceScenes &operator=(const WorkspaceScenes &) = delete;

    GraphicsScene *addScene(const QString &name);
    // Deletes the scene with its items; its root leaves the tree first.
    void removeScene(GraphicsScene *scene);

    static GraphicsLabel *addLabel(GraphicsScene &scene, const QString &caption);
    static GraphicsLine *addLine(GraphicsScene &scene);
    // Any map item, named by default and hung in the tree.
    static void place(GraphicsScene &scene, QGraphicsItem *item);

    TreeModel elements;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::vector<std::unique_ptr<GraphicsScene>> scenes;
};
