#pragma once

#include "WorkspaceModels.h"

// A control unit's site as the main window builds it: the workspace's models, the
// unit placed in the workspace and the unit's tree in both models.
template <class Unit>
struct UnitSite
{
    UnitSite(const QStringList &stateHeaders, WorkspaceModels::Checking checking)
        : models(QStringLiteral("North"), stateHeaders, checking)
    {
        models.attach(unit);
        unit.buildTree();
    }

    WorkspaceModels models;
    Unit unit{models.workspace, nullptr};
};
