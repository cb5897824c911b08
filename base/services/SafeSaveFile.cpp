/*
 * Saves a file by writing a temporary one and giving it the chosen name in a single step. open()
 * opens the folder, checks the name and creates the temporary file; writes reach its descriptor
 * through writeData(), and commit() syncs, closes, checks the name again and renames. Once the
 * folder is open, files are named relative to its descriptor m_folder, not by path. Failures of
 * open() and commit() go through fail(), which sets errorString(). cancel() is the shared
 * clean-up: it resets m_fd, m_folder and m_temporaryName, so it may be called in any state and
 * more than once.
 */
#include "base/services/SafeSaveFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Tries of a fresh random name before the folder counts as taking no new file.
constexpr int temporaryNameTries = 16;

} // namespace

SafeSaveFile::SafeSaveFile(const QString &path, Existing existing, QObject *parent)
    : QIODevice(parent)
    , m_path(path)
    , m_existing(existing)
{
}

SafeSaveFile::~SafeSaveFile()
{
    cancel();
}

bool SafeSaveFile::open(OpenMode mode)
{
    if (isOpen() || mode != QIODevice::WriteOnly)
        return fail(QStringLiteral("it can only be opened once, for writing"));
    // What a failed open before left behind.
    cancel();
    const QFileInfo info(m_path);
    m_name = QFile::encodeName(info.fileName());
    // A path that ends in a slash, such as "/data/", has no last part and stops here.
    if (m_name.isEmpty())
        return fail(QStringLiteral("no file name is given"));
    m_folder = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0)
        return fail(systemError(errno));
    if (const QString refusal = nameRefusal(); !refusal.isEmpty())
        return fail(refusal);
    // Made exclusively and never through a link: nothing already there is written.
    const QByteArray base = '.' + m_name.left(100) + '.';
    for (int attempt = 0; attempt < temporaryNameTries && m_fd < 0; ++attempt) {
        // The chosen name is cut to 100 bytes so that the whole stays within the usual limit of
        // 255: 1 + 100 + 1, up to 7 base-36 digits and 5 for the suffix make at most 114.
        m_temporaryName = base + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".part";
        m_fd = ::openat(m_folder, m_temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0666);
        // Only a taken name is worth another try; a refusal such as EACCES would meet the next
        // name too.
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        m_temporaryName.clear();
        return fail(systemError(errno));
    }
    m_writeFailed = false;
    return QIODevice::open(mode);
}

QString SafeSaveFile::nameRefusal() const
{
    struct stat status {};
    if (::fstatat(m_folder, m_name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? QString() : systemError(errno);
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("%1 is a link: nothing is saved through a link").arg(m_path);
    if (m_existing == KeepExisting)
        return QStringLiteral("%1 exists and is not replaced").arg(m_path);
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("%1 is not a regular file: it is not replaced").arg(m_path);
    if (m_requiredStart.isEmpty())
        return QString();
    // Read without following a link and without waiting on a FIFO swapped in.
    const int existing = ::openat(m_folder, m_name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // A file shorter than the required start fails the size comparison: with "%PDF-", a file of 3
    // bytes reads 3, not 5.
    QByteArray start(m_requiredStart.size(), '\0');
    const bool matches = existing >= 0 && ::fstat(existing, &status) == 0 && S_ISREG(status.st_mode)
                         && ::read(existing, start.data(), static_cast<size_t>(start.size())) == start.size()
                         && start == m_requiredStart;
    if (existing >= 0)
        ::close(existing);
    return matches ? QString() : QStringLiteral("%1 is not a file of this kind: it is not replaced").arg(m_path);
}

qint64 SafeSaveFile::readData(char *, qint64)
{
    return -1;
}

qint64 SafeSaveFile::writeData(const char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        // One write() may take only a part: when 6 of 10 bytes are taken, the next pass offers the
        // last 4 from data + 6.
        const ssize_t written = ::write(m_fd, data + done, static_cast<size_t>(size - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // Remembered so that commit() refuses an incomplete file even when the caller ignored
            // this result and later writes succeeded.
            m_writeFailed = true;
            setErrorString(systemError(written < 0 ? errno : ENOSPC));
            return -1;
        }
        done += written;
    }
    return size;
}

bool SafeSaveFile::commit()
{
    if (m_fd < 0)
        return fail(errorString().isEmpty() ? QStringLiteral("the file is not open") : errorString());
    if (m_writeFailed) {
        // Copied first: cancel() closes the device, which clears errorString().
        const QString why = errorString();
        cancel();
        return fail(why);
    }
    const bool synced = ::fsync(m_fd) == 0;
    // Kept because the close() that follows may change errno.
    const int syncError = errno;
    const bool closed = ::close(m_fd) == 0;
    // Reset even when close() failed, so that cancel() does not close a number that may by then
    // belong to another file.
    m_fd = -1;
    QIODevice::close();
    if (!synced || !closed) {
        const QString why = systemError(synced ? errno : syncError);
        cancel();
        return fail(why);
    }
    // Checked again just before the rename; a link swapped in after this check is
    // replaced by the rename, its target never touched.
    if (const QString refusal = nameRefusal(); !refusal.isEmpty()) {
        cancel();
        return fail(refusal);
    }
    // With KeepExisting the check above is not enough, as a file may appear after it; the call
    // used here refuses a taken name itself.
    const bool renamed = m_existing == KeepExisting
                             ? renameWithoutReplacing()
                             : ::renameat(m_folder, m_temporaryName.constData(), m_folder, m_name.constData()) == 0;
    if (!renamed) {
        const QString why = errno == EEXIST ? QStringLiteral("%1 exists and is not replaced").arg(m_path)
                                            : systemError(errno);
        cancel();
        return fail(why);
    }
    m_temporaryName.clear();
    // The new name outlives a power cut.
    ::fsync(m_folder);
    ::close(m_folder);
    m_folder = -1;
    return true;
}

bool SafeSaveFile::renameWithoutReplacing()
{
    if (::renameat2(m_folder, m_temporaryName.constData(), m_folder, m_name.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL and ENOSYS lead to the fallback below; any other error, EEXIST included, is final,
    // and commit() reads it from errno.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without that rename: a second name made exclusively, the first dropped.
    if (::linkat(m_folder, m_temporaryName.constData(), m_folder, m_name.constData(), 0) != 0)
        return false;
    ::unlinkat(m_folder, m_temporaryName.constData(), 0);
    return true;
}

void SafeSaveFile::cancel()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    // Done before the folder is closed, since the removal goes through its descriptor.
    dropTemporary();
    if (m_folder >= 0)
        ::close(m_folder);
    m_folder = -1;
    if (isOpen())
        QIODevice::close();
}

void SafeSaveFile::dropTemporary()
{
    if (!m_temporaryName.isEmpty() && m_folder >= 0)
        ::unlinkat(m_folder, m_temporaryName.constData(), 0);
    m_temporaryName.clear();
}

bool SafeSaveFile::fail(const QString &why)
{
    setErrorString(why);
    return false;
}
