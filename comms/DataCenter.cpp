#include "comms/DataCenter.h"

#include "comms/ControlUnitAbstract.h"
#include "model/Node.h"
#include "model/TreeModel.h"

#include <algorithm>

DataCenter *theDataCenter = nullptr;

DataCenter::DataCenter(QObject *parent)
    : QObject(parent)
{
    theDataCenter = this;
}

DataCenter::~DataCenter()
{
    clear();
    if (theDataCenter == this)
        theDataCenter = nullptr;
}

void DataCenter::addUnit(ControlUnitAbstract *unit)
{
    m_units.push_back(unit);
}

void DataCenter::removeUnit(ControlUnitAbstract *unit)
{
    const auto it = std::find(m_units.begin(), m_units.end(), unit);
    if (!unit || it == m_units.end())
        return;
    unit->blockSignals(true);
    unit->disconnect();
    Node *state = unit->stateNode();
    Node *site = unit->siteNode();
    // Out of the models first, so that views drop the rows before they go.
    if (unit->stateModel)
        unit->stateModel->detachNode(state);
    if (unit->siteModel)
        unit->siteModel->detachNode(site);
    for (Node *node : {state, site}) {
        if (node)
            node->clearChildren();
    }
    m_units.erase(it);
    delete unit;
}

void DataCenter::removeUnitsOfType(QGraphicsScene *scene, int siteType)
{
    for (size_t i = 0; i < m_units.size();) {
        ControlUnitAbstract *unit = m_units[i];
        if (unit->siteType() == siteType && unit->scene() == scene)
            removeUnit(unit); // the next unit moves into place i
        else
            ++i;
    }
}

void DataCenter::clear()
{
    // Taken out first, so that nothing a unit does while it goes finds it here.
    const std::vector<ControlUnitAbstract *> units = std::move(m_units);
    m_units.clear();
    for (ControlUnitAbstract *unit : units) {
        unit->blockSignals(true);
        unit->disconnect();
        delete unit;
    }
}

void DataCenter::connectAll()
{
    for (ControlUnitAbstract *unit : m_units) {
        unit->blockSignals(false);
        unit->connect();
    }
}

std::vector<ControlUnitAbstract *> DataCenter::unitsOfType(int siteType) const
{
    std::vector<ControlUnitAbstract *> matching;
    std::copy_if(m_units.begin(), m_units.end(), std::back_inserter(matching),
                 [siteType](const ControlUnitAbstract *unit) { return unit->siteType() == siteType; });
    return matching;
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

Node *DataCenter::findNode(const QUuid &siteUuid, int devNo) const
{
    ControlUnitAbstract *site = nullptr;
    Node *workspace = nullptr;
    for (ControlUnitAbstract *unit : m_units) {
        if (unit->siteUuid() == siteUuid)
            site = unit;
        Node *parent = unit->siteNode() ? unit->siteNode()->parent() : nullptr;
        // A workspace without a uuid in column 2 reads as the null uuid.
        if (parent && !siteUuid.isNull() && parent->data(2).toUuid() == siteUuid)
            workspace = parent;
    }
    if (!site)
        return workspace;
    if (devNo == 0)
        return site->siteNode();
    const Node *state = site->stateNode();
    const Node *row = state && devNo > 0 ? state->child(devNo - 1) : nullptr;
    return row ? row->twin : nullptr;
}

QString DataCenter::commandName(Velkor::CommandSend command)
{
    return Velkor::valueToKey("CommandSend", int(command));
}

void DataCenter::afterTimer()
{
    // A unit whose state model holds no rows (a workspace being replaced) has
    // nothing to refresh; the units after it still have.
    for (ControlUnitAbstract *unit : m_units) {
        const TreeModel *model = unit->stateModel;
        if (model && model->rootNode() && model->rootNode()->childCount() > 0)
            unit->afterTimer();
    }
}
