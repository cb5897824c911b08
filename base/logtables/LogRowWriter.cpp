#include "base/logtables/LogRowWriter.h"

#include "base/diagnostics/Clock.h"
#include "base/diagnostics/ThreadHandOver.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QtDebug>

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>

namespace {

// How long a batch waits for another connection's write before the wait is said,
// and before a hurried batch (at the exit) gives up: the station connection's own
// busy timeout, after which a row used to be refused.
constexpr int briefWaitMs = 100;
// Between two looks at whether the database is free.
constexpr int busyStepMs = 10;

QSqlDatabase defaultConnection()
{
    return QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
}

} // namespace

// What the writer's thread was handed, answered there and taken on the owner's
// thread once `done` is set, under the mutex.
struct LogRowWriter::Job
{
    // Set by the owner when it waits for the answer: a lock of another connection
    // is then waited for only briefly.
    std::atomic<bool> hurried{false};

    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;

    // On the writer's thread, once the answer is written: `tell` is posted to the
    // owner before the answer is marked done, so that an owner that saw it done and
    // goes is past this call, and the posted answer goes with it.
    void finish(std::unique_lock<std::mutex> &lock, LogRowWriter *owner, std::function<void()> tell)
    {
        postTo(owner, std::move(tell));
        done = true;
        lock.unlock();
        answered.notify_all();
    }
    void waitDone()
    {
        std::unique_lock<std::mutex> lock(mutex);
        answered.wait(lock, [this] { return done; });
    }
};

// Rows handed to the writer's thread, and its answer.
struct LogRowWriter::Batch : Job
{
    enum Outcome { Stored, Refused, Busy, FileLost };

    QVector<QVariantList> rows;
    RowShape::AlsoStore mark;

    Outcome outcome = Refused;
    QVector<qint64> keys;
    QString problem;
};

// Work run in the batches' order on the writer's connection, and its answer.
struct LogRowWriter::Task : Job
{
    std::function<bool(QSqlDatabase &)> work;
    std::function<void(bool)> finished;

    bool succeeded = false;
};

namespace {

// The writer connection's busy handler for one batch: waits while another
// connection writes, says so once the wait is no longer brief, gives up after the
// batch's bound, and at once when the writer's thread is told to stop (the file let
// go under the station, or Exit).
struct LockWait
{
    LockWait(const ConnectionThread *thread, const std::atomic<bool> *hurried, int patientMs,
             std::function<void()> sayBusy)
        : thread(thread)
        , hurried(hurried)
        , patientMs(patientMs)
        , sayBusy(std::move(sayBusy))
    {
    }

    const ConnectionThread *thread;
    const std::atomic<bool> *hurried;
    // How long a batch not hurried waits for another connection's write (an index
    // being built) before its rows go to disk too: not left in memory alone for long.
    const int patientMs;
    std::function<void()> sayBusy;
    QElapsedTimer waited;
    bool said = false;
    bool gaveUp = false;

    static int handle(void *context, int attempts)
    {
        auto *wait = static_cast<LockWait *>(context);
        if (wait->thread->isStopping())
            return 0;
        if (attempts == 0 && !wait->waited.isValid())
            wait->waited.start();
        const qint64 waitedMs = wait->waited.elapsed();
        const int limitMs = *wait->hurried ? briefWaitMs : wait->patientMs;
        if (waitedMs >= limitMs) {
            wait->gaveUp = true;
            return 0;
        }
        if (waitedMs >= briefWaitMs && !wait->said) {
            wait->said = true;
            wait->sayBusy();
        }
        QThread::msleep(busyStepMs);
        return 1;
    }
};

// Runs `work` on the writer's connection `db`, another connection's write waited
// for as `wait` says.
bool runWaiting(QSqlDatabase &db, LockWait &wait, const std::function<bool()> &work)
{
    sqlite3 *engine = ConnectionThread::engine(db);
    if (engine)
        sqlite3_busy_handler(engine, &LockWait::handle, &wait);
    // Per connection, as on the station's own: a committed row survives a power cut.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = FULL"));
    const bool done = work();
    if (engine)
        sqlite3_busy_handler(engine, nullptr, nullptr);
    return done;
}

} // namespace

LogRowWriter::LogRowWriter(const RowShape &shape, const QString &what, QObject *parent)
    : QObject(parent)
    , m_shape(shape)
    , m_what(what)
    , m_journal(shape, what)
    , m_lockWaitMs(Intervals::current().logLockWaitMs)
    , m_writer(what + QStringLiteral(" writer"), ConnectionThread::Access::Writes)
{
    if (const DatabaseFileWatch *watch = DatabaseFileWatch::of(defaultConnection())) {
        m_watchedPath = watch->path();
        m_opened = watch->opened();
    }
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(Intervals::current().logRetryMs);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        if (!m_batch && !m_rows.isEmpty())
            send(false);
    });
    connect(&m_journal, &PendingRows::replayFinished, this, &LogRowWriter::replayFinished);
    m_journal.startReplay();
}

LogRowWriter::~LogRowWriter()
{
    // The work handed over is done before the thread goes; its owner, going first,
    // has taken every answer it wanted.
    for (const std::shared_ptr<Task> &task : m_tasks)
        task->finished = nullptr;
    waitForBatch();
    const bool replaying = behindEarlierRows();
    m_journal.stopReplay();
    // Behind an earlier run's rows not all stored, the rows stay behind them on
    // disk; stored out of order rather than lost when the disk does not take them.
    if (replaying && m_journal.keep(m_rows, m_kept))
        m_kept = m_rows.size();
    else
        store();
    m_journal.finish(m_rows.size(), m_kept);
}

void LogRowWriter::append(const QVariantList &row)
{
    m_rows.append(m_shape.conform(row));
}

bool LogRowWriter::store()
{
    waitForBatch();
    m_retryTimer.stop();
    if (m_rows.isEmpty())
        return true;
    if (!send(true))
        return false;
    return takeAnswer() && m_rows.isEmpty();
}

void LogRowWriter::waitForBatch()
{
    for (const std::shared_ptr<Task> &task : m_tasks)
        task->hurried = true;
    // An answer taken may hand the next rows or work over at once.
    while (m_batch || !m_tasks.empty()) {
        if (m_batch) {
            m_batch->hurried = true;
            takeAnswer();
        } else {
            takeTask();
        }
    }
    // The answer taken here is not taken again where it is posted: those waiting
    // for it are told in a later turn, once the caller's own storing is over.
    if (!m_whenSettled.isEmpty())
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_batch)
                    tellSettled();
            },
            Qt::QueuedConnection);
}

void LogRowWriter::storeThen(QObject *context, std::function<void()> then)
{
    // A refusal's pause is cut short: the rows are offered now.
    m_retryTimer.stop();
    m_whenSettled.append({context, std::move(then)});
    tellSettled();
}

void LogRowWriter::storeOrKeep()
{
    if (m_batch) {
        // They follow the batch under way; while it waits for another writer, they
        // are counted as waiting with it.
        if (m_journal.isBusy())
            m_journal.setWaiting(m_rows.size(), m_kept, m_refused);
        return;
    }
    if (m_retryTimer.isActive() || behindEarlierRows())
        keep(m_refused);
    else if (!m_rows.isEmpty())
        send(false);
}

bool LogRowWriter::behindEarlierRows() const
{
    return m_journal.isReplaying() || m_journal.isReplayCutShort();
}

bool LogRowWriter::send(bool hurried)
{
    m_retryTimer.stop();
    if (behindEarlierRows()) {
        keep(m_refused);
        return false;
    }
    // A database deleted or replaced under the station takes no more rows: they
    // would go into a file nobody reads again, or into another station's file.
    if (DatabaseFileWatch *watch = DatabaseFileWatch::of(defaultConnection()); watch && !watch->check()) {
        keep(true);
        m_retryTimer.start();
        return false;
    }
    auto batch = std::make_shared<Batch>();
    batch->rows = m_rows;
    // Rows kept on disk are marked stored there in the same transaction: a crash
    // before the file goes then stores none of them again.
    batch->mark = m_journal.storedMark();
    batch->hurried = hurried;
    m_batch = batch;
    m_writer.post([this, batch](const QString &connection) { storeOnWriterThread(batch, connection); });
    return true;
}

void LogRowWriter::storeOnWriterThread(const std::shared_ptr<Batch> &batch, const QString &connection)
{
    Batch::Outcome outcome = Batch::Refused;
    QVector<qint64> keys;
    QString problem;
    // Checked again here: the file may have gone since the batch was handed over.
    if (!fileStillOpened()) {
        outcome = Batch::FileLost;
    } else {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        LockWait wait(&m_writer, &batch->hurried, m_lockWaitMs, [this, batch] {
            postTo(this, [this, batch] { waitingForAnotherWriter(batch); });
        });
        const bool stored =
            runWaiting(db, wait, [&] { return m_shape.insert(db, batch->rows, &keys, problem, batch->mark); });
        // A batch that the file's loss stopped waits on disk as one that came after it.
        outcome = stored              ? Batch::Stored
                  : !fileStillOpened() ? Batch::FileLost
                  : wait.gaveUp       ? Batch::Busy
                                      : Batch::Refused;
    }
    std::unique_lock<std::mutex> lock(batch->mutex);
    batch->outcome = outcome;
    batch->keys = std::move(keys);
    batch->problem = std::move(problem);
    batch->finish(lock, this, [this, batch] { answered(batch); });
}

bool LogRowWriter::fileStillOpened() const
{
    return !m_writer.isFileLost() && (!m_opened.valid || DatabaseFileWatch::Identity::of(m_watchedPath) == m_opened);
}

void LogRowWriter::runInOrder(std::function<bool(QSqlDatabase &)> work, std::function<void(bool)> finished)
{
    auto task = std::make_shared<Task>();
    task->work = std::move(work);
    task->finished = std::move(finished);
    m_tasks.push_back(task);
    m_writer.post([this, task](const QString &connection) { runOnWriterThread(task, connection); });
}

void LogRowWriter::runOnWriterThread(const std::shared_ptr<Task> &task, const QString &connection)
{
    bool succeeded = false;
    if (fileStillOpened()) {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        LockWait wait(&m_writer, &task->hurried, m_lockWaitMs, [] {});
        succeeded = runWaiting(db, wait, [&] { return task->work(db); });
    }
    std::unique_lock<std::mutex> lock(task->mutex);
    task->succeeded = succeeded;
    task->finish(lock, this, [this, task] { taskAnswered(task); });
}

void LogRowWriter::taskAnswered(const std::shared_ptr<Task> &task)
{
    // Taken already by a wait for it.
    if (m_tasks.empty() || m_tasks.front() != task)
        return;
    takeTask();
}

void LogRowWriter::takeTask()
{
    const std::shared_ptr<Task> task = m_tasks.front();
    m_tasks.pop_front();
    task->waitDone();
    if (task->finished)
        task->finished(task->succeeded);
}

void LogRowWriter::waitingForAnotherWriter(const std::shared_ptr<Batch> &batch)
{
    if (batch != m_batch)
        return;
    m_journal.setWaiting(m_rows.size(), m_kept, m_refused);
    m_journal.setBusy(true);
}

void LogRowWriter::answered(const std::shared_ptr<Batch> &batch)
{
    // Taken already by a store() that waited for it.
    if (batch != m_batch)
        return;
    takeAnswer();
    if (!m_batch && !m_rows.isEmpty() && !m_retryTimer.isActive())
        send(false);
    tellSettled();
}

void LogRowWriter::tellSettled()
{
    if (m_whenSettled.isEmpty())
        return;
    // Rows taken while the batch was out follow it before the waiters are told.
    if (!m_batch && !m_rows.isEmpty() && !m_retryTimer.isActive())
        send(true);
    if (m_batch) {
        m_batch->hurried = true;
        return;
    }
    for (const auto &waiter : std::exchange(m_whenSettled, {})) {
        if (waiter.first)
            waiter.second();
    }
}

bool LogRowWriter::takeAnswer()
{
    const std::shared_ptr<Batch> batch = std::exchange(m_batch, nullptr);
    batch->waitDone();
    switch (batch->outcome) {
    case Batch::Stored: {
        // Every row kept on disk was in the batch: nothing is kept while one is out.
        const bool wereKept = m_kept > 0;
        m_rows.remove(0, batch->rows.size());
        m_kept = 0;
        m_refused = false;
        if (wereKept)
            m_journal.keptStored();
        m_journal.setBusy(false);
        m_journal.setWaiting(0, 0, false);
        emit stored(batch->rows, batch->keys);
        return true;
    }
    case Batch::FileLost:
        if (DatabaseFileWatch *watch = DatabaseFileWatch::of(defaultConnection()))
            watch->check();
        keep(true);
        break;
    case Batch::Busy:
        // A wait for another writer, not a refusal: the rows go to disk meanwhile.
        keep(false);
        m_journal.setBusy(true);
        break;
    case Batch::Refused:
        if (!m_refused)
            qWarning().noquote() << QStringLiteral("Log: %1 not stored: %2").arg(m_what, batch->problem);
        m_journal.setBusy(false);
        keep(true);
        break;
    }
    m_retryTimer.start();
    return false;
}

void LogRowWriter::keep(bool refused)
{
    if (m_journal.keep(m_rows, m_kept))
        m_kept = m_rows.size();
    m_refused = refused;
    m_journal.setWaiting(m_rows.size(), m_kept, refused);
}

void LogRowWriter::replayFinished()
{
    // The rows of this run follow those of the earlier one.
    if (!m_batch && !m_rows.isEmpty())
        send(false);
    emit earlierRowsStored();
}
