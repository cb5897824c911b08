#pragma once

#include "base/admin/UserRights.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>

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

    // Empty when the `users` table holds the columns the login and the user
    // administration read; otherwise the driver's reason.
    static QString tableProblem(const QSqlDatabase &db = QSqlDatabase::database());

    enum class NameCheck { Free, Taken, StatementFailed };

    // Whether an account of exactly that name exists.
    static NameCheck checkName(const QString &name, const QSqlDatabase &db = QSqlDatabase::database());

    enum class AddResult { Added, Duplicate, EmptyName, NameTooLong, EmptyPassword, HashFailed, StatementFailed };

    // Adds an active account of `role` with `password` stored as Argon2id.
    static AddResult addAccount(const QString &name, const QString &password, RoleId role,
                                const QSqlDatabase &db = QSqlDatabase::database());

    // The role named `text` (case ignored) or given by its number; -1 when none.
    static int roleFromText(const QString &text);

    // What the user administration changes of an account.
    struct Fields
    {
        QString name;
        // Empty keeps the stored password of an existing account.
        QString password;
        bool active = false;
        // A RoleId; a stored number that names no role reads as it is.
        int role = Installer;
    };

    enum class ChangeResult { Done, Duplicate, EmptyName, NameTooLong, EmptyPassword, UnknownRole, HashFailed,
                              LastUserAdministrator, StatementFailed };

    // The stored fields of the account `userId`, the password left empty; false when
    // there is no such account or the statement fails.
    static bool readAccount(qint64 userId, Fields &fields, const QSqlDatabase &db = QSqlDatabase::database());

    // Adds an account (userId 0) or changes the account `userId`. Names must be
    // unique, not empty and at most Velkor::MaxNameLength characters long (the
    // station shows and prints them whole); a new account needs a password. Refused
    // when the change would leave no active account holding edit_users while one
    // exists now.
    static ChangeResult saveAccount(qint64 userId, const Fields &fields,
                                    const QSqlDatabase &db = QSqlDatabase::database());

    // Deletes the account `userId`; refused for the last active holder of edit_users.
    static ChangeResult deleteAccount(qint64 userId, const QSqlDatabase &db = QSqlDatabase::database());

    // How many active accounts hold edit_users through their role; -1 when the
    // statement fails.
    static int activeUserAdministrators(const QSqlDatabase &db = QSqlDatabase::database());

    // Runs `change` (false when one of its statements failed) in one transaction and
    // keeps it only when it leaves an active account holding edit_users, or when
    // there was none before: nobody can lock the station's administrators out.
    static ChangeResult keepingUserAdministrator(const std::function<bool()> &change,
                                                 const QSqlDatabase &db = QSqlDatabase::database());
};
