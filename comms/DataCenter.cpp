#include "comms/DataCenter.h"

#include "comms/ControlUnitAbstract.h"
#include "model/Node.h"

DataCenter *theDataCenter = nullptr;

DataCenter::DataCenter(QObject *parent)
    : QObject(parent)
{
    theDataCenter = this;
}

DataCenter::~DataCenter()
{
    for (ControlUnitAbstract *unit : m_units) {
        unit->blockSignals(true);
        delete unit;
    }
    if (theDataCenter == this)
        theDataCenter = nullptr;
}

void DataCenter::addUnit(ControlUnitAbstract *unit)
{
    m_units.push_back(unit);
}

ControlUnitAbstract *DataCenter::unitBySiteUuid(const QUuid &uuid) const
{
    for (ControlUnitAbstract *unit : m_units) {
        if (unit->siteUuid() == uuid)
            return unit;
    }
    return nullptr;
}

ControlUnitAbstract *DataCenter::unitOfNode(const Node *node) const
{
    if (!node)
        return nullptr;
    for (ControlUnitAbstract *unit : m_units) {
        const Node *site = unit->siteNode();
        for (const Node *n = node; n; n = n->parent()) {
            if (n == site)
                return unit;
        }
    }
    return nullptr;
}

ControlUnitAbstract *DataCenter::unitOfDevice(const Node *node) const
{
    // A direct child of a state node has that node as its parent and is still
    // listed by it; the parent link alone would answer for a detached row.
    if (!node || !node->parent() || node->row() < 0)
        return nullptr;
    for (ControlUnitAbstract *unit : m_units) {
        if (unit->stateNode() == node->parent())
            return unit;
    }
    return nullptr;
}

bool DataCenter::alarmSensorModeOf(const Node *node) const
{
    const ControlUnitAbstract *unit = unitOfDevice(node);
    return unit && unit->alarmSensorMode();
}
