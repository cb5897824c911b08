#pragma once

#include "base/database/WalOwnerRecord.h"

#include <QObject>
#include <QString>

class QSqlDatabase;
struct sqlite3;

// Keeps the owner record of the log beside the database true while the station
// writes: at every run of the log that begins, the state of the file it begins on,
// and after every checkpoint this connection makes, the state the file is left in.
// It listens through SQLite's commit hook of the write-ahead log, which also makes
// the connection's automatic checkpoints (the hook takes SQLite's own place).
//
// One hangs on the connection AppDatabase opened (a child of its driver); it also
// holds what the start said about the log it found, for the status bar.
class WalStateNotes : public QObject
{
    Q_OBJECT

public:
    // SQLite's own limit for an automatic checkpoint, in frames of the log.
    static constexpr int checkpointFrames = 1000;

    WalStateNotes(const QString &path, const QString &startNotice, QObject *driver);

    static WalStateNotes *of(const QSqlDatabase &db);

    // What the start did with the log and the files beside the database; empty when nothing.
    QString startNotice() const { return m_startNotice; }

    // Notes the run of the log on the connection `db` and the file's state now into
    // `record` (the file and its id set; the states of an earlier record of this
    // database kept), and follows every commit from here on.
    void follow(const QSqlDatabase &db, const WalOwnerRecord &record);

private:
    static int committed(void *self, sqlite3 *connection, const char *name, int frames);
    // A run of the log not noted yet is noted with the file's state now: true when one was.
    bool noteRun();
    void noteState();
    void save();

    const QString m_path;
    const QString m_startNotice;
    sqlite3 *m_connection = nullptr;
    WalOwnerRecord m_record;
};
