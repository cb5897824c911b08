#pragma once

#include <QByteArray>
#include <QString>

// A file beside the station that it keeps its own data in (a journal of log rows,
// the settings), opened only when it is a regular file: opening a FIFO blocks the
// opening thread until another program opens its other end, and a device or socket
// is no place for the station's data. A symbolic link is followed to what it names,
// unless the file is one the station alone writes (a journal): such a link, which
// would let whoever made it steer the station's writes onto any file, is refused.
// The type is checked before the file is opened and again on the opened file, so
// that nothing swapped in between is read or written.
class RegularFile
{
public:
    enum Access {
        Read,
        // Reads and writes in place; the file must exist.
        ReadWrite,
        // Writes at the end (and reads); the file is made (owner-only) when missing.
        Append,
    };
    enum Links {
        FollowLinks,
        // A symbolic link is refused, also one swapped in between check and open.
        RefuseLinks,
    };

    RegularFile() = default;
    ~RegularFile();
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    // Empty when `path` names a regular file (through any link, when followed) or
    // nothing; otherwise why the station refuses it, e.g. "is a FIFO, not a regular file".
    static QString refusal(const QString &path, Links links = FollowLinks);
    // Whether `path` exists as anything, a dangling link included.
    static bool exists(const QString &path);
    // Syncs the folder of `path`, so that a file made there outlives a power cut.
    static bool syncFolderOf(const QString &path);

    bool open(const QString &path, Access access, Links links = FollowLinks);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    // Whether open() made the file: its folder must then be synced.
    bool created() const { return m_created; }
    // Why the last operation failed.
    QString errorString() const { return m_error; }

    qint64 size();
    // Whether the file is empty or its last byte is a newline: what is appended
    // then starts on a line of its own.
    bool endsLine();
    // Up to `length` bytes from `offset`; fewer at the end, -1 on failure.
    qint64 readAt(qint64 offset, char *data, qint64 length);
    bool writeAt(qint64 offset, const char *data, qint64 length);
    bool append(const QByteArray &bytes);
    bool truncate(qint64 length);
    // Writes blanks over every byte of [from, to) but the newlines, piece by piece
    // (memory stays bounded whatever the length): what journal lines become once
    // their rows are stored, without moving the lines after them.
    bool blankLines(qint64 from, qint64 to);
    bool sync();

private:
    bool fail(const QString &what);
    // Calls `writeSome(bytes done so far)` until `length` bytes are written, again
    // after an interrupted call; false (the file's error set) on any other failure.
    template<typename WriteSome>
    bool writeAll(qint64 length, WriteSome writeSome);

    int m_fd = -1;
    bool m_created = false;
    QString m_path;
    QString m_error;
};
