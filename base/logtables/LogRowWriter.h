// base/logtables: how the log tables of the application database take their rows
// (stamped, batched, journalled while refused), are read off the window's thread and
// are cleaned up; the voltage log.
#pragma once

#include "base/database/ConnectionThread.h"
#include "base/database/DatabaseFileWatch.h"
#include "base/logtables/PendingRows.h"
#include "base/logtables/RowShape.h"

#include <QObject>
#include <QSqlDatabase>
#include <QPair>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QVector>

#include <deque>
#include <functional>
#include <memory>

// How every log table of the application database takes its rows: the owner hands
// them over oldest first and says when to store; all rows waiting then go to a
// thread of this writer's own, which stores them in one transaction of its own
// connection, all or none, with the durability of the station's connection (a
// commit synced to the disk). A row is done only once that transaction has
// committed; rows taken meanwhile wait in memory and follow in the next batch, so
// that the table keeps their order. A refused batch is rolled back whole, so that
// no row is stored twice.
//
// Rows the database refuses wait, kept on disk (PendingRows), and are offered again
// after a pause, never more than once per pause. While another connection writes
// the database (an index being built), a batch waits for it on the writer's thread
// and the wait is said as one, not as a refusal; a wait longer than a few seconds
// puts the rows on disk too, until the next pause ends. While the rows of an
// earlier run are being stored off this thread, new rows wait on disk behind them.
// A database file deleted or replaced under the station (DatabaseFileWatch) takes
// no row: they all wait on disk.
class LogRowWriter : public QObject
{
    Q_OBJECT

public:
    // `what` names the rows in messages ("alarm log rows"). Starts storing the rows
    // an earlier run left on disk.
    LogRowWriter(const RowShape &shape, const QString &what, QObject *parent = nullptr);
    // Stores what waits when the database takes it at once; the rest stays on disk.
    ~LogRowWriter() override;

    // Takes a row, its values in the shape's column order; nothing is stored yet.
    void append(const QVariantList &row);
    // Oldest first, those with the writer's thread included.
    const QVector<QVariantList> &waitingRows() const { return m_rows; }
    int waitingCount() const { return m_rows.size(); }
    PendingRows *journal() { return &m_journal; }

    // Stores every waiting row now and waits for the disk, a lock of another
    // connection only briefly: for the end of the program, and for whoever must find
    // the rows in the table at once. False when rows still wait.
    bool store();
    // Hands the waiting rows to the writer's thread, unless a refusal's pause or the
    // storing of an earlier run's rows is under way: the rows then only join those
    // kept on disk. Rows taken while a batch is being stored follow it.
    void storeOrKeep();
    // Waits for the batch with the writer's thread and the work run in order, if
    // any, and a lock of another connection only briefly: for an owner whose rows
    // must be on disk when it returns. An owner waits so before it goes, so that no
    // work's `finished` comes into an object half destroyed.
    void waitForBatch();
    // Runs `work` on the writer's thread and connection after every batch handed
    // over before it (rows still waiting follow it), with the batches' durability
    // and patience with another connection's write: work that must not cross the
    // rows stored around it. `finished` gets whether it succeeded, on the owner's
    // thread; false too when the database file is no longer the station's.
    void runInOrder(std::function<bool(QSqlDatabase &)> work, std::function<void(bool)> finished);
    // Hands every waiting row to the writer's thread now, a refusal's pause cut
    // short and a lock of another connection waited for only briefly, and calls
    // `then` once no batch is with the thread any more: the rows waiting now are
    // stored, or kept on disk when refused. At once when nothing is to be stored;
    // never when `context` is gone by then.
    void storeThen(QObject *context, std::function<void()> then);

signals:
    // The oldest rows.size() waiting rows were stored, with these keys; they wait
    // no more. Every row stored is announced here once, whichever call stored it.
    void stored(const QVector<QVariantList> &rows, const QVector<qint64> &keys);
    // Rows of an earlier run reached the table.
    void earlierRowsStored();

private:
    struct Job;
    struct Batch;
    struct Task;
    // Rows of an earlier run are still being stored, or a stop at the exit left some
    // in the journal: this run's rows queue behind them on disk.
    bool behindEarlierRows() const;
    // Hands every waiting row to the writer's thread; false when they cannot go
    // (behind an earlier run's rows, or the database file is no longer the station's).
    bool send(bool patient);
    // On the writer's thread: stores the batch on `connection` and answers.
    void storeOnWriterThread(const std::shared_ptr<Batch> &batch, const QString &connection);
    // The batch waits for another connection's write: the wait is said.
    void waitingForAnotherWriter(const std::shared_ptr<Batch> &batch);
    // The writer's thread answered the batch.
    void answered(const std::shared_ptr<Batch> &batch);
    // On the writer's thread: runs the task on `connection` and answers.
    void runOnWriterThread(const std::shared_ptr<Task> &task, const QString &connection);
    // Whether the file the station opened is still the one at its path.
    bool fileStillOpened() const;
    // The writer's thread answered the task: those before it answered first.
    void taskAnswered(const std::shared_ptr<Task> &task);
    // Takes the answer of the oldest task, waiting for it when it has not come.
    void takeTask();
    // Takes the answer of the batch under way, waiting for it when it has not come;
    // true when its rows were stored.
    bool takeAnswer();
    // Tells those waiting in storeThen once no batch is with the writer's thread,
    // after handing it the rows that wait.
    void tellSettled();
    // Keeps the rows not on disk yet, and says how many wait.
    void keep(bool refused);
    void replayFinished();

    const RowShape m_shape;
    const QString m_what;
    QVector<QVariantList> m_rows;
    // How many of the waiting rows, from the oldest, the journal holds.
    int m_kept = 0;
    bool m_refused = false;
    PendingRows m_journal;
    QTimer m_retryTimer;
    // The file the station opened, when it watches it: checked again on the
    // writer's thread right before a batch is stored.
    QString m_watchedPath;
    DatabaseFileWatch::Identity m_opened;
    const int m_lockWaitMs;
    // The batch with the writer's thread; null when none is.
    std::shared_ptr<Batch> m_batch;
    // The work handed to the writer's thread and not answered yet, oldest first.
    std::deque<std::shared_ptr<Task>> m_tasks;
    // Told once no batch is with the writer's thread (storeThen).
    QVector<QPair<QPointer<QObject>, std::function<void()>>> m_whenSettled;
    // Goes first, ending its thread: no batch then answers into this object.
    ConnectionThread m_writer;
};
