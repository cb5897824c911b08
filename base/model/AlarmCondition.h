#pragma once

#include <QColor>
#include <QMetaType>
#include <QString>

// One configured alarm or sensor condition: how a device parameter (kind 0) or a
// taut-wire sensor state (kind 1) is shown, at which level and whether it mails.
struct AlarmCondition
{
    static constexpr qint32 ParameterKind = 0; // deviceParamName is an EnergParam key
    static constexpr qint32 SensorKind = 1;    // deviceParamName is a SensorState key

    qint32 kind = ParameterKind;
    QString deviceParamName;
    QString alarmHumanName;
    qint32 alarmStatus = 0; // AlarmStatus level: OK 0, Warning 1, Critical 2, Failure 3, Tamper 4
    QString alarmStatusName;
    bool active = false;
    bool sendEmail = false;
    QColor alarmColor; // invalid when the condition has no colour

    bool operator==(const AlarmCondition &other) const
    {
        return kind == other.kind && deviceParamName == other.deviceParamName
               && alarmHumanName == other.alarmHumanName && alarmStatus == other.alarmStatus
               && alarmStatusName == other.alarmStatusName && active == other.active
               && sendEmail == other.sendEmail && alarmColor == other.alarmColor;
    }
    bool operator!=(const AlarmCondition &other) const { return !(*this == other); }
};
Q_DECLARE_METATYPE(AlarmCondition)
