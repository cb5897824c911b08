/*
 * Builds the nodes and the unit of a site without a real controller. TestSite makes an element
 * tree and a matching tree of state rows, links each energizer to its row, then hands both site
 * nodes to a unit and registers that with the center.
 */
#include "SiteFixture.h"

#include "base/comms/DataCenter.h"
#include "base/model/Node.h"

AlarmCondition activeCondition(const QString &key, int level, const QColor &colour, bool sendEmail, qint32 kind)
{
    AlarmCondition condition;
    condition.kind = kind;
    condition.deviceParamName = key;
    condition.alarmStatus = level;
    condition.active = true;
    condition.sendEmail = sendEmail;
    condition.alarmColor = colour;
    return condition;
}

TestSiteUnit::TestSiteUnit(Node *site, Node *state, const QUuid &uuid, SiteType type, Node *workspace)
    : ControlUnitAbstract(workspace, nullptr)
    , m_site(site)
    , m_state(state)
    , m_uuid(uuid)
{
    setSiteType(type);
}

void TestSiteUnit::afterTimer()
{
    ++afterTimerCalls;
    // The count is raised first, so a slot called directly by this signal already sees the current
    // call included.
    emit tick(m_state);
}

void TestSiteUnit::attachClient(Client *client)
{
    setClient(client);
    QObject::connect(client, &Client::commStatus, this, &TestSiteUnit::connStatus);
}

TestSite::TestSite(DataCenter &center, Node &workspace, Node &stateRoot, const QString &name, int energizers)
    : site(new Node(name, &workspace))
    , state(new Node(name, &stateRoot))
{
    site->type = NodeType::Stage;
    state->type = NodeType::Stage;
    // Addresses start at 1 and children are added in that order; element() and row() rely on it.
    for (int address = 1; address <= energizers; ++address) {
        const QString caption = QStringLiteral("Energ%1").arg(address);
        auto *energizer = new Node(caption, site);
        energizer->type = NodeType::Energizer;
        (new Node(QStringLiteral("Sector1"), energizer))->type = NodeType::Sector;
        (new Node(QStringLiteral("Sector2"), energizer))->type = NodeType::Sector;
        (new Node(QStringLiteral("Gate"), energizer))->type = NodeType::Gate;
        auto *row = new Node(caption, state);
        row->type = NodeType::DeviceState;
        row->columns = {caption, 0, 0, QVariant(), 0, QVariant(), 0};
        // The link is set on both sides, so either node leads to the other.
        row->twin = energizer;
        energizer->twin = row;
    }
    // The unit comes last because it is given the finished nodes, and it is registered only once
    // they are filled.
    unit = new TestSiteUnit(site, state);
    center.addUnit(unit);
}

Node *TestSite::element(int address) const
{
    // Address 1 is child 0, so valid addresses run from 1 to the number of energizers given to the
    // constructor.
    return site->child(address - 1);
}

Node *TestSite::row(int address) const
{
    return state->child(address - 1);
}
