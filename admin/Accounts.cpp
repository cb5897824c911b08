/*
 * Checks logins against the users table and adds accounts to it, keeping no state between calls. A
 * login walks the active rows of the given name, verifies the password against each stored value
 * and, when the matching value is a legacy one, tries to rewrite it before answering. Adding an
 * account tests the input, then the name, then hashes the password and inserts last, so a refusal
 * at any step leaves the table unchanged.
 */
#include "admin/Accounts.h"

#include "admin/PasswordHash.h"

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
    if (!execOrWarn(query))
        return false;
    // Names are unique in the installed schema; an older file may repeat one, and
    // then the first row whose password matches is the account.
    while (query.next()) {
        const QString stored = query.value(1).toString();
        if (!PasswordHash::verify(stored, password))
            continue;
        // The id and the stored value are copied out before finish(), which leaves the query
        // without a current row and ends the SELECT before the UPDATE runs on the same connection.
        const qint64 userId = query.value(0).toLongLong();
        query.finish();
        if (PasswordHash::isLegacy(stored))
            upgradeLegacyPassword(db, userId, stored, password);
        return true;
    }
    return false;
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
    if (name.isEmpty())
        return AddResult::EmptyName;
    if (password.isEmpty())
        return AddResult::EmptyPassword;

    switch (checkName(name, db)) {
    case NameCheck::Taken:
        return AddResult::Duplicate;
    case NameCheck::StatementFailed:
        return AddResult::StatementFailed;
    case NameCheck::Free:
        break;
    }

    const QString hashed = PasswordHash::hash(password);
    if (hashed.isEmpty())
        return AddResult::HashFailed;
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "INSERT INTO users (\"user\", password, active, role_id, role_text) VALUES (?, ?, 1, ?, ?)"));
    query.addBindValue(name);
    query.addBindValue(hashed);
    // The role also indexes roleTexts below, so it must be at least 0 and less than RoleCount.
    query.addBindValue(int(role));
    query.addBindValue(QString::fromLatin1(roleTexts[role]));
    if (!execOrWarn(query))
        return AddResult::StatementFailed;
    return AddResult::Added;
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
