/*
 * Connects a control unit's log signals to the alarm and voltage logs; unique connections keep a
 * repeated wiring from recording an entry twice.
 */
#include "app/UnitWiring.h"

#include "comms/ControlUnitAbstract.h"
#include "logs/AlarmLogWidget.h"
#include "model/Node.h"

UnitWiring::UnitWiring(AlarmLogWidget *alarmLog)
    : m_alarmLog(alarmLog)
{
}

void UnitWiring::wire(ControlUnitAbstract *unit) const
{
    if (!unit)
        return;
    // A log that is null now is skipped, so the unit must be wired again once it exists.
    if (m_alarmLog)
        QObject::connect(unit, &ControlUnitAbstract::writeAlarmLog, m_alarmLog.data(), &AlarmLogWidget::addRecord,
                         Qt::UniqueConnection);
    if (m_voltageLog)
        QObject::connect(unit, &ControlUnitAbstract::writeVoltageLog, m_voltageLog.data(), &VoltageLog::writeVoltageLog,
                         Qt::UniqueConnection);
}
