#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include "base/logtables/LogRowWriter.h"

class QSqlTableModel;

// Several audit entries stored together: (subject, message) pairs.
using ActionMsgList = QList<QPair<QString, QString>>;

// The user-action (audit) log: the rows of `logUserAction` on the default
// connection, newest first, each stamped with the local time and the name of the
// user who logged in at start-up. Rows can be added as pending (shown, not yet
// stored) and are stored by the next submission, one transaction per submission:
// a batch is stored whole or not at all, and rows that could not be stored stay
// pending, so no audit row is lost to a failed write. Pending rows wait on disk
// beside the database (LogRowWriter) and are offered again after a short pause (not
// at every new row, so a locked database costs one short wait per pause); rows kept
// by an earlier run are stored off the window's thread at the start, and shown once
// they are in.
class UserActionLog : public QObject
{
    Q_OBJECT

public:
    // Columns of `logUserAction`, addressed by position.
    enum Column { KeyColumn, DateTimeColumn, UserColumn, SubjectColumn, InfoColumn };

    explicit UserActionLog(QObject *parent = nullptr);
    // Stores the rows still pending; those the database refuses stay on disk.
    ~UserActionLog() override;

    // The rows of the table, newest first, then the pending rows.
    QSqlTableModel *model() const { return m_model; }

    QString userName() const { return m_userName; }
    void setUserName(const QString &name) { m_userName = name; }

    // Rows added but not stored yet.
    int pendingCount() const { return m_writer.waitingCount(); }
    PendingRows *pendingRows() { return m_writer.journal(); }
    // The row shape of logUserAction.
    static RowShape shape();

public slots:
    // Adds one row stamped now with the user's name; with `doSubmit` it is stored at
    // once together with every row still pending.
    void addRecord(const QString &subject, const QString &message, bool doSubmit = true);
    // Adds the rows in list order and stores them in one submission (an empty list
    // still stores what was pending).
    void addRecordList(const ActionMsgList &messageList);
    // Deletes the rows older than `days` + 1 days, or every row with 0, restarts the
    // key counter after the highest key left and audits the clean-up, saying whether
    // it was done; true when it was. A failed one leaves the rows as they were.
    bool clearLog(int days);

    // Stores the pending rows now; false when some still wait.
    bool flush();

private:
    // Stores the pending rows unless the database is being left alone for a pause
    // (they then wait on disk), and shows what still waits.
    void submit();
    // Adds the pending rows not shown yet to the end of the model.
    void showPending();
    // Reads the table afresh and shows the pending rows again after it.
    void reselect();

    QSqlTableModel *m_model;
    QString m_userName;
    LogRowWriter m_writer;
    // How many of the pending rows, from the first, the model shows.
    int m_pendingShown = 0;
};
