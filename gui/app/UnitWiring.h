#pragma once

#include "base/logtables/VoltageLog.h"

#include <QPointer>

class AlarmLogWidget;
class ControlUnitAbstract;
class LiveStatusDisplay;

// The one place where a new control unit is connected to the station's receivers,
// whatever made the unit: a site drawn on the map, a unit read from a workspace
// file, a taut-wire unit made in its set-up dialog. Every receiver of a unit's
// signals (live display heartbeats and ticks, alarm log, voltage log, commands) is
// connected here and nowhere else, so that a new receiver reaches every unit.
//
// Receivers are held guarded: a unit wired after a receiver went is still wired to
// the rest.
class UnitWiring
{
public:
    explicit UnitWiring(AlarmLogWidget *alarmLog);

    // Units wired from now on also write their voltage samples and link markers there.
    void setVoltageLog(VoltageLog *voltageLog) { m_voltageLog = voltageLog; }
    // The receiver of the units' heartbeats and ticks.
    void setLiveDisplay(LiveStatusDisplay *display);

    // Connects the unit's alarm-log lines to the alarm log, its voltage readings to
    // the voltage log and its heartbeats and ticks to the live display. Calling it
    // twice for the same unit makes no second connection.
    void wire(ControlUnitAbstract *unit) const;

private:
    void wireLiveDisplay(ControlUnitAbstract *unit) const;

    QPointer<AlarmLogWidget> m_alarmLog;
    QPointer<VoltageLog> m_voltageLog;
    QPointer<LiveStatusDisplay> m_liveDisplay;
};
