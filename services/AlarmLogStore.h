#pragma once

#include "model/AlarmLogModel.h"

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
// as one insertion once committed. Rows the database refuses are kept in memory,
// with the time they happened, and stored with the next burst or after a short
// pause, so that a briefly locked or failing database loses no alarm.
class AlarmLogStore : public QObject
{
    Q_OBJECT

public:
    explicit AlarmLogStore(QObject *parent = nullptr);
    // Stores the rows still waiting.
    ~AlarmLogStore() override;

    AlarmLogModel *model() const { return m_model; }
    int pendingCount() const { return m_pending.size(); }

public slots:
    // Takes one alarm event, stamped now by the station's clock.
    void append(const QString &site, const QString &source, const QString &reason, const QString &message);
    // Stores every waiting row now, in one transaction; false when some still wait.
    bool flush();
    // Reads the whole table again (after rows were deleted behind the model).
    void reload();

private:
    AlarmLogModel *m_model;
    // Oldest first; their keys are not known yet.
    QVector<AlarmLogRow> m_pending;
    QTimer m_flushTimer;
    bool m_failing = false;
};
