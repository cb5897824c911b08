/*
 * Examines whatever stands at a path once, in the constructor, and keeps the verdict: absent,
 * refused with a reason, or a regular file of the process's own user, opened for reading unless
 * only a look was asked for. Reads go through the descriptor kept then, so they stay with that
 * file even if its name is later given to another. The lock test relies on the device and inode
 * numbers noted at that time, while putting aside renames whatever bears the name at the call.
 */
#include "base/database/CompanionFile.h"

#include "base/files/RegularFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QList>

#include <algorithm>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

QString translate(const char *text)
{
    return QCoreApplication::translate("CompanionFile", text);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

CompanionFile::CompanionFile(const QString &path, Use use)
    : m_path(path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat named {};
    if (::lstat(name.constData(), &named) != 0) {
        // Only ENOENT counts as absent; after any other error something may stand there, so it is
        // reported as present and refused.
        if (errno != ENOENT) {
            m_present = true;
            m_refusal = translate("cannot be examined (%1)").arg(systemError(errno));
        }
        return;
    }
    m_present = true;
    m_device = named.st_dev;
    m_inode = named.st_ino;
    // Nothing but a regular file is opened: even opening a FIFO or a device acts on it.
    if (!S_ISREG(named.st_mode)) {
        m_refusal = RegularFile::refusal(path, RegularFile::RefuseLinks);
        // An empty refusal would make isOwn() accept what lstat() has just found not to be a
        // regular file.
        if (m_refusal.isEmpty())
            m_refusal = translate("was exchanged while it was examined");
        return;
    }
    if (use == LookOnly) {
        if (named.st_uid != ::geteuid())
            m_refusal = translate("belongs to another account (user id %1)").arg(named.st_uid);
        return;
    }
    // The name may have changed since lstat(): O_NONBLOCK keeps a FIFO put there meanwhile from
    // holding up the open.
    m_fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        m_refusal = errno == ELOOP ? RegularFile::refusal(path, RegularFile::RefuseLinks)
                                   : translate("cannot be opened (%1)").arg(systemError(errno));
        return;
    }
    struct stat opened {};
    // The same device and inode prove that the descriptor is of the very file examined above.
    if (::fstat(m_fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev
        || opened.st_ino != named.st_ino) {
        m_refusal = translate("was exchanged while it was examined");
    } else if (opened.st_uid != ::geteuid()) {
        m_refusal = translate("belongs to another account (user id %1)").arg(opened.st_uid);
    }
    if (!m_refusal.isEmpty())
        close();
}

CompanionFile::~CompanionFile()
{
    close();
}

// Asked anew at each call, so growth of the file shows; -1 when it is not open.
qint64 CompanionFile::size() const
{
    struct stat status {};
    return m_fd >= 0 && ::fstat(m_fd, &status) == 0 ? qint64(status.st_size) : -1;
}

QByteArray CompanionFile::readAt(qint64 offset, int length) const
{
    return readAt(m_fd, offset, length);
}

// Repeats pread() until the length is met: 32 bytes asked at offset 100 of a 120-byte file give
// 20, then 0, and the result holds 20. A read error also ends it with what was got so far.
QByteArray CompanionFile::readAt(int fd, qint64 offset, int length)
{
    QByteArray bytes(qMax(length, 0), Qt::Uninitialized);
    qint64 done = 0;
    while (fd >= 0 && done < length) {
        const ssize_t got = ::pread(fd, bytes.data() + done, size_t(length - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    bytes.truncate(int(done));
    return bytes;
}

void CompanionFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool CompanionFile::isLocked() const
{
    if (!isOwn())
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    // "1: POSIX  ADVISORY  READ 3360 fe:00:2888 128 128": the file as major:minor:inode.
    const QByteArray file = QByteArray::number(major(m_device), 16).rightJustified(2, '0') + ':'
                            + QByteArray::number(minor(m_device), 16).rightJustified(2, '0') + ':'
                            + QByteArray::number(m_inode);
    const QList<QByteArray> lines = locks.readAll().split('\n');
    // Whole fields are compared, so inode 288 does not match a line for 2888.
    return std::any_of(lines.cbegin(), lines.cend(),
                       [&file](const QByteArray &line) { return line.simplified().split(' ').contains(file); });
}

QString CompanionFile::putAside(const QString &tag, QString &why)
{
    close();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    const QByteArray from = QFile::encodeName(m_path);
    // The stamp counts whole seconds, so a name already taken gets "-2", then "-3", up to "-99";
    // an error other than EEXIST ends the attempts.
    for (int attempt = 1; attempt < 100; ++attempt) {
        QString aside = m_path + QLatin1Char('.') + tag + QLatin1Char('-') + stamp;
        if (attempt > 1)
            aside += QLatin1Char('-') + QString::number(attempt);
        // rename(2) moves the name itself: a link is moved, never what it names.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, QFile::encodeName(aside).constData(), RENAME_NOREPLACE)
            == 0)
            return aside;
        if (errno != EEXIST)
            break;
    }
    why = systemError(errno);
    return QString();
}
