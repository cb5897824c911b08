#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>

class QSqlDatabase;

// The entries of a database-mode log: rows of the table Log, read back through the
// view LogView newest first. Every failure becomes a warning with the driver's
// text; nothing is retried.
class LogStore
{
public:
    static constexpr int PageRows = 500;

    explicit LogStore(QSqlDatabase *db) : db(db) {}

    void insert(int eventType, const QString &source, const QString &message);
    // Empties the table and gives its space back.
    void clear();
    int count() const;
    // Every entry as {"logDateTime", "source", "message"}.
    QJsonArray toJson() const;
    // Entries of `page` (from 1; less counts as 1) as "<time> <source> <message>".
    QStringList page(int page) const;
    QStringList readAll() const;

private:
    QStringList lines(const QString &statement) const;

    QSqlDatabase *db;
};
