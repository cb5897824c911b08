#include "base/comms/SchedulerThread.h"

#include "base/comms/CommandAction.h"
#include "base/comms/ControlUnitAbstract.h"
#include "base/comms/DataCenter.h"
#include "base/comms/TimerUnit.h"
#include "base/diagnostics/ThreadHandOver.h"
#include "base/model/Node.h"

#include <QThread>

SchedulerThread::SchedulerThread(QObject *parent)
    : QObject(parent)
    , m_thread(new QThread(this))
    , m_unit(new TimerUnit)
{
    m_thread->setObjectName(QStringLiteral("TimerUnitThread"));
    connect(m_thread, &QThread::started, m_unit, &TimerUnit::run);
    connect(m_thread, &QThread::finished, m_unit, &QObject::deleteLater);
    // The unit is deleted on its thread after the thread's loop ended: the thread's
    // last step in our code.
    connect(m_unit, &QObject::destroyed, m_thread, [thread = m_thread] { announceDone(thread); }, Qt::DirectConnection);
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
        waitForEnd(m_thread);
    }
    // A thread that never ran has no loop to delete the unit in.
    delete m_unit;
}

void SchedulerThread::sendDueCommand(QUuid siteUuid, int devNo, Velkor::CommandSend command, const QVariant &value)
{
    ControlUnitAbstract *unit = theDataCenter ? theDataCenter->unitBySiteUuid(siteUuid) : nullptr;
    Node *site = unit ? unit->siteNode() : nullptr;
    if (!site)
        return;
    const QString sending = QStringLiteral("Sending %1").arg(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
    // An entry for the site itself would reach every energizer at once; the
    // schedule only ever switches single devices.
    Node *device = devNo > 0 ? site->child(devNo - 1) : nullptr;
    if (!device) {
        emit writeAlarmLog(site->data(0).toString(), QStringLiteral("Timer"),
                           tr("Not sent: device number %1 names no device of the site").arg(devNo), sending);
        return;
    }
    const QString caption = device->data(0).toString();
    CommandAction action;
    action.siteUuid = siteUuid;
    action.node = device;
    action.command = command;
    action.value = value;
    emit writeAlarmLog(caption, QStringLiteral("Timer"), tr("Triggered, To card %1").arg(caption), sending);
    theDataCenter->scheduledCommandSending(action);
}
