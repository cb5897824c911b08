#pragma once

#include <QString>

class QSqlDatabase;

// Which database the write-ahead log beside "velkor.db" was written for. SQLite reads
// whatever log lies beside a database into it: a log left by a station that ran on
// another database (one replaced while it ran, then a crash) would damage this one,
// while the log of this very database, after a crash, holds committed rows that only
// it keeps. So each database holds an id of its own, written into it once, and the
// owner file "velkor.db-wal.owner" beside it names the id the log was written for:
// a log is read into the database that bears that id wherever the database now lies
// (a disk renumbered at boot, a folder copied or restored) and set aside only when
// written for another. An owner file of an earlier version names the file by device
// and inode instead, and is still honoured that way.
class WalOwner
{
public:
    // Before any connection opens `path`: sets aside unread a log that the owner file
    // says was written for another database. An empty text when none was, else what
    // was done, or (`refused`) why the database must not be opened.
    static QString setAsideForeign(const QString &path, bool &refused);
    // After `db` opened `path`: gives the database its id when it has none yet and
    // records it in the owner file, through the one safe save.
    static void record(const QSqlDatabase &db, const QString &path);
    // The id the database file `path` holds in its own pages; empty when none.
    static QString idInFile(const QString &path);
};
