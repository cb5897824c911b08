#pragma once

#include "base/alarmlog/AlarmLogFilter.h"
#include "base/alarmlog/AlarmLogModel.h"
#include "base/alarmlog/KeysetPaging.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <QPair>

#include <functional>

// The alarm log's filter and order asked of the table logAlarm (through the
// default connection, or the one named): the filter's own rule, run by the database
// on each stored row (AlarmRowRule), and AlarmLogOrder's order, so that the database
// answers for every row of the log and the panel pages what it returns. The date window and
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
// not (yet) in the database is not counted on. The table `routes` says, for each
// sort and kind of window, which index a statement ranges and how a page goes on.
class AlarmLogQuery : public KeysetPaging<AlarmLogQuery>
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
    // Walks every row in the order as walk() does from the first, but reads the
    // window once through the stamp's index and has the database sort the rows'
    // keys and order values: a text order's own index would take a step into the
    // table for each row, which at half a million rows is seconds, where this is a
    // pass and a sort. The rows given to `visit` hold their key and their order's
    // column only (enough to go on from, as rows() does). The rows walked, -1 when
    // the table cannot be read or the walk was interrupted.
    int walkSorted(const std::function<bool(int index)> &wanted,
                   const std::function<bool(int index, const AlarmLogRow &row)> &visit) const;
    // The database's plan for the page after `after` (one line per step).
    QStringList plan(const AlarmLogRow *after) const;
    // The highest key stored: 0 when the table is empty (a query held to it reads
    // no row), -1 when the table cannot be read (a query held to it is not held).
    static qint64 newestKey(const QString &connection = QLatin1String(QSqlDatabase::defaultConnection),
                            const QString &table = QStringLiteral("logAlarm"));
    // The rows `statement` gives through `connection`, each a key and up to five
    // texts in the order of AlarmLogRow's (the texts it does not give stay null):
    // none when it fails, said as `failure` unless it was given up.
    static QVector<AlarmLogRow> readRows(const QString &connection, const QString &statement,
                                         const QVariantList &values, const char *failure);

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
    // What a step of a text order's index into the table costs, in rows of the
    // window read through the stamp's index, checked and sorted: the step lands on a
    // page of the table anywhere, the pass reads the window's pages one after the
    // other (measured through the panel at a million rows: about 9 us against 3 us).
    static constexpr double stepsPerSortedRow = 3;
    friend class KeysetPaging<AlarmLogQuery>;
    enum class Sort { Time, Text };
    // The kinds of window. In time order, whether the window has a first day (a
    // window without one passes rows without a date, whose stamps lie anywhere).
    // In a text order, whether the window is small enough to be read through the
    // stamp's index and sorted (Narrow), or else read in the order's own index
    // (Wide), as windowKind() counts it.
    enum class Window { Dated, Undated, Narrow, Wide };
    // The index a statement is to be a range of.
    enum class Index { Stamp, Order };
    // Which of the window's bounds on the stamp a statement writes: both, or only
    // those its own comparison on the stamp does not already set (the compared row
    // lies in the window).
    enum class Bounds { Window, PageStandsIn };
    // How a page continues after a row (keyset): the rows that tie with it on the
    // order's value and follow it by key, then those beyond its value, each a range
    // of the index (TiesThenBeyond); or both in one statement over the window
    // sorted (InOne).
    enum class NextPage { TiesThenBeyond, InOne };
    // Whether the order's values take in NULL stamps, below every stamp where the
    // stamp's index holds them: in time order over a window without a first day
    // (it passes rows without a date). A dated window passes none, and a text
    // order's values are no stamps.
    enum class NullStamps { None, Lowest };
    // How the pages of one sort over one kind of window are read: a row of routes.
    struct Route
    {
        Sort sort;
        Window window;
        Index index;
        Bounds bounds;
        NextPage next;
        NullStamps nullStamps;
    };
    static const Route routes[4];
    // Where a page starts: after `row` among the rows of its value (Ties), past its
    // value (Beyond), both at once (Either), or among the rows whose stamp is NULL,
    // below every value (Unstamped).
    struct Keyset
    {
        const AlarmLogRow *row;
        enum { Ties, Beyond, Either, Unstamped } part;
    };
    // Which of the window's bounds a comparison on the order's value sets.
    enum Sides { NoSide = 0, LowerSide = 1, UpperSide = 2, BothSides = 3 };
    // A keyset's terms, with the order of the rows they give and the sides of the
    // window they bound.
    struct Start
    {
        QString terms;
        QVariantList values;
        QString order;
        Sides compared;
    };

    // This query's row of routes.
    const Route &route() const;
    Window windowKind() const;
    // The parts of the pages after `from` in `direction`, one statement each (from
    // the first when null).
    QVector<Keyset> continuation(Direction direction, const AlarmLogRow *from) const;
    Start start(Direction direction, const Keyset &keyset) const;
    // Whether the row's order value is a NULL stamp.
    bool nullStamp(const AlarmLogRow &row) const;
    // The statements of a walk after `from`, one after the other.
    QVector<QPair<QString, QVariantList>> walkStatements(const AlarmLogRow *from) const;
    // Steps through `statements` one after the other for walk() and walkSorted().
    int step(const QVector<QPair<QString, QVariantList>> &statements, const std::function<bool(int index)> &wanted,
             const std::function<bool(int index, const AlarmLogRow &row)> &visit) const;
    // The window's terms and the rule's, the window read through `index`, without
    // its bounds on the sides `setElsewhere` (a statement's own comparison on the
    // stamp sets them).
    QString windowClause(Index index, Sides setElsewhere, QVariantList &values) const;
    // The sides a comparison on the order's value sets of the window, as the route
    // lets it stand in for the window's own bounds.
    Sides standingIn(Sides compared) const;
    QString countStatement(QVariantList &values) const;
    // The rows' columns, or those `select` names ("SELECT ... FROM logAlarm").
    QString pageStatement(Direction direction, const Keyset &keyset, QVariantList &values,
                          const QString &select = QString()) const;
    QVector<AlarmLogRow> page(Direction direction, const AlarmLogRow *from, int count, int offset) const;
    QVector<AlarmLogRow> select(const QString &statement, const QVariantList &values) const;
    QSqlDatabase database() const { return QSqlDatabase::database(m_connection); }
    bool ascending(Direction direction) const { return KeysetPaging::ascending(m_order.order, direction); }
    // What the order's column is ordered by, kept out of the indexes unless the
    // route reads the order's own.
    QString orderValue() const;
    // The row's value in the order, as bound to a statement.
    QString orderBound(const AlarmLogRow &row) const;

    AlarmLogFilter m_filter;
    AlarmLogOrder m_order;
    qint64 m_upToKey;
    QString m_connection;
    Window m_window;
};
