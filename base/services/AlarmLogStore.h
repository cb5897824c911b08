#pragma once

#include "base/model/AlarmLogModel.h"
#include "base/services/LogStamp.h"
#include "base/services/PendingRows.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

// The alarm log's table logAlarm in the application database (default connection):
// loads every row into its model and stores new alarm events. Events that arrive in
// one turn of the event loop (every device of a site changing at once, a burst of
// scheduled commands) are stored together in one transaction at the end of that
// turn, one synchronous commit per burst instead of one per row, and reach the model
// as one insertion at the end of that turn. Every row is shown at once; a row the database has not taken
// yet has no key and is marked so in the model. Rows the database refuses are kept
// on disk beside it (PendingRows), with the time they happened, and offered again
// after a short pause, never more than once per pause: a locked database costs the
// event loop one short busy wait per pause, not one per burst. Rows kept by an
// earlier run are shown and stored at the start.
class AlarmLogStore : public QObject
{
    Q_OBJECT

public:
    explicit AlarmLogStore(QObject *parent = nullptr);
    // Stores the rows still waiting; those the database refuses stay on disk.
    ~AlarmLogStore() override;

    AlarmLogModel *model() const { return m_model; }
    int pendingCount() const { return m_pending.size(); }
    PendingRows *pendingRows() { return &m_kept; }

public slots:
    // Takes one alarm event, stamped now by the station's clock.
    void append(const QString &site, const QString &source, const QString &reason, const QString &message);
    // Stores every waiting row now, in one transaction; false when some still wait.
    bool flush();
    // Reads the whole table again (after rows were deleted behind the model).
    void reload();

private:
    // The end of a turn: stores the new rows, or only keeps them on disk while the
    // database is being left alone until the next retry.
    void endOfTurn();
    void afterAttempt(int stored);
    // Puts the rows of this turn into the model, as one insertion.
    void showNew();

    AlarmLogModel *m_model;
    // Oldest first, shown in the model without their keys.
    QVector<AlarmLogRow> m_pending;
    // How many of them, from the oldest, the model shows.
    int m_shown = 0;
    PendingRows m_kept;
    SecondStamp m_stamp{LogStamp::DayFirst};
    QTimer m_flushTimer;
    QTimer m_retryTimer;
    bool m_failing = false;
};
