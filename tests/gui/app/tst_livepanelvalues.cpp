/*
 * Checks which rows of a property panel a device's heartbeat rewrites, and with what values. Each
 * test builds a small site in memory, binds recording panels to a node of it, changes the device's
 * state row and hands that row to a LiveStatusDisplay. The display reaches the panels through a
 * list of pointers, and the panels' managers signal each changed value back to the recorder. One
 * test compares the keys written with a table, the other reads the resulting texts.
 */
#include "SiteFixture.h"
#include "TestPresentation.h"
#include "TestSupport.h"

#include "base/comms/DataCenter.h"
#include "base/model/MetaTypes.h"
#include "base/model/Node.h"
#include "gui/alerting/AlarmSoundPlayer.h"
#include "gui/app/LiveStatusDisplay.h"
#include "gui/platform/propertybrowser/QtTreePropertyBrowser.h"
#include "gui/properties/PropertySet.h"
#include "gui/properties/VariantManager.h"

#include <QtTest>

#include <memory>

namespace {

// Every key a live refresh may write, each a text row holding a value no refresh
// writes, so that each write shows.
const QStringList liveKeys = {
    "Status", "Duration", "Attempts", "LastTried", "BatteryVoltage", "MainFail", "Tamper",
    "FenceReturnVolt1", "FenceReturnVolt2", "FenceCondition1", "FenceCondition2", "FenceStatus1", "FenceStatus2",
    "FenceOn1", "FenceOn2", "LowVoltageZone1", "LowVoltageZone2", "GateStatus",
    "Relay1", "Relay2", "Relay3", "Relay4", "Relay5", "Relay6", "Relay7", "Relay8",
    "Input1", "Input2", "Input3", "Input4", "Input5", "Input6", "Input7", "Input8"};

// The energizer's own row in the table expects both of these lists, a sector's row just one. A key
// added here must be in liveKeys too: a panel without that property cannot record a write to it.
const QStringList zone1Keys = {"FenceReturnVolt1", "FenceCondition1", "FenceStatus1", "FenceOn1", "LowVoltageZone1"};
const QStringList zone2Keys = {"FenceReturnVolt2", "FenceCondition2", "FenceStatus2", "FenceOn2", "LowVoltageZone2"};

// Drops every request and reports nothing playing, so a heartbeat that asks for an alarm sound
// stays silent in these tests.
class SilentPlayer : public AlarmSoundPlayer
{
public:
    bool isPlaying() const override { return false; }
    QString currentFile() const override { return QString(); }
    void play(const QString &) override {}
};

// A property panel holding every live key, recording the keys written to it.
struct RecordingPanel
{
    RecordingPanel()
    {
        panel.manager = &manager;
        panel.browser = &browser;
        for (const QString &key : liveKeys)
            panel.addProperty(key, QMetaType::QString, QStringLiteral("unset"), true);
        // Connected after the loop, so that filling the rows with "unset" is not recorded as a
        // refresh. The lambda keeps a pointer to this object, which therefore has to stay where it
        // was built.
        QObject::connect(&manager, &QtVariantPropertyManager::valueChanged, &manager,
                         [this](QtProperty *property, const QVariant &) {
                             written << panel.propertyKeys.value(property);
                         });
    }
    VariantManager manager;
    QtTreePropertyBrowser browser;
    PropertySet panel;
    QStringList written;
};

} // namespace

class TestLivePanelValues : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void heartbeatWritesTheBoundElementsKeys_data();
    void heartbeatWritesTheBoundElementsKeys();
    void valuesFollowTheRecord();
};

void TestLivePanelValues::initTestCase()
{
    MetaTypes::registerSiteTreeTypes();
}

void TestLivePanelValues::heartbeatWritesTheBoundElementsKeys_data()
{
    QTest::addColumn<int>("address");  // the device
    QTest::addColumn<int>("child");    // -1 the device itself, else its zone or gate
    QTest::addColumn<QStringList>("keys");

    QStringList energizerKeys = QStringList{"Status", "Duration", "Attempts", "LastTried", "BatteryVoltage",
                                            "MainFail", "Tamper"}
                                + zone1Keys + zone2Keys + QStringList{"GateStatus"};
    QStringList cardKeys{"BatteryVoltage"};
    // Gives Relay1, Input1 up to Relay8, Input8: with the battery voltage 17 keys. Their order is
    // free, as the test sorts both lists.
    for (int n = 1; n <= 8; ++n)
        cardKeys << QStringLiteral("Relay%1").arg(n) << QStringLiteral("Input%1").arg(n);
    QTest::newRow("energizer") << 1 << -1 << energizerKeys;
    QTest::newRow("Sector1") << 1 << 0 << zone1Keys;
    QTest::newRow("Sector2") << 1 << 1 << zone2Keys;
    QTest::newRow("Gate") << 1 << 2 << QStringList{"GateStatus"};
    // Bound to device 2 while heartbeats come for devices 1 and 33 alone, so nothing may be
    // written.
    QTest::newRow("another energizer") << 2 << -1 << QStringList{};
    QTest::newRow("I/O card") << 33 << -1 << cardKeys;
}

// Two panels are bound to the same node, and both must be refreshed. The first panel's keys are
// compared by name, the second's by number only.
void TestLivePanelValues::heartbeatWritesTheBoundElementsKeys()
{
    QFETCH(int, address);
    QFETCH(int, child);
    QFETCH(QStringList, keys);

    TestPresentation presentation;
    DataCenter center;
    Node workspace(QStringLiteral("North"));
    Node states(QStringLiteral("States"));
    const TestSite site(center, workspace, states, QStringLiteral("Site"), 2);
    // An I/O card at its address.
    for (int filler = site.site->childCount(); filler < 33; ++filler) {
        auto *element = new Node(QStringLiteral("IOCard%1").arg(filler + 1), site.site);
        // Addresses count from 1 and filler from 0, so filler 32 becomes the card at address 33
        // and those before it are energizers that only take up places.
        element->type = filler == 32 ? NodeType::IOCard : NodeType::Energizer;
        auto *row = new Node(element->data(0).toString(), site.state);
        row->columns = {element->data(0), 0, 0, QVariant(), 0, QVariant(), 0, QString(), 0, QString()};
        row->twin = element;
        element->twin = row;
    }
    Node *device = site.element(address);
    RecordingPanel first;
    RecordingPanel second;
    first.panel.currentNode = child < 0 ? device : device->child(child);
    second.panel.currentNode = first.panel.currentNode;
    QList<PropertySet *> panels{&first.panel, &second.panel};

    LiveStatusDisplay::Parts parts;
    // The display gets a pointer to the local list, not the panels themselves; list and panels are
    // declared before the display and so outlive it.
    parts.propertySets = &panels;
    LiveStatusDisplay display(parts, std::make_unique<SilentPlayer>());
    Node *row = site.row(1);
    // Columns 7 to 9 exist only once the row holds ten.
    row->columns.resize(10);
    row->setData(7, QStringLiteral("00:00:05"));
    row->setData(8, 3);
    row->setData(9, QStringLiteral("10:11:12 05.03.2026"));
    display.energHearbeat(row, false);
    display.energHearbeat(site.row(33), false);

    QStringList written = first.written;
    written.sort();
    keys.sort();
    // Duplicates survive the sort, so a key whose value changed twice fails here just as a missing
    // or an extra one does.
    QCOMPARE(written, keys);
    QCOMPARE(second.written.size(), first.written.size());
}

// The zones are given opposite states, so that swapped zones or an inverted bit would show. Since
// the rows start as "unset", an expected "false" also proves that the row was written.
void TestLivePanelValues::valuesFollowTheRecord()
{
    TestPresentation presentation;
    DataCenter center;
    Node workspace(QStringLiteral("North"));
    Node states(QStringLiteral("States"));
    const TestSite site(center, workspace, states, QStringLiteral("Site"), 1);
    Node *row = site.row(1);
    row->hasData = true;
    row->columns.resize(10);
    row->outputState = std::vector<unsigned char>(8, 0);
    // Zone 1 on and high, zone 2 off and low; the gate open.
    row->outputState[4] = 0x01;
    row->outputState[3] = 0x01;
    row->deviceData[5] |= 1 << 4;
    RecordingPanel panel;
    panel.panel.currentNode = site.element(1);
    QList<PropertySet *> panels{&panel.panel};
    LiveStatusDisplay::Parts parts;
    parts.propertySets = &panels;
    LiveStatusDisplay display(parts, std::make_unique<SilentPlayer>());
    display.energHearbeat(row, false);

    const auto value = [&](const char *key) {
        // propertyKeys maps a property to its key, so the property is found by a reverse search.
        return panel.manager.value(panel.panel.propertyKeys.key(QString::fromLatin1(key))).toString();
    };
    QCOMPARE(value("FenceOn1"), QStringLiteral("true"));
    QCOMPARE(value("FenceOn2"), QStringLiteral("false"));
    // The check box says "low voltage": the output bit says "high".
    QCOMPARE(value("LowVoltageZone1"), QStringLiteral("false"));
    QCOMPARE(value("LowVoltageZone2"), QStringLiteral("true"));
    QCOMPARE(value("GateStatus"), QStringLiteral("Open"));
}

// The panels hold a widget, the tree browser, so the test needs the application object this macro
// creates.
QTEST_MAIN(TestLivePanelValues)
#include "tst_livepanelvalues.moc"
