/*
 * Builds a small workspace of energizer sites for tests: two models, a workspace node and a center
 * holding one unit per site. Sites are made and deleted through the replaceable makeSite and
 * deleteSite, so the two have to match. Teardown runs from the users to the used: units, models,
 * sites, then nodes.
 */
#include "EnergizerWorkspace.h"

#include "ControllerSimulator.h"
#include "WorkspaceModels.h"
#include "base/comms/ControlUnitQX.h"
#include "base/comms/EnergizerSite.h"
#include "base/model/Node.h"

EnergizerWorkspace::EnergizerWorkspace(const QString &name, Node *workspace)
    : makeSite([] { return new EnergizerSite; })
    , deleteSite([](EnergizerSite *site) { delete site; })
    , m_workspace(workspace ? workspace : newWorkspaceNode(name))
    , m_ownsWorkspace(!workspace)
{
    elementModel.setRootNode(new Node(QStringLiteral("Name")));
    stateModel.setRootNode(new Node(QStringLiteral("Name")));
    elementModel.insertNode(elementModel.rootNode(), 0, m_workspace);
}

EnergizerWorkspace::~EnergizerWorkspace()
{
    center.clear();
    stateModel.detachAll();
    elementModel.detachAll();
    for (EnergizerSite *site : qAsConst(m_sites)) {
        if (!site)
            continue;
        site->discardStateRows();
        deleteSite(site);
    }
    // The site nodes go with the workspace node.
    if (m_ownsWorkspace)
        delete m_workspace;
}

ControlUnitQX *EnergizerWorkspace::addSite(const ControllerSimulator &simulator, const QList<int> &enabledAddresses)
{
    EnergizerSite *site = makeSite();
    site->setIp(QStringLiteral("127.0.0.1"));
    site->setPort(simulator.port());
    auto *unit = new ControlUnitQX(site, m_workspace, nullptr);
    unit->stateModel = &stateModel;
    unit->siteModel = &elementModel;
    // Comes after both models are set on the unit, since it works with them.
    unit->joinModels();
    center.addUnit(unit);
    for (int address : enabledAddresses)
        site->siteNode()->child(address - 1)->setEnabled(true);
    m_sites.append(site);
    return unit;
}

void EnergizerWorkspace::removeSite(ControlUnitQX *unit)
{
    // Site and node are fetched first, because the unit is not touched again once the center has
    // removed it.
    EnergizerSite *site = unit->site();
    Node *siteNode = unit->siteNode();
    center.removeUnit(unit);
    m_sites.removeAll(site);
    site->discardStateRows();
    deleteSite(site);
    // The workspace node lives on here, so the site's node has to be deleted separately.
    delete siteNode;
}
