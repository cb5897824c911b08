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

private:
    QTemporaryDir m_dir;
    bool m_ready = false;
};
