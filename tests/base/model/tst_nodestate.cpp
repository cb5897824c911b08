/*
 * Drives the evaluation of a single device-state row: bits are set in its raw record, one of the
 * node's state methods is asked, and the level, texts, colours, e-mail flag and latches that
 * result are compared. init() builds a site with one energizer before each test function and each
 * data row and keeps pointers to its unit, element and state row; cleanup() drops it all again.
 * The answers depend on the condition table in m_presentation as much as on the record, so several
 * tests change a copy of the standard table and install it before they evaluate.
 */
#include "SiteFixture.h"
#include "TestPresentation.h"
#include "base/comms/DataCenter.h"
#include "base/model/AlarmStatus.h"
#include "base/model/Node.h"
#include "base/vocabulary/Velkor.h"

#include <QtTest>

namespace {

// Colours that tell the conditions apart.
const QColor okColour(0, 200, 0);
const QColor panicColour(255, 0, 255);
const QColor serviceColour(10, 20, 30);
const QColor mainsColour(40, 50, 60);
const QColor commsColour(70, 80, 90);
const QColor tamperColour(100, 110, 120);
const QColor alarm1Colour(250, 10, 10);
const QColor alarm2Colour(240, 20, 20);
const QColor check1Colour(130, 140, 150);
const QColor bad1Colour(160, 170, 180);
const QColor gateColour(190, 200, 210);
const QColor gateHistoryColour(220, 230, 240);
const QColor off1Colour(1, 2, 3);
const QColor off2Colour(4, 5, 6);
const QColor lo1Colour(7, 8, 9);
const QColor lo2Colour(11, 12, 13);

QList<AlarmCondition> standardConditions()
{
    // Tests address entries by position: 4 is ECommsFail, 6 is TmprSw and 14 is FenceOnOff_1, so a
    // new entry belongs at the end. The second argument is the level and the optional fourth the
    // e-mail flag. FenceChk_2 has no entry; zoneOffWithLatch() adds one itself.
    return {activeCondition("StateIsOK", 0, okColour),
            activeCondition("Panic", 2, panicColour, true),
            activeCondition("Service", 1, serviceColour),
            activeCondition("MainsFail", 3, mainsColour, true),
            activeCondition("ECommsFail", 3, commsColour, true),
            activeCondition("SyncLoss", 1, Qt::yellow),
            activeCondition("TmprSw", 4, tamperColour, true),
            activeCondition("FenceAlarm_1", 2, alarm1Colour),
            activeCondition("FenceAlarm_2", 2, alarm2Colour),
            activeCondition("FenceChk_1", 1, check1Colour),
            activeCondition("FenceStatus_1", 1, bad1Colour),
            activeCondition("FenceStatus_2", 1, bad1Colour),
            activeCondition("GateAlarm", 1, gateColour),
            activeCondition("GateAlarmHsty", 1, gateHistoryColour),
            activeCondition("FenceOnOff_1", 0, off1Colour),
            activeCondition("FenceOnOff_2", 0, off2Colour),
            activeCondition("ZoneHiLo_1", 1, lo1Colour),
            activeCondition("ZoneHiLo_2", 1, lo2Colour)};
}

// Record bytes of the plain layout.
enum Bit : int {
    // The byte index sits above the low eight bits, the bit number within them. FenceAlarm1 is 12
    // << 8 | 7 = 3079, which set() takes apart as byte 12 and mask 0x80. Zone 2's bits lie seven
    // bytes after zone 1's: 12 becomes 19 and 13 becomes 20.
    MainsFail = 4 << 8 | 0,
    TmprSw = 4 << 8 | 2,
    GateAlarm = 5 << 8 | 0,
    GateAlarmHsty = 5 << 8 | 4,
    ECommsFail = 5 << 8 | 5,
    Panic = 6 << 8 | 2,
    SyncLoss = 8 << 8 | 4,
    Service = 8 << 8 | 7,
    FenceChk1 = 12 << 8 | 6,
    FenceAlarm1 = 12 << 8 | 7,
    FenceAlarmHsty1 = 13 << 8 | 6,
    Zone1On = 13 << 8 | 7,
    ZoneLo1 = 13 << 8 | 0,
    FenceAlarm2 = 19 << 8 | 7,
    FenceAlarmHsty2 = 20 << 8 | 6,
    Zone2On = 20 << 8 | 7,
    ZoneLo2 = 20 << 8 | 0,
};

} // namespace

// Qt Test runs the private slots in the order of their declaration, except init(), cleanup() and
// the _data() slots, which it calls around the tests. A slot named like a test with _data appended
// supplies that test's rows.
class TestNodeState : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowWithoutData();
    void allOnHigh();
    void storedFailureUsesMainsFail();
    void statusTextExample();
    void captionsFromTheTwin();
    void missingTwinUsesDefaultCaptions();
    void criticalLatchesAndPaintsFenceAlarm();
    void criticalInAlarmSensorMode();
    void commsFailEndsTheEvaluation();
    void commsFailBelowCurrentLevelIsText();
    void bothZonesOffWithTamper();
    void bothZonesOffWithoutTamper_data();
    void bothZonesOffWithoutTamper();
    void conditionsOfAbsentParametersSendNoEmail();
    void emailOfApplyingParameter();
    void fenceStatusBad();
    void gateAlarmHistoryOnlyCompetes();
    void noConditionsGiveTextsAtLevelZero();
    void zoneStates_data();
    void zoneStates();
    void zoneOffWithLatch();
    void gateStateStoresColour();
    void setStatusOk();
    void energizerOutputBits_data();
    void energizerOutputBits();
    void ioCardOutputBits_data();
    void ioCardOutputBits();
    void detectTypeRewritesTheR40Bit();
    void askedAgainAfterAnInputChanged_data();
    void askedAgainAfterAnInputChanged();
    void ioCardParams();

private:
    void set(std::initializer_list<Bit> bits);

    std::unique_ptr<TestPresentation> m_presentation;
    std::unique_ptr<DataCenter> m_center;
    std::unique_ptr<Node> m_workspace;
    std::unique_ptr<Node> m_stateRoot;
    // Plain pointers into what init() built, good only until cleanup().
    TestSiteUnit *m_unit = nullptr;
    Node *m_element = nullptr;
    Node *m_row = nullptr;
};

void TestNodeState::init()
{
    m_presentation = std::make_unique<TestPresentation>();
    m_presentation->alarmConditions = standardConditions();
    m_center = std::make_unique<DataCenter>();
    // The site's alarm-sensor mode as the station answers it: from the registry.
    m_presentation->visualizer.setAlarmSensorModeQuestion(
        [center = m_center.get()](const Node *row) { return center->alarmSensorModeOf(row); });
    m_workspace = std::make_unique<Node>(QStringLiteral("Workspace"));
    m_stateRoot = std::make_unique<Node>(QStringLiteral("Name"));

    // The TestSite is a local and gone when init() returns. The three pointers are taken from it
    // here because the tests go on using what they point to.
    const TestSite site(*m_center, *m_workspace, *m_stateRoot, QStringLiteral("North"), 1);
    m_element = site.element(1);
    m_row = site.row(1);
    // Without this flag updateEnergizerStatus() answers Off and ignores the record, as
    // rowWithoutData() shows.
    m_row->hasData = true;
    m_unit = site.unit;
}

// Runs after a failed test too, so a comparison that returns early leaves nothing behind for the
// next one.
void TestNodeState::cleanup()
{
    m_center.reset();
    m_workspace.reset();
    m_stateRoot.reset();
    m_presentation.reset();
}

// Every row starts from the same record: Panic, both zones on, zone 2 low. The change column names
// the one input altered before the row is asked again; an empty change matches no branch and
// checks that repetition alone alters nothing.
void TestNodeState::askedAgainAfterAnInputChanged_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("level");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("text");
    const QColor otherAlarmColour(1, 99, 1);
    QTest::newRow("nothing") << "" << int(AlarmStatus::Critical) << alarm1Colour << "Panic, Sector2: Lo";
    // With Panic gone the highest level left is the 1 of ZoneHiLo_2, so the row falls from
    // Critical to Warning and takes that entry's colour.
    QTest::newRow("record") << "record" << int(AlarmStatus::Warning) << lo2Colour << "Sector2: Lo";
    // The altered entry is FenceAlarm_1, whose colour a critical row takes outside alarm-sensor
    // mode, even though only Panic is set here.
    QTest::newRow("conditions") << "conditions" << int(AlarmStatus::Critical) << otherAlarmColour
                                << "Panic, Sector2: Lo";
    QTest::newRow("sensor mode") << "sensor mode" << int(AlarmStatus::Critical) << panicColour << "Panic, Sector2: Lo";
    QTest::newRow("zone caption") << "caption" << int(AlarmStatus::Critical) << alarm1Colour << "Panic, South: Lo";
    QTest::newRow("latches cleared") << "latches" << int(AlarmStatus::Critical) << alarm1Colour << "Panic, Sector2: Lo";
    QTest::newRow("link reset") << "reset" << int(AlarmStatus::Failure) << commsColour << "";
}

// A row asked for its state again and again, as every record and every tick do,
// answers as a row asked once whatever it read changed in between.
void TestNodeState::askedAgainAfterAnInputChanged()
{
    QFETCH(QString, change);
    QFETCH(int, level);
    QFETCH(QColor, colour);
    QFETCH(QString, text);
    set({Panic, Zone1On, Zone2On, ZoneLo2});
    // The zone and gate states are asked as well, since they store colours and latches in the same
    // node and could disturb the next answer.
    const auto evaluate = [this] {
        const int status = m_row->updateEnergizerStatus();
        m_row->zone1State();
        m_row->zone2State();
        m_row->gateState();
        return status;
    };
    for (int pass = 0; pass < 3; ++pass)
        QCOMPARE(evaluate(), int(AlarmStatus::Critical));

    if (change == QLatin1String("record")) {
        // Panic is byte 6, bit 2, so this clears mask 0x04 and leaves the rest of the byte.
        m_row->deviceData[Panic >> 8] &= ~(1 << (Panic & 0xff));
    } else if (change == QLatin1String("conditions")) {
        QList<AlarmCondition> conditions = standardConditions();
        for (AlarmCondition &condition : conditions) {
            if (condition.deviceParamName == QLatin1String("FenceAlarm_1"))
                condition.alarmColor = QColor(1, 99, 1);
        }
        m_presentation->alarmConditions = conditions;
    } else if (change == QLatin1String("sensor mode")) {
        m_unit->setAlarmSensorMode(true);
    } else if (change == QLatin1String("caption")) {
        m_element->child(1)->setData(0, QStringLiteral("South"));
    } else if (change == QLatin1String("latches")) {
        m_row->clearAlarmLatches();
    } else if (change == QLatin1String("reset")) {
        m_row->reset();
    }
    QCOMPARE(evaluate(), level);
    QCOMPARE(m_row->statusColor, colour);
    QCOMPARE(m_row->statusText, text);
    // A critical state latches again what was cleared.
    if (change == QLatin1String("latches"))
        QVERIFY(m_row->alarmLatched(0));
    QCOMPARE(evaluate(), level);
    QCOMPARE(m_row->statusColor, colour);
}

// Ors the bits in and never clears one, so calls add up within a test. A test that wants a bit
// gone edits deviceData itself.
void TestNodeState::set(std::initializer_list<Bit> bits)
{
    for (Bit bit : bits)
        m_row->deviceData[bit >> 8] |= 1 << (bit & 0xff);
}

void TestNodeState::rowWithoutData()
{
    m_row->hasData = false;
    set({Panic, Zone1On});
    // The stale text shows that the field is cleared and not just left alone. Panic with Zone1On
    // would give Critical and a latch if the record were looked at.
    m_row->statusText = QStringLiteral("old");
    QCOMPARE(m_row->updateEnergizerStatus(), int(AlarmStatus::Off));
    QVERIFY(m_row->statusText.isEmpty());
    QCOMPARE(m_row->statusColor, QColor(85, 255, 255));
    QVERIFY(!m_row->sendEmail);
    QCOMPARE(m_row->alarmLatches, 0u);
}

void TestNodeState::allOnHigh()
{
    set({Zone1On, Zone2On});
    QCOMPARE(m_row->updateEnergizerStatus(), 0);
    QCOMPARE(m_row->statusText, QStringLiteral("All On/Hi"));
    QCOMPARE(m_row->statusColor, okColour);
    QVERIFY(!m_row->sendEmail);
}

void TestNodeState::storedFailureUsesMainsFail()
{
    set({Zone1On, Zone2On});
    // The status stored in column 1 is an input too. The record is quiet and the level comes out
    // as 0, yet colour and e-mail flag are those of the MainsFail entry although the MainsFail bit
    // is clear.
    m_row->setData(1, int(AlarmStatus::Failure));
    QCOMPARE(m_row->updateEnergizerStatus(), 0);
    QCOMPARE(m_row->statusColor, mainsColour);
    QVERIFY(m_row->sendEmail);
}

void TestNodeState::statusTextExample()
{
    set({Panic, MainsFail, FenceAlarm1, Zone2On, ZoneLo2});
    // Device-wide texts come first, then the zones in order, each under its caption. Zone 1 has
    // its alarm bit but not Zone1On, so Alarm and Off share one caption; zone 2 is on and low, so
    // only Lo follows.
    m_row->updateEnergizerStatus();
    QCOMPARE(m_row->statusText, QStringLiteral("Panic, MainsFail, Sector1: Alarm, Off, Sector2: Lo"));
}

void TestNodeState::captionsFromTheTwin()
{
    // Children 0 and 1 of the element are the zones and child 2 is the gate; the row reads their
    // captions through its twin. The gate's text goes before the zones' and follows its caption
    // without a space.
    m_element->child(0)->setData(0, QStringLiteral("North fence"));
    m_element->child(1)->setData(0, QStringLiteral("South fence"));
    m_element->child(2)->setData(0, QStringLiteral("Main gate"));
    set({GateAlarm, FenceAlarm1, Zone1On, Zone2On, ZoneLo2});
    m_row->updateEnergizerStatus();
    QCOMPARE(m_row->statusText, QStringLiteral("Main gate:GateAlarm, North fence: Alarm, South fence: Lo"));
}

void TestNodeState::missingTwinUsesDefaultCaptions()
{
    // The link runs both ways, so both ends are cleared.
    m_element->twin = nullptr;
    m_row->twin = nullptr;
    set({GateAlarm, FenceAlarm1, ZoneLo2});
    m_row->updateEnergizerStatus();
    QCOMPARE(m_row->statusText, QStringLiteral("Gate:GateAlarm, Sector1: Alarm, Off, Sector2: Off, Lo"));

    // A twin without its zone and gate children does the same.
    Node bare(QStringLiteral("Energ1"));
    m_row->twin = &bare;
    m_row->updateEnergizerStatus();
    QCOMPARE(m_row->statusText, QStringLiteral("Gate:GateAlarm, Sector1: Alarm, Off, Sector2: Off, Lo"));
}

void TestNodeState::criticalLatchesAndPaintsFenceAlarm()
{
    set({Panic, Zone1On});
    // Panic is level 2, which sets latch 0, the one for the whole row; 1 and 2 belong to the
    // zones. Outside alarm-sensor mode the colour is that of FenceAlarm_1 and not Panic's own,
    // though no fence alarm bit is set.
    QCOMPARE(m_row->updateEnergizerStatus(), int(AlarmStatus::Critical));
    QVERIFY(m_row->alarmLatched(0));
    QCOMPARE(m_row->statusColor, alarm1Colour);
    QVERIFY(m_row->sendEmail);
}

void TestNodeState::criticalInAlarmSensorMode()
{
    // Against the test above only the colour differs: the row still latches, but it shows the
    // colour of the condition that raised it.
    m_unit->setAlarmSensorMode(true);
    set({Panic, Zone1On});
    QCOMPARE(m_row->updateEnergizerStatus(), int(AlarmStatus::Critical));
    QVERIFY(m_row->alarmLatched(0));
    QCOMPARE(m_row->statusColor, panicColour);
}

void TestNodeState::commsFailEndsTheEvaluation()
{
    set({Service, ECommsFail, TmprSw, FenceAlarm1, Zone1On});
    m_row->statusText = QStringLiteral("old");
    // ECommsFail at level 3 stops the evaluation. TmprSw with its higher level 4 no longer raises
    // the result, the Service text is dropped and the fence alarm latches nothing.
    QCOMPARE(m_row->updateEnergizerStatus(), int(AlarmStatus::Failure));
    QVERIFY(m_row->statusText.isEmpty());
    for (const QColor &c : {m_row->statusColor, m_row->zone1Color, m_row->zone2Color, m_row->gateColor})
        QCOMPARE(c, commsColour);
    QVERIFY(m_row->sendEmail);
    QCOMPARE(m_row->alarmLatches, 0u);
}

void TestNodeState::commsFailBelowCurrentLevelIsText()
{
    QList<AlarmCondition> conditions = standardConditions();
    // At 1 the entry lies below the 2 that Panic has already reached, so it adds its text and the
    // evaluation goes on.
    conditions[4].alarmStatus = 1; // ECommsFail below Panic
    m_presentation->alarmConditions = conditions;
    set({Panic, ECommsFail, Zone1On, Zone2On});
    QCOMPARE(m_row->updateEnergizerStatus(), int(AlarmStatus::Critical));
    QCOMPARE(m_row->statusText, QStringLiteral("Panic, CommsFail"));
}

void TestNodeState::bothZonesOffWithTamper()
{
    QList<AlarmCondition> conditions = standardConditions();
    conditions[6].alarmStatus = 1; // the tamper condition's level does not count
    conditions[6].sendEmail = false;
    m_presentation->alarmConditions = conditions;
    set({TmprSw});
    // With neither zone on, a set tamper switch gives Tamper even though the entry says 1. Colour
    // and e-mail flag still come from the entry.
    QCOMPARE(m_row->updateEnergizerStatus(), int(AlarmStatus::Tamper));
    QCOMPARE(m_row->statusColor, tamperColour);
    QCOMPARE(m_row->statusText, QStringLiteral("Tamper, Sector1: Off, Sector2: Off"));
    QVERIFY(!m_row->sendEmail);
}

void TestNodeState::bothZonesOffWithoutTamper_data()
{
    QTest::addColumn<int>("offLevel");
    QTest::newRow("configured OK") << 0;
    QTest::newRow("configured Warning") << 1;
    QTest::newRow("configured Critical") << 2;
}

void TestNodeState::bothZonesOffWithoutTamper()
{
    QFETCH(int, offLevel);
    QList<AlarmCondition> conditions = standardConditions();
    // Entry 14 is FenceOnOff_1. With both zones off its level replaces the one reached so far:
    // Panic brings 2, yet an offLevel of 1 gives 1 and an offLevel of 0 gives 0.
    conditions[14].alarmStatus = offLevel;
    m_presentation->alarmConditions = conditions;
    set({Panic});
    QCOMPARE(m_row->updateEnergizerStatus(), offLevel);
    QCOMPARE(m_row->alarmLatches, 0u); // no zone is on: nothing latches
}

void TestNodeState::conditionsOfAbsentParametersSendNoEmail()
{
    QList<AlarmCondition> conditions = standardConditions();
    // Every entry now asks for an e-mail, StateIsOK included, but the record raises no alarm, so
    // the flag must stay off.
    for (AlarmCondition &c : conditions)
        c.sendEmail = true;
    m_presentation->alarmConditions = conditions;
    set({Zone1On, Zone2On});
    m_row->updateEnergizerStatus();
    QVERIFY(!m_row->sendEmail);
}

void TestNodeState::emailOfApplyingParameter()
{
    // A second, later condition of the same parameter can ask for the e-mail.
    QList<AlarmCondition> conditions = standardConditions();
    // The first Service entry gives level 1 and the colour without asking for mail, the second
    // asks for it at level 0. The row keeps the first one's level and colour and takes the flag
    // from the second.
    conditions.append(activeCondition("Service", 0, Qt::black, true));
    m_presentation->alarmConditions = conditions;
    set({Service, Zone1On});
    QCOMPARE(m_row->updateEnergizerStatus(), 1);
    QCOMPARE(m_row->statusColor, serviceColour);
    QVERIFY(m_row->sendEmail);
}

void TestNodeState::fenceStatusBad()
{
    // 0x30 sets bits 4 and 5 and stays clear of zone 1's check and alarm flags, which are bits 6
    // and 7 of the same byte.
    m_row->deviceData[12] = 0x30; // fence status 3
    set({Zone1On, Zone2On});
    QCOMPARE(m_row->updateEnergizerStatus(), 1);
    QCOMPARE(m_row->statusText, QStringLiteral("Sector1: Bad"));
    QCOMPARE(m_row->statusColor, bad1Colour);
}

void TestNodeState::gateAlarmHistoryOnlyCompetes()
{
    // Black is not the colour expected below, so the comparison proves that the field was written.
    m_row->gateColor = Qt::black;
    set({GateAlarmHsty, Zone1On, Zone2On});
    // The history bit raises the level to 1 and colours the gate, but it adds no text and leaves
    // the row in the OK colour.
    QCOMPARE(m_row->updateEnergizerStatus(), 1);
    QCOMPARE(m_row->statusText, QStringLiteral("All On/Hi"));
    QCOMPARE(m_row->gateColor, gateHistoryColour);
    QCOMPARE(m_row->statusColor, okColour);
}

void TestNodeState::noConditionsGiveTextsAtLevelZero()
{
    // Texts come from the record alone, while levels and colours need an entry in the table.
    // Without entries the level stays 0 and the colour falls back to grey.
    m_presentation->alarmConditions.clear();
    set({Panic, MainsFail, SyncLoss, Zone1On});
    QCOMPARE(m_row->updateEnergizerStatus(), 0);
    QCOMPARE(m_row->statusText, QStringLiteral("Panic, MainsFail, SyncLoss, Sector2: Off"));
    QCOMPARE(m_row->statusColor, QColor(Qt::gray));
    // An empty record means that both zones are off as well; that case too gives 0 when it has no
    // entry.
    m_row->deviceData.assign(32, 0);
    set({Panic});
    QCOMPARE(m_row->updateEnergizerStatus(), 0);
}

// A zone that is off answers 7 even with its alarm bit set. Alarm history keeps level 0 and sets
// no latch, yet paints the zone in its alarm colour. The row for zone 2 off sets zone 1's bits,
// which must not leak across.
void TestNodeState::zoneStates_data()
{
    QTest::addColumn<int>("zone");
    QTest::addColumn<QList<int>>("bits");
    QTest::addColumn<int>("level");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("latched");
    QTest::newRow("zone 1 quiet") << 1 << QList<int>{Zone1On} << 0 << okColour << false;
    QTest::newRow("zone 1 alarm") << 1 << QList<int>{Zone1On, FenceAlarm1} << 2 << alarm1Colour << true;
    QTest::newRow("zone 1 check") << 1 << QList<int>{Zone1On, FenceChk1} << 1 << check1Colour << false;
    QTest::newRow("zone 1 low") << 1 << QList<int>{Zone1On, ZoneLo1} << 1 << lo1Colour << false;
    QTest::newRow("zone 1 alarm beats check") << 1 << QList<int>{Zone1On, FenceChk1, FenceAlarm1} << 2
                                              << alarm1Colour << true;
    QTest::newRow("zone 1 alarm history") << 1 << QList<int>{Zone1On, FenceAlarmHsty1} << 0 << alarm1Colour
                                          << false;
    QTest::newRow("zone 1 off") << 1 << QList<int>{FenceAlarm1} << 7 << off1Colour << false;
    QTest::newRow("zone 2 alarm") << 2 << QList<int>{Zone2On, FenceAlarm2} << 2 << alarm2Colour << true;
    QTest::newRow("zone 2 alarm history") << 2 << QList<int>{Zone2On, FenceAlarmHsty2} << 0 << alarm2Colour
                                          << false;
    QTest::newRow("zone 2 low") << 2 << QList<int>{Zone2On, ZoneLo2} << 1 << lo2Colour << false;
    QTest::newRow("zone 2 off") << 2 << QList<int>{Zone1On, FenceAlarm1} << 7 << off2Colour << false;
}

void TestNodeState::zoneStates()
{
    QFETCH(int, zone);
    QFETCH(QList<int>, bits);
    QFETCH(int, level);
    QFETCH(QColor, colour);
    QFETCH(bool, latched);
    for (int bit : bits)
        set({Bit(bit)});
    const AlarmStateInfo info = zone == 1 ? m_row->zone1State() : m_row->zone2State();
    QCOMPARE(info.level, level);
    QCOMPARE(info.color, colour);
    QVERIFY(info.texts.isEmpty());
    QCOMPARE(zone == 1 ? m_row->zone1Color : m_row->zone2Color, colour);
    QCOMPARE(m_row->alarmLatched(zone), latched);
    // 3 - zone is the other zone: 1 gives 2 and 2 gives 1.
    QVERIFY(!m_row->alarmLatched(3 - zone));
}

void TestNodeState::zoneOffWithLatch()
{
    // The record is empty, so the zone is off. The latch turns its colour from that of
    // FenceOnOff_1 to red, while the level stays 7.
    m_row->setAlarmLatch(1, true);
    AlarmStateInfo info = m_row->zone1State();
    QCOMPARE(info.level, 7);
    QCOMPARE(info.color, QColor(Qt::red));
    QCOMPARE(m_row->zone1Color, QColor(Qt::red));

    // In this mode the latch no longer affects the colour of a zone that is off, so the entry's
    // own colour is back.
    m_unit->setAlarmSensorMode(true);
    info = m_row->zone1State();
    QCOMPARE(info.level, 7);
    QCOMPARE(info.color, off1Colour);

    // In alarm-sensor mode a critical zone latches but keeps its own colour.
    QList<AlarmCondition> conditions = standardConditions();
    conditions.prepend(activeCondition("FenceChk_2", 2, Qt::blue));
    m_presentation->alarmConditions = conditions;
    // Written straight into the record because Bit has no name for zone 2's fence check: it is bit
    // 6 of byte 19, seven bytes after FenceChk1.
    m_row->deviceData[20] = 0x80;
    m_row->deviceData[19] = 0x40; // zone 2 on, fence check
    info = m_row->zone2State();
    QCOMPARE(info.level, 2);
    QCOMPARE(info.color, QColor(Qt::blue));
    QVERIFY(m_row->alarmLatched(2));
}

void TestNodeState::gateStateStoresColour()
{
    set({GateAlarm});
    const AlarmStateInfo info = m_row->gateState();
    // gateState() gives the bare text; the caption in front of it appears only in the row text of
    // updateEnergizerStatus().
    QCOMPARE(info.texts, QStringList{"GateAlarm"});
    QCOMPARE(info.level, 1);
    QCOMPARE(m_row->gateColor, gateColour);
}

void TestNodeState::setStatusOk()
{
    m_row->statusText = QStringLiteral("Panic");
    // The colour comes from the StateIsOK entry and goes to cardColor, not to statusColor.
    QCOMPARE(m_row->setStatusOk(), 0);
    QCOMPARE(m_row->statusText, QStringLiteral("OK"));
    QCOMPARE(m_row->cardColor, okColour);
}

// Byte 4 carries the fence switches and byte 3 the zone levels, bit 0 for zone 1 and bit 1 for
// zone 2. Filling the other byte or setting the neighbour's bit catches a read from the wrong
// place. A parameter without an output gives an invalid QVariant, not 0.
void TestNodeState::energizerOutputBits_data()
{
    QTest::addColumn<int>("param");
    QTest::addColumn<int>("byte3");
    QTest::addColumn<int>("byte4");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("Panic has no output") << int(Velkor::Panic) << 0xff << 0xff << QVariant();
    QTest::newRow("FenceOnOff_2 on") << int(Velkor::FenceOnOff_2) << 0 << 2 << QVariant(1);
    QTest::newRow("FenceOnOff_1 off") << int(Velkor::FenceOnOff_1) << 0xff << 2 << QVariant(0);
    QTest::newRow("FenceOnOff_1 on") << int(Velkor::FenceOnOff_1) << 0 << 1 << QVariant(1);
    QTest::newRow("ZoneHiLo_1") << int(Velkor::ZoneHiLo_1) << 1 << 0 << QVariant(1);
    QTest::newRow("ZoneHiLo_2") << int(Velkor::ZoneHiLo_2) << 1 << 0 << QVariant(0);
    QTest::newRow("ZoneHiLo_2 set") << int(Velkor::ZoneHiLo_2) << 2 << 0 << QVariant(1);
}

void TestNodeState::energizerOutputBits()
{
    QFETCH(int, param);
    QFETCH(int, byte3);
    QFETCH(int, byte4);
    QFETCH(QVariant, value);
    std::vector<unsigned char> outputs(8, 0);
    outputs[3] = byte3;
    outputs[4] = byte4;
    QCOMPARE(energizerOutputParam(outputs, param), value);
}

void TestNodeState::ioCardOutputBits_data()
{
    QTest::addColumn<int>("param");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("Relay0") << int(Velkor::Relay0) << QVariant();
    QTest::newRow("Relay1") << int(Velkor::Relay1) << QVariant(1);
    QTest::newRow("Relay2") << int(Velkor::Relay2) << QVariant(0);
    QTest::newRow("Relay8") << int(Velkor::Relay8) << QVariant(1);
    QTest::newRow("Input1") << int(Velkor::Input1) << QVariant();
}

void TestNodeState::ioCardOutputBits()
{
    QFETCH(int, param);
    QFETCH(QVariant, value);
    std::vector<unsigned char> outputs(8, 0);
    // 0x81 sets bits 0 and 7. Relay n is bit n - 1, so relays 1 and 8 are on; Relay0 and the
    // inputs have no bit here and give an invalid QVariant.
    outputs[3] = 0x81;
    outputs[4] = 0xff; // not an I/O card's byte
    QCOMPARE(ioCardOutputParam(outputs, param), value);
}

void TestNodeState::detectTypeRewritesTheR40Bit()
{
    m_row->setDetectType(DetectType::R40);
    QCOMPARE(m_row->energizerParam(Velkor::IsR40), QVariant(1));
    QCOMPARE(m_row->deviceData[3] & 0x02, 0x02);
    m_row->setDetectType(DetectType::Auto);
    // Reading the parameter also writes the record: with Auto the R40 bit is cleared, so 0xff
    // becomes 0xfd. Code that looks at the raw byte after a read sees the changed value.
    m_row->deviceData[3] = 0xff;
    QCOMPARE(m_row->energizerParam(Velkor::IsR40), QVariant(0));
    QCOMPARE(m_row->deviceData[3], 0xfd);
    QCOMPARE(m_element->detectType(), 0); // the setter acted on the twin too
}

void TestNodeState::ioCardParams()
{
    m_row->deviceData[4] = 0x05; // inputs 1 and 3
    m_row->deviceData[6] = 0x80; // relay 8
    QCOMPARE(m_row->ioCardParam(Velkor::Input1), QVariant(1));
    QCOMPARE(m_row->ioCardParam(Velkor::Input2), QVariant(0));
    QCOMPARE(m_row->ioCardParam(Velkor::Relay8), QVariant(1));
    // Input0 stands for the whole input byte and not for a single input: 0x05 reads as unsigned 5.
    QCOMPARE(m_row->ioCardParam(Velkor::Input0), QVariant(5u));
}

// No GUI application is started, since the test handles QColor values but no pixmaps. The include
// that follows is needed because the Q_OBJECT class is defined in a .cpp file, so the code moc
// generates for it has to be pulled in here.
QTEST_GUILESS_MAIN(TestNodeState)
#include "tst_nodestate.moc"
