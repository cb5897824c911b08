#include "gui/siteviews/LiveTreeView.h"

#include <QAccessible>
#include <QHeaderView>

LiveTreeView::LiveTreeView(QWidget *parent)
    : QTreeView(parent)
{
}

bool LiveTreeView::showsChildrenOf(const QModelIndex &parent) const
{
    for (QModelIndex p = parent; p.isValid(); p = p.parent()) {
        if (!isExpanded(p) || isRowHidden(p.row(), p.parent()))
            return false;
    }
    return true;
}

QPair<int, int> LiveTreeView::columnSpan(int firstColumn, int lastColumn) const
{
    const QHeaderView *columns = header();
    int left = viewport()->width();
    int right = -1;
    for (int column = firstColumn; column <= lastColumn; ++column) {
        if (columns->isSectionHidden(column))
            continue;
        const int x = columns->sectionViewportPosition(column);
        left = qMin(left, x);
        right = qMax(right, x + columns->sectionSize(column) - 1);
        // The first column shown holds the branch lines drawn from the row's start.
        if (columns->visualIndex(column) == 0 || column == treePosition())
            left = qMin(left, 0);
    }
    return {left, right};
}

void LiveTreeView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                               const QVector<int> &roles)
{
    // The plain way wherever a change may resize rows or reach an editor: a single
    // cell, rows of several parents, rows of varying height, an open editor, an
    // accessibility client told of every change.
    const QModelIndex parent = topLeft.parent();
    if (topLeft == bottomRight || !topLeft.isValid() || !bottomRight.isValid() || bottomRight.parent() != parent
        || topLeft.model() != model() || !uniformRowHeights() || state() == EditingState
        || QAccessible::isActive()) {
        QTreeView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    if (!isVisible() || !showsChildrenOf(parent))
        return;
    // Every row takes the height of the first one laid out: a change of that row
    // that changes its height goes the plain way, which lays the rows out again.
    const QRect shown = viewport()->rect();
    QModelIndex row = indexAt(QPoint(shown.left(), shown.top()));
    if (!row.isValid())
        return; // no row shown
    const QModelIndex firstRow = model()->index(0, 0);
    if (!parent.isValid() && topLeft.row() == 0 && firstRow.isValid()
        && indexRowSizeHint(firstRow) != rowHeight(firstRow)) {
        QTreeView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // The rows shown, top to bottom, found by their place: a few dozen whatever the
    // model holds, and no search of the view's rows for an index.
    const QRect top = visualRect(row);
    const int height = top.height();
    if (height <= 0)
        return;
    QRect changed;
    int firstShown = -1;
    int lastShown = -1;
    for (int y = top.top(); y <= shown.bottom() && row.isValid(); y += height) {
        row = indexAt(QPoint(shown.left(), y));
        const bool inRange = row.isValid() && row.row() >= topLeft.row() && row.row() <= bottomRight.row();
        if (inRange && row.parent() == parent) {
            changed |= QRect(shown.left(), y, shown.width(), height);
            if (firstShown < 0)
                firstShown = row.row();
            lastShown = row.row();
        }
    }
    if (changed.isEmpty())
        return;
    // A change of column 0 may tell that a row gained or lost children (rows the
    // model makes when they are first shown): the plain view reads that again for
    // the rows it shows.
    if (topLeft.column() == 0) {
        QTreeView::dataChanged(model()->index(firstShown, 0, parent),
                               model()->index(lastShown, bottomRight.column(), parent), roles);
        return;
    }
    const auto [left, right] = columnSpan(topLeft.column(), bottomRight.column());
    changed.setLeft(qMax(left, shown.left()));
    changed.setRight(qMin(right, shown.right()));
    if (!changed.isEmpty())
        viewport()->update(changed);
}
