/*
 * Loads the rights table into rows and writes chosen rights back. Both directions go through
 * userRightColumns, so a UserRight value picks the column name and the slot in a row's values
 * alike. The write hands its updates as one step to Accounts::keepingUserAdministrator and returns
 * that function's result.
 */
#include "base/admin/RoleRights.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QtDebug>

bool RoleRights::read(QVector<RoleRightsRow> &rows, const QSqlDatabase &db)
{
    // Cleared before the query runs, so a failed read leaves the caller no rows from an earlier
    // one.
    rows.clear();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("select * from rights order by id_right;"))) {
        qWarning().noquote() << query.lastError().text();
        return false;
    }
    const QSqlRecord record = query.record();
    const int idColumn = record.indexOf(QStringLiteral("id_right"));
    const int roleColumn = record.indexOf(QStringLiteral("role_text"));
    std::array<int, UserRightCount> columns{};
    for (int right = 0; right < UserRightCount; ++right)
        columns[right] = record.indexOf(QLatin1String(userRightColumns[right]));
    while (query.next()) {
        RoleRightsRow row;
        row.idRight = query.value(idColumn).toInt();
        row.roleText = query.value(roleColumn).toString();
        // indexOf gives -1 for a column the table lacks; such a right reads as 0.
        for (int right = 0; right < UserRightCount; ++right)
            row.values[right] = columns[right] < 0 ? 0 : query.value(columns[right]).toInt();
        rows.append(row);
    }
    return true;
}

Accounts::ChangeResult RoleRights::write(const QVector<RoleRightsRow> &rows, const QVector<UserRight> &written,
                                         const QSqlDatabase &db)
{
    // Two rights a and b give "SET a = ?, b = ?", with the placeholders in the order of `written`.
    QStringList assignments;
    for (UserRight right : written)
        assignments.append(QLatin1String(userRightColumns[right]) + QStringLiteral(" = ?"));
    const QString statement =
        QStringLiteral("UPDATE rights SET %1 WHERE id_right = ?").arg(assignments.join(QStringLiteral(", ")));

    return Accounts::keepingUserAdministrator(
        [&] {
            QSqlQuery query(db);
            if (!query.prepare(statement)) {
                qWarning().noquote() << query.lastError().text() << statement;
                return false;
            }
            for (const RoleRightsRow &row : rows) {
                // Values bind by position: the same order as the assignments, then the id for the
                // WHERE clause.
                for (UserRight right : written)
                    query.addBindValue(row.values[right]);
                query.addBindValue(row.idRight);
                // Half a grid is no change the user asked for: one row failing undoes all.
                if (!query.exec()) {
                    qWarning().noquote() << query.lastError().text() << statement;
                    return false;
                }
                // An UPDATE that matches no row still executes without error, so only the count
                // shows a missing id_right.
                if (query.numRowsAffected() != 1) {
                    qWarning().noquote() << "No rights row" << row.idRight << "to write";
                    return false;
                }
            }
            return true;
        },
        db);
}
