#pragma once

#include "base/admin/UserRights.h"

#include <QString>
#include <QTemporaryDir>

// The logged-in user of a test whose code asks the user's rights where it acts and
// that keeps no accounts database of its own: the installed database, in a folder of
// its own (the application directory is left alone), opened as the default
// connection and holding one account of the role, whose name is currentUserName
// while this lives. The account cannot log in: only its rights count.
class SignedInUser
{
public:
    explicit SignedInUser(RoleId role = Installer);
    ~SignedInUser();
    SignedInUser(const SignedInUser &) = delete;
    SignedInUser &operator=(const SignedInUser &) = delete;

    // False when the database could not be laid out or opened.
    bool isReady() const { return m_ready; }

    // Gives the account's role `right` or takes it away, as the user administration
    // would while the session goes on; false when the statement failed.
    bool setRight(UserRight right, bool held) const;
    // Activates or deactivates the account.
    bool setActive(bool active) const;

private:
    QTemporaryDir m_dir;
    RoleId m_role;
    bool m_ready = false;
};
