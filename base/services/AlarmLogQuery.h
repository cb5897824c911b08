#pragma once

#include "base/model/AlarmLogFilter.h"
#include "base/model/AlarmLogModel.h"

#include <QString>
#include <QVariantList>
#include <QVector>

// The alarm log's filter and order asked of the table logAlarm (default
// connection): the same rules as AlarmLogFilter and AlarmLogOrder, the day read
// from the stored "dd.MM.yyyy hh:mm:ss " text, so that the database answers for
// every row of the log and the panel pages what it returns. The date window and
// the Date/Time order go through the index on the stamp read year first
// (stampSql()); the hidden key column, the panel's default, orders by time as
// well. A query can be held to the rows stored up to a key, so that a
// print reads the rows of the moment it was asked for while new ones arrive.
class AlarmLogQuery
{
public:
    AlarmLogQuery(const AlarmLogFilter &filter, const AlarmLogOrder &order, qint64 upToKey = 0);

    // At most `count` rows after `after` (from the first when null), in the order.
    QVector<AlarmLogRow> rows(const AlarmLogRow *after, int count) const;
    // At most `count` rows from the `offset`th on.
    QVector<AlarmLogRow> rowsAt(int offset, int count) const;
    // How many rows pass; -1 when the table cannot be read.
    int count() const;
    // The highest key stored; 0 when the table is empty or cannot be read.
    static qint64 newestKey();

    // The stamp of column `datetime` as "yyyy-MM-dd hh:mm:ss", in the form the
    // index on it is declared with (install/velkor.sql, AppDatabase).
    static QString stampSql();

private:
    // Up to this many rows in the window, a text order reads them through the
    // stamp's index and sorts them; a wider window is read in the order's index.
    static constexpr int sortedWindowRows = 20000;
    enum WindowIndex { ThroughStampIndex, ThroughOrder };

    WindowIndex windowIndex() const;
    QString windowClause(WindowIndex use, QVariantList &values) const;
    QString whereClause(const AlarmLogRow *after, QVariantList &values) const;
    QString orderClause() const;
    QVector<AlarmLogRow> select(const QString &statement, const QVariantList &values) const;

    AlarmLogFilter m_filter;
    AlarmLogOrder m_order;
    qint64 m_upToKey;
    WindowIndex m_windowIndex;
};
