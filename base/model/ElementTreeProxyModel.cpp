/*
 * Decides row by row which nodes of the element tree a view shows. Disabled nodes go first, then
 * any Stage but the chosen one, then the first flag set picks the node types. The workspace
 * caption is compared only when no flag is set.
 */
#include "base/model/ElementTreeProxyModel.h"

#include "base/model/Node.h"
#include "base/model/TreeModel.h"

#include <algorithm>
#include <initializer_list>

namespace {

bool typeIn(int type, std::initializer_list<int> types)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

} // namespace

ElementTreeProxyModel::ElementTreeProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

bool ElementTreeProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const Node *node = TreeModel::nodeOf(sourceModel()->index(sourceRow, 0, sourceParent));
    if (!node || !node->enabled)
        return false;
    using namespace NodeType;
    const int type = node->type;
    // The site narrows the tree only while the I/O card or energizer flag is set.
    if (type == Stage && siteFilter && node != siteFilter && (showIOCards || showEnergizers))
        return false;
    // Workspace is in every list, because under the proxy's default settings a rejected row hides
    // its whole subtree.
    if (showTautWire)
        return typeIn(type, {Workspace, TWSUnit, TWSensor, TWNCUnit, TWNode});
    if (showFence)
        return typeIn(type, {Workspace, Stage, Line, Energizer, Sector});
    if (showIOCards)
        return typeIn(type, {Workspace, Stage, IOCard});
    if (showEnergizers)
        return typeIn(type, {Workspace, Stage, Energizer});
    if (showDevices)
        return typeIn(type, {Workspace, Stage, Energizer, IOCard, TWSUnit});
    if (type == Workspace && !workspaceFilter.isEmpty())
        return node->data(0).toString() == workspaceFilter;
    return true;
}
