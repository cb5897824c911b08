#include "SiteFixture.h"
#include "WaitLimits.h"
#include "WorkspaceModels.h"
#include "base/comms/ClientQX5.h"
#include "base/comms/ControlUnitTWNC.h"
#include "base/comms/ControlUnitTWS.h"
#include "base/comms/DataCenter.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTcpServer>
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
    void addUnitTakesSoleOwnership();
    void unitsOfType();
    void findNode_data();
    void findNode();
    void commandName_data();
    void commandName();
    void removeUnitsOfTypeTakesAdjacentUnits();
    void removeUnitLeavesStrangersAlone();
    void removedUnitsSensorsLeaveTheirSectors_data();
    void removedUnitsSensorsLeaveTheirSectors();
    void clearClosesQuietly();
    void rowsPutOffGoWithTheirUnit_data();
    void rowsPutOffGoWithTheirUnit();
    void connectAllOpensEveryLink();
    void afterTimerServesEveryUnitInOrder();
    void afterTimerPassesUnitsWithoutRows();
    void afterTimerSpreadsALargeStationOverTurns();
    void afterTimerCountsANodeControllersSensors();

private:
    // A site of three energizers (or as many as asked), its nodes in the two models.
    TestSite addSite(const QString &name, int energizers = 3);
    // A unit of the given type, placed in the given workspace, whose site and state
    // nodes carry two devices, registered after the others.
    TestSiteUnit *addUnit(const QString &name, ControlUnitAbstract::SiteType type, Node *workspace);

    std::unique_ptr<DataCenter> m_center;
    std::unique_ptr<TreeModel> m_siteModel;  // the element tree: one workspace
    std::unique_ptr<TreeModel> m_stateModel; // the sites' state nodes
    Node *m_workspace = nullptr;
    Node *m_stateRoot = nullptr;
};

void TestDataCenter::init()
{
    m_center = std::make_unique<DataCenter>();
    m_siteModel = std::make_unique<TreeModel>();
    m_siteModel->setRootNode(new Node(QStringLiteral("Name")));
    m_workspace = new Node(QStringLiteral("Workspace"), m_siteModel->rootNode());
    m_stateModel = std::make_unique<TreeModel>();
    m_stateRoot = new Node(QStringLiteral("Name"));
    m_stateModel->setRootNode(m_stateRoot);
}

void TestDataCenter::cleanup()
{
    // The units go first; the nodes are the models'.
    m_center.reset();
    m_siteModel.reset();
    m_stateModel.reset();
}

TestSite TestDataCenter::addSite(const QString &name, int energizers)
{
    TestSite site(*m_center, *m_workspace, *m_stateRoot, name, energizers);
    site.unit->siteModel = m_siteModel.get();
    site.unit->stateModel = m_stateModel.get();
    return site;
}

void TestDataCenter::globalPointerFollowsTheRegistry()
{
    QCOMPARE(theDataCenter, m_center.get());
    m_center.reset();
    QCOMPARE(theDataCenter, nullptr);
}

void TestDataCenter::unitBySiteUuid()
{
    const TestSite north = addSite(QStringLiteral("North"));
    const TestSite south = addSite(QStringLiteral("South"));
    QCOMPARE(m_center->unitBySiteUuid(south.unit->siteUuid()), south.unit);
    QCOMPARE(m_center->unitBySiteUuid(north.unit->siteUuid()), north.unit);
    QCOMPARE(m_center->unitBySiteUuid(QUuid::createUuid()), nullptr);
    QCOMPARE(m_center->unitBySiteUuid(QUuid()), nullptr);
}

void TestDataCenter::unitOfNodeWalksUpTheTree()
{
    addSite(QStringLiteral("North"));
    const TestSite south = addSite(QStringLiteral("South"));
    Node *sector = south.site->child(1)->child(0);
    QCOMPARE(m_center->unitOfNode(sector), south.unit);
    QCOMPARE(m_center->unitOfNode(south.site), south.unit);
    QCOMPARE(m_center->unitOfNode(m_workspace), nullptr);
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
    QVERIFY(!m_center->alarmSensorModeOf(row));
    delete row;
}

void TestDataCenter::firstUnitWins()
{
    const TestSite site = addSite(QStringLiteral("North"));
    auto *second = new TestSiteUnit(site.site, site.state, site.unit->siteUuid());
    second->setAlarmSensorMode(true);
    m_center->addUnit(second);
    QCOMPARE(m_center->unitBySiteUuid(site.unit->siteUuid()), site.unit);
    QCOMPARE(m_center->unitOfNode(site.site), site.unit);
    QVERIFY(!m_center->alarmSensorModeOf(site.state->child(0)));
    QCOMPARE(m_center->units().size(), size_t(2));
}

void TestDataCenter::addUnitTakesSoleOwnership()
{
    Node site(QStringLiteral("North"));
    Node state(QStringLiteral("North"));
    // A unit that arrives with a Qt parent: the parent lets go of it.
    auto formerParent = std::make_unique<QObject>();
    auto *unit = new TestSiteUnit(&site, &state);
    unit->setParent(formerParent.get());
    const QPointer<ControlUnitAbstract> watched = unit;

    m_center->addUnit(unit);
    QCOMPARE(unit->parent(), nullptr);
    formerParent.reset();
    QVERIFY(!watched.isNull());

    // Registered once, whatever the caller repeats; a null unit is no unit.
    m_center->addUnit(unit);
    m_center->addUnit(nullptr);
    QCOMPARE(m_center->units(), std::vector<ControlUnitAbstract *>{unit});

    // Only the registry deletes it, once.
    m_center->clear();
    QVERIFY(watched.isNull());
}

TestSiteUnit *TestDataCenter::addUnit(const QString &name, ControlUnitAbstract::SiteType type,
                                      Node *workspace)
{
    auto *site = new Node(name, m_workspace);
    auto *state = new Node(name, m_stateRoot);
    for (int i = 1; i <= 2; ++i) {
        auto *element = new Node(QStringLiteral("%1 device %2").arg(name).arg(i), site);
        auto *row = new Node(element->caption, state);
        element->twin = row;
        row->twin = element;
    }
    auto *unit = new TestSiteUnit(site, state, QUuid::createUuid(), type, workspace);
    unit->siteModel = m_siteModel.get();
    unit->stateModel = m_stateModel.get();
    m_center->addUnit(unit);
    return unit;
}

void TestDataCenter::unitsOfType()
{
    TestSiteUnit *a = addUnit("a", ControlUnitAbstract::QX5, nullptr);
    TestSiteUnit *b = addUnit("b", ControlUnitAbstract::TWNC, nullptr);
    TestSiteUnit *c = addUnit("c", ControlUnitAbstract::QX5, nullptr);
    QCOMPARE(m_center->unitsOfType(ControlUnitAbstract::QX5), (std::vector<ControlUnitAbstract *>{a, c}));
    QCOMPARE(m_center->unitsOfType(ControlUnitAbstract::TWNC), std::vector<ControlUnitAbstract *>{b});
    QVERIFY(m_center->unitsOfType(ControlUnitAbstract::TWS).empty());
    QVERIFY(m_center->unitsOfType(0).empty());
}

void TestDataCenter::findNode_data()
{
    QTest::addColumn<QString>("uuidOf");
    QTest::addColumn<int>("devNo");
    QTest::addColumn<QString>("found");
    QTest::newRow("site") << "South" << 0 << "South";
    QTest::newRow("device") << "South" << 2 << "Energ2";
    QTest::newRow("last device") << "South" << 3 << "Energ3";
    QTest::newRow("beyond the rows") << "South" << 4 << "";
    QTest::newRow("minus one") << "South" << -1 << "";
    QTest::newRow("other site") << "North" << 1 << "Energ1";
    QTest::newRow("workspace") << "Workspace" << 0 << "Workspace";
    QTest::newRow("workspace ignores devNo") << "Workspace" << 7 << "Workspace";
    QTest::newRow("unknown") << "unknown" << 0 << "";
    QTest::newRow("null uuid") << "null" << 0 << "";
}

void TestDataCenter::findNode()
{
    QFETCH(QString, uuidOf);
    QFETCH(int, devNo);
    QFETCH(QString, found);
    const QUuid workspaceUuid = QUuid::createUuid();
    m_workspace->columns = {QStringLiteral("Workspace"), QVariant(), workspaceUuid.toString()};
    const TestSite north = addSite(QStringLiteral("North"));
    const TestSite south = addSite(QStringLiteral("South"));
    // A device row without its element names nothing.
    south.row(3)->twin = nullptr;
    south.element(3)->twin = nullptr;
    if (found == "Energ3")
        found.clear();

    QUuid uuid = QUuid::createUuid();
    if (uuidOf == "North")
        uuid = north.unit->siteUuid();
    else if (uuidOf == "South")
        uuid = south.unit->siteUuid();
    else if (uuidOf == "Workspace")
        uuid = workspaceUuid;
    else if (uuidOf == "null")
        uuid = QUuid();
    Node *node = m_center->findNode(uuid, devNo);
    QCOMPARE(node ? node->caption : QString(), found);
    if (uuidOf == "South" && devNo == 2)
        QCOMPARE(node, south.element(2));
}

void TestDataCenter::commandName_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << "Empty";
    QTest::newRow("18") << 18 << "ActivateRelay3";
    QTest::newRow("24") << 24 << "GlobalEnerg";
    QTest::newRow("30") << 30 << "TWOut4";
    QTest::newRow("31") << 31 << QString();
    QTest::newRow("-1") << -1 << QString();
}

void TestDataCenter::commandName()
{
    QFETCH(int, command);
    QFETCH(QString, name);
    const QString text = DataCenter::commandName(Velkor::CommandSend(command));
    QCOMPARE(text, name);
    QCOMPARE(text.isNull(), name.isNull());
}

void TestDataCenter::removeUnitsOfTypeTakesAdjacentUnits()
{
    // Workspaces are told apart by their root nodes.
    Node tab(QStringLiteral("tab"));
    Node otherTab(QStringLiteral("other tab"));
    TestSiteUnit *first = addUnit("first", ControlUnitAbstract::QX5, &tab);
    TestSiteUnit *second = addUnit("second", ControlUnitAbstract::QX5, &tab);
    TestSiteUnit *sensor = addUnit("sensor", ControlUnitAbstract::TWS, &tab);
    TestSiteUnit *elsewhere = addUnit("elsewhere", ControlUnitAbstract::QX5, &otherTab);
    TestSiteUnit *third = addUnit("third", ControlUnitAbstract::QX5, &tab);
    QAbstractItemModelTester siteTester(m_siteModel.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester stateTester(m_stateModel.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy siteRemovals(m_siteModel.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy stateRemovals(m_stateModel.get(), &QAbstractItemModel::rowsRemoved);
    const QPointer<ControlUnitAbstract> gone[] = {first, second, third};
    // The site and state nodes belong to the map items and the taut-wire units,
    // here to the test.
    std::vector<std::unique_ptr<Node>> detached;
    for (ControlUnitAbstract *unit : {first, second, third}) {
        detached.emplace_back(unit->siteNode());
        detached.emplace_back(unit->stateNode());
    }

    m_center->removeUnitsOfType(&tab, ControlUnitAbstract::QX5);

    for (const QPointer<ControlUnitAbstract> &unit : gone)
        QVERIFY(unit.isNull());
    QCOMPARE(m_center->units(), (std::vector<ControlUnitAbstract *>{sensor, elsewhere}));
    QCOMPARE(siteRemovals.size(), 3);
    QCOMPARE(stateRemovals.size(), 3);
    const QModelIndex workspace = m_siteModel->index(0, 0);
    QCOMPARE(m_siteModel->rowCount(workspace), 2);
    QCOMPARE(m_siteModel->index(0, 0, workspace).data().toString(), QString("sensor"));
    QCOMPARE(m_siteModel->index(1, 0, workspace).data().toString(), QString("elsewhere"));
    QCOMPARE(m_stateModel->rowCount(), 2);
    QCOMPARE(m_stateModel->index(1, 0).data().toString(), QString("elsewhere"));
    // The nodes stay with their owners, without their devices.
    for (const std::unique_ptr<Node> &node : detached)
        QCOMPARE(node->childCount(), 0);
    QCOMPARE(sensor->siteNode()->childCount(), 2);
    QCOMPARE(elsewhere->stateNode()->childCount(), 2);
    QCOMPARE(m_stateModel->rowCount(m_stateModel->index(0, 0)), 2);
}

void TestDataCenter::removeUnitLeavesStrangersAlone()
{
    TestSiteUnit *kept = addUnit("kept", ControlUnitAbstract::QX5, nullptr);
    Node site(QStringLiteral("stranger"));
    Node state(QStringLiteral("stranger"));
    new Node(QStringLiteral("device"), &state);
    TestSiteUnit stranger(&site, &state);
    m_center->removeUnit(&stranger);
    m_center->removeUnit(nullptr);
    QCOMPARE(m_center->units(), std::vector<ControlUnitAbstract *>{kept});
    QCOMPARE(state.childCount(), 1);
    QCOMPARE(kept->stateNode()->childCount(), 2);
}

void TestDataCenter::removedUnitsSensorsLeaveTheirSectors_data()
{
    QTest::addColumn<int>("siteType");
    QTest::newRow("sensor unit") << int(ControlUnitAbstract::TWS);
    QTest::newRow("node controller") << int(ControlUnitAbstract::TWNC);
}

// A taut-wire sector holds the site sensors assigned to it, each pointing at its
// state row. Removing the unit deletes those rows: the sensors must not stay in the
// sector pointing at them.
void TestDataCenter::removedUnitsSensorsLeaveTheirSectors()
{
    QFETCH(int, siteType);
    WorkspaceModels models(QStringLiteral("North"), {"Name", "Status", "Status Ch2", "Workplace", "WorkplaceID"},
                           WorkspaceModels::Checked);
    TautWireUnit *unit = nullptr;
    Node *sensor = nullptr;
    if (siteType == ControlUnitAbstract::TWS) {
        auto *tws = new ControlUnitTWS(models.workspace, nullptr);
        models.attach(*tws);
        tws->buildTree();
        sensor = tws->siteNode()->child(4);
        unit = tws;
    } else {
        auto *twnc = new ControlUnitTWNC(models.workspace, nullptr);
        models.attach(*twnc);
        twnc->buildTree();
        // TW node 2, channel 1, sensor 3.
        sensor = twnc->siteNode()->child(1)->child(0)->child(2);
        unit = twnc;
    }
    m_center->addUnit(unit);
    auto *sector = new Node(QStringLiteral("Sector 1"));
    models.siteModel.insertNode(models.workspace, models.workspace->childCount(), sector);
    models.siteModel.insertNode(sector, 0, sensor);
    auto *label = new Node(QStringLiteral("Label"));
    models.siteModel.insertNode(sector, 1, label);
    QCOMPARE(sector->childCount(), 2);

    m_center->removeUnit(unit);
    QVERIFY(sector->isListed());
    QCOMPARE(sector->children, QVector<Node *>{label});
}

void TestDataCenter::clearClosesQuietly()
{
    QTcpServer peer;
    QVERIFY(peer.listen(QHostAddress::LocalHost));
    TestSiteUnit *unit = addUnit("North", ControlUnitAbstract::QX5, nullptr);
    unit->attachClient(new ClientQX5(0, unit));
    unit->setAddress("127.0.0.1", peer.serverPort());
    unit->connect();
    QVERIFY(peer.waitForNewConnection(5000));
    QTcpSocket *station = peer.nextPendingConnection();
    QTRY_COMPARE_WITH_TIMEOUT(unit->client()->status(), Client::Connected, WaitLimit::linkConnectMs);
    int heard = 0;
    connect(unit, &ControlUnitAbstract::commStatus, this, [&heard] { ++heard; });
    connect(unit, &ControlUnitAbstract::writeVoltageLog, this, [&heard] { ++heard; });
    const QPointer<ControlUnitAbstract> watched = unit;

    m_center->clear();

    QVERIFY(watched.isNull());
    QVERIFY(m_center->units().empty());
    QCOMPARE(heard, 0);
    // The nodes are the caller's.
    QCOMPARE(m_workspace->childCount(), 1);
    QCOMPARE(m_workspace->child(0)->childCount(), 2);
    QTRY_COMPARE(station->state(), QAbstractSocket::UnconnectedState);
    m_center->connectAll();
    QVERIFY(!peer.waitForNewConnection(100));
}

void TestDataCenter::rowsPutOffGoWithTheirUnit_data()
{
    QTest::addColumn<bool>("nodeRowsMade");
    QTest::newRow("node rows put off") << false;
    QTest::newRow("sensor rows put off") << true;
}

// A node controller's trees stay listed in their models when the registry is
// cleared (a workspace goes later); a view that expands one of its rows then must
// make nothing, and must not reach the unit that is gone.
void TestDataCenter::rowsPutOffGoWithTheirUnit()
{
    QFETCH(bool, nodeRowsMade);
    auto *unit = new ControlUnitTWNC(m_workspace, nullptr);
    unit->siteModel = m_siteModel.get();
    unit->stateModel = m_stateModel.get();
    unit->buildTree();
    m_center->addUnit(unit);
    if (nodeRowsMade)
        unit->ensureRows();
    Node *stateRoot = unit->stateNode();
    Node *siteNode = unit->siteNode();
    const int nodes = nodeRowsMade ? ControlUnitTWNC::NodeCount : 0;
    QCOMPARE(stateRoot->childCount(), nodes);
    QVERIFY(siteNode->rowsPending() || stateRoot->child(0)->rowsPending());

    m_center->clear();

    for (TreeModel *model : {m_siteModel.get(), m_stateModel.get()}) {
        const QModelIndex root = model->indexFromNode(model == m_siteModel.get() ? siteNode : stateRoot);
        QVERIFY(root.isValid());
        model->fetchMore(root);
        QCOMPARE(model->rowCount(root), nodes);
        QVERIFY(!model->canFetchMore(root));
        for (int row = 0; row < model->rowCount(root); ++row) {
            const QModelIndex node = model->index(row, 0, root);
            model->fetchMore(node);
            QCOMPARE(model->rowCount(node), 0);
            QVERIFY(!model->canFetchMore(node));
        }
    }
    QAbstractItemModelTester siteTester(m_siteModel.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester stateTester(m_stateModel.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestDataCenter::connectAllOpensEveryLink()
{
    QTcpServer peer;
    QVERIFY(peer.listen(QHostAddress::LocalHost));
    QList<QSignalSpy *> spies;
    for (const char *name : {"North", "South"}) {
        TestSiteUnit *unit = addUnit(name, ControlUnitAbstract::QX5, nullptr);
        unit->attachClient(new ClientQX5(0, unit));
        unit->setAddress("127.0.0.1", peer.serverPort());
        // Units of an opened workspace are registered with their signals blocked.
        unit->blockSignals(true);
        spies << new QSignalSpy(unit, &ControlUnitAbstract::commStatus);
    }
    // Counted from the start: the connections come while the statuses are awaited.
    int opened = 0;
    connect(&peer, &QTcpServer::newConnection, this, [&peer, &opened] {
        while (peer.hasPendingConnections()) {
            peer.nextPendingConnection();
            ++opened;
        }
    });
    m_center->connectAll();
    for (QSignalSpy *spy : spies) {
        // Said by the link's thread, in answer to the message that opens the link.
        QTRY_VERIFY_WITH_TIMEOUT(!spy->isEmpty(), WaitLimit::linkConnectMs);
        QCOMPARE(spy->first().at(0).value<ConStatus>().text, QString("Try to connect"));
    }
    QTRY_COMPARE(opened, 2);
    qDeleteAll(spies);
}

void TestDataCenter::afterTimerServesEveryUnitInOrder()
{
    m_center->afterTimer();
    QList<Node *> order;
    const TestSite north = addSite(QStringLiteral("North"));
    const TestSite south = addSite(QStringLiteral("South"));
    for (const TestSite *site : {&north, &south})
        connect(site->unit, &ControlUnitAbstract::tick, this, [&order](Node *node) { order << node; });
    m_center->afterTimer();
    m_center->afterTimer();
    QCOMPARE(order, (QList<Node *>{north.state, south.state, north.state, south.state}));
    QCOMPARE(north.unit->afterTimerCalls, 2);
}

void TestDataCenter::afterTimerPassesUnitsWithoutRows()
{
    const TestSite first = addSite(QStringLiteral("First"));
    // A sensor site whose state model has no rows yet, and a unit without a
    // state model, registered between two energizer sites.
    TreeModel sensorStates;
    sensorStates.setRootNode(new Node(QStringLiteral("Name")));
    Node sensorSite(QStringLiteral("Sensors"));
    Node sensorState(QStringLiteral("Sensors"));
    auto *sensors = new TestSiteUnit(&sensorSite, &sensorState, QUuid::createUuid(), ControlUnitAbstract::TWS);
    sensors->stateModel = &sensorStates;
    m_center->addUnit(sensors);
    auto *modelless = new TestSiteUnit(&sensorSite, &sensorState);
    m_center->addUnit(modelless);
    const TestSite last = addSite(QStringLiteral("Last"));

    m_center->afterTimer();

    QCOMPARE(first.unit->afterTimerCalls, 1);
    QCOMPARE(sensors->afterTimerCalls, 0);
    QCOMPARE(modelless->afterTimerCalls, 0);
    QCOMPARE(last.unit->afterTimerCalls, 1);

    // Once its model has rows the sensor site is served too.
    sensorStates.insertNode(nullptr, 0, new Node(QStringLiteral("Sensors")));
    m_center->afterTimer();
    QCOMPARE(sensors->afterTimerCalls, 1);
    QCOMPARE(last.unit->afterTimerCalls, 2);
    m_center.reset(); // before the nodes its units point at
}

// A node controller ticks the sensors of its nodes, some two thousand rows: they
// count toward a turn's rows, so that a station of node controllers is spread over
// turns like one of sites, and a click waits for no more than a turn's rows.
void TestDataCenter::afterTimerCountsANodeControllersSensors()
{
    QList<ControlUnitAbstract *> units;
    QList<ControlUnitAbstract *> ticked;
    for (int i = 0; i < 3; ++i) {
        auto *unit = new ControlUnitTWNC(m_workspace, nullptr);
        unit->siteModel = m_siteModel.get();
        unit->stateModel = m_stateModel.get();
        unit->buildTree();
        m_center->addUnit(unit);
        unit->ensureRows();
        for (Node *node : unit->stateNode()->children) {
            node->setEnabled(true);
            node->fetchRows();
        }
        units << unit;
        connect(unit, &ControlUnitAbstract::tick, this, [&ticked, unit] {
            if (ticked.isEmpty() || ticked.last() != unit)
                ticked << unit;
        });
    }
    QVERIFY(2 * (ControlUnitTWNC::NodeCount * ControlUnitTWNC::SensorsPerChannel) > DataCenter::TickSliceRows);

    m_center->afterTimer();
    QCOMPARE(ticked, units.mid(0, 2));
    QTRY_COMPARE(ticked, units);
}

void TestDataCenter::afterTimerSpreadsALargeStationOverTurns()
{
    // Three sites of more than half a slice of rows each: two fill a turn.
    const int energizers = DataCenter::TickSliceRows / 2 + 1;
    const TestSite first = addSite(QStringLiteral("First"), energizers);
    const TestSite second = addSite(QStringLiteral("Second"), energizers);
    const TestSite third = addSite(QStringLiteral("Third"), energizers);
    QList<Node *> order;
    for (const TestSite *site : {&first, &second, &third})
        connect(site->unit, &ControlUnitAbstract::tick, this, [&order](Node *node) { order << node; });
    bool turnEnded = false;
    const auto endOfTurn = [&] {
        turnEnded = false;
        QMetaObject::invokeMethod(this, [&turnEnded] { turnEnded = true; }, Qt::QueuedConnection);
    };

    m_center->afterTimer();
    QCOMPARE(order, (QList<Node *>{first.state, second.state}));
    QTRY_COMPARE(order.size(), 3);
    QCOMPARE(order.last(), third.state);

    // A tick that comes before the last pass ended finishes it first: every unit
    // ticks once per tick, in order.
    order.clear();
    m_center->afterTimer();
    m_center->afterTimer();
    QCOMPARE(order, (QList<Node *>{first.state, second.state, third.state, first.state, second.state}));
    endOfTurn();
    QTRY_VERIFY(turnEnded);
    QCOMPARE(order.size(), 6);
    QCOMPARE(order.last(), third.state);

    // A unit removed while the pass waits for it is passed over. Its nodes are
    // the map item's, here the test's.
    order.clear();
    m_center->afterTimer();
    const std::unique_ptr<Node> thirdSite(third.site);
    const std::unique_ptr<Node> thirdState(third.state);
    m_center->removeUnit(third.unit);
    endOfTurn();
    QTRY_VERIFY(turnEnded);
    QCOMPARE(order, (QList<Node *>{first.state, second.state}));
}

QTEST_MAIN(TestDataCenter)
#include "tst_datacenter.moc"
