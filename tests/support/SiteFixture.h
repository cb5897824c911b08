#pragma once

#include "base/comms/ControlUnitAbstract.h"
#include "base/model/AlarmCondition.h"

#include <QUuid>

class DataCenter;
class Node;

// An active alarm condition of an energizer parameter or, with SensorKind, of a
// sensor state.
AlarmCondition activeCondition(const QString &key, int level, const QColor &colour, bool sendEmail = false,
                               qint32 kind = AlarmCondition::ParameterKind);

// A control unit as the registry sees it: a site node in the element tree, a state
// node whose children are the device rows, and the site's uuid.
// Its per-second bookkeeping counts its calls and emits `tick` with its state node.
class TestSiteUnit : public ControlUnitAbstract
{
public:
    TestSiteUnit(Node *site, Node *state, const QUuid &uuid = QUuid::createUuid(), SiteType type = QX5,
                 Node *workspace = nullptr);
    Node *stateNode() override { return m_state; }
    Node *siteNode() override { return m_site; }
    QUuid siteUuid() override { return m_uuid; }
    void saveXml(QDomDocument &, QDomNode &) override {}
    void afterTimer() override;
    // Takes no command.
    CommandOutcome command(Node *, Velkor::CommandSend, QVariant) override { return CommandOutcome::NotTaken; }

    using ControlUnitAbstract::setAddress;
    // Takes the link and wires its state to the unit, as the concrete units do.
    void attachClient(Client *client);
    // Receivers of commStatus, to see that a listener is connected once.
    int statusReceivers() const { return receivers(SIGNAL(commStatus(ConStatus))); }

    int afterTimerCalls = 0;

private:
    Node *m_site;
    Node *m_state;
    QUuid m_uuid;
};

// One energizer-controller site built as its unit builds it: energizer elements with
// their "Sector1", "Sector2" and "Gate" children under the site node, and their twin
// state rows (columns as the energizer state model has them) under the state node.
// The nodes belong to `workspace` and `stateRoot`, the unit to `center`.
struct TestSite
{
    TestSite(DataCenter &center, Node &workspace, Node &stateRoot, const QString &name, int energizers);

    Node *element(int address) const;
    Node *row(int address) const;

    Node *site;
    Node *state;
    TestSiteUnit *unit;
};
