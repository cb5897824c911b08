#pragma once

#include "base/database/RowJournals.h"
#include "base/logtables/RowShape.h"

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

// Stores the rows an earlier run left in a journal of log rows, on a thread and a
// database connection of its own, so that a journal of any size costs the station's
// window nothing: read a piece at a time, a bounded batch of rows in each
// transaction, memory bounded by one batch whatever the file holds.
//
// Only the first `end` bytes are replayed: what the journal held when the run
// started; rows the running station appends after them are its own. Each batch's
// transaction also records how far the journal is done (JournalProgress), so that a
// replay cut short, by the end of the program or a crash at any point, goes on where
// its last commit left it at the next start: no row is stored twice, none skipped.
// A line that is cut, longer than `maxLineBytes` (it is never held whole) or of the
// wrong shape for the table is moved to the damaged file, said in a warning, and
// blanked in the journal (spaces, newlines kept; one too long only past the bound
// at its start) before that commit, so that it is moved once. One that cannot be moved stays; the record of progress then stays in
// front of it, and the rows stored after it are blanked once stored instead. While
// the database refuses a batch, the batch is offered again after `retryMs`. Neither
// the journal nor the damaged file is opened through a symbolic link.
class JournalReplay : public QThread
{
    Q_OBJECT

public:
    struct Setup
    {
        QString journal;
        QString damaged;
        qint64 end = 0;
        QString databaseName;
        QString connectOptions;
        RowShape shape;
        int batchRows = 5000;
        int batchBytes = 4 * 1024 * 1024;
        int maxLineBytes = RowJournals::MaxLineBytes;
        int retryMs = 1000;
    };

    explicit JournalReplay(const Setup &setup, QObject *parent = nullptr);
    // Stops the replay and waits for its thread.
    ~JournalReplay() override;

    // Ends the replay within the batch under way; returns once the thread has ended.
    void stop();
    // The same without waiting: the thread ends on its own, ended() follows.
    void requestStop();
    // Rows of the journal not stored yet, as last counted.
    int remainingRows() const { return m_remaining.load(); }

signals:
    // Rows of the journal not stored yet (counted before the first batch).
    void remaining(int rows);
    // Whether the database refused the last batch.
    void refusedChanged(bool refused);
    // Damaged lines found so far: `moved` to the damaged file, `kept` in the journal
    // as that file did not take them.
    void damagedFound(int moved, int kept);
    void warning(const QString &message);
    // The replay has ended: `complete` when every line is stored or moved aside.
    void ended(bool complete);

protected:
    void run() override;

private:
    class Replay;
    friend class Replay;
    // Sleeps for the retry pause; false when stop() came meanwhile.
    bool pause();
    bool stopping() const { return m_stopping.load(); }

    const Setup m_setup;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_remaining{0};
    QMutex m_mutex;
    QWaitCondition m_wake;
};
