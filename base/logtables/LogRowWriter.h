// base/logtables: how the log tables of the application database take their rows
// (stamped, batched, journalled while refused), are read off the window's thread and
// are cleaned up; the voltage log.
#pragma once

#include "base/logtables/PendingRows.h"
#include "base/logtables/RowShape.h"

#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QVector>

// How every log table of the application database (default connection) takes its
// rows: the owner hands them over oldest first and says when to store; all rows
// waiting then go in one transaction of this writer's own, all or none. A row is
// done only once that transaction has committed: inside a transaction someone else
// holds open on the connection nothing is stored (its rollback would take the rows
// along), and a refused batch is rolled back whole, so that no row is stored twice.
//
// Rows the database refuses wait, kept on disk (PendingRows), and are offered again
// after a pause, never more than once per pause: a locked database costs the event
// loop one short busy wait per pause, not one per burst. While the rows of an
// earlier run are being stored off this thread, new rows wait on disk behind them,
// so that the table keeps its order. A database file deleted or replaced under the
// station (DatabaseFileWatch) takes no row: they all wait on disk.
class LogRowWriter : public QObject
{
    Q_OBJECT

public:
    // `what` names the rows in messages ("alarm log rows"). Starts storing the rows
    // an earlier run left on disk.
    LogRowWriter(const RowShape &shape, const QString &what, QObject *parent = nullptr);
    // Stores what waits when the database takes it; the rest stays on disk.
    ~LogRowWriter() override;

    // Takes a row, its values in the shape's column order; nothing is stored yet.
    void append(const QVariantList &row);
    // Oldest first.
    const QVector<QVariantList> &waitingRows() const { return m_rows; }
    int waitingCount() const { return m_rows.size(); }
    PendingRows *journal() { return &m_journal; }

    // Stores every waiting row now; false when rows still wait.
    bool store();
    // Stores, unless a refusal's pause or the storing of an earlier run's rows is
    // under way: the rows then only join those kept on disk.
    void storeOrKeep();

signals:
    // The oldest rows.size() waiting rows were stored, with these keys; they wait
    // no more. Every row stored is announced here once, whichever call stored it.
    void stored(const QVector<QVariantList> &rows, const QVector<qint64> &keys);
    // Rows of an earlier run reached the table.
    void earlierRowsStored();

private:
    // Rows of an earlier run are still being stored, or a stop at the exit left some
    // in the journal: this run's rows queue behind them on disk.
    bool behindEarlierRows() const;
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
};
