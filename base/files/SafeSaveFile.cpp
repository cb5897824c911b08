/*
 * Saves a file by writing a temporary one in the target folder and renaming it to the target name
 * at the end. open() keeps the folder's descriptor, checks folder and name, clears leftovers and
 * makes the temporary file; writeData() fills it; commit() sets its mode, syncs and closes it,
 * checks again, renames it and syncs the folder. m_fd, m_folder and m_temporaryName tell what is
 * still held, and cancel() releases just that, so it can be called at any stage. Steps that return
 * a text return an empty one for success.
 */
#include "base/files/SafeSaveFile.h"

#include "base/files/AppPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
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

const QByteArray temporarySuffix(".part");

// Device and inode together identify a folder, so two different paths to the same one, such as
// through a link, compare equal.
bool sameFolder(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The mode a new file of this process gets: what the umask leaves of 0666.
mode_t newFileMode()
{
    // The mask is read from /proc because umask(2) can tell it only by setting a new one, which
    // would affect files other threads make at that moment. A line with 0022 gives 0666 & ~0022 =
    // 0644; without a readable line the file stays owner-only.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return 0666 & ~mask;
            }
        }
    }
    return 0600;
}

// A name this class gives its new files: the prefix, letters and digits, the suffix.
bool isTemporaryName(const QByteArray &entry, const QByteArray &prefix)
{
    if (!entry.startsWith(prefix) || !entry.endsWith(temporarySuffix))
        return false;
    // With the prefix ".a." the entry ".a.1x9.part" leaves "1x9" and matches. The entry
    // ".a.b.1x9.part", made for the name "a.b", leaves "b.1x9" and fails on its dot, so a save of
    // "a" does not remove it.
    const QByteArray random = entry.mid(prefix.size(), entry.size() - prefix.size() - temporarySuffix.size());
    return !random.isEmpty() && std::all_of(random.begin(), random.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
    });
}

} // namespace

SafeSaveFile::SafeSaveFile(const QString &path, Existing existing, QObject *parent)
    : QIODevice(parent)
    , m_path(path)
    , m_existing(existing)
{
}

SafeSaveFile::~SafeSaveFile()
{
    // After a successful commit m_temporaryName is empty, so this leaves the saved file alone.
    cancel();
}

SafeSaveFile::Identity SafeSaveFile::folderOf(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return Identity();
    return Identity{status.st_dev, status.st_ino, true};
}

bool SafeSaveFile::open(OpenMode mode)
{
    // The mode must be exactly WriteOnly; a further flag such as Text or Append is refused as
    // well.
    if (isOpen() || mode != QIODevice::WriteOnly)
        return fail(QStringLiteral("it can only be opened once, for writing"));
    // What a failed open before left behind.
    cancel();
    const QFileInfo info(m_path);
    m_name = QFile::encodeName(info.fileName());
    if (m_name.isEmpty())
        return fail(QStringLiteral("no file name is given"));
    m_folder = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0)
        return fail(systemError(errno));
    if (const QString refusal = folderRefusal(); !refusal.isEmpty())
        return cancelAndFail(refusal);
    if (const QString refusal = nameRefusal(); !refusal.isEmpty())
        return cancelAndFail(refusal);
    if (m_afterCheck)
        m_afterCheck();
    // Leftovers go only once folder and name have been accepted, so a refused save removes nothing
    // from the folder.
    removeLeftovers();
    if (!makeTemporary()) {
        // The text is made before cancelAndFail() runs, since the calls in cancel() may change
        // errno.
        const QString why = systemError(errno);
        return cancelAndFail(why);
    }
    m_writeFailed = false;
    return QIODevice::open(mode);
}

QByteArray SafeSaveFile::temporaryPrefix() const
{
    // The cut at 100 bytes keeps the whole name within the usual limit of 255: a 32-bit number has
    // at most 7 digits in base 36, so the longest is 1 + 100 + 1 + 7 + 5 = 114 bytes.
    return '.' + m_name.left(100) + '.';
}

bool SafeSaveFile::makeTemporary()
{
    // Made exclusively, owner-only and never through a link: nothing already there
    // is written, and nobody else reads the pages while they are written.
    const QByteArray prefix = temporaryPrefix();
    for (int attempt = 0; attempt < temporaryNameTries && m_fd < 0; ++attempt) {
        m_temporaryName = prefix + QByteArray::number(QRandomGenerator::global()->generate(), 36) + temporarySuffix;
        m_fd = ::openat(m_folder, m_temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600);
        // Only a name already taken is worth another try; any other error would meet the next name
        // too.
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd >= 0)
        return true;
    m_temporaryName.clear();
    return false;
}

// A save of this name killed half way left its new file; only regular files of
// this account and of this naming go.
void SafeSaveFile::removeLeftovers()
{
    // fdopendir() takes over the descriptor it is given and closedir() closes it, so it gets a
    // duplicate and m_folder stays open. The duplicate shares its read position with m_folder,
    // hence the rewind before reading.
    const int listed = ::dup(m_folder);
    DIR *folder = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!folder) {
        if (listed >= 0)
            ::close(listed);
        return;
    }
    ::rewinddir(folder);
    const QByteArray prefix = temporaryPrefix();
    while (const dirent *entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        struct stat status {};
        if (isTemporaryName(name, prefix) && ::fstatat(m_folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(status.st_mode) && status.st_uid == ::geteuid())
            ::unlinkat(m_folder, entry->d_name, 0);
    }
    ::closedir(folder);
}

QString SafeSaveFile::folderRefusal() const
{
    struct stat opened {};
    if (::fstat(m_folder, &opened) != 0)
        return systemError(errno);
    const QString folder = QFileInfo(m_path).absolutePath();
    // The opened descriptor is compared, not the path, so the answer holds for the folder that
    // will receive the file. Without a known chosen folder this test is left out.
    if (m_chosenFolder.known && (opened.st_dev != m_chosenFolder.device || opened.st_ino != m_chosenFolder.inode))
        return QStringLiteral("the folder %1 is no longer the folder that was chosen: nothing is saved").arg(folder);
    struct stat station {};
    if (m_stationFolder == StationFolderAllowed
        || ::stat(QFile::encodeName(AppPaths::appDir()).constData(), &station) != 0 || !sameFolder(opened, station))
        return QString();
    if (m_stationFolder == StationFolderRefused)
        return QStringLiteral("%1 is in the station's folder, which holds its databases, settings and templates: "
                              "nothing is saved there")
            .arg(m_path);
    struct stat existing {};
    // Anything that bears the name counts here, a link or a folder included.
    if (::fstatat(m_folder, m_name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return QStringLiteral("%1 is a file of the station: it is not replaced").arg(m_path);
    return QString();
}

bool SafeSaveFile::folderStillChosen() const
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(m_folder, &opened) == 0
           && ::stat(QFile::encodeName(QFileInfo(m_path).absolutePath()).constData(), &named) == 0
           && sameFolder(opened, named);
}

// Runs in open(), to refuse before anything is written, and again in putInPlace(), because the
// name may have changed during the write. It looks at the name itself, never at what a link there
// leads to.
QString SafeSaveFile::nameRefusal() const
{
    struct stat status {};
    if (::fstatat(m_folder, m_name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return systemError(errno);
        // A missing name is fine for a plain save and where nothing was expected; only a file that
        // was known and has gone is a refusal.
        return m_fileExpected && m_expectedFile.known
                   ? QStringLiteral("%1 was removed since it was read: it is not made anew").arg(m_path)
                   : QString();
    }
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("%1 is a link: nothing is saved through a link").arg(m_path);
    // With expectFile() in use, an unknown identity means the name was free, so whatever stands
    // there now is refused; a known one must match in device, inode and owner.
    if (m_fileExpected
        && (!m_expectedFile.known || status.st_dev != m_expectedFile.device || status.st_ino != m_expectedFile.inode
            || status.st_uid != ::geteuid()))
        return QStringLiteral("%1 was replaced by another file since it was read: it is not replaced").arg(m_path);
    if (m_existing == KeepExisting)
        return QStringLiteral("%1 exists and is not replaced").arg(m_path);
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("%1 is not a regular file: it is not replaced").arg(m_path);
    if (m_requiredStart.isEmpty())
        return QString();
    // Read without following a link and without waiting on a FIFO swapped in.
    const int existing = ::openat(m_folder, m_name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    QByteArray start(m_requiredStart.size(), '\0');
    // The type is checked again on the opened descriptor, as the name may have changed since the
    // first look. A file shorter than the required start is refused: for "%PDF-" a 3-byte file
    // gives 3 bytes, not 5.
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
        const ssize_t written = ::write(m_fd, data + done, static_cast<size_t>(size - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // The failure is remembered because a writer drawing into this device may not look at
            // each result; commit() then refuses, even if later writes succeed.
            m_writeFailed = true;
            // A write that returns 0 sets no errno, so it is reported as a full disk.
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
    if (m_writeFailed)
        return cancelAndFail(errorString());
    if (const QString why = finishNewFile(); !why.isEmpty())
        return cancelAndFail(why);
    if (const QString why = putInPlace(); !why.isEmpty())
        return cancelAndFail(why);
    // The temporary name is gone after the rename; clearing it keeps a later cancel() from
    // removing anything under it.
    m_temporaryName.clear();
    // The new name outlives a power cut only once the folder is synced. A file
    // system that cannot sync a folder at all (EINVAL) keeps names as well as it can.
    const bool synced = (m_folderSync ? m_folderSync(m_folder) : ::fsync(m_folder)) == 0 || errno == EINVAL;
    // Kept before the folder is closed, since close() may overwrite errno.
    const int syncError = errno;
    ::close(m_folder);
    m_folder = -1;
    if (!synced)
        return fail(QStringLiteral("%1 was written but its folder cannot be synced (%2): it may be lost at a power "
                                   "cut")
                        .arg(m_path, systemError(syncError)));
    return true;
}

QString SafeSaveFile::finishNewFile()
{
    // The mode is set before the sync, so that the sync covers it together with the contents.
    if (!takeMode())
        return QStringLiteral("its mode cannot be kept: %1").arg(systemError(errno));
    struct stat made {};
    // A rename keeps device and inode, so the identity taken here is also the one the file has
    // under its final name.
    if (::fstat(m_fd, &made) == 0)
        m_committed = Identity{made.st_dev, made.st_ino, true};
    const bool synced = ::fsync(m_fd) == 0;
    const int syncError = errno;
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    QIODevice::close();
    // An error from close() counts as well, because some file systems report a failed write only
    // then. If both failed, the sync error is the one told.
    if (!synced || !closed)
        return systemError(synced ? errno : syncError);
    return QString();
}

QString SafeSaveFile::putInPlace()
{
    // Checked again just before the rename; a link swapped in after this check is
    // replaced by the rename, its target never touched.
    if (const QString refusal = nameRefusal(); !refusal.isEmpty())
        return refusal;
    // The file lies in the folder that was checked; if its path now leads elsewhere,
    // the file would not be where the operator looks for it, and the save says so.
    if (!folderStillChosen())
        return QStringLiteral("the folder %1 was moved or replaced during the save: nothing is saved")
            .arg(QFileInfo(m_path).absolutePath());
    const bool renamed = m_existing == KeepExisting
                             ? renameWithoutReplacing()
                             : ::renameat(m_folder, m_temporaryName.constData(), m_folder, m_name.constData()) == 0;
    // EEXIST here means that something took the name between the check above and the rename.
    if (!renamed)
        return errno == EEXIST ? QStringLiteral("%1 exists and is not replaced").arg(m_path) : systemError(errno);
    return QString();
}

bool SafeSaveFile::takeMode()
{
    struct stat old {};
    if (::fstatat(m_folder, m_name.constData(), &old, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old.st_mode))
        return ::fchmod(m_fd, newFileMode()) == 0;
    // Only the nine permission bits are carried over; set-user-ID, set-group-ID and sticky bits
    // are dropped.
    mode_t mode = old.st_mode & 0777;
    // The owner and group stay where this account may keep them (the owner only
    // for the administrator); a group that cannot be kept gets no right.
    if (old.st_uid != ::geteuid() && ::geteuid() == 0 && ::fchown(m_fd, old.st_uid, static_cast<gid_t>(-1)) != 0)
        return false;
    // For example, 0664 becomes 0604 when the group cannot be kept, so the account's own group
    // does not gain the old group's rights.
    if (old.st_gid != ::getegid() && ::fchown(m_fd, static_cast<uid_t>(-1), old.st_gid) != 0)
        mode &= ~mode_t(070);
    // The mode comes after the ownership: until then the file is still 0600, so no group or other
    // account can open it under the wrong owner or group.
    return ::fchmod(m_fd, mode) == 0;
}

QString SafeSaveFile::saveWhole(const QByteArray &bytes)
{
    if (open(QIODevice::WriteOnly) && write(bytes) == bytes.size() && commit())
        return QString();
    // The text is fetched first because cancel() may call QIODevice::close(), which resets the
    // error string.
    const QString why = errorString();
    cancel();
    return why;
}

bool SafeSaveFile::renameWithoutReplacing()
{
    if (::renameat2(m_folder, m_temporaryName.constData(), m_folder, m_name.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these two errors mean that the call or its flag is not supported. Others, EEXIST among
    // them, go back with errno intact for putInPlace() to word.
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
    // The temporary file is removed before the folder is closed, because the removal goes through
    // m_folder.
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

bool SafeSaveFile::cancelAndFail(const QString &why)
{
    // The order matters: closing the device resets the error string, so the reason is set after
    // cancel().
    cancel();
    return fail(why);
}

bool SafeSaveFile::fail(const QString &why)
{
    setErrorString(why);
    return false;
}
