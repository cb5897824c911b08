/*
 * Checks how a DataCenter finds the unit that belongs to a site UUID, an element node or a device
 * row. Each test starts with a new registry and two empty roots, one for elements and one for
 * state rows, and addSite hangs a further site on them. Units are compared by pointer, so another
 * unit with equal data would not pass.
 */
#include "comms/DataCenter.h"
#include "model/Node.h"
#include "SiteFixture.h"

#include <QtTest>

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
    TestSite addSite(const QString &name) { return TestSite(*m_center, *m_workspace, *m_stateRoot, name, 3); }

    std::unique_ptr<DataCenter> m_center;
    std::unique_ptr<Node> m_workspace;
    std::unique_ptr<Node> m_stateRoot;
};

void TestDataCenter::init()
{
    m_center = std::make_unique<DataCenter>();
    m_workspace = std::make_unique<Node>(QStringLiteral("Workspace"));
    m_stateRoot = std::make_unique<Node>(QStringLiteral("Name"));
}

void TestDataCenter::cleanup()
{
    // The registry goes first, while the nodes its units were built with still exist.
    m_center.reset();
    m_workspace.reset();
    m_stateRoot.reset();
}

void TestDataCenter::globalPointerFollowsTheRegistry()
{
    QCOMPARE(theDataCenter, m_center.get());
    // cleanup() resets the same pointer again, which does nothing once it is empty.
    m_center.reset();
    QCOMPARE(theDataCenter, nullptr);
}

void TestDataCenter::unitBySiteUuid()
{
    const TestSite north = addSite(QStringLiteral("North"));
    const TestSite south = addSite(QStringLiteral("South"));
    // South was added second but is asked for first, so a lookup that just returned the first unit
    // would fail here.
    QCOMPARE(m_center->unitBySiteUuid(south.unit->siteUuid()), south.unit);
    QCOMPARE(m_center->unitBySiteUuid(north.unit->siteUuid()), north.unit);
    QCOMPARE(m_center->unitBySiteUuid(QUuid::createUuid()), nullptr);
    QCOMPARE(m_center->unitBySiteUuid(QUuid()), nullptr);
}

void TestDataCenter::unitOfNodeWalksUpTheTree()
{
    addSite(QStringLiteral("North"));
    const TestSite south = addSite(QStringLiteral("South"));
    // The sector lies two levels below the site node, so the lookup has to climb more than one
    // parent.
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
    const TestSite north = addSite(QStringLiteral("North"));
    const TestSite south = addSite(QStringLiteral("South"));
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
    // takeLast() only drops the pointer from the list, so an answer based on the row's parent
    // alone would still be true.
    QVERIFY(!m_center->alarmSensorModeOf(row));
    // The list no longer holds the row, so the test deletes it itself.
    delete row;
}

void TestDataCenter::firstUnitWins()
{
    const TestSite site = addSite(QStringLiteral("North"));
    // The second unit shares site, state node and UUID with the first, so each lookup below has
    // two candidates. Its sensor mode is on, so a false answer can only come from the first.
    auto *second = new TestSiteUnit(site.site, site.state, site.unit->siteUuid());
    second->setAlarmSensorMode(true);
    m_center->addUnit(second);
    QCOMPARE(m_center->unitBySiteUuid(site.unit->siteUuid()), site.unit);
    QCOMPARE(m_center->unitOfNode(site.site), site.unit);
    QVERIFY(!m_center->alarmSensorModeOf(site.state->child(0)));
    QCOMPARE(m_center->units().size(), size_t(2));
}

QTEST_GUILESS_MAIN(TestDataCenter)
#include "tst_datacenter.moc"
