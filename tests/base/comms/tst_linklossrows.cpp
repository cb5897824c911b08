#include "base/comms/ControlUnitQX.h"
#include "base/comms/ControlUnitTWNC.h"
#include "base/comms/ControlUnitTWS.h"
#include "base/model/AlarmStatesProxyModel.h"
#include "base/model/Node.h"
#include "base/model/SensorStatesProxyModel.h"

#include "ControllerSimulator.h"
#include "EnergizerWorkspace.h"
#include "TestSupport.h"
#include "UnitSite.h"

#include <QDomDocument>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QtTest>

#include <memory>

namespace {

using Velkor::SensorState;

// Every signal of a model that tells its views to lay their rows out again.
struct LayoutSpies
{
    explicit LayoutSpies(QAbstractItemModel *model)
        : layouts(model, &QAbstractItemModel::layoutChanged)
        , resets(model, &QAbstractItemModel::modelReset)
        , inserts(model, &QAbstractItemModel::rowsInserted)
        , removals(model, &QAbstractItemModel::rowsRemoved)
    {
    }
    int count() const { return layouts.count() + resets.count() + inserts.count() + removals.count(); }

    QSignalSpy layouts;
    QSignalSpy resets;
    QSignalSpy inserts;
    QSignalSpy removals;
};

// A unit of each kind against its own simulated controller, its rows in a state
// model under the filter its state panel uses, until its link is up and its rows
// hold the controller's reports.
class LinkedUnit
{
public:
    virtual ~LinkedUnit() = default;
    virtual ControlUnitAbstract &unit() = 0;
    virtual TreeModel &states() = 0;
    virtual bool reported() = 0;
    virtual bool reset() = 0;
    virtual ControllerSimulator &simulator() = 0;
    QSortFilterProxyModel &panelFilter() { return *m_filter; }

protected:
    void filterWith(QSortFilterProxyModel *filter)
    {
        m_filter.reset(filter);
        m_filter->setSourceModel(&states());
    }

private:
    std::unique_ptr<QSortFilterProxyModel> m_filter;
};

class EnergizerController : public LinkedUnit
{
public:
    EnergizerController()
    {
        m_unit = m_workspace.addSite(m_simulator, Addresses);
        filterWith(new AlarmStatesProxyModel);
        m_unit->connect();
    }
    ControlUnitAbstract &unit() override { return *m_unit; }
    TreeModel &states() override { return m_workspace.stateModel; }
    // The first sweep has settled: every enabled row holds its report, and no later
    // read of that sweep shows a row for the first time.
    bool reported() override
    {
        if (!m_unit->isDataValid())
            return false;
        for (int address : Addresses)
            if (!m_unit->stateNode()->child(address - 1)->hasData)
                return false;
        return true;
    }
    bool reset() override { return !m_unit->stateNode()->child(0)->hasData; }
    ControllerSimulator &simulator() override { return m_simulator; }

private:
    // Two energizers and the first I/O card of the simulator's site.
    static inline const QList<int> Addresses{1, 2, 33};
    ControllerSimulator m_simulator{QStringList()};
    EnergizerWorkspace m_workspace;
    ControlUnitQX *m_unit = nullptr;
};

class SensorUnit : public LinkedUnit
{
public:
    SensorUnit()
    {
        QDomDocument document;
        m_site.unit.loadXml(TestSupport::parseElement(
            document, QStringLiteral("<TWSensors IP='127.0.0.1' Port='%1' name='Fence' enabled='1'>"
                                     "<Sensor name='A' enabled='1'/><Sensor name='B' enabled='1'/></TWSensors>")
                          .arg(m_simulator.port())));
        filterWith(new SensorStatesProxyModel);
        m_site.unit.connect();
    }
    ControlUnitAbstract &unit() override { return m_site.unit; }
    TreeModel &states() override { return m_site.models.stateModel; }
    bool reported() override { return shown(1) == SensorState::Ready; }
    bool reset() override { return shown(1) == SensorState::Inactive; }
    ControllerSimulator &simulator() override { return m_simulator; }

private:
    SensorState shown(int column) { return m_site.unit.stateNode()->child(1)->data(column).value<SensorState>(); }

    ControllerSimulator m_simulator{{"--kind", "tws", "--push-ms", "0", "--sensors", "2"}};
    UnitSite<ControlUnitTWS> m_site{{"Name", "Status", "Workplace", "WorkplaceID"}, WorkspaceModels::Unchecked};
};

class NodeController : public LinkedUnit
{
public:
    NodeController()
    {
        QDomDocument document;
        m_site.unit.loadXml(TestSupport::parseElement(
            document, QStringLiteral("<TWNC IP='127.0.0.1' Port='%1' name='Yard' enabled='1'>"
                                     "<TWN id='1' enabled='1'/><TWN id='2' enabled='1'/><TWN id='3' enabled='1'/>"
                                     "</TWNC>")
                          .arg(m_simulator.port())));
        // Every row built, as a file naming every sensor or a panel showing them all does.
        for (Node *node : m_site.unit.stateNode()->children)
            node->fetchRows();
        filterWith(new SensorStatesProxyModel);
        m_site.unit.connect();
    }
    ControlUnitAbstract &unit() override { return m_site.unit; }
    TreeModel &states() override { return m_site.models.stateModel; }
    bool reported() override { return shown(2) == SensorState::Ready; }
    bool reset() override { return shown(2) == SensorState::Inactive; }
    ControllerSimulator &simulator() override { return m_simulator; }

private:
    SensorState shown(int channel)
    {
        return m_site.unit.stateNode()->child(2)->child(1)->data(channel).value<SensorState>();
    }

    ControllerSimulator m_simulator{
        {"--kind", "twnc", "--push-ms", "0", "--nodes", "3", "--channel-sensors", "2"}};
    UnitSite<ControlUnitTWNC> m_site{{"Name", "Status Ch1", "Status Ch2", "Workplace", "WorkplaceID"},
                                      WorkspaceModels::Unchecked};
};

} // namespace

using UnitMaker = std::function<LinkedUnit *()>;
Q_DECLARE_METATYPE(UnitMaker)

class TestLinkLossRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lostLinkShowsItsRowsInRanges_data();
    void lostLinkShowsItsRowsInRanges();
};

void TestLinkLossRows::initTestCase()
{
    QVERIFY(ControllerSimulator::isBuilt());
}

void TestLinkLossRows::lostLinkShowsItsRowsInRanges_data()
{
    QTest::addColumn<UnitMaker>("makeUnit");
    QTest::addColumn<int>("ranges");
    // The site's 63 rows; the sensor unit's two reported rows; each reporting node's
    // rows, then the node rows, which show their sensors' state, as one range.
    QTest::newRow("energizer controller") << UnitMaker([] { return new EnergizerController; }) << 1;
    QTest::newRow("taut-wire sensor unit") << UnitMaker([] { return new SensorUnit; }) << 1;
    QTest::newRow("node controller") << UnitMaker([] { return new NodeController; }) << 4;
}

// A controller that drops its link: the unit shows every row it reset in one ranged
// change per parent, and neither its model nor its state panel's filter tells the
// views to lay their rows out again: their work does not grow with the rows shown.
void TestLinkLossRows::lostLinkShowsItsRowsInRanges()
{
    QFETCH(UnitMaker, makeUnit);
    QFETCH(int, ranges);
    const std::unique_ptr<LinkedUnit> linked(makeUnit());
    QTRY_VERIFY_WITH_TIMEOUT(linked->reported(), 30000);
    QSignalSpy changes(&linked->states(), &QAbstractItemModel::dataChanged);
    const LayoutSpies model(&linked->states());
    const LayoutSpies panel(&linked->panelFilter());
    QSignalSpy lost(&linked->unit(), &ControlUnitAbstract::comBreaked);

    linked->simulator().run(QStringLiteral("drop"));
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 30000);

    QVERIFY(linked->reset());
    // The unit's own row (at the top) may show the loss too, as one row.
    int rowRanges = 0;
    for (const QList<QVariant> &change : qAsConst(changes)) {
        const QModelIndex topLeft = change.at(0).toModelIndex();
        const QModelIndex bottomRight = change.at(1).toModelIndex();
        QCOMPARE(topLeft.parent(), bottomRight.parent());
        if (!topLeft.parent().isValid() && topLeft.row() == bottomRight.row())
            continue;
        QVERIFY(bottomRight.row() > topLeft.row());
        ++rowRanges;
    }
    QVERIFY(changes.count() <= rowRanges + 1);
    QCOMPARE(rowRanges, ranges);
    QCOMPARE(model.count(), 0);
    QCOMPARE(panel.count(), 0);
}

QTEST_MAIN(TestLinkLossRows)
#include "tst_linklossrows.moc"
