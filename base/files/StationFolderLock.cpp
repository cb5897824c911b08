#include "base/files/StationFolderLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTimer>
#include <QVector>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Attempts before a start gives up on a name that keeps changing under it.
constexpr int attempts = 8;

QString translate(const char *text)
{
    return QCoreApplication::translate("StationFolderLock", text);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The write lock on the whole file, owned by the open file: it conflicts with every
// other open file, also of this process, and no other descriptor's close drops it.
int lockWhole(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

// Whether the lock that keeps `fd` from the write lock is a write lock: only a
// descriptor opened for writing can hold one, as every station does.
bool heldForWriting(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_RDLCK;
}

// A file system that takes no lock (some network file systems) answers so.
bool takesNoLock(int error)
{
    return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
}

void tightenHeld(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) == 0 && (status.st_mode & 077) != 0)
        ::fchmod(fd, 0600);
}

// A process that holds the whole-file lock of a folder, as the kernel lists it.
struct Holder
{
    // Zero when the kernel cannot show it: a process of another pid namespace, or
    // one gone while a descriptor it handed on keeps its lock.
    pid_t pid = 0;
    uid_t account = 0;
    QString program;
};

QByteArray readProcFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The account (its effective user id) and name of a running process; false when it
// has gone meanwhile.
bool describe(Holder &holder)
{
    const QString process = QStringLiteral("/proc/%1/").arg(holder.pid);
    const QList<QByteArray> lines = readProcFile(process + QLatin1String("status")).split('\n');
    for (const QByteArray &line : lines) {
        if (!line.startsWith("Uid:"))
            continue;
        const QList<QByteArray> ids = line.simplified().split(' ');
        bool read = false;
        holder.account = ids.size() > 2 ? uid_t(ids.at(2).toULong(&read)) : 0;
        holder.program = QString::fromLocal8Bit(readProcFile(process + QLatin1String("comm")).trimmed());
        return read;
    }
    return false;
}

// Who holds a whole-file lock on the inode `inode`, the waiters left aside. Matched
// by inode alone: the device the kernel lists is not always the one stat() tells
// (subvolumes, overlays), and a stray match can only make a start more careful.
// Processes gone meanwhile are left out, their locks with them; a list that cannot
// be read names one holder that cannot be seen.
QVector<Holder> wholeFileLockHolders(ino_t inode)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return {Holder{}};
    QVector<Holder> holders;
    const QList<QByteArray> lines = locks.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields.at(1) != "FLOCK"
            || fields.at(5).mid(fields.at(5).lastIndexOf(':') + 1).toULongLong() != inode)
            continue;
        Holder holder;
        holder.pid = pid_t(fields.at(4).toInt());
        if (holder.pid <= 0 || describe(holder))
            holders << holder;
    }
    return holders;
}

} // namespace

StationFolderLock::StationFolderLock(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_folder(QDir::toNativeSeparators(folder))
{
}

StationFolderLock::~StationFolderLock()
{
    release();
}

void StationFolderLock::release()
{
    if (m_watch)
        m_watch->stop();
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_folderFd >= 0)
        ::close(m_folderFd);
    m_fd = -1;
    m_folderFd = -1;
}

QString StationFolderLock::lockFile() const
{
    return m_folder + QLatin1Char('/') + QLatin1String(fileName);
}

StationFolderLock::Attempt StationFolderLock::refused(const QString &problem, int fdToClose) const
{
    if (fdToClose >= 0)
        ::close(fdToClose);
    return Attempt{Outcome::Refused, -1, problem, false, false};
}

StationFolderLock::Outcome StationFolderLock::tryLock()
{
    if (m_fd >= 0)
        return Outcome::Locked;
    if (m_folderFd < 0) {
        // Every name below is looked up in the folder opened here, and the folder's
        // own lock is held through it: a folder swapped for another after the start
        // leaves the lock where it was taken.
        m_folderFd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_folderFd < 0) {
            m_problem = translate("The station folder %1 cannot be opened (%2): the station does not start on it.")
                            .arg(m_folder, systemError(errno));
            return Outcome::Refused;
        }
    }
    if (!lockFolder())
        return Outcome::Refused;
    const QString folderNote = m_problem;
    const Attempt attempt = acquire(false);
    m_fd = attempt.fd;
    if (attempt.outcome == Outcome::Refused)
        ::flock(m_folderFd, LOCK_UN);
    if (attempt.heldByStation)
        m_problem = translate("Another station already runs on the station folder %1. A second station on it would "
                              "store the same log rows twice; this one does not start.")
                        .arg(m_folder);
    else if (attempt.outcome == Outcome::Refused)
        m_problem = translate("%1: the station does not start on the folder %2. Remove or mend what stands at the "
                              "lock's name while no station runs on the folder.")
                        .arg(attempt.problem, m_folder);
    else
        m_problem = attempt.problem.isEmpty() ? folderNote : attempt.problem;
    return attempt.outcome;
}

bool StationFolderLock::lockFolder()
{
    m_problem.clear();
    struct stat folder {};
    if (::fstat(m_folderFd, &folder) != 0)
        return true;
    Holder other;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (::flock(m_folderFd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            m_problem = translate("The station folder %1 takes no lock on itself (%2): only its lock file keeps a "
                                  "second station out, and not while that file is removed.")
                            .arg(m_folder, systemError(errno));
            return true;
        }
        const QVector<Holder> holders = wholeFileLockHolders(folder.st_ino);
        for (const Holder &holder : holders) {
            if (holder.pid > 0 && holder.account != ::geteuid()) {
                other = holder;
                continue;
            }
            const QString who = holder.pid > 0
                                    ? translate("process %1 (%2)").arg(QString::number(holder.pid), holder.program)
                                    : translate("a process this station cannot see");
            m_problem = translate("Another station already runs on the station folder %1. The folder's lock is held "
                                  "by %2; a second station on it would store the same log rows twice, so this one "
                                  "does not start.")
                            .arg(m_folder, who);
            return false;
        }
        // Only other accounts: a shared lock beside theirs is enough for a second
        // start of this account to see this one.
        if (!holders.isEmpty() && ::flock(m_folderFd, LOCK_SH | LOCK_NB) == 0)
            return true;
    }
    if (other.pid <= 0) {
        m_problem = translate("The lock of the station folder %1 kept changing hands while the station took it; this "
                              "one does not start.")
                        .arg(m_folder);
        return false;
    }
    m_problem = translate("The station folder %1 is locked by another account (user id %2, process %3, %4): only its "
                          "lock file keeps a second station out, and not while that file is removed. Ending that "
                          "process lets the next start lock the folder.")
                    .arg(m_folder, QString::number(other.account), QString::number(other.pid), other.program);
    return true;
}

StationFolderLock::Attempt StationFolderLock::acquire(bool takingBack) const
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        Attempt tried = acquireOnce(takingBack);
        if (!tried.retry)
            return tried;
    }
    return refused(translate("The lock file %1 kept changing while the station took it").arg(lockFile()));
}

StationFolderLock::Attempt StationFolderLock::acquireOnce(bool takingBack) const
{
    struct stat named {};
    if (::fstatat(m_folderFd, fileName, &named, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return createAndLock();
        return refused(translate("The lock file %1 cannot be looked at (%2)").arg(lockFile(), systemError(errno)));
    }
    const Identity identity{named.st_dev, named.st_ino};
    if (S_ISLNK(named.st_mode) || (!S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode))) {
        // While the station holds the folder, nothing but its own hands put it there:
        // a new lock file takes the name. At a start it may be a mistake to look at.
        if (takingBack)
            return replaceName(identity);
        const QString what = S_ISLNK(named.st_mode) ? translate("The lock file %1 is a link, not the station's own file")
                                                    : translate("The lock file %1 is not a regular file (a FIFO, a "
                                                                "socket or a device)");
        return refused(what.arg(lockFile()));
    }
    if (S_ISDIR(named.st_mode))
        return refused(translate("The lock file %1 is a directory").arg(lockFile()));
    if (named.st_uid != ::geteuid()) {
        return refused(translate("The lock file %1 belongs to another account (user id %2), whose station may run on "
                                 "the folder")
                           .arg(lockFile())
                           .arg(named.st_uid));
    }
    // Never through a link swapped in since the look, never waiting on a FIFO.
    const int fd = ::openat(m_folderFd, fileName, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ELOOP)
            return Attempt{Outcome::Refused, -1, {}, true, false};
        return refused(translate("The lock file %1 cannot be opened (%2)").arg(lockFile(), systemError(errno)));
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !(Identity{opened.st_dev, opened.st_ino} == identity)) {
        ::close(fd);
        return Attempt{Outcome::Refused, -1, {}, true, false};
    }
    return lockOpened(fd, identity);
}

StationFolderLock::Attempt StationFolderLock::createAndLock() const
{
    const int fd = ::openat(m_folderFd, fileName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return Attempt{Outcome::Refused, -1, {}, true, false};
        return refused(translate("The lock file %1 cannot be made (%2)").arg(lockFile(), systemError(errno)));
    }
    struct stat made {};
    ::fstat(fd, &made);
    return lockOpened(fd, Identity{made.st_dev, made.st_ino});
}

StationFolderLock::Attempt StationFolderLock::lockOpened(int fd, const Identity &named) const
{
    const int error = lockWhole(fd);
    if (error == 0) {
        // Taken on a file the name no longer names (replaced meanwhile): no lock at all.
        if (!namesIdentity(named)) {
            ::close(fd);
            return Attempt{Outcome::Refused, -1, {}, true, false};
        }
        // An older file made wider by hand is tightened: nobody else may open it.
        tightenHeld(fd);
        return Attempt{Outcome::Locked, fd, {}, false, false};
    }
    if (takesNoLock(error)) {
        ::close(fd);
        return Attempt{Outcome::NotLockable, -1,
                       translate("The station folder %1 takes no lock (%2): a second station could start on it.")
                           .arg(m_folder, systemError(error)),
                       false, false};
    }
    if (error != EAGAIN && error != EACCES) {
        return refused(translate("The lock file %1 cannot be locked (%2)").arg(lockFile(), systemError(error)), fd);
    }
    if (heldForWriting(fd)) {
        Attempt inUse = refused(QString(), fd);
        inUse.heldByStation = true;
        return inUse;
    }
    // Only read locks: a descriptor another account kept while the file was readable
    // to it. The name goes to a new file that nobody else has open.
    ::close(fd);
    return replaceName(named);
}

// Puts a new lock file, already locked, in the place of what the name named when it
// was looked at (`expected`); when something else took the name meanwhile, that one
// is put back and the caller looks again.
StationFolderLock::Attempt StationFolderLock::replaceName(const Identity &expected) const
{
    const QByteArray fresh = QByteArray(fileName) + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 16);
    const int fd = ::openat(m_folderFd, fresh.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return refused(translate("A new lock file cannot be made in the station folder %1 (%2)")
                           .arg(m_folder, systemError(errno)));
    }
    if (const int error = lockWhole(fd); error != 0) {
        ::unlinkat(m_folderFd, fresh.constData(), 0);
        ::close(fd);
        return refused(translate("The lock file %1 cannot be locked (%2)").arg(lockFile(), systemError(error)));
    }
    const auto fail = [&](int error) {
        ::unlinkat(m_folderFd, fresh.constData(), 0);
        return refused(translate("The lock file %1 cannot be replaced (%2)").arg(lockFile(), systemError(error)), fd);
    };
    // Exchanged, not renamed over: what is swapped out is checked to be what was
    // judged, so that a lock another station took meanwhile is never pushed aside.
    if (::renameat2(m_folderFd, fresh.constData(), m_folderFd, fileName, RENAME_EXCHANGE) != 0) {
        if (errno == ENOENT) {
            ::unlinkat(m_folderFd, fresh.constData(), 0);
            ::close(fd);
            return Attempt{Outcome::Refused, -1, {}, true, false};
        }
        if (errno != EINVAL || ::renameat(m_folderFd, fresh.constData(), m_folderFd, fileName) != 0)
            return fail(errno);
        return Attempt{Outcome::Locked, fd, {}, false, false};
    }
    struct stat swapped {};
    if (::fstatat(m_folderFd, fresh.constData(), &swapped, AT_SYMLINK_NOFOLLOW) == 0
        && Identity{swapped.st_dev, swapped.st_ino} == expected) {
        ::unlinkat(m_folderFd, fresh.constData(), 0);
        return Attempt{Outcome::Locked, fd, {}, false, false};
    }
    if (::renameat2(m_folderFd, fresh.constData(), m_folderFd, fileName, RENAME_EXCHANGE) != 0)
        return fail(errno);
    ::unlinkat(m_folderFd, fresh.constData(), 0);
    ::close(fd);
    return Attempt{Outcome::Refused, -1, {}, true, false};
}

bool StationFolderLock::namesIdentity(const Identity &identity) const
{
    struct stat named {};
    return ::fstatat(m_folderFd, fileName, &named, AT_SYMLINK_NOFOLLOW) == 0
           && Identity{named.st_dev, named.st_ino} == identity;
}

void StationFolderLock::watch(std::chrono::milliseconds interval)
{
    if (!m_watch) {
        m_watch = new QTimer(this);
        connect(m_watch, &QTimer::timeout, this, &StationFolderLock::checkName);
    }
    m_watch->start(interval);
}

bool StationFolderLock::checkName()
{
    struct stat held {};
    if (m_fd < 0 || ::fstat(m_fd, &held) != 0)
        return false;
    if (namesIdentity(Identity{held.st_dev, held.st_ino})) {
        tightenHeld(m_fd);
        m_watchProblem.clear();
        return true;
    }
    const Attempt again = acquire(true);
    if (again.outcome == Outcome::Locked) {
        // The old lock stays until the new one holds the folder.
        ::close(m_fd);
        m_fd = again.fd;
        m_watchProblem.clear();
        emit takenBack(translate("The lock file %1 was removed or replaced while the station ran: it was made anew "
                                 "and holds the station folder again.")
                           .arg(lockFile()));
        return true;
    }
    const QString cause = again.heldByStation ? translate("another station holds the folder") : again.problem;
    const QString problem = translate("The lock file %1 was removed or replaced while the station ran and cannot be "
                                      "taken back (%2): a second station could start on the folder.")
                                .arg(lockFile(), cause);
    // Said once, not at every look.
    if (problem != m_watchProblem) {
        m_watchProblem = problem;
        emit notTakenBack(problem);
    }
    return false;
}
