#pragma once

#include "EnergizerWorkspace.h"
#include "gui/map/GraphicsScene.h"

// An energizer workspace shown on a map: the workspace's scene, whose node is the
// workspace's node and whose tree callbacks go to the element model, and every
// site a map item on it.
struct EnergizerMap
{
    explicit EnergizerMap(const QString &name = QStringLiteral("North"));
    EnergizerMap(const EnergizerMap &) = delete;
    EnergizerMap &operator=(const EnergizerMap &) = delete;

    // The scene outlives the workspace, which takes the units and sites apart first.
    GraphicsScene scene;
    EnergizerWorkspace workspace;
};
