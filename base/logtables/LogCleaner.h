#pragma once

#include "base/database/ConnectionThread.h"
#include "base/logtables/LogStamp.h"
#include "base/logtables/RetentionWitness.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QVector>

#include <functional>
#include <memory>

// The clean-up's work in the database, on a thread and connection of its own: a
// pass counts the station's time and marks each log (RetentionWitness), then deletes
// from each due log the rows both old by the wall clock and witnessed as old.
//
// The rows go in batches of a few tens of milliseconds, each its own transaction,
// with a pause after each so that the station's own writes meet the lock for a moment
// only. Deleting this object (Exit) stops the batch under way, which is rolled back
// whole; the batches before it stay done.
class LogCleaner : public QObject
{
    Q_OBJECT

public:
    struct Log
    {
        QString table;
        LogStamp::Format stampFormat;
        int keepDays;
        bool due;
    };
    struct Outcome
    {
        QString table;
        bool failed = true;
        // Why it failed, in the operator's words.
        QString problem;
        qint64 removed = 0;
        // Rows old by the wall clock are kept, as the station has not counted the days
        // since it stored them: counted milliseconds until the first of them may go.
        bool heldBack = false;
        qint64 heldForMs = 0;
        // Held back while the record itself is younger than the days kept: it began
        // too recently for any row to be witnessed that old.
        bool recordTooYoung = false;
    };
    using Outcomes = QVector<Outcome>;
    struct Reading
    {
        QDateTime wall;
        RetentionWitness::Reading clocks;
    };

    explicit LogCleaner(QObject *parent = nullptr);
    ~LogCleaner() override;

    // One pass over `logs`, as of `now`; finished() answers unless this object goes first.
    void run(const Reading &now, const QVector<Log> &logs);
    bool isRunning() const { return m_running; }

    // What `problem`, met on `db`, means for the operator.
    static QString operatorCause(const QSqlError &problem, const QSqlDatabase &db);

signals:
    // An outcome for each due log of the pass; `begunAgain` says, once, why the record
    // of when rows were stored was found untrue and begun again.
    void finished(const LogCleaner::Outcomes &outcomes, const QString &begunAgain);

private:
    // On the cleaner's thread. Why the record was begun again, if it was.
    QString pass(QSqlDatabase &db, const Reading &now, const QVector<Log> &logs, Outcomes &outcomes);
    bool countAndMark(QSqlDatabase &db, const Reading &now, const QVector<Log> &logs, QSqlError &problem);
    void clean(QSqlDatabase &db, const Reading &now, const Log &log, Outcome &outcome);
    // Says why `outcome` failed, unless the station is ending.
    void fail(QSqlDatabase &db, const QString &what, const QSqlError &problem, Outcome &outcome);
    // Deletes the rows of `log` with keys up to `lastKey` stamped before `cutOff`.
    bool deleteUpTo(QSqlDatabase &db, const Log &log, qint64 lastKey, const QString &cutOff, qint64 &removed,
                    QSqlError &problem);
    // Runs `work` in a transaction of its own, again while another connection holds
    // the lock for a moment.
    bool inTransaction(QSqlDatabase &db, const std::function<bool(QSqlError &problem)> &work, QSqlError &problem);

    bool m_running = false;
    // Touched on the cleaner's thread only.
    RetentionWitness m_witness;
    int m_batchRows;
    // Last, so that it goes first: its job may still use the members above.
    std::unique_ptr<ConnectionThread> m_thread;
};
