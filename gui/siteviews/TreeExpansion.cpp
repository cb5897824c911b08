/*
 * Expands a tree view in slices driven by a zero-interval single-shot timer. start() queues the
 * top-level rows and runs the first slice itself; expandSlice() then rearms the timer until the
 * queue is empty. finished() can therefore be emitted before start() returns, and is not emitted
 * when the view has no model.
 */
#include "gui/siteviews/TreeExpansion.h"

#include <QTreeView>

TreeExpansion::TreeExpansion(QTreeView *view, int sliceMs)
    : QObject(view)
    , m_view(view)
    , m_sliceMs(sliceMs)
{
    m_nextSlice.setSingleShot(true);
    m_nextSlice.setInterval(0);
    connect(&m_nextSlice, &QTimer::timeout, this, &TreeExpansion::expandSlice);
}

void TreeExpansion::start()
{
    m_nextSlice.stop();
    m_pending.clear();
    const QAbstractItemModel *model = m_view->model();
    if (!model)
        return;
    const int rows = model->rowCount();
    m_pending.reserve(rows);
    // Filled backwards because takeLast() takes from the end: three rows are stored as 2, 1, 0,
    // and row 0 is expanded first.
    for (int row = rows - 1; row >= 0; --row)
        m_pending.append(model->index(row, 0));
    expandSlice();
}

void TreeExpansion::expandSlice()
{
    QElapsedTimer slice;
    slice.start();
    while (!m_pending.isEmpty()) {
        const QPersistentModelIndex top = m_pending.takeLast();
        // A row filtered away since the start has nothing left to show.
        if (top.isValid())
            expandSubtree(top);
        if (slice.elapsed() >= m_sliceMs)
            break;
    }
    if (m_pending.isEmpty())
        emit finished();
    else
        m_nextSlice.start();
}

void TreeExpansion::expandSubtree(const QModelIndex &top)
{
    const QAbstractItemModel *model = top.model();
    // An explicit stack replaces recursion. Its plain indexes require the model to stay unchanged
    // until the walk ends.
    QVector<QModelIndex> parents{top};
    while (!parents.isEmpty()) {
        const QModelIndex parent = parents.takeLast();
        const int rows = model->rowCount(parent);
        if (rows == 0)
            continue;
        m_view->expand(parent);
        for (int row = rows - 1; row >= 0; --row)
            parents.append(model->index(row, 0, parent));
    }
}
