#include "EnergizerWorkspace.h"

#include "ControllerSimulator.h"
#include "comms/ControlUnitQX.h"
#include "map/GraphicsTalvik.h"
#include "model/Node.h"

EnergizerWorkspace::EnergizerWorkspace(const QString &name)
    : scene(name, 3)
{
    elementModel.setRootNode(new Node(QStringLiteral("Name")));
    stateModel.setRootNode(new Node(QStringLiteral("Name")));
    scene.setModel(&elementModel);
    scene.setNodeInsertedCallback([this](Node *parent, int row, Node *node) {
        elementModel.insertNode(parent, row, node);
    });
    scene.setNodeRemovedCallback([this](Node *node) { elementModel.detachNode(node); });
    elementModel.insertNode(elementModel.rootNode(), 0, scene.rootNode());
}

EnergizerWorkspace::~EnergizerWorkspace()
{
    center.clear();
    stateModel.detachAll();
    elementModel.detachAll();
    for (GraphicsTalvik *item : qAsConst(m_items))
        delete item->stateNode();
    scene.clear();
}

ControlUnitQX *EnergizerWorkspace::addSite(const ControllerSimulator &simulator, const QList<int> &enabledAddresses)
{
    auto *item = new GraphicsTalvik;
    item->ip = QStringLiteral("127.0.0.1");
    item->port = simulator.port();
    scene.addMapItem(item, false);
    auto *unit = new ControlUnitQX(item, &scene, nullptr);
    unit->stateModel = &stateModel;
    unit->siteModel = &elementModel;
    stateModel.insertNode(stateModel.rootNode(), stateModel.rootNode()->childCount(), item->stateNode());
    center.addUnit(unit);
    for (int address : enabledAddresses)
        item->node()->child(address - 1)->setEnabled(true);
    m_items.append(item);
    return unit;
}

void EnergizerWorkspace::removeSite(ControlUnitQX *unit)
{
    GraphicsTalvik *item = unit->siteItem();
    Node *site = unit->siteNode();
    center.removeUnit(unit);
    scene.removeItem(item);
    m_items.removeOne(item);
    delete item->stateNode();
    delete item;
    delete site;
}
