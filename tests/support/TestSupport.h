#pragma once

#include "base/diagnostics/Clock.h"

#include <QDomElement>
#include <QString>
#include <QTemporaryDir>

// A temporary application directory for one test: while it lives, AppPaths points
// at it, so settings, defaults, database and logs are read and written there.
class TempAppDir
{
public:
    TempAppDir();
    ~TempAppDir();
    TempAppDir(const TempAppDir &) = delete;
    TempAppDir &operator=(const TempAppDir &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const;
    // Copies a file of the source tree (e.g. "install/DefaultParams.xml") into the
    // directory under its own name; false when it cannot.
    bool installFromSource(const QString &sourceRelativePath) const;
    // Copies the application database the build made from install/velkor.sql
    // (schema and roles, no account) into the directory; false when it cannot.
    bool installDatabase() const;
    // Copies the log database the build made from install/applog.sql (tables, no
    // rows) into the directory; false when it cannot.
    bool installLogDatabase() const;

private:
    bool installCopy(const QString &source) const;

    QTemporaryDir m_dir;
};

// While it lives, a test run as root acts as the unprivileged user `uid` (group
// `uid` too), so that file modes bind it as they bind an operator, after handing
// `folder` and everything in it to that user; one not run as root stays itself.
class ActingUser
{
public:
    static constexpr unsigned nobody = 65534;
    static constexpr unsigned daemon = 1;

    ActingUser(const QString &folder, unsigned uid);
    ~ActingUser();
    ActingUser(const ActingUser &) = delete;
    ActingUser &operator=(const ActingUser &) = delete;

    // Whether another user is acted: false when the test does not run as root.
    bool isOther() const { return m_acting; }

private:
    bool m_acting = false;
};

namespace TestSupport {
// The source tree's root, from VELKOR_SOURCE_DIR (set by CTest).
QString sourceDir();
// A program built under tools/ (e.g. the controller simulator).
QString toolPath(const QString &name);
// A program laid beside the station's own (e.g. the account command).
QString programPath(const QString &name);
// The default intervals with a link's own timing shrunk, for tests of that timing:
// the heartbeat is checked every 50 ms, reconnects come every 300 ms, sweeps
// start after 30 ms.
Intervals quickLinkIntervals();
// Locks the login keyring of the private keyring session (tools/keyring-session.sh).
// A locked keyring asks for its password through a prompt, which has no display in
// a test: the secret store then refuses, as when none can be reached. True when the
// keyring answered.
bool lockLoginKeyring();
// The root element of `xml`, parsed into `document` (which must outlive it).
QDomElement parseElement(QDomDocument &document, const QString &xml);
}
