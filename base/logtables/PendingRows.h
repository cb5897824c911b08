#pragma once

#include "base/logtables/RowShape.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVector>

class JournalReplay;
class QSqlDatabase;

// The journal of one log table: the rows the application database has not taken,
// kept on disk beside it ("velkor.db.<table>.pending" for the database file of the
// default connection open when this object is made), one JSON array per line, so
// that neither a database that refuses writes nor the end of the program loses them.
//
// Rows the owner could not store are appended on a line of their own and synced,
// with the folder when the file is new, before they count as kept. A row leaves the
// journal only after the commit that stores it: the file goes, or is emptied when
// the folder keeps it, once nothing in it waits; lines that must stay are blanked
// (spaces, newlines kept). Rows an earlier run left are stored off this thread by a
// replay (JournalReplay); lines that are no rows of the table go to
// "<journal>.damaged". A journal or damaged file that is a symbolic link or not a
// regular file is refused, never opened: the file it names is left as it is.
//
// This object says on its signal, in the Qt warning output and in the text log when
// rows start and stop waiting, and what is kept or lost when the owner goes.
class PendingRows : public QObject
{
    Q_OBJECT

public:
    // `what` names the rows in messages ("alarm log rows").
    PendingRows(const RowShape &shape, const QString &what, QObject *parent = nullptr);
    // Stops a replay under way; its rows stay in the file.
    ~PendingRows() override;

    // Empty when no database was open: rows then wait in memory only.
    QString fileName() const { return m_fileName; }
    QString damagedFileName() const;
    // Why the file is refused ("is a symbolic link, ..."); empty when it is not.
    QString refusal() const { return m_refusal; }

    // Starts storing the rows an earlier run left in the file, on a thread of its
    // own; replayFinished() follows. False when there are none, or the file is refused.
    bool startReplay();
    bool isReplaying() const { return m_replay != nullptr; }
    // Ends a replay under way within its current batch; what it said up to then is
    // told, its counts kept.
    void stopReplay();
    // The same without waiting, for a program that ends: replayStopped() follows
    // once the replay has ended. The rows of an earlier run it leaves stay in the
    // file, ahead of those of this run (isReplayCutShort()).
    void requestReplayStop();
    // A replay ended by requestReplayStop() left rows of an earlier run in the file.
    bool isReplayCutShort() const { return m_replayStopAsked && m_earlierRows; }
    // What the rows are, as given at construction ("alarm log rows").
    QString what() const { return m_what; }

    // Appends rows from..end of `rows` to the file and syncs it; false when the file
    // cannot take them (nothing of them is left in it): they wait in memory only.
    bool keep(const QVector<QVariantList> &rows, int from);
    // What the owner's transaction that stores every row keep() wrote so far must
    // also write: the record that the file is done to its present end, so that a
    // crash before it goes stores none of them again. Made now, run later on the
    // owner's writer thread; null when there is nothing to record.
    RowShape::AlsoStore storedMark() const;
    // Every row keep() wrote is stored now: they leave the file.
    void keptStored();

    // After an attempt of the owner: `waiting` rows wait, the first `kept` of them
    // in the file; `refused` when the database refused them.
    void setWaiting(int waiting, int kept, bool refused);
    // Whether the owner's rows wait for the database while another connection
    // writes it (an index being built): a wait, not a refusal.
    void setBusy(bool busy);
    // The owner goes with `waiting` rows, the first `kept` of them in the file.
    void finish(int waiting, int kept);

    // The owner's waiting rows and those of the earlier run not stored yet.
    int waiting() const { return m_waiting + m_replayRemaining; }
    // Whether the database refuses rows at present.
    bool isRefused() const { return m_refused || m_replayRefused; }
    // Whether the database is busy with another writer's work while rows wait.
    bool isBusy() const { return m_busy; }
    // Lines of the file found damaged by the replay and moved to the damaged file.
    int damagedLines() const { return m_damagedLines; }
    // Damaged lines left in the file, as the damaged file did not take them.
    int keptDamagedLines() const { return m_keptDamagedLines; }

signals:
    // waiting(), isRefused(), isBusy(), damagedLines() or keptDamagedLines() changed.
    void changed();
    // The replay has ended: `complete` when the file holds nothing of the earlier run.
    // Not after a stop.
    void replayFinished(bool complete);
    // A replay asked to stop by requestReplayStop() has ended.
    void replayStopped();

private:
    void replayEnded(bool complete);
    // The file goes, or is emptied where the folder keeps it, and with it the
    // record of how far it was stored.
    void removeFile();

    const RowShape m_shape;
    QString m_what;
    QString m_fileName;
    // Why the file is refused; empty when it is not.
    QString m_refusal;
    JournalReplay *m_replay = nullptr;
    // Whether rows of an earlier run may still be in the file.
    bool m_earlierRows = false;
    int m_replayRemaining = 0;
    bool m_replayRefused = false;
    int m_damagedLines = 0;
    int m_keptDamagedLines = 0;
    // While a stopped replay's last signals are taken.
    bool m_replayStopping = false;
    // The replay was asked to stop without waiting for it.
    bool m_replayStopAsked = false;
    // Where the rows of this run start in the file; -1 when it holds none.
    qint64 m_keptFrom = -1;
    int m_waiting = 0;
    bool m_refused = false;
    bool m_busy = false;
    bool m_fileFailing = false;
};
