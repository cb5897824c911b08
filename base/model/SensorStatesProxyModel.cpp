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
    return showAll || node->data(1).toInt() != int(Velkor::SensorState::Ready);
}
