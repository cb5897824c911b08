/*
 * Joins a map scene and an energizer workspace through callbacks: nodes added or removed in the
 * scene reach the element model, and the workspace makes and deletes its sites as map items of the
 * scene. The callbacks capture this object, so it has to stay where it was built.
 */
#include "EnergizerMap.h"

#include "gui/map/GraphicsTalvik.h"

EnergizerMap::EnergizerMap(const QString &name)
    : scene(name, 3)
    , workspace(name, scene.rootNode())
{
    scene.setModel(&workspace.elementModel);
    scene.setNodeInsertedCallback([this](Node *parent, int row, Node *node) {
        workspace.elementModel.insertNode(parent, row, node);
    });
    scene.setNodeRemovedCallback([this](Node *node) { workspace.elementModel.detachNode(node); });
    workspace.makeSite = [this] {
        auto *item = new GraphicsTalvik;
        scene.addMapItem(item, false);
        return item->site();
    };
    workspace.deleteSite = [this](EnergizerSite *site) {
        GraphicsTalvik *item = GraphicsTalvik::of(site);
        scene.removeItem(item);
        delete item;
    };
}
