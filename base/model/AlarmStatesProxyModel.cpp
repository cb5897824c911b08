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

void AlarmStatesProxyModel::setSourceModel(QAbstractItemModel *model)
{
    // Connected before and after the filter's own handling of a change, whatever
    // order the sources were set in.
    disconnect(m_before);
    disconnect(m_after);
    if (model)
        m_before = connect(model, &QAbstractItemModel::dataChanged, this, &AlarmStatesProxyModel::sourceChanging);
    QSortFilterProxyModel::setSourceModel(model);
    if (model)
        m_after = connect(model, &QAbstractItemModel::dataChanged, this, &AlarmStatesProxyModel::sourceChanged);
}

void AlarmStatesProxyModel::sourceChanging(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    m_keepRows = false;
    const bool readsChanged = [&] {
        for (const int column : {statusColumn, workspaceColumn}) {
            if (column >= topLeft.column() && column <= bottomRight.column())
                return true;
        }
        return false;
    }();
    if (readsChanged || !topLeft.isValid())
        return;
    // Maps the changed rows' parent now, filtering its rows, if nothing has shown
    // them yet: the rows' place is then only looked up below.
    mapFromSource(topLeft.sibling(topLeft.row(), 0));
    m_keepRows = true;
}

void AlarmStatesProxyModel::sourceChanged()
{
    m_keepRows = false;
}

bool AlarmStatesProxyModel::matchesFilter(const QString &text) const
{
    return filter.isEmpty() || filter == text;
}

bool AlarmStatesProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QAbstractItemModel *source = sourceModel();
    if (m_keepRows)
        return mapFromSource(source->index(sourceRow, 0, sourceParent)).isValid();
    const QModelIndex status = source->index(sourceRow, statusColumn, sourceParent);
    const QModelIndex nodeIndex =
        nodeProxy && status.model() == nodeProxy ? nodeProxy->mapToSource(status) : status;
    if (const Node *node = TreeModel::nodeOf(nodeIndex); node && !node->enabled)
        return false;
    // Each text is read only when a setting asks for it: a panel showing every
    // workspace and every state reads none.
    if (!filter.isEmpty()
        && !matchesFilter(source->index(sourceRow, workspaceColumn, sourceParent).data().toString()))
        return false;
    if (showOk)
        return true;
    const QString statusText = status.data().toString();
    return statusText.isEmpty() || !statusText.contains(QLatin1String("OK"));
}
