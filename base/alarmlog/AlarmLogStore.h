// base/alarmlog: the alarm log, its model, filter and order, stored and read back a
// page at a time by the database, and the answers of the printed reports (the alarm
// log's and any table's).
#pragma once

#include "base/alarmlog/AlarmLogModel.h"
#include "base/database/ConnectionThread.h"
#include "base/logtables/LogRowWriter.h"
#include "base/logtables/LogStamp.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class PendingRows;

// The alarm log's table logAlarm in the application database (default connection):
// shows it in its model, filtered and ordered by the database a page at a time
// (AlarmLogQuery), and stores new alarm events. Events that arrive in one turn of the
// event loop (every device of a site changing at once, a burst of scheduled
// commands) are stored together in one transaction at the end of that turn, one
// synchronous commit per burst instead of one per row, and reach the model as one
// insertion at the end of that turn. Every new row is shown once, whichever path
// stores it; a row the database has not taken yet has no key and is marked so in
// the model. Rows the database refuses wait on disk beside it (LogRowWriter), with
// the time they happened; rows an earlier run kept there are stored off the
// window's thread at the start, and the log is read again once they are in. The
// model's readings (first page and count) run on threads of their own.
class AlarmLogStore : public QObject
{
    Q_OBJECT

public:
    // Rows the model reads from the table at a time.
    static constexpr int pageRows = 1000;

    explicit AlarmLogStore(QObject *parent = nullptr);
    // Stores the rows still waiting; those the database refuses stay on disk.
    ~AlarmLogStore() override;

    AlarmLogModel *model() const { return m_model; }
    int pendingCount() const { return m_writer.waitingCount(); }
    PendingRows *pendingRows() { return m_writer.journal(); }
    // The row shape of logAlarm.
    static RowShape shape();

public slots:
    // Takes one alarm event, stamped now by the station's clock.
    void append(const QString &site, const QString &source, const QString &reason, const QString &message);
    // Stores every waiting row now, in one transaction; false when some still wait.
    bool flush();
    // Shows the rows of this turn and hands every waiting row to the writer now,
    // without waiting for the disk; `then` comes once they are stored (or kept on
    // disk, refused), at once when none waits, never once `context` is gone.
    void storeThen(QObject *context, std::function<void()> then);
    // Reads the first page of the table again (after rows were deleted behind the
    // model, or rows of an earlier run were stored).
    void reload();

private:
    // The end of a turn: shows the new rows and stores them (or keeps them on disk).
    void endOfTurn();
    // Puts the rows of this turn into the model, as one insertion.
    void showNew();
    void rowsStored(const QVector<QVariantList> &rows, const QVector<qint64> &keys);
    void showWaiting();
    AlarmLogRow waitingRow(int index) const;

    AlarmLogModel *m_model;
    LogRowWriter m_writer;
    // How many of the writer's waiting rows, from the oldest, the model shows.
    int m_shown = 0;
    // The serial of the writer's oldest waiting row; the others follow it.
    quint64 m_oldestSerial = 1;
    SecondStamp m_stamp{LogStamp::DayFirst};
    QTimer m_flushTimer;
    // The counts and the first pages of the model's readings, off the window's
    // thread; the page reader, which hands each count to the count reader, goes first.
    ConnectionThread m_countReader;
    ConnectionThread m_pageReader;
};
