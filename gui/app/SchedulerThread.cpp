/*
 * Runs a TimerUnit on a thread of its own: the thread's start calls the unit's run(), and
 * destruction goes through stop().
 */
#include "gui/app/SchedulerThread.h"

#include "base/comms/TimerUnit.h"

#include <QThread>

SchedulerThread::SchedulerThread(QObject *parent)
    : QObject(parent)
    , m_thread(new QThread(this))
    , m_unit(new TimerUnit)
{
    m_thread->setObjectName(QStringLiteral("TimerUnitThread"));
    connect(m_thread, &QThread::started, m_unit, &TimerUnit::run);
    connect(m_thread, &QThread::finished, m_unit, &QObject::deleteLater);
    // The connections above pick the thread at emission, so run() lands on the new thread although
    // connected before this move.
    m_unit->moveToThread(m_thread);
}

SchedulerThread::~SchedulerThread()
{
    stop();
}

TimerUnit *SchedulerThread::unit() const
{
    return m_unit;
}

void SchedulerThread::start()
{
    m_thread->start(QThread::InheritPriority);
}

void SchedulerThread::stop()
{
    if (m_thread->isRunning()) {
        m_thread->quit();
        m_thread->wait();
    }
    // A thread that never ran has no loop to delete the unit in.
    delete m_unit;
}
