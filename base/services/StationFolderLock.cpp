/*
 * Opens the station folder read-only and puts an exclusive flock on that descriptor; keeping it
 * open in m_fd is what keeps the lock, and the destructor releases it by closing. tryLock() turns
 * a failure into an outcome and a translated text in m_problem. It stores the descriptor only on
 * success, so a failed call can be repeated.
 */
#include "base/services/StationFolderLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString translate(const char *text)
{
    return QCoreApplication::translate("StationFolderLock", text);
}

} // namespace

StationFolderLock::StationFolderLock(const QString &folder)
    : m_folder(QDir::toNativeSeparators(folder))
{
}

StationFolderLock::~StationFolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

StationFolderLock::Outcome StationFolderLock::tryLock()
{
    // Opening the folder again would give a second open file description, whose flock conflicts
    // with the first even within one process, and the answer would be InUse.
    if (m_fd >= 0)
        return Outcome::Locked;
    // Close-on-exec: a program the station starts must not keep the folder locked
    // after the station has ended.
    const int fd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        m_problem = translate("The station folder %1 cannot be opened: %2")
                        .arg(m_folder, QString::fromLocal8Bit(std::strerror(errno)));
        return Outcome::NotLockable;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Saved because close() may change errno, which decides between InUse and NotLockable
        // below.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            m_problem = translate("Another station already runs on the station folder %1. A second station on it "
                                  "would store the same log rows twice; this one does not start.")
                            .arg(m_folder);
            return Outcome::InUse;
        }
        m_problem = translate("The station folder %1 cannot be locked: %2")
                        .arg(m_folder, QString::fromLocal8Bit(std::strerror(error)));
        return Outcome::NotLockable;
    }
    m_fd = fd;
    m_problem.clear();
    return Outcome::Locked;
}
