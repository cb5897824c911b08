#pragma once

#include "base/alarmlog/AlarmLogFilter.h"
#include "base/alarmlog/AlarmLogRow.h"
#include "base/alarmlog/KeysetPaging.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <QVector>

// The user-action log's rows (table logUserAction) in one order, asked of the
// database a page at a time, through the default connection or the one named.
// A row comes as an AlarmLogRow whose columns stand at the table's places: the
// user in `site`, the subject in `source`, the info in `reason`.
//
// The order is AlarmLogOrder's: the hidden key column and Date/Time by the stamp
// read year first (through its index), a text column by its text with an empty one
// for none, rows that tie by key in the same direction. A page continues from a row
// read before (a range of that order from the row's value and key), so that the
// next page costs the same wherever it lies. A query can be held to the rows stored
// up to a key, so that rows stored later come to a view as new rows only.
class UserActionQuery : public KeysetPaging<UserActionQuery>
{
public:
    // A negative `upToKey` holds the query to no key.
    UserActionQuery(const AlarmLogOrder &order, qint64 upToKey = -1,
                    const QString &connection = QLatin1String(QSqlDatabase::defaultConnection));
    UserActionQuery through(const QString &connection) const;
    qint64 upToKey() const { return m_upToKey; }

    // How many rows there are; -1 when the table cannot be read.
    int count() const;
    // How many rows precede `row`, a row newer than all of them; -1 on failure.
    int countPreceding(const AlarmLogRow &row) const;
    // The highest key stored: 0 for an empty table, -1 when it cannot be read.
    static qint64 newestKey(const QString &connection = QLatin1String(QSqlDatabase::defaultConnection));

private:
    friend class KeysetPaging<UserActionQuery>;
    // What the order's column is ordered by, as its index is declared.
    QString orderValue() const;
    bool ascending(Direction direction) const { return KeysetPaging::ascending(m_order.order, direction); }
    // The rows after `from` in `direction`, at most `count` of them from the
    // `offset`th on.
    QVector<AlarmLogRow> page(Direction direction, const AlarmLogRow *from, int count, int offset) const;
    // Runs a statement whose rows are the table's columns, or a count.
    QVector<AlarmLogRow> select(const QString &statement, const QVariantList &values) const;
    int counted(const QString &statement, const QVariantList &values) const;
    // The terms every statement holds, with their values.
    QStringList heldTerms(QVariantList &values) const;
    QSqlDatabase database() const { return QSqlDatabase::database(m_connection); }

    AlarmLogOrder m_order;
    qint64 m_upToKey;
    QString m_connection;
};
