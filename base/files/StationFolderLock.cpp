#include "base/files/StationFolderLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString translate(const char *text)
{
    return QCoreApplication::translate("StationFolderLock", text);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

StationFolderLock::StationFolderLock(const QString &folder)
    : m_folder(QDir::toNativeSeparators(folder))
{
}

StationFolderLock::~StationFolderLock()
{
    release();
}

void StationFolderLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

StationFolderLock::Outcome StationFolderLock::refuse(Outcome outcome, const QString &problem)
{
    m_problem = problem;
    return outcome;
}

StationFolderLock::Outcome StationFolderLock::tryLock()
{
    if (m_fd >= 0)
        return Outcome::Locked;
    const QString lockFile = m_folder + QLatin1Char('/') + QLatin1String(fileName);
    // Never through a link, never on a FIFO; close-on-exec, so that no program the
    // station starts keeps the folder locked after the station has ended.
    const int fd = ::open(QFile::encodeName(lockFile).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP)
            return refuse(Outcome::InUse, translate("The lock file %1 is a link, not the station's own file: the "
                                                    "station does not start on the folder %2.")
                                              .arg(lockFile, m_folder));
        return refuse(Outcome::NotLockable,
                      translate("The station folder %1 cannot be locked: its lock file %2 cannot be made (%3). A second "
                                "station could start on it.")
                          .arg(m_folder, lockFile, systemError(error)));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        ::close(fd);
        return refuse(Outcome::InUse, translate("The lock file %1 is not a file of the station's own account: the "
                                                "station does not start on the folder %2.")
                                          .arg(lockFile, m_folder));
    }
    // An older file made wider by hand is tightened: nobody else may open it.
    if ((status.st_mode & 077) != 0)
        ::fchmod(fd, 0600);
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return refuse(Outcome::InUse,
                          translate("Another station already runs on the station folder %1. A second station on "
                                    "it would store the same log rows twice; this one does not start.")
                              .arg(m_folder));
        return refuse(Outcome::NotLockable,
                      translate("The station folder %1 cannot be locked (%2): a second station could start on it.")
                          .arg(m_folder, systemError(error)));
    }
    m_fd = fd;
    m_problem.clear();
    return Outcome::Locked;
}
