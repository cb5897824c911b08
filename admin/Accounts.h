#pragma once

#include "admin/UserRights.h"

#include <QSqlDatabase>
#include <QString>

// The accounts of the `users` table as the login and the account command see them.
// Every statement binds its values; names are compared exactly as typed, never
// trimmed or case-folded. Failing statements write one warning with the driver's
// error text, never a password or a hash.
class Accounts
{
public:
    // Whether an active account named `name` exists whose stored password matches
    // `password`. A match against a legacy MD5 value replaces that value with an
    // Argon2id string; when the replacement cannot be written the login still
    // succeeds and a warning says so.
    static bool checkLogin(const QString &name, const QString &password,
                           const QSqlDatabase &db = QSqlDatabase::database());

    enum class NameCheck { Free, Taken, StatementFailed };

    // Whether an account of exactly that name exists.
    static NameCheck checkName(const QString &name, const QSqlDatabase &db = QSqlDatabase::database());

    enum class AddResult { Added, Duplicate, EmptyName, EmptyPassword, HashFailed, StatementFailed };

    // Adds an active account of `role` with `password` stored as Argon2id.
    static AddResult addAccount(const QString &name, const QString &password, RoleId role,
                                const QSqlDatabase &db = QSqlDatabase::database());

    // The role named `text` (case ignored) or given by its number; -1 when none.
    static int roleFromText(const QString &text);
};
