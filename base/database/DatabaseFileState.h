#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

struct sqlite3_file;

// What a database file holds at one moment, told cheaply: its size and a digest of
// its first page (the header: page count, free list, schema cookie) and of its last
// page (where appended rows land). In write-ahead-log mode only a checkpoint writes
// the file, so the state stays the same between checkpoints: the owner record notes
// the states a log was written on top of, and an older copy of the file, one
// checkpoint behind, shows a state the record knows as earlier.
struct DatabaseFileState
{
    qint64 size = -1;
    QByteArray digest;

    bool isKnown() const { return size >= 0 && !digest.isEmpty(); }
    bool operator==(const DatabaseFileState &other) const
    {
        return isKnown() && size == other.size && digest == other.digest;
    }
    bool operator!=(const DatabaseFileState &other) const { return !(*this == other); }

    // Through a descriptor of the file; never while a connection of this process has
    // it open (closing a descriptor drops the process's locks on the file).
    static DatabaseFileState ofDescriptor(int fd);
    // Through the file SQLite has open (the descriptor it holds, locks untouched).
    static DatabaseFileState ofOpenFile(sqlite3_file *file);

    // "<size> <hex digest>", as the owner record holds it; unknown when malformed.
    QByteArray text() const;
    static DatabaseFileState fromText(const QByteArray &size, const QByteArray &digest);

private:
    using Reader = std::function<QByteArray(qint64 offset, int length)>;
    static DatabaseFileState read(qint64 size, const Reader &read);
};
