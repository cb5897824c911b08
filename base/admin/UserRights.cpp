#include "base/admin/UserRights.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtDebug>

namespace {

// Callers pass numbers as well as enumerators; a number that names no right holds
// nothing, and needs no statement to say so.
bool namesARight(UserRight right)
{
    return static_cast<int>(right) >= 0 && static_cast<int>(right) < UserRightCount;
}

// Runs `statement` on the default connection with the account's name bound; false,
// with a warning naming the statement, when it fails.
bool runForAccount(QSqlQuery &query, const QString &statement, const QString &userName)
{
    query.setForwardOnly(true);
    const bool prepared = query.prepare(statement);
    query.addBindValue(userName);
    if (prepared && query.exec())
        return true;
    qWarning().noquote() << query.lastError().text() << statement;
    return false;
}

} // namespace

bool userHasRight(UserRight right, const QString &userName)
{
    if (!namesARight(right))
        return false;
    static const QString statement = QStringLiteral(
        "SELECT rights.* FROM users LEFT JOIN rights ON users.role_id = rights.role_id"
        " WHERE users.\"user\" = ?");
    QSqlQuery query;
    if (!runForAccount(query, statement, userName) || !query.next())
        return false;
    // A NULL (the role has no rights row) reads as 0.
    return query.value(QLatin1String(userRightColumns[right])).toInt() == 1;
}

bool accountHoldsRight(UserRight right, const QString &userName)
{
    if (!namesARight(right))
        return false;
    // The column comes from the fixed list of rights, never from a caller's text.
    const QString statement =
        QStringLiteral("SELECT users.active, rights.%1 FROM users LEFT JOIN rights ON users.role_id = rights.role_id"
                       " WHERE users.\"user\" = ?")
            .arg(QLatin1String(userRightColumns[right]));
    QSqlQuery query;
    return runForAccount(query, statement, userName) && query.next() && query.value(0).toInt() == 1
           && query.value(1).toInt() == 1;
}
