/*
 * Judges each source row by its display text against a filter built afresh from the public
 * members, and hands sorting to the source model.
 */
#include "base/alarmlog/AlarmLogProxyModel.h"

#include "base/alarmlog/AlarmLogModel.h"

AlarmLogProxyModel::AlarmLogProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

AlarmLogFilter AlarmLogProxyModel::filter() const
{
    // Matched by position: two swapped flags would still compile.
    return {dateFrom, dateTo, showOk, showWarning, showCritical};
}

void AlarmLogProxyModel::sort(int column, Qt::SortOrder order)
{
    // The rows keep the source's order: the source reads them in the order asked for.
    if (sourceModel())
        sourceModel()->sort(column, order);
}

bool AlarmLogProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QAbstractItemModel *source = sourceModel();
    auto text = [&](int column) { return source->index(sourceRow, column, sourceParent).data().toString(); };
    // Column 0, the key, plays no part; 1 to 5 run from datetime to info.
    return filter().accepts(text(1), text(2), text(3), text(4), text(5));
}
