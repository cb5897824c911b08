/*
 * Connects a control unit's signals to the alarm log, the voltage log and the live display,
 * skipping a receiver that is not set or already destroyed. The live display's slots depend on the
 * unit's concrete class, which wireLiveDisplay() finds by casting. Receivers have to be set before
 * wire() is called, since setting one later does not reach units already wired.
 */
#include "gui/app/UnitWiring.h"

#include "base/comms/ControlUnitAbstract.h"
#include "base/comms/ControlUnitQX.h"
#include "base/comms/ControlUnitTWNC.h"
#include "base/comms/ControlUnitTWS.h"
#include "base/model/Node.h"
#include "gui/app/LiveStatusDisplay.h"
#include "gui/logs/AlarmLogWidget.h"

UnitWiring::UnitWiring(AlarmLogWidget *alarmLog)
    : m_alarmLog(alarmLog)
{
}

void UnitWiring::wire(ControlUnitAbstract *unit) const
{
    if (!unit)
        return;
    // Qt::UniqueConnection can recognise a repeat only for member-function slots; a lambda here
    // would be connected again on each call.
    if (m_alarmLog)
        QObject::connect(unit, &ControlUnitAbstract::writeAlarmLog, m_alarmLog.data(), &AlarmLogWidget::addRecord,
                         Qt::UniqueConnection);
    if (m_voltageLog)
        QObject::connect(unit, &ControlUnitAbstract::writeVoltageLog, m_voltageLog.data(), &VoltageLog::writeVoltageLog,
                         Qt::UniqueConnection);
    wireLiveDisplay(unit);
}

void UnitWiring::setLiveDisplay(LiveStatusDisplay *display)
{
    // Connections made to an earlier display stay as they are; only units wired after this go to
    // the new one.
    m_liveDisplay = display;
}

void UnitWiring::wireLiveDisplay(ControlUnitAbstract *unit) const
{
    LiveStatusDisplay *display = m_liveDisplay.data();
    if (!display)
        return;
    QObject::connect(unit, &ControlUnitAbstract::linkLost, display, &LiveStatusDisplay::linkLost,
                     Qt::UniqueConnection);
    // A unit of none of these three classes keeps just the linkLost connection above.
    if (auto *energizers = qobject_cast<ControlUnitQX *>(unit)) {
        QObject::connect(energizers, &ControlUnitQX::energHearbeat, display, &LiveStatusDisplay::energHearbeat,
                         Qt::UniqueConnection);
        QObject::connect(unit, &ControlUnitAbstract::tick, display, &LiveStatusDisplay::energTick,
                         Qt::UniqueConnection);
    } else if (auto *sensors = qobject_cast<ControlUnitTWS *>(unit)) {
        QObject::connect(sensors, &TautWireUnit::sensorHearbeat, display, &LiveStatusDisplay::sensorHearbeat,
                         Qt::UniqueConnection);
        QObject::connect(unit, &ControlUnitAbstract::tick, display, &LiveStatusDisplay::twsTick, Qt::UniqueConnection);
    } else if (auto *nodes = qobject_cast<ControlUnitTWNC *>(unit)) {
        // The same TautWireUnit signal as in the branch before, but it goes to a different slot,
        // so the class tested decides which display method gets the heartbeat.
        QObject::connect(nodes, &TautWireUnit::sensorHearbeat, display, &LiveStatusDisplay::twnsHeartbeat,
                         Qt::UniqueConnection);
        QObject::connect(unit, &ControlUnitAbstract::tick, display, &LiveStatusDisplay::twnTick, Qt::UniqueConnection);
    }
}
