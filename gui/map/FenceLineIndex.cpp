#include "gui/map/FenceLineIndex.h"

#include <QGraphicsItem>

#include <cmath>

namespace {

struct CellSpan
{
    int left;
    int top;
    int right;
    int bottom;
};

quint64 cellKey(int column, int row)
{
    return (quint64(quint32(column)) << 32) | quint32(row);
}

// The cells `rect` reaches into; false when it is not finite, lies far out or
// spans more than `limit` cells.
bool cellsOf(const QRectF &given, int cellSize, int limit, CellSpan &span)
{
    const QRectF rect = given.normalized();
    const double reach = 1e9;
    for (const double edge : {rect.left(), rect.top(), rect.right(), rect.bottom()}) {
        if (!std::isfinite(edge) || std::abs(edge) > reach)
            return false;
    }
    span = {int(std::floor(rect.left() / cellSize)), int(std::floor(rect.top() / cellSize)),
            int(std::floor(rect.right() / cellSize)), int(std::floor(rect.bottom() / cellSize))};
    return (qint64(span.right) - span.left + 1) * (qint64(span.bottom) - span.top + 1) <= limit;
}

} // namespace

void FenceLineIndex::add(QGraphicsItem *line)
{
    const int number = m_lines.size();
    m_lines << line;
    CellSpan span;
    if (!cellsOf(line->sceneBoundingRect(), CellSize, MaxCellsPerLine, span)) {
        m_wide << number;
        return;
    }
    for (int column = span.left; column <= span.right; ++column) {
        for (int row = span.top; row <= span.bottom; ++row)
            m_cells[cellKey(column, row)] << number;
    }
}

// Lines are top-level: the topmost has the highest stacking value, and of two with
// the same value the one added later.
QGraphicsItem *FenceLineIndex::topmostUnder(const QGraphicsItem &marker) const
{
    int best = -1;
    const auto consider = [&](int number) {
        QGraphicsItem *line = m_lines.at(number);
        if (best >= 0) {
            const qreal z = line->zValue();
            const qreal bestZ = m_lines.at(best)->zValue();
            if (z < bestZ || (z == bestZ && number <= best))
                return;
        }
        if (marker.collidesWithItem(line))
            best = number;
    };
    CellSpan span;
    if (cellsOf(marker.sceneBoundingRect(), CellSize, MaxCellsPerLine, span)) {
        for (int column = span.left; column <= span.right; ++column) {
            for (int row = span.top; row <= span.bottom; ++row) {
                const auto cell = m_cells.constFind(cellKey(column, row));
                if (cell == m_cells.cend())
                    continue;
                for (int number : *cell)
                    consider(number);
            }
        }
    } else {
        // A marker too wide for the cells is tried against every line.
        for (int number = 0; number < m_lines.size(); ++number)
            consider(number);
    }
    for (int number : m_wide)
        consider(number);
    return best >= 0 ? m_lines.at(best) : nullptr;
}
