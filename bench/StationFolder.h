#pragma once

// A station's folder for the benchmarks: the databases the build made, copied into a
// temporary application directory and opened as the program opens them, with the
// installer logged in, or the application database alone. Header-only, as every bench/*.cpp is a program of its own.

#include "base/admin/Accounts.h"
#include "base/database/AppDatabase.h"
#include "base/files/AppPaths.h"
#include "base/model/MetaTypes.h"
#include "gui/app/Startup.h"
#include "gui/session/CurrentUser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace LoadedStation {

// The file the build made beside the program (bench/ is one level down).
inline QString builtFile(const QString &name)
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    for (const QString &candidate : {programDir.filePath(name), programDir.filePath(QStringLiteral("../") + name)})
        if (QFileInfo::exists(candidate))
            return candidate;
    return QString();
}

// Copies the built application database into `dir`, makes `dir` the application
// directory and opens the copy as the program does at start. False, with the
// reason on standard error, when that fails.
inline bool openBuiltDatabase(const QTemporaryDir &dir)
{
    const QString database = dir.filePath(QStringLiteral("velkor.db"));
    if (builtFile(QStringLiteral("velkor.db")).isEmpty() || !QFile::copy(builtFile(QStringLiteral("velkor.db")), database)) {
        std::fprintf(stderr, "cannot find velkor.db beside the benchmark\n");
        return false;
    }
    QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    AppPaths::setAppDir(dir.path());
    if (const QString problem = AppDatabase::open(database); !problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return false;
    }
    return true;
}

// A benchmark's program over the built application database: the application, and
// the database copied into a temporary folder and opened as openBuiltDatabase does
// while it lives; closed when it goes.
class DatabaseProgram
{
public:
    DatabaseProgram(int &argc, char **argv)
        : m_app(argc, argv)
        , m_open(openBuiltDatabase(m_dir))
    {
    }
    ~DatabaseProgram() { AppDatabase::close(); }
    DatabaseProgram(const DatabaseProgram &) = delete;
    DatabaseProgram &operator=(const DatabaseProgram &) = delete;

    // False, the reason on standard error, when the database did not open.
    bool isOpen() const { return m_open; }

private:
    QCoreApplication m_app;
    QTemporaryDir m_dir;
    const bool m_open;
};

// Both built databases copied into `dir` and the application database opened, as
// openBuiltDatabase does; logged in as the installer. False, with the reason on
// standard error, when that fails.
inline bool prepare(const QTemporaryDir &dir)
{
    const QString log = QStringLiteral("AppLog.db");
    if (builtFile(log).isEmpty() || !QFile::copy(builtFile(log), dir.filePath(log))) {
        std::fprintf(stderr, "cannot find %s beside the benchmark\n", qPrintable(log));
        return false;
    }
    if (!openBuiltDatabase(dir))
        return false;
    // The built database holds no account: the rights of whatever the benchmark
    // drives are asked of this one.
    if (Accounts::addAccount(QStringLiteral("Installer"), QStringLiteral("bench-installer"), Installer)
        != Accounts::AddResult::Added) {
        std::fprintf(stderr, "cannot add the installer's account\n");
        return false;
    }
    Startup::initResources();
    MetaTypes::registerSiteTreeTypes();
    currentUserName = QStringLiteral("Installer");
    return true;
}

} // namespace LoadedStation
