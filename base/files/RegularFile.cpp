/*
 * Wraps one POSIX descriptor and refuses to open anything but a regular file. open() asks
 * refusal() about the path, opens it, then examines the descriptor itself; reading, writing,
 * truncating and syncing then work on m_fd and need an open file. Reads and writes that stop early
 * are continued until the whole length is done. Failures leave their text in m_error, mostly
 * through fail(), which reads errno: nothing that may change errno can come between the failing
 * call and fail().
 */
#include "base/files/RegularFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString translate(const char *text)
{
    return QCoreApplication::translate("RegularFile", text);
}

// An empty text means accepted. Links are not tested for here: refusal() has dealt with them
// before, and an opened descriptor stands for what the link led to.
QString kindRefusal(mode_t mode)
{
    if (S_ISREG(mode))
        return QString();
    if (S_ISFIFO(mode))
        return translate("is a FIFO, not a regular file");
    if (S_ISCHR(mode))
        return translate("is a character device, not a regular file");
    if (S_ISBLK(mode))
        return translate("is a block device, not a regular file");
    if (S_ISSOCK(mode))
        return translate("is a socket, not a regular file");
    if (S_ISDIR(mode))
        return translate("is a folder, not a regular file");
    return translate("is not a regular file");
}

QString linkRefusal()
{
    return translate("is a symbolic link, which the station does not follow for this file");
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

constexpr qint64 blankPiece = 64 * 1024;

} // namespace

RegularFile::~RegularFile()
{
    close();
}

QString RegularFile::refusal(const QString &path, Links links)
{
    struct stat status {};
    const QByteArray name = QFile::encodeName(path);
    const int examined = links == FollowLinks ? ::stat(name.constData(), &status) : ::lstat(name.constData(), &status);
    // A missing path is no refusal, because open() with Append goes on to make it. A dangling link
    // that may be followed ends here too, as stat() reports ENOENT for it.
    if (examined != 0)
        return errno == ENOENT ? QString() : translate("cannot be examined (%1)").arg(systemError(errno));
    if (S_ISLNK(status.st_mode))
        return linkRefusal();
    return kindRefusal(status.st_mode);
}

bool RegularFile::exists(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

bool RegularFile::syncFolderOf(const QString &path)
{
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    const bool synced = ::fsync(folder) == 0;
    ::close(folder);
    return synced;
}

bool RegularFile::open(const QString &path, Access access, Links links)
{
    close();
    m_path = path;
    m_created = false;
    const QByteArray name = QFile::encodeName(path);
    // Nothing but a regular file is opened: even opening a FIFO or a device acts on it.
    const QString refused = refusal(path, links);
    if (!refused.isEmpty()) {
        m_error = refused;
        return false;
    }
    // O_NONBLOCK keeps the open from waiting if a FIFO took the name after the check. O_NOFOLLOW
    // makes a link in the last part of the path fail with ELOOP, which is worded as a link refusal
    // below.
    int flags = O_CLOEXEC | O_NONBLOCK | (links == RefuseLinks ? O_NOFOLLOW : 0);
    switch (access) {
    case Read:
        flags |= O_RDONLY;
        break;
    case ReadWrite:
        flags |= O_RDWR;
        break;
    case Append:
        // endsLine() needs the read access. O_APPEND sends each write to the end, on Linux even a
        // pwrite() with an offset, so writeAt() and blankLines() need ReadWrite instead.
        flags |= O_RDWR | O_APPEND;
        break;
    }
    m_fd = ::open(name.constData(), flags);
    // Only Append makes a missing file. O_EXCL also fails on a dangling link, so the link's target
    // is not made through it.
    if (m_fd < 0 && errno == ENOENT && access == Append) {
        // Made exclusively, so that a file swapped in meanwhile is not taken over.
        m_fd = ::open(name.constData(), flags | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
        m_created = m_fd >= 0;
    }
    if (m_fd < 0)
        return fail(errno == ELOOP && links == RefuseLinks ? linkRefusal() : QString());
    struct stat status {};
    const QString kind = ::fstat(m_fd, &status) == 0 ? kindRefusal(status.st_mode) : systemError(errno);
    if (!kind.isEmpty()) {
        close();
        m_error = kind;
        return false;
    }
    // Reads and writes of a regular file wait for the disk as they should.
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    return true;
}

void RegularFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool RegularFile::fail(const QString &what)
{
    m_error = what.isEmpty() ? systemError(errno) : what;
    return false;
}

qint64 RegularFile::size()
{
    struct stat status {};
    if (::fstat(m_fd, &status) != 0) {
        fail(QString());
        return -1;
    }
    return status.st_size;
}

bool RegularFile::endsLine()
{
    const qint64 length = size();
    char last = '\n';
    // A 12-byte file is judged by its byte 11. A size of -1 makes both sides false, so a failure
    // reads as an unfinished line.
    return length == 0 || (length > 0 && readAt(length - 1, &last, 1) == 1 && last == '\n');
}

qint64 RegularFile::readAt(qint64 offset, char *data, qint64 length)
{
    qint64 done = 0;
    while (done < length) {
        const ssize_t read = ::pread(m_fd, data + done, size_t(length - done), off_t(offset + done));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0) {
            fail(QString());
            return -1;
        }
        // A short read is continued; only a return of 0 counts as the end of the file.
        if (read == 0)
            break;
        done += read;
    }
    return done;
}

template<typename WriteSome>
bool RegularFile::writeAll(qint64 length, WriteSome writeSome)
{
    qint64 done = 0;
    while (done < length) {
        const ssize_t written = writeSome(done);
        if (written < 0 && errno == EINTR)
            continue;
        // A return of 0 is a failure too, or the loop could go round without progress.
        if (written <= 0)
            return fail(QString());
        done += written;
    }
    return true;
}

bool RegularFile::writeAt(qint64 offset, const char *data, qint64 length)
{
    return writeAll(length, [&](qint64 done) {
        return ::pwrite(m_fd, data + done, size_t(length - done), off_t(offset + done));
    });
}

bool RegularFile::append(const QByteArray &bytes)
{
    return writeAll(bytes.size(), [&](qint64 done) {
        return ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
    });
}

bool RegularFile::truncate(qint64 length)
{
    return ::ftruncate(m_fd, off_t(length)) == 0 || fail(QString());
}

bool RegularFile::blankLines(qint64 from, qint64 to)
{
    // A range of 150000 bytes goes in pieces of 65536, 65536 and 18928. An empty or reversed range
    // makes an empty buffer, skips the loop and succeeds.
    QByteArray piece(int(qMin(blankPiece, qMax<qint64>(to - from, 0))), Qt::Uninitialized);
    for (qint64 at = from; at < to; at += blankPiece) {
        const qint64 length = qMin(blankPiece, to - at);
        const qint64 read = readAt(at, piece.data(), length);
        if (read < 0)
            return false;
        // This piece is left untouched, but the pieces before it are already blanked and stay so.
        if (read != length)
            return fail(translate("it is shorter than expected"));
        for (char *byte = piece.data(); byte < piece.data() + length; ++byte) {
            if (*byte != '\n')
                *byte = ' ';
        }
        if (!writeAt(at, piece.constData(), length))
            return false;
    }
    return true;
}

bool RegularFile::sync()
{
    return ::fsync(m_fd) == 0 || fail(QString());
}
