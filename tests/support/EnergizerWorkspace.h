#pragma once

#include "comms/DataCenter.h"
#include "map/GraphicsScene.h"
#include "model/TreeModel.h"

#include <QList>

class ControlUnitQX;
class ControllerSimulator;
class GraphicsTalvik;

// One workspace as the main window sets it up for energizer-controller sites: the
// element tree with the scene's node under its root, the energizer-state tree and
// the registry; torn down in the order the main window takes it apart.
struct EnergizerWorkspace
{
    explicit EnergizerWorkspace(const QString &name = QStringLiteral("North"));
    ~EnergizerWorkspace();
    EnergizerWorkspace(const EnergizerWorkspace &) = delete;
    EnergizerWorkspace &operator=(const EnergizerWorkspace &) = delete;

    // A site whose link goes to the simulator on 127.0.0.1, registered like the
    // main window registers it, with the devices at these addresses enabled.
    ControlUnitQX *addSite(const ControllerSimulator &simulator, const QList<int> &enabledAddresses);
    // Deletes the site as a user deleting it does: the unit, then its map item with
    // the site's element and state nodes.
    void removeSite(ControlUnitQX *unit);

    DataCenter center;
    TreeModel elementModel;
    TreeModel stateModel;
    GraphicsScene scene;

private:
    QList<GraphicsTalvik *> m_items;
};
