#include "base/model/SensorStatesProxyModel.h"

#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/vocabulary/Velkor.h"

namespace {
constexpr int workspaceColumn = 2;
} // namespace

SensorStatesProxyModel::SensorStatesProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

bool SensorStatesProxyModel::matchesFilter(const QString &text) const
{
    return filter.isEmpty() || filter == text;
}

bool SensorStatesProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const Node *node = TreeModel::nodeOf(sourceModel()->index(sourceRow, 0, sourceParent));
    if (!node || !node->enabled)
        return false;
    if (node->type == NodeType::TWSUnit
        && !matchesFilter(sourceModel()->index(sourceRow, workspaceColumn, sourceParent).data().toString()))
        return false;
    return showAll || !isQuiet(*node);
}

// Every state the row shows is Ready: a node controller's rows show one per
// channel, and a channel in alarm keeps its row (and the rows above it) in view.
// A sensor its node does not report is quiet; a unit's or node's row that shows
// no state yet is not known to be.
bool SensorStatesProxyModel::isQuiet(const Node &node)
{
    bool anyState = false;
    for (int column = 1; column <= 2; ++column) {
        const QVariant state = TreeModel::reportedSensorState(&node, column);
        if (!state.isValid())
            continue;
        if (state.value<Velkor::SensorState>() != Velkor::SensorState::Ready)
            return false;
        anyState = true;
    }
    return anyState || node.type == NodeType::TWSensor;
}
