/*
 * Builds a signed-in session for a test: it copies the database into a temporary folder, opens the
 * copy, adds an account named after the role and makes that name the current user. The setters
 * write through the same connection, so they need a construction that succeeded. The destructor's
 * body closes the file before m_dir, as a member, removes the folder.
 */
#include "SignedInUser.h"

#include "base/database/AppDatabase.h"
#include "gui/session/CurrentUser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QVariant>

SignedInUser::SignedInUser(RoleId role)
    : m_role(role)
{
    // The build lays velkor.db beside the test programs.
    const QString source = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velkor.db"));
    const QString database = m_dir.filePath(QStringLiteral("velkor.db"));
    // Each step needs the one before it. QFile::copy carries the source's permissions over, so a
    // read-only source would leave a copy that refuses the INSERT.
    if (!m_dir.isValid() || !QFile::copy(source, database)
        || !QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner)
        || !AppDatabase::open(database).isEmpty())
        return;
    const QString name = QString::fromLatin1(roleTexts[role]);
    QSqlQuery insert;
    insert.prepare(QStringLiteral("INSERT INTO users (\"user\", password, active, role_id, role_text)"
                                  " VALUES (?, 'not a hash', 1, ?, ?)"));
    insert.addBindValue(name);
    insert.addBindValue(int(role));
    insert.addBindValue(name);
    m_ready = insert.exec();
    insert.finish();
    currentUserName = name;
}

SignedInUser::~SignedInUser()
{
    currentUserName.clear();
    AppDatabase::close();
}

bool SignedInUser::setRight(UserRight right, bool held) const
{
    QSqlQuery update;
    // A column name cannot be bound as a value, hence arg().
    update.prepare(QStringLiteral("UPDATE rights SET %1 = ? WHERE role_id = ?").arg(QLatin1String(userRightColumns[right])));
    update.addBindValue(held ? 1 : 0);
    update.addBindValue(int(m_role));
    return update.exec();
}

bool SignedInUser::setActive(bool active) const
{
    QSqlQuery update;
    update.prepare(QStringLiteral("UPDATE users SET active = ? WHERE \"user\" = ?"));
    update.addBindValue(active ? 1 : 0);
    update.addBindValue(QString::fromLatin1(roleTexts[m_role]));
    return update.exec();
}
