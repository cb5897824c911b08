#pragma once

#include <QObject>
#include <QString>

class QDate;
class QDateTime;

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
};
