#pragma once

#include "base/database/DatabaseFileWatch.h"

#include <QPointer>
#include <QSqlDatabase>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QSqlError;
struct sqlite3;

// A thread with a connection of its own to the application database (the file of
// the default connection when this object is made), for work too long for the
// window's thread: jobs run there one after the other, in the order posted, each
// given the connection's name. The connection is read-only unless made for writes
// (the index builder and the compaction alone write through one); it opens at the first job (again at
// a later one when it did not) and closes when this object goes.
//
// Every job can be given up: a job posted with a flag that is set before its turn
// is not run, and a statement it runs when the flag is set, or when this object
// goes, stops within a few thousand steps of the database's engine (well within a
// tenth of a second) and fails as interrupted. So this object goes at once,
// whatever its thread was reading.
//
// A database file deleted or replaced since the station opened it is not opened: a
// file put in its place may lie beside the old file's write-ahead log. When the watch
// lets the old file go (DatabaseFileWatch::releasing), every thread is told at once,
// on the watch's thread and before anything waits: the statement under way stops as
// when this object goes (a write waiting for another connection's lock, or a loop
// that waits, sees isStopping()), then the thread closes its connection in its own
// turn and tells the watch, so that no snapshot of the reader's keeps the log from
// being written back into the old file and the watch's thread never waits for it.
class ConnectionThread
{
public:
    using Job = std::function<void(const QString &connection)>;
    // Set by whoever gives the job up, from any thread.
    using Abandon = std::shared_ptr<std::atomic<bool>>;
    enum class Access { ReadOnly, Writes };

    // `name` tells the thread and its connection from others.
    explicit ConnectionThread(const QString &name, Access access = Access::ReadOnly);
    ~ConnectionThread();
    ConnectionThread(const ConnectionThread &) = delete;
    ConnectionThread &operator=(const ConnectionThread &) = delete;

    static Abandon abandonFlag() { return std::make_shared<std::atomic<bool>>(false); }

    void post(Job job, Abandon abandon = {});
    // Called by a job: runs `answer` later on the application's thread, unless
    // `context` is gone by then. A job may end after whoever asked for it, and a
    // call queued to an object already deleted would run on freed memory: the
    // asker's guard is made where the job is posted, on the application's thread,
    // and read there only.
    static void answer(const QPointer<QObject> &context, std::function<void()> answer);
    // Whether this object is going: a long job may ask it, from any thread, to stop early.
    bool isClosing() const { return m_closing; }
    // Whether this object is going or the watch lets the file go: a job that waits
    // (for another connection's lock, for readers to end) asks it, from any thread,
    // and stops waiting.
    bool isStopping() const { return m_closing || m_releasing; }
    // Whether the file this thread reads is no longer the station's: the watch found
    // it deleted, replaced or overwritten. Asked from any thread.
    bool isFileLost() const { return m_releasing || (m_fileLost && *m_fileLost); }
    // Whether a statement interrupted this way stopped for that reason: asked by a
    // job that would otherwise report the failure.
    static bool wasInterrupted(const QString &nativeErrorCode);
    // Whether a statement failed on a lock another connection holds for a moment:
    // a job that writes tries again.
    static bool isBusy(const QSqlError &error);
    // The engine under a connection of Qt's driver, for what the driver does not
    // offer (a walk of millions of rows without reading them); null for another driver.
    static sqlite3 *engine(const QSqlDatabase &database);

private:
    // On the reader's thread: opens the connection unless it is open.
    void open();
    // On the reader's thread: closes the connection, when there is one.
    void closeConnection();
    // On the watch's thread, as it lets the file go: stops the statement under way
    // and has the thread close its connection, holding `turn` until it has.
    void release(const DatabaseFileWatch::ReleaseTurn &turn);
    // Called by the database engine on the reader's thread every few thousand steps:
    // non-zero stops the statement under way.
    static int progress(void *reader);

    const QString m_connection;
    const QString m_databaseName;
    const QString m_connectOptions;
    // The file the station opened, when it watches it (DatabaseFileWatch).
    QString m_watchedPath;
    DatabaseFileWatch::Identity m_opened;
    QThread m_thread;
    QObject *m_host;
    std::atomic<bool> m_closing{false};
    // While the watch lets the file go: the statement under way stops.
    std::atomic<bool> m_releasing{false};
    // Set by the watch while the file is not the one opened; null without a watch.
    std::shared_ptr<const std::atomic<bool>> m_fileLost;
    // The open connection's engine, for an interruption from another thread: set and
    // cleared on the reader's thread, under the lock, so that it is never interrupted
    // while it closes.
    std::mutex m_engineLock;
    sqlite3 *m_engine = nullptr;
    // The flag of the job under way; touched on the reader's thread only.
    const std::atomic<bool> *m_running = nullptr;
};
