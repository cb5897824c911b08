/*
 * Joins the node trees of several scenes into one model: each scene's root becomes a row under the
 * shared header node, and callbacks pass the scene's later node changes on to the model. The
 * callbacks capture this struct, so a scene must not outlive it. Teardown clears the items, then
 * detaches the root, then destroys the scene.
 */
#include "WorkspaceScenes.h"

#include "base/model/Node.h"
#include "gui/map/GraphicsHelperClass.h"
#include "gui/map/GraphicsLabel.h"
#include "gui/map/GraphicsLine.h"

#include <QUuid>

WorkspaceScenes::WorkspaceScenes()
{
    auto *header = new Node(QStringLiteral("Name"));
    elements.setRootNode(header);
    tester = std::make_unique<QAbstractItemModelTester>(&elements,
                                                         QAbstractItemModelTester::FailureReportingMode::QtTest);
}

WorkspaceScenes::~WorkspaceScenes()
{
    // Scenes first: their items point at nodes of the tree.
    while (!scenes.empty())
        removeScene(scenes.back().get());
    // The tester goes after the scenes, so it still watches while their roots are detached.
    tester.reset();
}

GraphicsScene *WorkspaceScenes::addScene(const QString &name)
{
    auto scene = std::make_unique<GraphicsScene>(name, 3);
    scene->setModel(&elements);
    Node *root = scene->rootNode();
    root->setData(2, QUuid::createUuid().toString());
    // childCount() appends: with two scenes present, the new root lands in row 2, its uuid already
    // set.
    elements.insertNode(elements.rootNode(), elements.rootNode()->childCount(), root);
    scene->setNodeChangedCallback([this](Node *node) { return elements.refreshNode(node); });
    scene->setNodeRemovedCallback([this](Node *node) { elements.detachNode(node); });
    scene->setNodeInsertedCallback([this](Node *parent, int row, Node *node) { elements.insertNode(parent, row, node); });
    scenes.push_back(std::move(scene));
    return scenes.back().get();
}

void WorkspaceScenes::removeScene(GraphicsScene *scene)
{
    for (auto it = scenes.begin(); it != scenes.end(); ++it) {
        if (it->get() != scene)
            continue;
        scene->clear();
        Node *root = scene->rootNode();
        elements.detachNode(root);
        root->setParent(nullptr);
        // Erasing destroys the scene, so neither the pointer nor the iterator may be used
        // afterwards.
        scenes.erase(it);
        return;
    }
}

void WorkspaceScenes::place(GraphicsScene &scene, QGraphicsItem *item)
{
    // The default name is assigned before the item's node joins the tree.
    scene.assignDefaultName(item);
    scene.addMapItem(item, false);
    scene.joinElementTree(GraphicsHelperClass::of(item)->node());
}

GraphicsLabel *WorkspaceScenes::addLabel(GraphicsScene &scene, const QString &caption)
{
    auto *label = new GraphicsLabel;
    label->setCaption(caption);
    place(scene, label);
    return label;
}

GraphicsLine *WorkspaceScenes::addLine(GraphicsScene &scene)
{
    auto *line = new GraphicsLine;
    line->setPoints({QPointF(0, 0), QPointF(100, 0)});
    place(scene, line);
    return line;
}
