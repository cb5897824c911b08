/*
 * Runs the SQL behind a database-mode log on a connection it borrows and never closes, so the
 * connection must outlive the store. Entries go into the table Log and are read back through
 * LogView with one shared newest-first statement, which the page reader extends with a limit. Each
 * method builds its own query, so no state is kept between calls.
 */
#include "base/diagnostics/LogStore.h"

#include <QDebug>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {
const QString NewestFirst = QStringLiteral("SELECT * FROM LogView ORDER BY logDateTime DESC");
}

void LogStore::insert(int eventType, const QString &source, const QString &message)
{
    QSqlQuery query(*db);
    // Values are bound, so quotes in a device's text cannot alter the statement. No time is
    // passed: the logDateTime read back does not come from this call.
    query.prepare(QStringLiteral("insert into Log(eventType, source, message) values(:eventType, :source, :message)"));
    query.bindValue(QStringLiteral(":eventType"), eventType);
    query.bindValue(QStringLiteral(":source"), source);
    query.bindValue(QStringLiteral(":message"), message);
    if (!query.exec())
        qWarning() << "Log: cannot store an entry:" << query.lastError().text();
}

void LogStore::clear()
{
    QSqlQuery query(*db);
    if (!query.exec(QStringLiteral("DELETE FROM Log")))
        qWarning() << "Log: cannot clear the log:" << query.lastError().text();
    // VACUUM refuses to run inside a transaction.
    query.exec(QStringLiteral("end transaction;"));
    // Deleting rows only marks their pages as free inside the file; VACUUM rebuilds it smaller.
    // The result of ending the transaction goes unchecked because it fails harmlessly when none is
    // open.
    if (!query.exec(QStringLiteral("VACUUM;")))
        qWarning() << "Log: cannot compact the log database:" << query.lastError().text();
}

int LogStore::count() const
{
    QSqlQuery query(*db);
    // A failed query also gives 0, so 0 alone does not prove the log empty.
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM Log")) || !query.next())
        return 0;
    return query.value(0).toInt();
}

QJsonArray LogStore::toJson() const
{
    QJsonArray rows;
    QSqlQuery query(*db);
    if (!query.exec(NewestFirst)) {
        qWarning() << "Log: cannot read the log:" << query.lastError().text();
        return rows;
    }
    while (query.next()) {
        rows.append(QJsonObject{
            {QStringLiteral("logDateTime"), query.value(QStringLiteral("logDateTime")).toString()},
            {QStringLiteral("source"), query.value(QStringLiteral("source")).toString()},
            {QStringLiteral("message"), query.value(QStringLiteral("message")).toString()},
        });
    }
    return rows;
}

QStringList LogStore::page(int page) const
{
    // Only these two numbers enter the statement; a page below 1 starts at the newest.
    const qint64 offset = qint64(qMax(page, 1) - 1) * PageRows;
    // Page 3 skips 1000 rows and returns up to 500; a page past the end gives an empty list.
    return lines(NewestFirst + QStringLiteral(" LIMIT %1 OFFSET %2").arg(PageRows).arg(offset));
}

QStringList LogStore::readAll() const
{
    return lines(NewestFirst);
}

QStringList LogStore::lines(const QString &statement) const
{
    QStringList result;
    QSqlQuery query(*db);
    if (!query.exec(statement)) {
        qWarning() << "Log: cannot read the log:" << query.lastError().text();
        return result;
    }
    // The query is stepped row by row, but the whole result is held in memory, which for readAll()
    // means the entire log.
    while (query.next()) {
        result.append(query.value(QStringLiteral("logDateTime")).toString() + QLatin1Char(' ')
                      + query.value(QStringLiteral("source")).toString() + QLatin1Char(' ')
                      + query.value(QStringLiteral("message")).toString());
    }
    return result;
}
