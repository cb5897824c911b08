/*
 * Looks after a unit's two row trees, the state root and the site node, in their models and at
 * their deletion. The constructor makes only the site uuid; both roots start null. Small changes
 * reach the views as row refreshes, large ones by taking both trees out around the edit.
 */
#include "base/comms/TautWireUnit.h"

#include "base/model/Node.h"
#include "base/model/TreeModel.h"

TautWireUnit::TautWireUnit(Node *workspace, QObject *parent)
    : ControlUnitAbstract(workspace, parent)
    , m_siteUuid(QUuid::createUuid())
{
}

TautWireUnit::~TautWireUnit()
{
    for (Node *root : {m_stateRoot, m_siteNode}) {
        // Rows that outlive the unit in their tree must not make rows through it,
        // whichever of them a view expands next.
        if (root)
            root->cancelDeferredRowsBelow();
        if (root && !root->isListed())
            delete root;
    }
}

QString TautWireUnit::defaultHost()
{
    return QStringLiteral("192.168.0.100");
}

QString TautWireUnit::workspaceName() const
{
    return workspace() ? workspace()->data(0).toString() : QString();
}

void TautWireUnit::editOutsideModels(const std::function<void()> &edit)
{
    // Parents and rows are noted while both nodes are in place, to know where they go back. Both
    // roots must exist; either model may be missing.
    Node *stateParent = m_stateRoot->parent();
    Node *siteParent = m_siteNode->parent();
    const int stateRow = m_stateRoot->row();
    const int siteRow = m_siteNode->row();
    if (stateModel)
        stateModel->detachNode(m_stateRoot);
    if (siteModel)
        siteModel->detachNode(m_siteNode);
    edit();
    // A root that had no parent before the edit stays out of the model.
    if (stateModel && stateParent)
        stateModel->insertNode(stateParent, stateRow, m_stateRoot);
    if (siteModel && siteParent)
        siteModel->insertNode(siteParent, siteRow, m_siteNode);
}

void TautWireUnit::announceState(Node *row)
{
    if (stateModel)
        stateModel->refreshNode(row);
}

void TautWireUnit::announceStates(Node *parent, int first, int last)
{
    if (stateModel)
        stateModel->refreshRows(parent, first, last);
}
