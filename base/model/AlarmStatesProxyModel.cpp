#include "base/model/AlarmStatesProxyModel.h"

#include "base/model/Node.h"
#include "base/model/TreeModel.h"

#include <QAbstractProxyModel>

namespace {
constexpr int statusColumn = 1;
constexpr int workspaceColumn = 10;
} // namespace

AlarmStatesProxyModel::AlarmStatesProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

bool AlarmStatesProxyModel::matchesFilter(const QString &text) const
{
    return filter.isEmpty() || filter == text;
}

bool AlarmStatesProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QAbstractItemModel *source = sourceModel();
    const QModelIndex status = source->index(sourceRow, statusColumn, sourceParent);
    const QModelIndex nodeIndex =
        nodeProxy && status.model() == nodeProxy ? nodeProxy->mapToSource(status) : status;
    if (const Node *node = TreeModel::nodeOf(nodeIndex); node && !node->enabled)
        return false;
    if (!matchesFilter(source->index(sourceRow, workspaceColumn, sourceParent).data().toString()))
        return false;
    const QString statusText = status.data().toString();
    return statusText.isEmpty() || showOk || !statusText.contains(QLatin1String("OK"));
}
