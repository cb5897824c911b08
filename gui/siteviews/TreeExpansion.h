#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPersistentModelIndex>
#include <QTimer>
#include <QVector>

class QModelIndex;
class QTreeView;

// Expands every row of a tree view a slice at a time: the rows under one top-level
// row after another, until a slice has taken its time, the rest on the next turns of
// the event loop. A tree of thousands of units expanded in one step held the window,
// and the controllers' link events with it, for a third of a second. The first slice
// is taken at once, so that the top of the tree shows expanded as before.
//
// Starting again abandons the expansion under way: the newer filter decides which
// rows there are. Rows shown after the start stay as the view left them, as after
// QTreeView::expandAll.
class TreeExpansion : public QObject
{
    Q_OBJECT

public:
    // `sliceMs` 0 takes one top-level row per turn.
    explicit TreeExpansion(QTreeView *view, int sliceMs = 10);

    // Expands every row the view's model has now.
    void start();
    bool isRunning() const { return !m_pending.isEmpty(); }

signals:
    void finished();

private:
    void expandSlice();
    void expandSubtree(const QModelIndex &top);

    QTreeView *m_view;
    const int m_sliceMs;
    // The top-level rows still to expand, in the order shown, the next one last.
    QVector<QPersistentModelIndex> m_pending;
    QTimer m_nextSlice;
};
