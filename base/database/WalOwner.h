#pragma once

#include <QString>

class QSqlDatabase;

// Which database file the write-ahead log beside "velkor.db" was written on top of.
// SQLite reads whatever log lies beside a database into it: a log written on top of
// another file (another database, or an older or newer copy of this one put back
// after a crash) damages it or silently mixes two histories, while the log of this
// very file, after a crash, holds committed rows that only it keeps.
//
// Each database holds an id of its own, written into it once. The owner record
// "velkor.db-wal.owner" (WalOwnerRecord) names the file the station had open, that
// id, the run of the log, and the states of the file under that run and earlier ones
// (WalStateNotes keeps it true while the station writes). A log is read in at once
// when the record names this very file, its id, this run and the file's present
// state; it is set aside unread when the record shows it was written on top of
// another state of this database (the file is one the record knows as earlier) or
// for another log run on this very file. Whatever the record does not settle
// (another file or device, a record missing, unreadable or of an earlier version,
// another id) is settled by a trial on the side (WalTrial). A log set aside is
// renamed beside the database, never deleted.
class WalOwner
{
public:
    // Before any connection opens `path`: puts aside what stands at the companions'
    // names and is not a regular file of this account, and sets aside unread a log
    // not written on top of the file. An empty text when nothing was done, else
    // what was done, or (`refused`) why the database must not be opened.
    static QString admitLog(const QString &path, bool &refused);
    // After `db` opened `path`: gives the database its id when it has none yet, notes
    // the log's run and the file's state in the owner record and keeps it true while
    // the connection writes. `startNotice` is what admitLog() said.
    static void record(const QSqlDatabase &db, const QString &path, const QString &startNotice);
    // What admitLog() said at the opening of `db`, for the status bar; empty when nothing.
    static QString startNotice(const QSqlDatabase &db);
    // The id the database file `path` holds in its own pages; empty when none.
    static QString idInFile(const QString &path);
};
