#pragma once

#include "base/model/AlarmLogFilter.h"
#include "base/model/AlarmLogModel.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <QPair>

#include <functional>

// The alarm log's filter and order asked of the table logAlarm (through the
// default connection, or the one named): the same rules as AlarmLogFilter and AlarmLogOrder, the day read
// from the stored "dd.MM.yyyy hh:mm:ss " text, so that the database answers for
// every row of the log and the panel pages what it returns. The date window and
// the Date/Time order go through the index on the stamp read year first
// (stampSql()); the hidden key column, the panel's default, orders by time as
// well; each text column is ordered as its text with an empty one for none
// (orderSql()), through an index on that expression.
//
// A page continues from a row read before (keyset): the rows that tie with it on
// the order's value and follow it by key, then the rows beyond that value, each
// read as a range of an index, so that a page costs the same wherever it lies. A
// query can be held to the rows stored up to a key, so that a print (or a view)
// reads the rows of the moment it was asked for while new ones arrive.
//
// How a text order reads its window is chosen when the query is made (a count of
// the window up to a bound, through the stamp's index: made off the window's
// thread, as every statement of the panel): a page read in the order's own index
// passes about a page of rows times the table's share of the window, and a page
// of the window sorted reads the whole window; the cheaper one is taken, so that
// the first page and each next one are bounded at every window size. An index
// not (yet) in the database is not counted on.
class AlarmLogQuery
{
public:
    // A negative `upToKey` holds the query to no key: every row stored counts.
    AlarmLogQuery(const AlarmLogFilter &filter, const AlarmLogOrder &order, qint64 upToKey = -1,
                  const QString &connection = QLatin1String(QSqlDatabase::defaultConnection));
    // The same query through another connection of the same database, without
    // asking the database again how to read the window.
    AlarmLogQuery through(const QString &connection) const;
    // The newest key the query is held to; negative when it is held to none.
    qint64 upToKey() const { return m_upToKey; }

    // At most `count` rows after `after` (from the first when null), in the order.
    QVector<AlarmLogRow> rows(const AlarmLogRow *after, int count) const;
    // At most `count` rows just before `before`, in the order.
    QVector<AlarmLogRow> rowsBefore(const AlarmLogRow &before, int count) const;
    // At most `count` rows from the `offset`th on.
    QVector<AlarmLogRow> rowsAt(int offset, int count) const;
    // The `count` rows that end `fromEnd` rows before the last one, in the order.
    QVector<AlarmLogRow> rowsFromEnd(int fromEnd, int count) const;
    // How many rows pass; -1 when the table cannot be read.
    int count() const;
    // The same, counted in pieces of the window (a day each, or fewer, wider pieces
    // for a window of years) while `goOn` says so between them, so that a count of
    // millions of rows can be given up within a piece; -1 when given up.
    int count(const std::function<bool()> &goOn) const;
    // How many rows precede `row` in the order, the row counting as newer than
    // every row of the query (one stored since, or not stored yet); -1 on failure.
    int countPreceding(const AlarmLogRow &row) const;
    // Walks the rows after `from` (from the first when null) in the order without
    // reading them, giving `visit` each row whose index (0 for the first one walked)
    // `wanted` names, until `visit` answers false or the rows end: the rows walked,
    // -1 when the table cannot be read or the walk was interrupted. A walk through
    // millions of rows costs the database's steps only.
    int walk(const AlarmLogRow *from, const std::function<bool(int index)> &wanted,
             const std::function<bool(int index, const AlarmLogRow &row)> &visit) const;
    // The database's plan for the page after `after` (one line per step).
    QStringList plan(const AlarmLogRow *after) const;
    // The highest key stored: 0 when the table is empty (a query held to it reads
    // no row), -1 when the table cannot be read (a query held to it is not held).
    static qint64 newestKey(const QString &connection = QLatin1String(QSqlDatabase::defaultConnection));

    // The stamp of column `datetime` as "yyyy-MM-dd hh:mm:ss", in the form the
    // index on it is declared with (install/velkor.sql, AppDatabase).
    static QString stampSql();
    // What a column is ordered by, in the form its index is declared with.
    static QString orderSql(int column);
    // The name of that index (install/velkor.sql).
    static QString indexName(int column);

private:
    // A count given up in pieces counts at most this many of them.
    static constexpr int countPieces = 512;
    // The page the choice of an index is made for (the panel's).
    static constexpr int plannedPageRows = 1000;
    enum WindowIndex { ThroughStampIndex, ThroughOrder };
    // Reading in the order or against it.
    enum Direction { Forward, Backward };
    // Where a page starts: after `row` among the rows of its value (Ties), or past
    // its value (Beyond).
    struct Keyset
    {
        const AlarmLogRow *row;
        enum { Ties, Beyond, Single } part;
    };

    WindowIndex windowIndex() const;
    // The statements of a walk after `from`, one after the other.
    QVector<QPair<QString, QVariantList>> walkStatements(const AlarmLogRow *from) const;
    QString windowClause(WindowIndex use, bool lower, bool upper, QVariantList &values) const;
    QString passesClause() const;
    QString countStatement(QVariantList &values) const;
    QString pageStatement(Direction direction, const Keyset *keyset, QVariantList &values) const;
    QVector<AlarmLogRow> page(Direction direction, const AlarmLogRow *from, int count, int offset) const;
    QVector<AlarmLogRow> select(const QString &statement, const QVariantList &values) const;
    QSqlDatabase database() const { return QSqlDatabase::database(m_connection); }
    bool ascending(Direction direction) const;
    // What the order's column is ordered by.
    QString orderValue() const;
    // The row's value in the order, as bound to a statement.
    QString orderBound(const AlarmLogRow &row) const;

    AlarmLogFilter m_filter;
    AlarmLogOrder m_order;
    qint64 m_upToKey;
    QString m_connection;
    WindowIndex m_windowIndex;
};
