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
