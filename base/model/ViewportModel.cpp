/*
 * Shows a window of at most m_span rows of a larger source, starting at source row m_top. Changes
 * of top, count or span go through follow, which turns them into removals, data changes and
 * insertions at the window's end; a new source or a reset of the source sets the window anew
 * instead. A top whose rows the source does not hold yet waits in m_wantedTop until
 * sourceDataChanged finds them there.
 */
#include "base/model/ViewportModel.h"

#include <algorithm>
#include <climits>

ViewportModel::ViewportModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void ViewportModel::setSourceModel(QAbstractItemModel *source)
{
    beginResetModel();
    // Kept one by one, so that only the connections made here are cut.
    for (const QMetaObject::Connection &connection : qAsConst(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_source = source;
    m_top = 0;
    m_wantedTop = 0;
    m_count = source ? source->rowCount() : 0;
    m_rows = shownRows(m_top, m_count, m_span);
    if (source) {
        using M = QAbstractItemModel;
        // A signal sent before a change opens a reset and its partner after the change closes it
        // in sourceReset, so these connections must stay in pairs.
        m_connections = {
            connect(source, &M::modelAboutToBeReset, this, &ViewportModel::beginResetModel),
            connect(source, &M::modelReset, this, &ViewportModel::sourceReset),
            // Columns change rarely, and every row shown with them.
            connect(source, &M::columnsAboutToBeInserted, this, &ViewportModel::beginResetModel),
            connect(source, &M::columnsInserted, this, &ViewportModel::sourceReset),
            connect(source, &M::columnsAboutToBeRemoved, this, &ViewportModel::beginResetModel),
            connect(source, &M::columnsRemoved, this, &ViewportModel::sourceReset),
            connect(source, &M::columnsAboutToBeMoved, this, &ViewportModel::beginResetModel),
            connect(source, &M::columnsMoved, this, &ViewportModel::sourceReset),
            connect(source, &M::rowsInserted, this, &ViewportModel::sourceRowsInserted),
            connect(source, &M::rowsRemoved, this, &ViewportModel::sourceRowsRemoved),
            connect(source, &M::dataChanged, this, &ViewportModel::sourceDataChanged),
            // The rows shown stay where they are; what they show may not.
            connect(source, &M::layoutChanged, this, [this] { follow(m_top, m_count, m_span, 0); }),
            connect(source, &M::rowsMoved, this, [this] { follow(m_top, m_count, m_span, 0); }),
            connect(source, &M::headerDataChanged, this, &ViewportModel::headerDataChanged),
        };
    }
    endResetModel();
    emit sourceRowCountChanged(m_count);
}

void ViewportModel::setTop(int top)
{
    top = std::clamp(top, 0, std::max(0, m_count - 1));
    // Remembered even if the rows are missing and the window stays put for now. Asking for the
    // present top drops a wish still waiting.
    m_wantedTop = top;
    if (top != m_top && holds(top))
        follow(top, m_count, m_span, 0);
}

// Tells whether the rows to be shown from top on have valid data for m_heldRole in column 0.
// Without such a role there is nothing to wait for.
bool ViewportModel::holds(int top) const
{
    if (m_heldRole < 0 || !m_source)
        return true;
    // Each row asked for: a source that reads its rows later reads these now.
    bool held = true;
    for (int row = top; row < top + shownRows(top, m_count, m_span); ++row)
        held = m_source->index(row, 0).data(m_heldRole).isValid() && held;
    return held;
}

void ViewportModel::setSpan(int span)
{
    // INT_MAX as the first changed row means that no row that stays is reported as changed.
    follow(m_top, m_count, std::max(1, span), INT_MAX);
}

QModelIndex ViewportModel::mapToSource(const QModelIndex &index) const
{
    // A view asks about the invalid index too, which is no mistake.
    if (!m_source || !index.isValid()
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QModelIndex();
    return m_source->index(m_top + index.row(), index.column());
}

// Stops at the source's end: count 100, top 95 and span 10 give 5 rows. std::clamp needs a span of
// at least 0, and setSpan keeps it at 1 or more.
int ViewportModel::shownRows(int top, int count, int span) const
{
    return std::clamp(count - top, 0, span);
}

// m_rows is what has been announced, which may differ from shownRows while follow is at work.
int ViewportModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int ViewportModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_source ? 0 : m_source->columnCount();
}

QVariant ViewportModel::data(const QModelIndex &index, int role) const
{
    return mapToSource(index).data(role);
}

Qt::ItemFlags ViewportModel::flags(const QModelIndex &index) const
{
    const QModelIndex source = mapToSource(index);
    return source.isValid() ? m_source->flags(source) : Qt::NoItemFlags;
}

QVariant ViewportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!m_source)
        return QVariant();
    // Rows are shifted by the top, columns are not: vertical section 3 at top 20 is source row 23.
    return m_source->headerData(orientation == Qt::Vertical ? m_top + section : section, orientation, role);
}

bool ViewportModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    return m_source
           && m_source->setHeaderData(orientation == Qt::Vertical ? m_top + section : section, orientation, value, role);
}

void ViewportModel::sort(int column, Qt::SortOrder order)
{
    // Orders the whole source, not just the rows shown; a layoutChanged it sends then marks the
    // window as changed.
    if (m_source)
        m_source->sort(column, order);
}

QHash<int, QByteArray> ViewportModel::roleNames() const
{
    return m_source ? m_source->roleNames() : QAbstractTableModel::roleNames();
}

// changedFrom is the first window row whose content may differ, negative if the change began above
// the window. Going from top 0 to 95 with count 100 and span 10 removes rows 5 to 9 and reports 0
// to 4 as changed.
void ViewportModel::follow(int top, int count, int span, int changedFrom)
{
    const int before = m_rows;
    const int after = shownRows(top, count, span);
    const bool moved = top != m_top;
    const bool counted = count != m_count;
    // The rows that stay keep their places; only the end of the rows shown comes or
    // goes, each step true to the rows shown so far: the rows going go before the
    // rest change, the rows coming come after.
    if (after < before) {
        beginRemoveRows(QModelIndex(), after, before - 1);
        m_rows = after;
        endRemoveRows();
    }
    // Set before dataChanged, because views answer it by reading through mapToSource, which adds
    // m_top.
    m_top = top;
    m_count = count;
    m_span = span;
    // A new top shifts every row, whatever changedFrom says.
    const int first = moved ? 0 : std::max(0, changedFrom);
    const int last = std::min(before, after) - 1;
    if (first <= last && columnCount() > 0)
        emit dataChanged(index(first, 0), index(last, columnCount() - 1));
    if (after > before) {
        beginInsertRows(QModelIndex(), before, after - 1);
        m_rows = after;
        endInsertRows();
    }
    if (counted)
        emit sourceRowCountChanged(m_count);
}

void ViewportModel::sourceRowsInserted(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    // The top stays where it is. With a full window of 10 rows at top 20, a row put in at 25
    // changes window rows 5 to 9, and one put in at 12 changes all ten.
    follow(m_top, m_count + last - first + 1, m_span, first - m_top);
}

void ViewportModel::sourceRowsRemoved(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    const int count = m_count - (last - first + 1);
    const int top = m_top;
    m_wantedTop = std::min(m_wantedTop, std::max(0, count - 1));
    // If the source now ends above the top, the top goes to the last row left: removing rows 90 to
    // 99 of 100 takes top 95 to 89.
    follow(std::min(m_top, std::max(0, count - 1)), count, m_span, first - m_top);
    if (m_top != top)
        emit topChanged(m_top);
}

void ViewportModel::sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                      const QVector<int> &roles)
{
    if (topLeft.parent().isValid())
        return;
    // Cuts the source's range to the window and counts it from the window's first row.
    const int first = std::max(topLeft.row() - m_top, 0);
    const int last = std::min(bottomRight.row() - m_top, rowCount() - 1);
    if (first <= last)
        emit dataChanged(index(first, topLeft.column()), index(last, bottomRight.column()), roles);
    // The rows of the top asked for came.
    if (m_wantedTop != m_top && bottomRight.row() >= m_wantedTop
        && topLeft.row() < m_wantedTop + shownRows(m_wantedTop, m_count, m_span) && holds(m_wantedTop)) {
        // Reached when the change touched the rows asked for and holds found all of them.
        follow(m_wantedTop, m_count, m_span, 0);
        emit topChanged(m_top);
    }
}

// Ends a reset that one of the connections from setSourceModel has begun, so it must not be called
// without that, and puts the window back to the source's start.
void ViewportModel::sourceReset()
{
    const bool moved = m_top != 0;
    // Compared before m_count is overwritten, for the signal sent after the reset.
    const bool counted = m_source->rowCount() != m_count;
    m_top = 0;
    m_wantedTop = 0;
    m_count = m_source->rowCount();
    m_rows = shownRows(m_top, m_count, m_span);
    endResetModel();
    // The top first, so that whoever spans the count starts from it.
    if (moved)
        emit topChanged(m_top);
    if (counted)
        emit sourceRowCountChanged(m_count);
}
