#pragma once

#include <QByteArray>
#include <QString>

// A name beside the database that the station reads before any connection opens it:
// the write-ahead log, its index, the log's owner record. Whatever stands there is
// looked at without being followed or waited on: a symbolic link would steer the
// station onto another file, a FIFO would hold the start until another program
// opened its other end, a folder or another account's file is none of the station's
// own. Only a regular file of this account is opened (read-only, without following
// a link, without waiting, closed at exec); anything else is refused with its kind,
// for the caller to put aside.
class CompanionFile
{
public:
    enum Use {
        Open,
        // Looked at only, never opened: SQLite holds its locks on the log's index (the
        // "-shm" file), and closing any descriptor of a file drops every lock the
        // process holds on it, another connection's too.
        LookOnly,
    };

    explicit CompanionFile(const QString &path, Use use = Open);
    ~CompanionFile();
    CompanionFile(const CompanionFile &) = delete;
    CompanionFile &operator=(const CompanionFile &) = delete;

    QString path() const { return m_path; }
    // Whether anything stands at the name, a dangling link included.
    bool isPresent() const { return m_present; }
    // Whether a regular file of this account stands at the name.
    bool isOwn() const { return m_present && m_refusal.isEmpty(); }
    // Whether it is open (Open, and isOwn()).
    bool isOpen() const { return m_fd >= 0; }
    // What stands at the name instead of such a file; empty when it is one, or absent.
    QString refusal() const { return m_refusal; }
    int handle() const { return m_fd; }
    qint64 size() const;
    // Up to `length` bytes from `offset`, fewer at the end.
    QByteArray readAt(qint64 offset, int length) const;
    // The same of any descriptor: what `fd` holds from `offset`, short at its end.
    static QByteArray readAt(int fd, qint64 offset, int length);
    void close();
    // Whether a process (this one included) holds a lock on the file now: a
    // connection of SQLite has the database open and shares the log through it.
    // Read from the kernel's table of locks, without a descriptor of the file.
    bool isLocked() const;

    // Renames whatever stands at the name (never followed) to "<name>.<tag>-<time>",
    // replacing nothing: the new name, or an empty text with `why` set.
    QString putAside(const QString &tag, QString &why);

private:
    const QString m_path;
    QString m_refusal;
    int m_fd = -1;
    bool m_present = false;
    quint64 m_device = 0;
    quint64 m_inode = 0;
};
