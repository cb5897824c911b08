#pragma once

#include "model/Velkor.h"

#include <QObject>
#include <QUuid>
#include <vector>

class ControlUnitAbstract;
class Node;
class QGraphicsScene;

// The registry of the station's control units, one per monitored site, in
// registration order. It owns the units, answers which unit a node, a state row or
// a site uuid belongs to, runs every unit's per-second bookkeeping, and connects,
// disconnects and deletes units in bulk when a workspace changes.
class DataCenter : public QObject
{
    Q_OBJECT

public:
    explicit DataCenter(QObject *parent = nullptr);
    ~DataCenter() override;

    // Takes ownership.
    void addUnit(ControlUnitAbstract *unit);
    // Closes the unit's link, takes its state rows and site node out of their
    // models, deletes the device rows and elements below them, and deletes the
    // unit. The two nodes themselves stay with their owners. A unit that is not
    // registered is left alone.
    void removeUnit(ControlUnitAbstract *unit);
    void removeUnitsOfType(QGraphicsScene *scene, int siteType);
    // Closes and deletes every unit without touching nodes or models: the caller
    // clears the models.
    void clear();
    void connectAll();

    const std::vector<ControlUnitAbstract *> &units() const { return m_units; }
    std::vector<ControlUnitAbstract *> unitsOfType(int siteType) const;
    ControlUnitAbstract *unitBySiteUuid(const QUuid &uuid) const;
    // The unit whose site node is the node or one of its ancestors.
    ControlUnitAbstract *unitOfNode(const Node *node) const;
    // The unit whose state node lists the node among its direct children.
    ControlUnitAbstract *unitOfDevice(const Node *node) const;
    bool alarmSensorModeOf(const Node *node) const;
    // devNo 0 names the site's element, devNo n the element of the device whose
    // state row is the n-th; a workspace uuid names the workspace node of a
    // registered site. Null when nothing matches.
    Node *findNode(const QUuid &siteUuid, int devNo) const;

    // The command's key text; a null string for a number without a key.
    static QString commandName(Velkor::CommandSend command);

public slots:
    // Runs every unit's afterTimer in registration order, skipping units without
    // a state model or whose state model has no rows.
    void afterTimer();

private:
    std::vector<ControlUnitAbstract *> m_units;
};

// The one registry; set by the constructor, cleared by the destructor.
extern DataCenter *theDataCenter;
