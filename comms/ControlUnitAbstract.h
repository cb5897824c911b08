#pragma once

#include <QObject>
#include <QUuid>

class Node;
class QGraphicsScene;

// The control unit of one monitored site: the base of the energizer-controller
// and taut-wire units. The registry (DataCenter) holds the units and finds them by
// site node, state row or site uuid.
class ControlUnitAbstract : public QObject
{
    Q_OBJECT

public:
    ControlUnitAbstract(QGraphicsScene *scene, QObject *parent);

    // The root of the unit's rows in its state model; its children are the site's
    // devices.
    virtual Node *stateNode() = 0;
    // The unit's node in the element tree (the site node).
    virtual Node *siteNode() = 0;
    // The identifier of the site in commands and schedule entries.
    virtual QUuid siteUuid() = 0;

    QGraphicsScene *scene() const { return m_scene; }
    // While set, latched alarms of the site's rows are not shown as critical.
    bool alarmSensorMode() const { return m_alarmSensorMode; }
    void setAlarmSensorMode(bool on) { m_alarmSensorMode = on; }

private:
    QGraphicsScene *m_scene = nullptr;
    bool m_alarmSensorMode = false;
};
