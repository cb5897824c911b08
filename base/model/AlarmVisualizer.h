#pragma once

#include "base/model/AlarmCondition.h"
#include "base/model/AlarmStateInfo.h"
#include "base/sdk/DeviceData.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <array>
#include <functional>

class Node;

// Turns alarm levels, device parameters and sensor states into what the operator
// sees: level words, the colours, levels and e-mail wishes of the configured alarm
// conditions, gate and sensor states, and the connection-status pictures.
//
// It keeps nothing of its own: every answer comes from the alarm conditions in
// force at the moment of the call, so an edited list counts at the next
// evaluation. Its owner says where they come from (the settings, in the station),
// and who knows whether a site runs in alarm-sensor mode (the registry of the
// units): the presentation sits below both. The answers are static, so that nodes
// built before the one instance exists (the sound alarms of the settings) get the
// defaults: an empty list, and no site in alarm-sensor mode.
class AlarmVisualizer : public QObject
{
    Q_OBJECT

public:
    explicit AlarmVisualizer(QObject *parent = nullptr);
    ~AlarmVisualizer() override;

    // The alarm and sensor conditions in force, alarm conditions first: the list the
    // settings hold, looked at where it lies (every record and tick asks), null for
    // none. Without a source, no condition is in force.
    using ConditionSource = std::function<const QList<AlarmCondition> *()>;
    void setConditionSource(ConditionSource source);
    // Whether the site of a state row runs in alarm-sensor mode, in which a latched
    // alarm is not shown; without one, no site does.
    using AlarmSensorModeQuestion = std::function<bool(const Node *row)>;
    void setAlarmSensorModeQuestion(AlarmSensorModeQuestion question);

    // The answers of the one instance; the defaults above while there is none.
    static QList<AlarmCondition> conditionsInForce();
    static bool alarmSensorMode(const Node *row);

    // The configured look of every energizer parameter, resolved in one pass over
    // the conditions in force when it is made. Evaluations that ask about many
    // parameters use it instead of one search of the list per question.
    class EnergizerLooks
    {
    public:
        EnergizerLooks();
        // The looks of the conditions in force, made again only when the list in
        // force is another (any change to it detaches it from the copy kept here):
        // every record and every tick of every device asks.
        static const EnergizerLooks &inForce();
        int alarmStatus(int param) const;
        QColor alarmColor(int param) const;
        bool sendsEmail(int param) const;
        // Another for every set of looks made: what was worked out from one set
        // holds while the set in force has its generation.
        quint64 generation() const { return m_generation; }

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
        quint64 m_generation;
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

private:
    static const QList<AlarmCondition> *conditionList();

    ConditionSource m_conditionSource;
    AlarmSensorModeQuestion m_alarmSensorModeQuestion;
};

// The one alarm presentation; set by the constructor, cleared by the destructor.
extern AlarmVisualizer *theAlarmVisualizer;
