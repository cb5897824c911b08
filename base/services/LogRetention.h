#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>

// The midnight clean-up of the station's three log tables (alarm log, user-action
// log, voltage log). On the first tick of the minute 00:00 at which a log's days to
// keep have passed since its last clean-up, its rows older than that many days and
// one more go, its key counter restarts after the highest key left, the last
// clean-up date in the settings object becomes today (saved with the next save of
// the settings) and one audit line says so. The days to keep and the dates come from
// theConfiguration; without it nothing is cleaned.
//
// The age of a row is measured against the station's clock (Clock), in local time as
// the rows are stamped, and the cut-off is bound into the statement: a stamp that is
// no date has no age and stays until the log is emptied. Every log keeps at least
// MinimumKeepDays, whatever the settings say, and the audit line says how many rows
// of which table went.
//
// A clock set wrong never deletes history: a midnight clean-up is skipped, and the
// text log says why, when the wall clock has moved more than a day further since the
// log's last clean-up in this run (or since the start) than the monotonic clock has
// counted, or when its cut-off lies after the newest dated row of the log (it would
// delete them all). The last clean-up date then stays; the next midnight tries again.
class LogRetention : public QObject
{
    Q_OBJECT

public:
    enum Log { AlarmLogTable, UserActionLogTable, VoltageLogTable };
    Q_ENUM(Log)
    static constexpr int MinimumKeepDays = 1;

    explicit LogRetention(QObject *parent = nullptr);

    // Deletes the rows of `log` older than `days` + 1 days, or every row with 0, on the
    // default connection, and restarts the table's key counter. A failing statement is
    // a warning; the other one still runs. The number of rows deleted, or -1 when a
    // statement failed.
    static int deleteExpired(Log log, int days);
    // Whether a log kept `keepDays` days and last cleaned on `lastClear` (an invalid
    // date counts as long ago) is cleaned at `now`: within the minute 00:00, once a
    // day at most.
    static bool isDue(const QDateTime &now, int keepDays, const QDate &lastClear);

public slots:
    // The scheduler's one-second tick.
    void afterTimer();
    // Cleans `log` now: deleteExpired, then cleared(log) and the audit line, which
    // says how many rows went.
    void clearLog(LogRetention::Log log, int days);

signals:
    // Rows of `log` were deleted behind whatever shows them.
    void cleared(LogRetention::Log log);
    void writeUserActionLog(QString subject, QString message);

private:
    struct ClockReading
    {
        QDateTime wall;
        qint64 monotonicMs = 0;
    };
    static constexpr int LogCount = 3;

    // Why the clean-up of `log` at `now` would follow a clock set wrong; empty when not.
    QString clockJump(Log log, int keepDays, const ClockReading &now) const;
    // The newest dated stamp of `log`, year first; empty when there is none.
    static QString newestStamp(Log log);

    // Per log: the clocks at its last clean-up in this run, at first the start.
    ClockReading m_lastClean[LogCount];
    // Per log: the day its clean-up was last considered, so that a skipped one is
    // said once, not at every tick of the minute.
    QDate m_lastTried[LogCount];
};
