#pragma once

#include "VelkorSDK/DeviceData.h"
#include "model/AlarmStateInfo.h"

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <array>

// Turns alarm levels, device parameters and sensor states into what the operator
// sees: level words, the colours, levels and e-mail wishes of the configured alarm
// conditions, gate and sensor states, and the connection-status pictures.
//
// It keeps nothing of its own: every answer comes from the settings' alarm
// conditions at the moment of the call, so an edited list counts at the next
// evaluation. The answers are static, so that nodes built before the one instance
// exists (the sound alarms of the settings) get the defaults of an empty list.
class AlarmVisualizer : public QObject
{
    Q_OBJECT

public:
    explicit AlarmVisualizer(QObject *parent = nullptr);
    ~AlarmVisualizer() override;

    // The configured look of every energizer parameter, resolved in one pass over
    // the conditions in force when it is made. Evaluations that ask about many
    // parameters use it instead of one search of the list per question.
    class EnergizerLooks
    {
    public:
        EnergizerLooks();
        int alarmStatus(int param) const;
        QColor alarmColor(int param) const;
        bool sendsEmail(int param) const;

    private:
        struct Look
        {
            bool configured = false; // an active condition names the parameter
            int level = 0;
            QColor color;
            bool email = false;
        };
        const Look *look(int param) const;

        std::array<Look, 86> m_looks; // one per EnergParam value
    };

    static int energParamFromKey(const QString &key);
    static int sensorStateFromKey(const QString &key);

    static QString statusText(int level);
    static QPixmap statusPixmap(int code);
    static QIcon statusIcon(int code);

    static int alarmStatus(int param);
    static QColor alarmColor(int param);
    static bool sendsEmail(int param);
    static int sensorAlarmStatus(int state);
    static QColor sensorColor(int state);

    static AlarmStateInfo sensorStateInfo(int state);
    static AlarmStateInfo gateState(const DeviceData &record, int layout);
    static AlarmStateInfo tautWireSummary(const DeviceData &record);
    static AlarmStateInfo okStateInfo();
    static bool recordHasData(const DeviceData &record);
};

extern AlarmVisualizer *theAlarmVisualizer;
