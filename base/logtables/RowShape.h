#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVector>

#include <functional>

// The columns of one log table as the station writes them, and the one form in
// which a row of it waits on disk: a line holding a JSON array of the row's values
// in column order. A line read back becomes a row only when it has this table's
// shape: the column count, a text where a text belongs (without a NUL, at which
// every reader of the table would stop), a whole number within 32 bits where an
// integer belongs, a finite number where a real one does.
class QSqlDatabase;

class RowShape
{
public:
    enum Type { Text, Integer, Real };
    struct Column
    {
        QString name;
        Type type;
    };

    RowShape(const QString &table, const QVector<Column> &columns);

    const QString &table() const { return m_table; }
    int columnCount() const { return m_columns.size(); }
    // INSERT of one row, its values bound in column order.
    const QString &insertStatement() const { return m_insert; }

    // The row with each value in its column's type: a NUL or a surrogate without its
    // partner in a text becomes U+FFFD (read() mends a journal's texts the same way),
    // a number that is no finite one 0. What a row taken live goes through, so that
    // it reads back from disk as it was stored.
    QVariantList conform(QVariantList row) const;
    // The row as one line of a journal, newline included.
    static QByteArray line(const QVariantList &row);
    // The row a line holds (without its newline); false, with the reason in
    // `problem`, when the line is no row of this table.
    bool read(const QByteArray &line, QVariantList &row, QString &problem) const;
    // Stores the rows in one transaction of its own, all or none: false, with the
    // database's reason in `problem`, when they are not (a transaction already open
    // on `db` included: rows stored in it would go with its rollback). `keys`, when
    // given, receives the key of each row. `alsoStore`, when given, writes what
    // must be stored with the rows, in their transaction, or fails it.
    using AlsoStore = std::function<bool(QSqlDatabase &db, QString &problem)>;
    bool insert(QSqlDatabase &db, const QVector<QVariantList> &rows, QVector<qint64> *keys, QString &problem,
                const AlsoStore &alsoStore = nullptr) const;

private:
    QString m_table;
    QVector<Column> m_columns;
    QString m_insert;
};
