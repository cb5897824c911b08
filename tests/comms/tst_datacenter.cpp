#include "comms/ControlUnitAbstract.h"
#include "comms/DataCenter.h"
#include "model/Node.h"

#include <QtTest>

namespace {

// A site as the registry sees it: a site node in the element tree and a state node
// whose children are the device rows.
class SiteUnit : public ControlUnitAbstract
{
public:
    SiteUnit(Node *site, Node *state, const QUuid &uuid)
        : ControlUnitAbstract(nullptr, nullptr)
        , m_site(site)
        , m_state(state)
        , m_uuid(uuid)
    {
    }
    Node *stateNode() override { return m_state; }
    Node *siteNode() override { return m_site; }
    QUuid siteUuid() override { return m_uuid; }

private:
    Node *m_site;
    Node *m_state;
    QUuid m_uuid;
};

} // namespace

class TestDataCenter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void globalPointerFollowsTheRegistry();
    void unitBySiteUuid();
    void unitOfNodeWalksUpTheTree();
    void alarmSensorModeOfDirectChildrenOnly();
    void firstUnitWins();

private:
    struct Site
    {
        Node *site;
        Node *state;
        SiteUnit *unit;
    };
    Site addSite(const QString &name);

    std::unique_ptr<DataCenter> m_center;
    std::unique_ptr<Node> m_workspace;
    std::unique_ptr<Node> m_stateRoot;
};

TestDataCenter::Site TestDataCenter::addSite(const QString &name)
{
    auto *site = new Node(name, m_workspace.get());
    site->type = NodeType::Stage;
    auto *state = new Node(name, m_stateRoot.get());
    state->type = NodeType::Stage;
    for (int i = 1; i <= 3; ++i) {
        auto *element = new Node(QStringLiteral("Energ%1").arg(i), site);
        element->type = NodeType::Energizer;
        new Node(QStringLiteral("Sector1"), element);
        auto *row = new Node(QStringLiteral("Energ%1").arg(i), state);
        row->type = NodeType::DeviceState;
        row->twin = element;
        element->twin = row;
    }
    auto *unit = new SiteUnit(site, state, QUuid::createUuid());
    m_center->addUnit(unit);
    return {site, state, unit};
}

void TestDataCenter::init()
{
    m_center = std::make_unique<DataCenter>();
    m_workspace = std::make_unique<Node>(QStringLiteral("Workspace"));
    m_stateRoot = std::make_unique<Node>(QStringLiteral("Name"));
}

void TestDataCenter::cleanup()
{
    m_center.reset();
    m_workspace.reset();
    m_stateRoot.reset();
}

void TestDataCenter::globalPointerFollowsTheRegistry()
{
    QCOMPARE(theDataCenter, m_center.get());
    m_center.reset();
    QCOMPARE(theDataCenter, nullptr);
}

void TestDataCenter::unitBySiteUuid()
{
    const Site north = addSite(QStringLiteral("North"));
    const Site south = addSite(QStringLiteral("South"));
    QCOMPARE(m_center->unitBySiteUuid(south.unit->siteUuid()), south.unit);
    QCOMPARE(m_center->unitBySiteUuid(north.unit->siteUuid()), north.unit);
    QCOMPARE(m_center->unitBySiteUuid(QUuid::createUuid()), nullptr);
    QCOMPARE(m_center->unitBySiteUuid(QUuid()), nullptr);
}

void TestDataCenter::unitOfNodeWalksUpTheTree()
{
    addSite(QStringLiteral("North"));
    const Site south = addSite(QStringLiteral("South"));
    Node *sector = south.site->child(1)->child(0);
    QCOMPARE(m_center->unitOfNode(sector), south.unit);
    QCOMPARE(m_center->unitOfNode(south.site), south.unit);
    QCOMPARE(m_center->unitOfNode(m_workspace.get()), nullptr);
    QCOMPARE(m_center->unitOfNode(nullptr), nullptr);
    // A state row is not in the element tree.
    QCOMPARE(m_center->unitOfNode(south.state->child(0)), nullptr);
}

void TestDataCenter::alarmSensorModeOfDirectChildrenOnly()
{
    const Site north = addSite(QStringLiteral("North"));
    const Site south = addSite(QStringLiteral("South"));
    south.unit->setAlarmSensorMode(true);

    QVERIFY(m_center->alarmSensorModeOf(south.state->child(2)));
    QVERIFY(!m_center->alarmSensorModeOf(north.state->child(2)));
    QVERIFY(!m_center->alarmSensorModeOf(south.state)); // the state node itself
    QVERIFY(!m_center->alarmSensorModeOf(south.site->child(0))); // an element, not a row
    QVERIFY(!m_center->alarmSensorModeOf(nullptr));
    QCOMPARE(m_center->unitOfDevice(south.state->child(0)), south.unit);

    // A grandchild of the state node belongs to no unit.
    auto *grandChild = new Node(QStringLiteral("channel"), south.state->child(0));
    QVERIFY(!m_center->alarmSensorModeOf(grandChild));

    // A row taken out of its state node no longer answers.
    Node *row = south.state->children.takeLast();
    QVERIFY(!m_center->alarmSensorModeOf(row));
    delete row;
}

void TestDataCenter::firstUnitWins()
{
    const Site site = addSite(QStringLiteral("North"));
    auto *second = new SiteUnit(site.site, site.state, site.unit->siteUuid());
    second->setAlarmSensorMode(true);
    m_center->addUnit(second);
    QCOMPARE(m_center->unitBySiteUuid(site.unit->siteUuid()), site.unit);
    QCOMPARE(m_center->unitOfNode(site.site), site.unit);
    QVERIFY(!m_center->alarmSensorModeOf(site.state->child(0)));
    QCOMPARE(m_center->units().size(), size_t(2));
}

QTEST_GUILESS_MAIN(TestDataCenter)
#include "tst_datacenter.moc"
