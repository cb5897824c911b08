#pragma once

#include <QHash>
#include <QVector>

class QGraphicsItem;

// The fence lines of one scene by place, for attaching thousands of markers as a
// workspace is read: the scene's own collision search walks every item near a
// marker and rebuilds its index as the scene grows, which made reading a large map
// quadratic. Finds the same line the search would: the topmost of the lines, as
// they stand, whose shape the marker's touches.
class FenceLineIndex
{
public:
    // `line` is a top-level item of the scene, added after every line added before.
    void add(QGraphicsItem *line);
    QGraphicsItem *topmostUnder(const QGraphicsItem &marker) const;

private:
    static constexpr int CellSize = 256;
    // A line spanning more cells is kept apart and tried for every marker.
    static constexpr int MaxCellsPerLine = 64;

    QVector<QGraphicsItem *> m_lines;
    // Cell (column and row) -> the lines whose bounding rectangle reaches into it.
    QHash<quint64, QVector<int>> m_cells;
    QVector<int> m_wide;
};
