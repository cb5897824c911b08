#pragma once

#include "base/comms/DataCenter.h"
#include "base/model/TreeModel.h"

#include <QList>
#include <QPointer>

#include <functional>

class ControlUnitQX;
class ControllerSimulator;
class EnergizerSite;
class Node;

// One workspace as the main window sets it up for energizer-controller sites: the
// element tree with the workspace's node under its root, the energizer-state tree
// and the registry; torn down in the order the main window takes it apart.
//
// Sites are bare EnergizerSites owned by the fixture, unless `makeSite` and
// `deleteSite` are set (a map's workspace makes each site a map item's).
struct EnergizerWorkspace
{
    // Without a workspace node the fixture makes and owns one.
    explicit EnergizerWorkspace(const QString &name = QStringLiteral("North"), Node *workspace = nullptr);
    ~EnergizerWorkspace();
    EnergizerWorkspace(const EnergizerWorkspace &) = delete;
    EnergizerWorkspace &operator=(const EnergizerWorkspace &) = delete;

    // A site whose link goes to the simulator on 127.0.0.1, registered like the
    // main window registers it, with the devices at these addresses enabled.
    ControlUnitQX *addSite(const ControllerSimulator &simulator, const QList<int> &enabledAddresses);
    // Deletes the site as a user deleting it does: the unit, then the site with its
    // element and state nodes.
    void removeSite(ControlUnitQX *unit);

    Node *workspace() const { return m_workspace; }

    DataCenter center;
    TreeModel elementModel;
    TreeModel stateModel;
    std::function<EnergizerSite *()> makeSite;
    std::function<void(EnergizerSite *)> deleteSite;

private:
    Node *m_workspace;
    bool m_ownsWorkspace;
    QList<QPointer<EnergizerSite>> m_sites;
};
