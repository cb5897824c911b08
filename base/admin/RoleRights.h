#pragma once

#include "base/admin/Accounts.h"
#include "base/admin/UserRights.h"

#include <QSqlDatabase>
#include <QString>
#include <QVector>

#include <array>

// One row of the `rights` table: a role and the value of each of its rights,
// indexed by UserRight.
struct RoleRightsRow
{
    int idRight = 0;
    QString roleText;
    std::array<int, UserRightCount> values{};
};

// Reading and writing the rights of the roles as the user administration's grid
// shows them. Columns are always addressed by name.
class RoleRights
{
public:
    // Every row of `rights` in ascending id_right. False (and a warning with the
    // driver's text) when the statement fails.
    static bool read(QVector<RoleRightsRow> &rows, const QSqlDatabase &db = QSqlDatabase::database());

    // Writes the `rights` given in `written` of each row to the row of its own
    // id_right, all rows in one transaction: a row that fails, or whose id_right is
    // gone, is warned about and the whole change is rolled back (StatementFailed).
    // Refused, with nothing written, when it would leave no active account holding
    // edit_users.
    static Accounts::ChangeResult write(const QVector<RoleRightsRow> &rows, const QVector<UserRight> &written,
                                        const QSqlDatabase &db = QSqlDatabase::database());
};
