#pragma once

#include "base/logtables/LogCleaner.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QSqlDatabase>
#include <QObject>
#include <QString>
#include <QStringList>

// The daily clean-up of the station's three log tables (alarm log, user-action log,
// voltage log). Once a log's days to keep have passed since its last clean-up (from
// midnight of that day), its rows older than that many days and one more go, its key
// counter restarts after the highest key left, the last clean-up date in the settings
// object becomes today (saved with the next save of the settings) and one audit line
// says so. A midnight the station missed (stopped, asleep, not running) is made up at
// the next tick that may clean. The days to keep and the dates come from
// theConfiguration; without it nothing is cleaned.
//
// The age of a row is measured twice. By the wall clock (Clock), in local time as the
// rows are stamped: a stamp that is no date has no age and stays until the log is
// emptied. And by the station's own count of the time since it stored the row
// (RetentionWitness): a row goes only when both say it is old, so that a wall clock
// set wrong, however long, never removes a row younger than the days to keep. Rows
// the wall clock calls old that the count holds back wait; waitSummary(), the full
// waitReason() and the text log say which logs wait, until when and why (the dates
// following the wall clock when it is set, the wait measured again when the days to
// keep change), and the clean-up runs again then. A clean-up that failed is said
// there too, and in its audit line, with its cause in the operator's words. Every log keeps at least MinimumKeepDays, whatever the
// settings say.
//
// The rows go on a thread of their own (LogCleaner), in short batches; the date of
// the last clean-up is set only once it succeeded, and a failed one is tried again
// within the hour.
class LogRetention : public QObject
{
    Q_OBJECT

public:
    enum Log { AlarmLogTable, UserActionLogTable, VoltageLogTable };
    Q_ENUM(Log)
    static constexpr int MinimumKeepDays = 1;
    // How often the station's count is saved and the logs marked, and how soon a
    // clean-up that failed is tried again.
    static constexpr qint64 CountEveryMs = 60 * 1000;
    static constexpr qint64 RetryAfterMs = 10 * 60 * 1000;
    // A wall clock moved this far from the boot clock was set: the dates told move with it.
    static constexpr qint64 ClockStepMs = 60 * 1000;

    explicit LogRetention(QObject *parent = nullptr);
    ~LogRetention() override;

    // Deletes the rows of `log` older than `days` + 1 days, or every row with 0, on
    // `db` (the default connection unless given), and restarts the table's key
    // counter: the operator's own clean-up, with its own right. A failing statement
    // is a warning; the other one still runs. The number of rows deleted, or -1 when
    // a statement failed, with why in the operator's words in `problem`.
    static int deleteExpired(Log log, int days, QSqlDatabase db = QSqlDatabase::database(),
                             QString *problem = nullptr);
    // Whether a log kept `keepDays` days and last cleaned on `lastClear` is due on
    // `today`: once a day at most, when that many days have passed. An invalid date
    // counts as long ago; a date after today, written by a clock that was ahead,
    // counts as due, so that the clean-up is never put off for good.
    static bool isDue(const QDate &today, int keepDays, const QDate &lastClear);

    // Which logs wait or failed and until when, short enough for a status bar; empty
    // when none does. Told again as the clocks or the days kept change.
    QString waitSummary() const { return m_waitSummary; }
    // The same with why; empty when none waits.
    QString waitReason() const { return m_waitReason; }
    // Whether a pass runs; passFinished() follows.
    bool isCleaning() const { return m_cleaner.isRunning(); }

public slots:
    // The scheduler's one-second tick (a tick may come late or not at all while the
    // station is stopped or the machine sleeps).
    void afterTimer();
    // A clean-up that failed is tried again at the next tick: what held the database
    // (the index build of the first start) has let it go.
    void retryFailed();

signals:
    // Rows of `log` were deleted behind whatever shows them.
    void cleared(LogRetention::Log log);
    void writeUserActionLog(QString subject, QString message);
    // waitSummary() and waitReason() changed.
    void waitChanged(const QString &summary, const QString &reason);
    // A pass of the clean-up has ended and its outcome is told.
    void passFinished();

private:
    struct Wait
    {
        enum Cause { ClockAhead, RecordTooYoung, Failed };
        Cause cause = ClockAhead;
        // On the boot clock, which counts as the station does: when the rows held
        // back may go, or the failed clean-up is tried again.
        qint64 untilBootMs = 0;
        // The days kept that the pass measured with.
        int keepDays = 0;
        // Why it failed, in the operator's words.
        QString problem;
    };

    void takeOutcomes(const LogCleaner::Outcomes &outcomes, const QString &begunAgain);
    void audit(Log log, qint64 removed, const QString &problem);
    // Forgets the waits that no longer hold as the settings now are, and passes
    // again for those measured with other days kept.
    void reviewWaits();
    // Says, once per change, which logs wait and why, as of the clocks now.
    void tellWaits();
    QString waitText(Wait::Cause cause) const;

    QDate m_passDate;
    qint64 m_lastPassMs = 0;
    bool m_passed = false;
    QHash<int, qint64> m_retryAtMs;
    QSet<int> m_failureSaid;
    QMap<int, Wait> m_waits;
    // Why the record of when rows were stored was begun again at this start.
    QString m_begunAgain;
    // The wall clock's lead on the boot clock that the dates told were reckoned with.
    qint64 m_wallOffsetMs = 0;
    QString m_waitSummary;
    QString m_waitReason;
    LogCleaner m_cleaner;
};
