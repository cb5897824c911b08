/*
 * Reduces a database file to its size and a shortened SHA-256 over its first and last pages. A
 * plain descriptor and SQLite's own file handle each supply just a size and a read function to one
 * shared routine, so the same bytes give the same state either way. A read of the wrong length
 * leaves the state unknown, which equals nothing, not even another unknown one.
 */
#include "base/database/DatabaseFileState.h"

#include "base/database/CompanionFile.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <sqlite3.h>

#include <sys/stat.h>

namespace {

// The database header's page size: two bytes at 16, 1 standing for 65536.
int pageSizeOf(const QByteArray &header)
{
    if (header.size() < 18)
        return 0;
    const int stored = qFromBigEndian<quint16>(header.constData() + 16);
    return stored == 1 ? 65536 : stored;
}

constexpr int digestBytes = 16;

} // namespace

DatabaseFileState DatabaseFileState::read(qint64 size, const Reader &read)
{
    DatabaseFileState state;
    if (size < 0)
        return state;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // 65536 is the largest page size, so this one read covers the first page before its size is
    // known.
    const QByteArray first = read(0, int(qMin<qint64>(size, 65536)));
    if (first.size() != int(qMin<qint64>(size, 65536)))
        return state;
    const int pageSize = pageSizeOf(first);
    if (pageSize < 512 || size < pageSize) {
        // No database page yet (an empty or foreign file): its bytes are its state.
        hash.addData(first);
    } else {
        hash.addData(first.left(pageSize));
        // Counts whole pages: 12288 bytes in pages of 4096 put the last at 8192; a one-page file
        // gives 0, its first page again.
        const qint64 lastPage = (size / pageSize - 1) * pageSize;
        const QByteArray last = read(lastPage, pageSize);
        if (last.size() != pageSize)
            return state;
        hash.addData(last);
    }
    state.size = size;
    state.digest = hash.result().left(digestBytes);
    return state;
}

DatabaseFileState DatabaseFileState::ofDescriptor(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return {};
    return read(status.st_size, [fd](qint64 offset, int length) { return CompanionFile::readAt(fd, offset, length); });
}

DatabaseFileState DatabaseFileState::ofOpenFile(sqlite3_file *file)
{
    sqlite3_int64 size = -1;
    if (!file || !file->pMethods || file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        return {};
    return read(size, [file](qint64 offset, int length) {
        QByteArray bytes(length, Qt::Uninitialized);
        // A short read is an error code too, so a file that shrank after it was measured ends as
        // unknown.
        if (file->pMethods->xRead(file, bytes.data(), length, offset) != SQLITE_OK)
            return QByteArray();
        return bytes;
    });
}

QByteArray DatabaseFileState::text() const
{
    return QByteArray::number(size) + ' ' + digest.toHex();
}

DatabaseFileState DatabaseFileState::fromText(const QByteArray &size, const QByteArray &digest)
{
    DatabaseFileState state;
    bool ok = false;
    const qint64 bytes = size.toLongLong(&ok);
    const QByteArray raw = QByteArray::fromHex(digest);
    // fromHex skips characters that are not hex digits; turning the bytes back into text shows
    // whether it dropped one.
    if (!ok || bytes < 0 || raw.size() != digestBytes || raw.toHex() != digest.toLower())
        return state;
    state.size = bytes;
    state.digest = raw;
    return state;
}
