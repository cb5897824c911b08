/*
 * Flattens the second level of a source tree into a list, using a table of child counts per
 * top-level row and running sums of it. mapToSource and mapFromSource translate rows through these
 * sums. The slots for rows inserted, removed or moved and for layout changes come in pairs: the
 * first opens the announcement while the table has the old counts, the second updates the table
 * and closes the announcement. Whole groups inserted are the exception, both halves being done
 * once the source has them. Flags tell the second half whether a removal, a move or a reset was
 * opened.
 */
#include "base/model/UngroupProxyModel.h"

#include <algorithm>
#include <numeric>

UngroupProxyModel::UngroupProxyModel(QObject *parent)
    : QAbstractProxyModel(parent)
{
}

// For an insertion or removal, 0 means whole groups, 1 rows of this list and 2 nothing shown here.
int UngroupProxyModel::depth(const QModelIndex &sourceParent)
{
    if (!sourceParent.isValid())
        return 0;
    return sourceParent.parent().isValid() ? 2 : 1;
}

// Replaces the whole table without announcing rows, so its callers hold a model reset or a layout
// change open around it.
void UngroupProxyModel::countGroups()
{
    groupRowCounts.clear();
    if (QAbstractItemModel *source = sourceModel()) {
        const int groups = source->rowCount();
        groupRowCounts.reserve(groups);
        for (int g = 0; g < groups; ++g)
            groupRowCounts.append(source->rowCount(source->index(g, 0)));
    }
    offsetsValid = false;
}

// Recomputed on demand after the table has changed. Counts {2, 0, 3} give offsets {0, 2, 2, 5}:
// the empty group 1 starts where group 2 does, and the last entry is the total.
int UngroupProxyModel::offset(int group) const
{
    if (!offsetsValid) {
        groupOffsets.resize(groupCount() + 1);
        groupOffsets[0] = 0;
        std::partial_sum(groupRowCounts.cbegin(), groupRowCounts.cend(), groupOffsets.begin() + 1);
        offsetsValid = true;
    }
    // The clamp lets callers pass one past the last group, such as last + 1 or a move to the end,
    // and get the total.
    return groupOffsets.at(std::clamp(group, 0, groupCount()));
}

// With 2 groups being put in at 1, group 1 of the table is already source row 3.
int UngroupProxyModel::sourceRowOfGroup(int group) const
{
    if (insertingGroupsAt >= 0 && group >= insertingGroupsAt)
        return group + insertingGroupCount;
    return group;
}

// Inverse of sourceRowOfGroup: in the same example source rows 1 and 2 give -1, and row 3 gives
// group 1.
int UngroupProxyModel::groupOfSourceRow(int sourceRow) const
{
    if (insertingGroupsAt >= 0 && sourceRow >= insertingGroupsAt) {
        if (sourceRow < insertingGroupsAt + insertingGroupCount)
            return -1; // a group not announced yet
        return sourceRow - insertingGroupCount;
    }
    return sourceRow;
}

QModelIndex UngroupProxyModel::index(int row, int column, const QModelIndex &parent) const
{
    // hasIndex goes by rowCount and columnCount, so a valid parent, which has no rows, gives an
    // invalid index as well.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex UngroupProxyModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

// Answers from the table, not from the source, so the size stays as announced even when the source
// has already changed.
int UngroupProxyModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !sourceModel())
        return 0;
    return offset(groupCount());
}

int UngroupProxyModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !sourceModel())
        return 0;
    return sourceModel()->columnCount();
}

// The base class would ask the source, whose root has children as soon as there is a group, even
// if every group is empty and the list has no row.
bool UngroupProxyModel::hasChildren(const QModelIndex &parent) const
{
    return !parent.isValid() && rowCount() > 0 && columnCount() > 0;
}

QVariant UngroupProxyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The columns are the source's own, also while the list is empty.
    if (orientation == Qt::Horizontal && sourceModel())
        return sourceModel()->headerData(section, orientation, role);
    // Passes over QAbstractProxyModel, which would map the section to the source.
    // QAbstractItemModel numbers the flat rows, from 1 for DisplayRole.
    return QAbstractItemModel::headerData(section, orientation, role);
}

void UngroupProxyModel::setSourceModel(QAbstractItemModel *model)
{
    beginResetModel();
    // Without this, signals of the old source would go on changing the table of the new one.
    if (QAbstractItemModel *previous = sourceModel())
        disconnect(previous, nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(model);
    if (model) {
        // SIGNAL and SLOT are matched by their text at run time: a slot whose arguments change
        // must be changed here too, as the compiler does not notice.
        connect(model, SIGNAL(rowsAboutToBeInserted(QModelIndex, int, int)), this,
                SLOT(source_rowsAboutToBeInserted(QModelIndex, int, int)));
        connect(model, SIGNAL(rowsInserted(QModelIndex, int, int)), this,
                SLOT(source_rowsInserted(QModelIndex, int, int)));
        connect(model, SIGNAL(rowsAboutToBeRemoved(QModelIndex, int, int)), this,
                SLOT(source_rowsAboutToBeRemoved(QModelIndex, int, int)));
        connect(model, SIGNAL(rowsRemoved(QModelIndex, int, int)), this,
                SLOT(source_rowsRemoved(QModelIndex, int, int)));
        connect(model, SIGNAL(dataChanged(QModelIndex, QModelIndex)), this,
                SLOT(source_dataChanged(QModelIndex, QModelIndex)));
        connect(model, SIGNAL(modelReset()), this, SLOT(source_modelReset()));
        connect(model, SIGNAL(layoutAboutToBeChanged()), this, SLOT(source_layoutAboutToBeChanged()));
        connect(model, SIGNAL(layoutChanged()), this, SLOT(source_layoutChanged()));
        connect(model, SIGNAL(rowsAboutToBeMoved(QModelIndex, int, int, QModelIndex, int)), this,
                SLOT(source_rowsAboutToBeMoved(QModelIndex, int, int, QModelIndex, int)));
        connect(model, SIGNAL(rowsMoved(QModelIndex, int, int, QModelIndex, int)), this,
                SLOT(source_rowsMoved(QModelIndex, int, int, QModelIndex, int)));
        // The list has the columns of the source's top level.
        connect(model, &QAbstractItemModel::columnsAboutToBeInserted, this,
                [this](const QModelIndex &parent, int first, int last) {
                    // Both halves test the parent alike, so each begin gets its end.
                    if (!parent.isValid())
                        beginInsertColumns(QModelIndex(), first, last);
                });
        connect(model, &QAbstractItemModel::columnsInserted, this, [this](const QModelIndex &parent) {
            if (!parent.isValid())
                endInsertColumns();
        });
        connect(model, &QAbstractItemModel::columnsAboutToBeRemoved, this,
                [this](const QModelIndex &parent, int first, int last) {
                    if (!parent.isValid())
                        beginRemoveColumns(QModelIndex(), first, last);
                });
        connect(model, &QAbstractItemModel::columnsRemoved, this, [this](const QModelIndex &parent) {
            if (!parent.isValid())
                endRemoveColumns();
        });
        // A source can be deleted while it is still set; its counts then describe nothing, and the
        // reset tells views that the rows are gone.
        connect(model, &QObject::destroyed, this, [this] {
            beginResetModel();
            groupRowCounts.clear();
            offsetsValid = false;
            endResetModel();
        });
    }
    countGroups();
    endResetModel();
}

// Finds the group by binary search over the group ends, then subtracts the group's start. Counts
// {2, 0, 3} have the ends 2, 2, 5: row 2 passes both 2s and becomes child 0 of group 2.
QModelIndex UngroupProxyModel::mapToSource(const QModelIndex &proxyIndex) const
{
    QAbstractItemModel *source = sourceModel();
    if (!source || !proxyIndex.isValid() || proxyIndex.model() != this)
        return QModelIndex();
    const int row = proxyIndex.row();
    offset(0); // makes the offsets current
    // The first group that ends after the row holds it; empty groups end where they start.
    const auto end = std::upper_bound(groupOffsets.cbegin() + 1, groupOffsets.cend(), row);
    const int group = int(end - (groupOffsets.cbegin() + 1));
    if (group >= groupCount())
        return QModelIndex();
    const QModelIndex groupIndex = source->index(sourceRowOfGroup(group), 0);
    return source->index(row - groupOffsets.at(group), proxyIndex.column(), groupIndex);
}

// Only children of top-level rows have a place in the list; top-level rows and anything deeper
// give an invalid index.
QModelIndex UngroupProxyModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceModel() || !sourceIndex.isValid() || sourceIndex.model() != sourceModel())
        return QModelIndex();
    const QModelIndex groupIndex = sourceIndex.parent();
    if (depth(groupIndex) != 1)
        return QModelIndex();
    const int group = groupOfSourceRow(groupIndex.row());
    // Between a change of the source and its announcement here the source may hold rows that the
    // table does not count yet; they have no flat row so far.
    if (group < 0 || group >= groupCount() || sourceIndex.row() >= groupRowCounts.at(group))
        return QModelIndex();
    return createIndex(offset(group) + sourceIndex.row(), sourceIndex.column());
}

void UngroupProxyModel::source_rowsAboutToBeInserted(QModelIndex parent, int first, int last)
{
    // Whole groups are announced once they are in the source and their rows can be
    // counted (source_rowsInserted).
    if (depth(parent) != 1)
        return;
    // The table still has the old counts. Row 1 of a group that starts at 5 is announced as flat
    // row 6.
    const int start = offset(parent.row());
    beginInsertRows(QModelIndex(), start + first, start + last);
}

void UngroupProxyModel::source_rowsInserted(QModelIndex parent, int first, int last)
{
    const int count = last - first + 1;
    if (depth(parent) == 1) {
        // Raised between begin and end, so that rowCount grows by exactly the rows announced.
        groupRowCounts[parent.row()] += count;
        offsetsValid = false;
        endInsertRows();
        return;
    }
    if (depth(parent) != 0)
        return;
    // Counted before anything is announced: new groups without children enter the table but add no
    // flat row, so no insertion is opened for them.
    QVector<int> sizes;
    sizes.reserve(count);
    for (int g = first; g <= last; ++g)
        sizes.append(sourceModel()->rowCount(sourceModel()->index(g, 0)));
    const int rows = std::accumulate(sizes.cbegin(), sizes.cend(), 0);
    if (rows > 0) {
        // Set before beginInsertRows, because whoever reacts to its signal may map rows while the
        // source has the new groups and the table does not.
        insertingGroupsAt = first;
        insertingGroupCount = count;
        // Groups of 2 and 3 rows put in behind a first group of 4 are announced as flat rows 4 to
        // 8.
        const int start = offset(first);
        beginInsertRows(QModelIndex(), start, start + rows - 1);
    }
    for (int i = 0; i < count; ++i)
        groupRowCounts.insert(first + i, sizes.at(i));
    offsetsValid = false;
    // The table matches the source again, so the shift has to end before endInsertRows lets views
    // read the new rows.
    insertingGroupsAt = -1;
    insertingGroupCount = 0;
    if (rows > 0)
        endInsertRows();
}

void UngroupProxyModel::source_rowsAboutToBeRemoved(QModelIndex parent, int first, int last)
{
    if (depth(parent) == 1) {
        const int start = offset(parent.row());
        beginRemoveRows(QModelIndex(), start + first, start + last);
    } else if (depth(parent) == 0) {
        const int start = offset(first);
        // The start of the group after the last one ends the range. Equal offsets mean that only
        // empty groups go, and no flat row with them.
        const int end = offset(last + 1);
        if (end > start) {
            beginRemoveRows(QModelIndex(), start, end - 1);
            // source_rowsRemoved may call endRemoveRows only if beginRemoveRows was called here.
            removingGroups = true;
        }
    }
}

void UngroupProxyModel::source_rowsRemoved(QModelIndex parent, int first, int last)
{
    const int count = last - first + 1;
    if (depth(parent) == 1) {
        groupRowCounts[parent.row()] -= count;
        offsetsValid = false;
        endRemoveRows();
    } else if (depth(parent) == 0) {
        // Empty groups leave the table too, or the groups behind them would be taken for the wrong
        // source rows.
        groupRowCounts.remove(first, count);
        offsetsValid = false;
        if (removingGroups) {
            removingGroups = false;
            endRemoveRows();
        }
    }
}

void UngroupProxyModel::source_dataChanged(QModelIndex topLeft, QModelIndex bottomRight)
{
    const QModelIndex groupIndex = topLeft.parent();
    if (depth(groupIndex) != 1 || bottomRight.parent() != groupIndex)
        return;
    const int start = offset(groupIndex.row());
    // A group's rows lie side by side in the list, so one source range stays one range. No roles
    // are passed on, which views take as a change of every role.
    emit dataChanged(createIndex(start + topLeft.row(), topLeft.column()),
                     createIndex(start + bottomRight.row(), bottomRight.column()));
}

// The source has already been reset; until the recount the table keeps the size that views know.
void UngroupProxyModel::source_modelReset()
{
    beginResetModel();
    countGroups();
    endResetModel();
}

// Opens a move of flat rows, or a reset when rows cross levels; source_rowsMoved closes whichever
// was opened.
void UngroupProxyModel::source_rowsAboutToBeMoved(QModelIndex sourceParent, int first, int last,
                                                  QModelIndex destinationParent, int destination)
{
    const int from = depth(sourceParent);
    const int to = depth(destinationParent);
    if (from == 2 && to == 2)
        return; // below the device rows: nothing of this list moves
    if (from == 1 && to == 1) {
        const int start = offset(sourceParent.row());
        movingRows = beginMoveRows(QModelIndex(), start + first, start + last, QModelIndex(),
                                   offset(destinationParent.row()) + destination);
    } else if (from == 0 && to == 0) {
        const int start = offset(first);
        const int end = offset(last + 1);
        // beginMoveRows refuses a move that changes nothing, and then endMoveRows must not follow.
        // With counts {2, 0, 3}, group 0 moved behind group 1 goes to flat row 2, right behind its
        // own rows 0 and 1.
        if (end > start)
            movingRows = beginMoveRows(QModelIndex(), start, end - 1, QModelIndex(), offset(destination));
    } else {
        // Rows that change level join or leave the list; rare enough for a reset.
        beginResetModel();
        resettingForMove = true;
    }
}

void UngroupProxyModel::source_rowsMoved(QModelIndex sourceParent, int first, int last,
                                         QModelIndex destinationParent, int destination)
{
    if (resettingForMove) {
        resettingForMove = false;
        countGroups();
        endResetModel();
        return;
    }
    const int from = depth(sourceParent);
    const int to = depth(destinationParent);
    const int count = last - first + 1;
    if (from == 1 && to == 1) {
        // The parents are given as they are after the move; a move among the groups
        // leaves every group at its row.
        groupRowCounts[sourceParent.row()] -= count;
        groupRowCounts[destinationParent.row()] += count;
    } else if (from == 0 && to == 0) {
        const QVector<int> moved = groupRowCounts.mid(first, count);
        groupRowCounts.remove(first, count);
        // The destination counts rows as before the move, so it drops by count when the groups
        // taken out lay before it: groups 0 and 1 moved to 4 go in at 2.
        const int at = destination > last ? destination - count : destination;
        for (int i = 0; i < count; ++i)
            groupRowCounts.insert(at + i, moved.at(i));
    } else {
        return;
    }
    // The table has changed even if no flat row moved, so the sums are dropped in either case.
    offsetsValid = false;
    if (movingRows) {
        movingRows = false;
        endMoveRows();
    }
}

void UngroupProxyModel::source_layoutAboutToBeChanged()
{
    // Emitted before the list is taken, since views may create persistent indexes on this signal
    // and those must be carried over too.
    emit layoutAboutToBeChanged();
    layoutProxyIndexes = persistentIndexList();
    layoutSourceIndexes.clear();
    layoutSourceIndexes.reserve(layoutProxyIndexes.size());
    // The source keeps its own persistent indexes on their rows during the change, which is how
    // the new places are found afterwards.
    for (const QModelIndex &index : qAsConst(layoutProxyIndexes))
        layoutSourceIndexes.append(QPersistentModelIndex(mapToSource(index)));
}

// Groups of different size may have changed places, so the table is recounted before mapFromSource
// is asked for the new rows.
void UngroupProxyModel::source_layoutChanged()
{
    countGroups();
    QModelIndexList moved;
    moved.reserve(layoutSourceIndexes.size());
    for (const QPersistentModelIndex &source : qAsConst(layoutSourceIndexes))
        moved.append(mapFromSource(source));
    // Both lists run in the same order; an index whose row is gone is replaced by an invalid one.
    changePersistentIndexList(layoutProxyIndexes, moved);
    layoutProxyIndexes.clear();
    layoutSourceIndexes.clear();
    emit layoutChanged();
}
