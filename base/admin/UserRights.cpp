#include "base/admin/UserRights.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtDebug>

bool userHasRight(UserRight right, const QString &userName)
{
    // Callers pass numbers as well as enumerators; a number that names no right
    // holds nothing, and needs no statement to say so.
    if (static_cast<int>(right) < 0 || static_cast<int>(right) >= UserRightCount)
        return false;

    static const QString statement = QStringLiteral(
        "SELECT rights.* FROM users LEFT JOIN rights ON users.role_id = rights.role_id"
        " WHERE users.\"user\" = ?");
    QSqlQuery query;
    query.setForwardOnly(true);
    const bool prepared = query.prepare(statement);
    query.addBindValue(userName);
    if (!prepared || !query.exec()) {
        qWarning().noquote() << query.lastError().text() << statement;
        return false;
    }
    if (!query.next())
        return false;
    // A NULL (the role has no rights row) reads as 0.
    return query.value(QLatin1String(userRightColumns[right])).toInt() == 1;
}

bool accountHoldsRight(UserRight right, const QString &userName)
{
    if (static_cast<int>(right) < 0 || static_cast<int>(right) >= UserRightCount)
        return false;
    // The column comes from the fixed list of rights, never from a caller's text.
    const QString statement =
        QStringLiteral("SELECT users.active, rights.%1 FROM users LEFT JOIN rights ON users.role_id = rights.role_id"
                       " WHERE users.\"user\" = ?")
            .arg(QLatin1String(userRightColumns[right]));
    QSqlQuery query;
    query.setForwardOnly(true);
    const bool prepared = query.prepare(statement);
    query.addBindValue(userName);
    if (!prepared || !query.exec()) {
        qWarning().noquote() << query.lastError().text() << statement;
        return false;
    }
    return query.next() && query.value(0).toInt() == 1 && query.value(1).toInt() == 1;
}
