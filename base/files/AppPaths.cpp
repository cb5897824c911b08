#include "base/files/AppPaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString AppPaths::s_overrideDir;

namespace {

// The files the station makes in its folder. What else lies there (the program, the
// report templates, the guide, a workspace) is the installer's or the operator's.
QStringList stationFiles()
{
    return {QStringLiteral("velkor.db*"),  QStringLiteral("AppLog.db*"),     QStringLiteral("setting.ini"),
            QStringLiteral("Log.txt*"),    QStringLiteral(".station.lock*"), QStringLiteral("AutoSave.xml*")};
}

// In the name of a file of another account put aside: never one the station uses.
const char *const putAsideMark = ".of-account-";

QString translate(const char *text)
{
    return QCoreApplication::translate("AppPaths", text);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A database's log, read into another file, spoils it: what lies beside a database
// put aside goes with it, to be put back with it.
QStringList companionsOf(const QString &name)
{
    if (name != QLatin1String("velkor.db") && name != QLatin1String("AppLog.db"))
        return {};
    return {name + QLatin1String("-wal"), name + QLatin1String("-shm"), name + QLatin1String("-journal"),
            name + QLatin1String("-wal.owner")};
}

// Renames `name` in the folder to a name beside it that nothing stands at; the new
// name, or an empty text with `cause` set.
QString renameAside(int folderFd, const QString &name, const QString &aside, QString &cause)
{
    const QByteArray from = QFile::encodeName(name);
    for (int copy = 1; copy < 100; ++copy) {
        const QString candidate = copy == 1 ? aside : aside + QLatin1Char('-') + QString::number(copy);
        const QByteArray to = QFile::encodeName(candidate);
        if (::renameat2(folderFd, from.constData(), folderFd, to.constData(), RENAME_NOREPLACE) == 0)
            return candidate;
        if (errno == EINVAL) {
            // A file system without the exclusive rename: the private folder changes
            // under nobody else's hands between the look and the rename.
            struct stat taken {};
            if (::fstatat(folderFd, to.constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
                continue;
            if (::renameat(folderFd, from.constData(), folderFd, to.constData()) == 0)
                return candidate;
        }
        if (errno != EEXIST) {
            cause = systemError(errno);
            return QString();
        }
    }
    cause = systemError(EEXIST);
    return QString();
}

// A station file of another account is not the station's: its text log would be read
// by that account, its settings or rows written by it. Put aside beside its name,
// never followed when a link; the station makes its own in its place.
void putAsideOthersFiles(int folderFd, const QStringList &names, AppPaths::Privacy &privacy)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QStringList kept;
    for (const QString &name : names) {
        struct stat status {};
        if (name.contains(QLatin1String(putAsideMark))
            || ::fstatat(folderFd, QFile::encodeName(name).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0
            || S_ISLNK(status.st_mode) || S_ISDIR(status.st_mode) || status.st_uid == ::geteuid())
            continue;
        const QString suffix = QLatin1String(putAsideMark) + QString::number(status.st_uid) + QLatin1Char('-') + stamp;
        QString cause;
        const QString aside = renameAside(folderFd, name, name + suffix, cause);
        if (aside.isEmpty()) {
            kept << translate("%1 (user id %2: %3)").arg(name, QString::number(status.st_uid), cause);
            continue;
        }
        privacy.putAside << translate("%1 (user id %2) as %3").arg(name, QString::number(status.st_uid), aside);
        for (const QString &companion : companionsOf(name)) {
            struct stat beside {};
            if (::fstatat(folderFd, QFile::encodeName(companion).constData(), &beside, AT_SYMLINK_NOFOLLOW) != 0
                || S_ISDIR(beside.st_mode))
                continue;
            if (const QString moved = renameAside(folderFd, companion, companion + suffix, cause); !moved.isEmpty())
                privacy.putAside << translate("%1 with it as %2").arg(companion, moved);
            else
                kept << translate("%1 (beside %2: %3)").arg(companion, name, cause);
        }
    }
    if (!kept.isEmpty()) {
        const QString text = translate("Files of other accounts in the station folder cannot be put aside: %1. The "
                                       "station uses them, and those accounts may read or change them.")
                                 .arg(kept.join(QStringLiteral(", ")));
        privacy.problem = privacy.problem.isEmpty() ? text : privacy.problem + QLatin1Char(' ') + text;
    }
}

QString modeText(mode_t mode)
{
    return QStringLiteral("0%1").arg(uint(mode & 0777), 3, 8, QLatin1Char('0'));
}

// Through a descriptor opened without following a link: a link's target is not the
// station's to change, and a FIFO is never waited on. The mode it had, or an empty
// text when nothing was to be done.
QString tightenFile(int folderFd, const QString &name)
{
    const int fd = ::openat(folderFd, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QString();
    struct stat status {};
    QString was;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid()
        && (status.st_mode & 077) != 0 && ::fchmod(fd, status.st_mode & 0700) == 0)
        was = modeText(status.st_mode);
    ::close(fd);
    return was;
}

// Why the folder open as `folderFd` is not private after an attempt to make it so;
// `tightened` learns the mode it had when it was made private.
QString makePrivate(int folderFd, QStringList &tightened)
{
    struct stat status {};
    if (::fstat(folderFd, &status) != 0)
        return systemError(errno);
    if (status.st_uid != ::geteuid())
        return translate("it belongs to another account (user id %1)").arg(status.st_uid);
    if ((status.st_mode & 077) == 0)
        return QString();
    if (::fchmod(folderFd, 0700) != 0)
        return systemError(errno);
    struct stat after {};
    if (::fstat(folderFd, &after) != 0 || (after.st_mode & 077) != 0)
        return translate("its file system keeps no modes");
    tightened << translate("the folder (%1)").arg(modeText(status.st_mode));
    return QString();
}

} // namespace

QString AppPaths::appDir()
{
    if (!s_overrideDir.isEmpty())
        return s_overrideDir;
    return QCoreApplication::applicationDirPath();
}

QString AppPaths::file(const QString &name)
{
    QString relative = name;
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    return appDir() + QLatin1Char('/') + relative;
}

// The folder holds every account's name and password hash and the logs: another
// account that could read it read the hashes, and one that could open the database's
// companions held SQLite's write lock and kept every log row from the disk.
AppPaths::Privacy AppPaths::makeFolderPrivate()
{
    Privacy privacy;
    const QString folder = appDir();
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        privacy.problem = translate("The station folder %1 cannot be made private: it cannot be opened (%2).")
                              .arg(folder, systemError(errno));
        return privacy;
    }
    // A program started from a shared folder (/usr/local/bin) finds no database
    // beside it: that folder is not a station folder, and stays as it is.
    struct stat database {};
    if (::fstatat(folderFd, "velkor.db", &database, AT_SYMLINK_NOFOLLOW) != 0) {
        ::close(folderFd);
        return privacy;
    }
    if (const QString cause = makePrivate(folderFd, privacy.tightened); !cause.isEmpty()) {
        privacy.problem = translate("The station folder %1 cannot be made private (%2): other accounts may read the "
                                    "accounts' password hashes and the logs in it.")
                              .arg(folder, cause);
    }
    const QStringList names =
        QDir(folder).entryList(stationFiles(), QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // Only in a folder of the station's own: nobody else renames in it meanwhile.
    struct stat status {};
    if (::fstat(folderFd, &status) == 0 && status.st_uid == ::geteuid())
        putAsideOthersFiles(folderFd, names, privacy);
    for (const QString &name : names) {
        if (const QString was = tightenFile(folderFd, name); !was.isEmpty())
            privacy.tightened << QStringLiteral("%1 (%2)").arg(name, was);
    }
    ::close(folderFd);
    return privacy;
}

void AppPaths::setAppDir(const QString &dir)
{
    s_overrideDir = dir.isEmpty() ? QString() : QDir::cleanPath(dir);
}
