#pragma once

#include "base/services/RowShape.h"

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
// started; rows the running station appends after them are its own. A batch's lines
// are blanked in place (spaces, newlines kept) after the commit that stores them, and
// synced, so that a replay cut short by the end of the program goes on where it
// stopped at the next start, and no row is stored twice, save the one batch whose
// commit a power cut separates from the blanking. A line that is cut, longer than
// `maxLineBytes` (it is never held whole) or of the wrong shape for the table is
// moved to the damaged file, said in a warning, and blanked; one that cannot be moved
// stays. While the database refuses a batch, the batch is offered again after
// `retryMs`.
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
        int maxLineBytes = 64 * 1024;
        int retryMs = 1000;
    };

    explicit JournalReplay(const Setup &setup, QObject *parent = nullptr);
    // Stops the replay and waits for its thread.
    ~JournalReplay() override;

    // Ends the replay after the batch under way; returns once the thread has ended.
    void stop();
    // Rows of the journal not stored yet, as last counted.
    int remainingRows() const { return m_remaining.load(); }

signals:
    // Rows of the journal not stored yet (counted before the first batch).
    void remaining(int rows);
    // Whether the database refused the last batch.
    void refusedChanged(bool refused);
    // Lines found damaged so far.
    void damagedFound(int lines);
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
