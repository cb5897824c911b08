#include "base/files/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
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

QString translate(const char *text)
{
    return QCoreApplication::translate("AppPaths", text);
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
        return QString::fromLocal8Bit(std::strerror(errno));
    if (status.st_uid != ::geteuid())
        return translate("it belongs to another account (user id %1)").arg(status.st_uid);
    if ((status.st_mode & 077) == 0)
        return QString();
    if (::fchmod(folderFd, 0700) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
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
                              .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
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
