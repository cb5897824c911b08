#pragma once

#include "base/vocabulary/Velkor.h"

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QVariant>

class QThread;
class TimerUnit;

// The station's scheduler on a thread of its own, "TimerUnitThread". The unit is
// made without parent (so that it can move), handed to the thread and started by
// the thread's start; its one-second clock runs there. Stopping ends the thread's
// loop and waits for it without a time limit: the unit is deleted inside its thread
// as the thread finishes, so once stop() returns no tick or command can come from it.
// Receivers are connected to unit() between construction and start().
class SchedulerThread : public QObject
{
    Q_OBJECT

public:
    explicit SchedulerThread(QObject *parent = nullptr);
    // Stops first: a running thread is never destroyed.
    ~SchedulerThread() override;

    // Null once the thread has finished.
    TimerUnit *unit() const;
    QThread *workerThread() const { return m_thread; }

    void start();
    // Idempotent; also fine when the thread never started (the unit is then deleted here).
    void stop();

    // A due entry of the weekly schedule, queued from the scheduler's thread: logged
    // in the alarm log and handed to the command router as the station's own.
    void sendDueCommand(QUuid siteUuid, int devNo, Velkor::CommandSend command, const QVariant &value);

signals:
    void writeAlarmLog(QString site, QString source, QString reason, QString message);

private:
    QThread *m_thread;
    QPointer<TimerUnit> m_unit;
};
