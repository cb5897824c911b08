/*
 * Checks logins against the users table and reads, adds, changes and deletes its accounts, keeping
 * no state of its own beyond the Argon2id counter it reads from PasswordHash. Adding goes through
 * saveAccount, which validates, looks for a duplicate name and hashes before it writes. Saving and
 * deleting both hand their prepared statement to keepingUserAdministrator, which runs it in a
 * transaction and rolls it back if it would remove the last active account that may edit users.
 * New code that can take that right away should go the same way.
 */
#include "base/admin/Accounts.h"

#include "base/admin/PasswordHash.h"
#include "base/vocabulary/Characters.h"
#include "base/vocabulary/Velkor.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

namespace {

bool execOrWarn(QSqlQuery &query)
{
    if (query.exec())
        return true;
    qWarning().noquote() << query.lastError().text();
    return false;
}

// Replaces a legacy value by an Argon2id string, only while the row still holds the
// value that was just verified: an administrator's change made meanwhile wins.
void upgradeLegacyPassword(const QSqlDatabase &db, qint64 userId, const QString &legacy, const QString &password)
{
    const QString upgraded = PasswordHash::hash(password);
    if (upgraded.isEmpty()) {
        qWarning("The stored password of a legacy account could not be rehashed; it stays in its old form.");
        return;
    }
    QSqlQuery query(db);
    query.prepare(QStringLiteral("UPDATE users SET password = ? WHERE id_user = ? AND password = ?"));
    query.addBindValue(upgraded);
    query.addBindValue(userId);
    query.addBindValue(legacy);
    // The result is ignored because the password has already been verified: a failed update must
    // not refuse the login.
    execOrWarn(query);
}

} // namespace

bool Accounts::checkLogin(const QString &name, const QString &password, const QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT id_user, password FROM users WHERE \"user\" = ? AND active = 1"));
    query.addBindValue(name);
    // An unknown or inactive name, or one whose stored value is no Argon2id string,
    // still costs one Argon2id verification: the time of a refusal must not tell
    // which account names exist.
    const quint64 spentBefore = PasswordHash::argon2idVerifications();
    // Compares the counter with its value at the start, so the dummy runs only if no row has cost
    // an Argon2id verification yet. Every return below must call this first.
    const auto spendWork = [&] {
        if (PasswordHash::argon2idVerifications() == spentBefore)
            PasswordHash::verifyDummy(password);
    };
    if (!execOrWarn(query)) {
        spendWork();
        return false;
    }
    // Names are unique in the installed schema; an older file may repeat one, and
    // then the first row whose password matches is the account.
    while (query.next()) {
        const QString stored = query.value(1).toString();
        if (!PasswordHash::verify(stored, password))
            continue;
        // A match against a legacy value has not raised the counter, so it pays for the dummy as
        // well.
        spendWork();
        // The id and the stored value are copied out before finish(), which leaves the query
        // without a current row and ends the SELECT before the UPDATE runs on the same connection.
        const qint64 userId = query.value(0).toLongLong();
        query.finish();
        if (PasswordHash::isLegacy(stored))
            upgradeLegacyPassword(db, userId, stored, password);
        return true;
    }
    spendWork();
    return false;
}

QString Accounts::tableProblem(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Only the success of the statement counts; no row is fetched, so an empty table passes.
    if (query.exec(QStringLiteral("SELECT id_user, \"user\", password, active, role_id, role_text FROM users LIMIT 1")))
        return QString();
    return query.lastError().text();
}

Accounts::NameCheck Accounts::checkName(const QString &name, const QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // There is no test of active here, so the name of a deactivated account counts as taken too.
    query.prepare(QStringLiteral("SELECT 1 FROM users WHERE \"user\" = ?"));
    query.addBindValue(name);
    if (!execOrWarn(query))
        return NameCheck::StatementFailed;
    return query.next() ? NameCheck::Taken : NameCheck::Free;
}

Accounts::AddResult Accounts::addAccount(const QString &name, const QString &password, RoleId role,
                                         const QSqlDatabase &db)
{
    // The account command's order of checks: the password before the name's uniqueness.
    if (name.isEmpty())
        return AddResult::EmptyName;
    if (Velkor::characterCount(name) > Velkor::MaxNameLength)
        return AddResult::NameTooLong;
    if (password.isEmpty())
        return AddResult::EmptyPassword;
    // The id 0 asks saveAccount for a new row. The switch lists every result and has no default,
    // so a compiler that warns about unhandled enumerators points here when one is added.
    switch (saveAccount(0, Fields{name, password, true, role}, db)) {
    case ChangeResult::Done:
        return AddResult::Added;
    case ChangeResult::Duplicate:
        return AddResult::Duplicate;
    case ChangeResult::EmptyName:
        return AddResult::EmptyName;
    case ChangeResult::NameTooLong:
        return AddResult::NameTooLong;
    case ChangeResult::EmptyPassword:
        return AddResult::EmptyPassword;
    case ChangeResult::HashFailed:
        return AddResult::HashFailed;
    case ChangeResult::UnknownRole: // the command passes a role it has checked
    case ChangeResult::LastUserAdministrator: // adding never takes a right away
    case ChangeResult::StatementFailed:
        break;
    }
    return AddResult::StatementFailed;
}

Accounts::ChangeResult Accounts::saveAccount(qint64 userId, const Fields &fields, const QSqlDatabase &db)
{
    if (fields.name.isEmpty())
        return ChangeResult::EmptyName;
    if (Velkor::characterCount(fields.name) > Velkor::MaxNameLength)
        return ChangeResult::NameTooLong;
    if (userId == 0 && fields.password.isEmpty())
        return ChangeResult::EmptyPassword;
    // This range check also protects the roleTexts lookup further down, which uses the role as its
    // index.
    if (fields.role < 0 || fields.role >= RoleCount)
        return ChangeResult::UnknownRole;

    QSqlQuery other(db);
    other.setForwardOnly(true);
    // Leaving out the account's own row lets account 7 be saved under its unchanged name; for a
    // new account the id 0 leaves out no row, as long as none is stored with that id.
    other.prepare(QStringLiteral("SELECT 1 FROM users WHERE \"user\" = ? AND id_user <> ?"));
    other.addBindValue(fields.name);
    other.addBindValue(userId);
    if (!execOrWarn(other))
        return ChangeResult::StatementFailed;
    if (other.next())
        return ChangeResult::Duplicate;
    other.finish();

    QString hashed;
    // Hashing comes before the transaction, so the deliberately slow Argon2id work does not
    // prolong it.
    if (!fields.password.isEmpty()) {
        hashed = PasswordHash::hash(fields.password);
        // An empty hash selects the UPDATE that keeps the old password, so a failed hash has to
        // stop here or the new password would be dropped without notice.
        if (hashed.isEmpty())
            return ChangeResult::HashFailed;
    }

    QSqlQuery query(db);
    if (userId == 0) {
        query.prepare(QStringLiteral(
            "INSERT INTO users (\"user\", password, active, role_id, role_text) VALUES (?, ?, ?, ?, ?)"));
        query.addBindValue(fields.name);
        query.addBindValue(hashed);
    } else if (hashed.isEmpty()) {
        query.prepare(QStringLiteral(
            "UPDATE users SET \"user\" = ?, active = ?, role_id = ?, role_text = ? WHERE id_user = ?"));
        query.addBindValue(fields.name);
    } else {
        query.prepare(QStringLiteral(
            "UPDATE users SET \"user\" = ?, password = ?, active = ?, role_id = ?, role_text = ? WHERE id_user = ?"));
        query.addBindValue(fields.name);
        query.addBindValue(hashed);
    }
    // All three statements end alike, so these values are bound once, in placeholder order.
    // Changing account 7 without a new password binds name, active, role number, role text and 7
    // to the five placeholders.
    query.addBindValue(fields.active ? 1 : 0);
    query.addBindValue(int(fields.role));
    query.addBindValue(QString::fromLatin1(roleTexts[fields.role]));
    if (userId != 0)
        query.addBindValue(userId);
    // The statement is only prepared so far; it runs inside the transaction, when the lambda is
    // called.
    return keepingUserAdministrator([&query] { return execOrWarn(query); }, db);
}

bool Accounts::readAccount(qint64 userId, Fields &fields, const QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT \"user\", active, role_id FROM users WHERE id_user = ?"));
    query.addBindValue(userId);
    // On failure the caller's fields stay untouched, because nothing is assigned before this test.
    if (!execOrWarn(query) || !query.next())
        return false;
    fields.name = query.value(0).toString();
    fields.password.clear();
    fields.active = query.value(1).toInt() != 0;
    // Not checked against RoleCount, so an unknown stored number reaches the caller, and
    // saveAccount refuses it with UnknownRole until another role is chosen.
    fields.role = query.value(2).toInt();
    return true;
}

Accounts::ChangeResult Accounts::deleteAccount(qint64 userId, const QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("DELETE FROM users WHERE id_user = ?"));
    query.addBindValue(userId);
    // An id that matches no row deletes nothing and still ends as Done, because the statement
    // itself succeeds.
    return keepingUserAdministrator([&query] { return execOrWarn(query); }, db);
}

int Accounts::activeUserAdministrators(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The join yields an account once for each matching rights row of its role; DISTINCT counts it
    // once even if there are two.
    if (!query.exec(QStringLiteral("SELECT COUNT(DISTINCT users.id_user) FROM users"
                                   " JOIN rights ON users.role_id = rights.role_id"
                                   " WHERE users.active = 1 AND rights.edit_users = 1"))
        || !query.next()) {
        qWarning().noquote() << query.lastError().text();
        // A failure must differ from 0, which means that nobody holds the right and lets a change
        // through.
        return -1;
    }
    return query.value(0).toInt();
}

Accounts::ChangeResult Accounts::keepingUserAdministrator(const std::function<bool()> &change,
                                                        const QSqlDatabase &db)
{
    // transaction() is not const, hence the copy; it shares the connection with db. The change
    // must use that same connection, or the rollback would not cover it.
    QSqlDatabase connection = db;
    if (!connection.transaction()) {
        qWarning().noquote() << connection.lastError().text();
        return ChangeResult::StatementFailed;
    }
    // A failed first count skips the change, and a failed change skips the second count; both
    // leave after at -1 and end as StatementFailed. With counts that succeed, 2 then 1 is kept, 1
    // then 0 is refused, and 0 then 0 is kept because nothing was lost.
    const int before = activeUserAdministrators(db);
    const bool changed = before >= 0 && change();
    const int after = changed ? activeUserAdministrators(db) : -1;
    ChangeResult result = ChangeResult::Done;
    if (after < 0)
        result = ChangeResult::StatementFailed;
    else if (before > 0 && after == 0)
        result = ChangeResult::LastUserAdministrator;
    if (result != ChangeResult::Done) {
        connection.rollback();
        return result;
    }
    if (!connection.commit()) {
        // The error text is read before the rollback, which may replace it. The rollback is needed
        // because SQLite can leave the transaction open after a failed commit, and the next one
        // could then not begin.
        qWarning().noquote() << connection.lastError().text();
        connection.rollback();
        return ChangeResult::StatementFailed;
    }
    return ChangeResult::Done;
}

int Accounts::roleFromText(const QString &text)
{
    for (int role = 0; role < RoleCount; ++role) {
        // A number must be spelled exactly as QString::number writes it: "0" gives role 0, while
        // "00" gives -1.
        if (text.compare(QLatin1String(roleTexts[role]), Qt::CaseInsensitive) == 0 || text == QString::number(role))
            return role;
    }
    return -1;
}
