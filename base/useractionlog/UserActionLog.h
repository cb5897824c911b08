#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include "base/alarmlog/AlarmLogModel.h"
#include "base/database/ConnectionThread.h"
#include "base/logtables/LogRowWriter.h"
#include "base/vocabulary/ActionMessages.h"

// The user-action (audit) log: the rows of `logUserAction` on the default
// connection, newest first unless sorted by a column, each stamped with the local
// time and the name of the user who logged in at start-up. The model reads the
// table a page at a time on reader threads of this log's own (StoredUserActions)
// and counts it there, so that a log of millions of rows costs the window's thread
// a page; a row added is shown at once at its place in the order, and once stored
// gets its key, without the table being read again.
//
// Rows can be added as pending (shown, not yet stored) and are handed to the
// writer's thread by the next submission, one transaction per submission: a batch
// is stored whole or not at all, and rows that could not be stored stay pending, so
// no audit row is lost to a failed write. The window's thread does not wait for the
// commit: a row is stored once stored() says so, and whoever needs the rows on disk
// at a given moment (the exit, the lock, a print) asks flush(). Pending rows wait on
// disk beside the database (LogRowWriter) and are offered again after a short
// pause (not at every new row, so a locked database costs one short wait per
// pause); rows kept by an earlier run are stored off the window's thread at the
// start, and shown once they are in.
class UserActionLog : public QObject
{
    Q_OBJECT

public:
    // Columns of `logUserAction`, addressed by position: the model's columns at
    // the same places (its last one, past Info, stays empty).
    enum Column { KeyColumn, DateTimeColumn, UserColumn, SubjectColumn, InfoColumn };
    // Rows the model reads from the table at a time.
    static constexpr int pageRows = 1000;

    explicit UserActionLog(QObject *parent = nullptr);
    // Stores the rows still pending; those the database refuses stay on disk.
    ~UserActionLog() override;

    // The rows of the table in the order asked, with the pending ones.
    AlarmLogModel *model() const { return m_model; }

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
    // it was done; cleared() follows. It runs on the writer's thread after the batch
    // that thread holds then; rows still waiting in memory (pending, or behind that
    // batch) are stored after it. A failed one leaves the rows as they were.
    void clearLog(int days);

    // Stores the pending rows now, and ends a clean-up under way, waiting for the
    // disk; false when some rows still wait.
    bool flush();
    // Hands the pending rows to the writer now, a refusal's pause cut short, and
    // returns at once: a clean-up under way goes first, the rows are stored after it.
    void submit();
    // Whether a clean-up asked by clearLog() has not answered yet.
    bool isClearing() const { return m_clearing; }
    // Hands the pending rows to the writer now, without waiting for the disk;
    // `then` comes once they are stored (or kept on disk, refused), at once when
    // none is pending, never once `context` is gone.
    void storeThen(QObject *context, std::function<void()> then);
    // Counts the stored rows off the window's thread, for a print of them: their
    // count (-1 when the table cannot be read) and the newest key stored then, to
    // which the printed rows are held. Comes on the window's thread unless
    // `context` is gone.
    void countForPrint(QObject *context, std::function<void(int rows, qint64 upToKey)> counted);

signals:
    // Rows were committed: pendingCount() is what still waits.
    void stored();
    // The clean-up asked by clearLog() has ended, its audit row added; `done` when
    // the rows went, or else why not in the operator's words.
    void cleared(bool done, const QString &problem);

private:
    // Shows the pending rows not shown yet, as one insertion.
    void showPending();
    // The clean-up answered: the log is read afresh, and the clean-up audited.
    void clearFinished(bool done, const QString &problem);
    // The oldest stored rows get their keys; those not shown yet are shown, stored.
    void rowsStored(const QVector<QVariantList> &rows, const QVector<qint64> &keys);
    // Reads the table afresh (rows deleted, or stored by an earlier run's journal)
    // and shows the pending rows again in their places.
    void reload();

    AlarmLogModel *m_model;
    QString m_userName;
    LogRowWriter m_writer;
    // How many of the pending rows, from the oldest, the model shows.
    int m_pendingShown = 0;
    // Names the oldest pending row in the model; the others follow it.
    quint64 m_oldestSerial = 1;
    bool m_clearing = false;
    // The count and the pages of the model's readings.
    ConnectionThread m_countReader;
    ConnectionThread m_pageReader;
};
