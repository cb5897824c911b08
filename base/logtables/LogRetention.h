#pragma once

#include <QDate>
#include <QDateTime>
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
// The age of a row is measured against the station's wall clock (Clock), in local time
// as the rows are stamped, and the cut-off is bound into the statement: a stamp that
// is no date has no age and stays until the log is emptied. Every log keeps at least
// MinimumKeepDays, whatever the settings say, and the audit line says how many rows of
// which table went.
//
// History is removed only on a wall clock the station has seen run: after the start,
// after a step of the wall clock and after a wake from suspend, nothing is removed
// until the boot clock (which counts suspend) has counted a full day with the wall
// clock running alike. Until then a due clean-up waits; waitReason() and the text log
// say why and until when, and it runs as soon as the day is counted.
class LogRetention : public QObject
{
    Q_OBJECT

public:
    enum Log { AlarmLogTable, UserActionLogTable, VoltageLogTable };
    Q_ENUM(Log)
    static constexpr int MinimumKeepDays = 1;
    // How far the wall clock may move apart from the boot clock, and how long the
    // boot clock may run on without the monotonic one, before the station counts a
    // step of the clock or a sleep of the machine.
    static constexpr qint64 ClockSlackMs = 60 * 1000;

    explicit LogRetention(QObject *parent = nullptr);

    // Deletes the rows of `log` older than `days` + 1 days, or every row with 0, on the
    // default connection, and restarts the table's key counter. A failing statement is
    // a warning; the other one still runs. The number of rows deleted, or -1 when a
    // statement failed.
    static int deleteExpired(Log log, int days);
    // Whether a log kept `keepDays` days and last cleaned on `lastClear` is due on
    // `today`: once a day at most, when that many days have passed. An invalid date
    // counts as long ago; a date after today, written by a clock that was ahead,
    // counts as due, so that the clean-up is never put off for good.
    static bool isDue(const QDate &today, int keepDays, const QDate &lastClear);

    // Why a due clean-up waits, and until when; empty when none waits.
    QString waitReason() const { return m_waitReason; }

public slots:
    // The scheduler's one-second tick (a tick may come late or not at all while the
    // station is stopped or the machine sleeps).
    void afterTimer();
    // Cleans `log` now: deleteExpired, then cleared(log) and the audit line, which
    // says how many rows went.
    void clearLog(LogRetention::Log log, int days);

signals:
    // Rows of `log` were deleted behind whatever shows them.
    void cleared(LogRetention::Log log);
    void writeUserActionLog(QString subject, QString message);
    // waitReason() changed.
    void waitChanged(const QString &reason);

private:
    struct ClockReading
    {
        QDateTime wall;
        qint64 bootMs = 0;
        qint64 monotonicMs = 0;
    };

    static ClockReading readClocks();
    // Starts counting the day again when the wall clock stepped or the machine slept
    // since the last reading.
    void watchClocks(const ClockReading &now);
    void rebase(const ClockReading &now, const QString &event);
    bool clockTrusted(const ClockReading &now) const;
    // Says, once per change, which logs wait and why.
    void setWaiting(const QStringList &tables);

    // Since when the wall clock has been seen running alike with the boot clock.
    ClockReading m_base;
    // What set m_base: the start, a step of the clock, a wake.
    QString m_baseEvent;
    ClockReading m_last;
    QString m_waitReason;
};
