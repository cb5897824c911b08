#pragma once

#include "base/alarmlog/AlarmLogRow.h"

#include <QVector>

#include <algorithm>

// The pages a log's panel asks of a query in the query's order, every one of them
// read from a key set: at most `count` rows from a row read before (or from an end
// of the order) on, in the order or against it, `offset` rows passed over. A page
// read against the order comes back in the order.
//
// `Query` reads one page: page(Direction, const AlarmLogRow *from, int count,
// int offset), made reachable to this class.
template <typename Query>
class KeysetPaging
{
public:
    // At most `count` rows after `after` (from the first when null), in the order.
    QVector<AlarmLogRow> rows(const AlarmLogRow *after, int count) const
    {
        return query().page(Forward, after, count, 0);
    }
    // At most `count` rows just before `before`, in the order.
    QVector<AlarmLogRow> rowsBefore(const AlarmLogRow &before, int count) const
    {
        return inOrder(query().page(Backward, &before, count, 0));
    }
    // At most `count` rows from the `offset`th on.
    QVector<AlarmLogRow> rowsAt(int offset, int count) const { return query().page(Forward, nullptr, count, offset); }
    // The `count` rows that end `fromEnd` rows before the last one, in the order: a
    // page near the end is counted off from there.
    QVector<AlarmLogRow> rowsFromEnd(int fromEnd, int count) const
    {
        return inOrder(query().page(Backward, nullptr, count, fromEnd));
    }

protected:
    // Reading in the order or against it.
    enum Direction { Forward, Backward };

    // Whether reading in `direction` goes up the values of an order sorted `order`.
    static bool ascending(Qt::SortOrder order, Direction direction)
    {
        return (order == Qt::AscendingOrder) == (direction == Forward);
    }

private:
    const Query &query() const { return static_cast<const Query &>(*this); }
    static QVector<AlarmLogRow> inOrder(QVector<AlarmLogRow> rows)
    {
        std::reverse(rows.begin(), rows.end());
        return rows;
    }
};
