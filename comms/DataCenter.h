#pragma once

#include <QObject>
#include <QUuid>
#include <vector>

class ControlUnitAbstract;
class Node;

// The registry of the station's control units, one per monitored site, in
// registration order. It owns the units and answers which unit a node, a state
// row or a site uuid belongs to.
class DataCenter : public QObject
{
    Q_OBJECT

public:
    explicit DataCenter(QObject *parent = nullptr);
    ~DataCenter() override;

    // Takes ownership.
    void addUnit(ControlUnitAbstract *unit);
    const std::vector<ControlUnitAbstract *> &units() const { return m_units; }

    ControlUnitAbstract *unitBySiteUuid(const QUuid &uuid) const;
    // The unit whose site node is the node or one of its ancestors.
    ControlUnitAbstract *unitOfNode(const Node *node) const;
    // The unit whose state node lists the node among its direct children.
    ControlUnitAbstract *unitOfDevice(const Node *node) const;
    bool alarmSensorModeOf(const Node *node) const;

private:
    std::vector<ControlUnitAbstract *> m_units;
};

extern DataCenter *theDataCenter;
