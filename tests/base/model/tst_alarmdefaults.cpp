/*
 * Checks that alarm levels, colours, texts and mail flags match the conditions in the shipped
 * install/DefaultParams.xml. The fixture installs that file in a temporary directory, loads it
 * into one configuration and connects a visualizer to it; the tests share all three. Expected
 * values come partly from a second, independent reading of the XML and partly from literals in the
 * test tables. Some tests ask the visualizer directly, while others write raw bytes into a node's
 * record, run its evaluation and read back the level, text and colours. The configuration must be
 * loaded before the visualizer is queried and must outlive it.
 */
#include "SiteFixture.h"
#include "TestSupport.h"
#include "base/comms/DataCenter.h"
#include "base/model/AlarmStatus.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/Node.h"
#include "base/model/Utilities.h"
#include "base/settings/Configuration.h"
#include "base/vocabulary/Velkor.h"

#include <QDomDocument>
#include <QFile>
#include <QtTest>

namespace {

// What the shipped defaults file says of one key: its first active condition and
// whether any active one mails.
struct Expected
{
    // Stays false for a key with no active condition, which tells "level 0 from the file" apart
    // from "not in the file"; the tests then expect a fallback colour.
    bool configured = false;
    int level = 0;
    QColor color;
    bool email = false;
};

// Returns the active conditions found among the root's direct children named `group`, merged by
// their "param" attribute. An unreadable or malformed file gives an empty hash, as does a group
// with no active entry, so callers that loop over keys first check that the result is not empty.
QHash<QString, Expected> expectedFromDefaults(const QString &path, const QString &group)
{
    QFile file(path);
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return {};
    QHash<QString, Expected> expected;
    for (QDomElement e = document.documentElement().firstChildElement(group); !e.isNull();
         e = e.nextSiblingElement(group)) {
        // A missing or non-numeric "active" attribute also converts to 0, so such an element is
        // skipped. Skipping before the lookup below matters, because operator[] would insert an
        // entry for the key.
        if (e.attribute("active").toInt() == 0)
            continue;
        Expected &entry = expected[e.attribute("param")];
        // The first active element in file order fixes level and colour, while mail is combined
        // over all active ones. With status 2 and SendEmail 0 followed by status 1 and SendEmail
        // 1, the entry ends as level 2 with email true.
        if (!entry.configured) {
            entry.configured = true;
            entry.level = e.attribute("status").toInt();
            entry.color = textToColor(e.attribute("color"));
        }
        entry.email = entry.email || e.attribute("SendEmail").toInt() != 0;
    }
    return expected;
}

} // namespace

// The alarm presentation and the energizer evaluation with the conditions that the
// station ships in install/DefaultParams.xml.
class TestAlarmDefaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void everyParameterFollowsTheFile();
    void everySensorStateFollowsTheFile();
    void sensorStateTable_data();
    void sensorStateTable();
    void shippedLooks();
    void gateStates_data();
    void gateStates();
    void sensorUnitSummary();
    void energizerEvaluation_data();
    void energizerEvaluation();
    void everyEvaluatedStateRaisesTheLevel_data();
    void everyEvaluatedStateRaisesTheLevel();
    void failuresAndOffLineStatesLookLikeFaults_data();
    void failuresAndOffLineStatesLookLikeFaults();
    void soundAlarmsComeFromTheFile();

private:
    std::unique_ptr<TempAppDir> m_dir;
    std::unique_ptr<VelkorPalisor::Configuration> m_config;
    std::unique_ptr<AlarmVisualizer> m_presentation;
    QString m_defaults;
};

void TestAlarmDefaults::initTestCase()
{
    m_dir = std::make_unique<TempAppDir>();
    // The file has to be in place before loadSettings() below. A failed check in initTestCase
    // makes Qt Test skip the test functions, so none of them runs against missing conditions.
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/DefaultParams.xml")));
    m_defaults = m_dir->file(QStringLiteral("DefaultParams.xml"));
    m_config = std::make_unique<VelkorPalisor::Configuration>();
    m_config->loadSettings();
    QVERIFY(!m_config->alarmConditions.isEmpty());
    // Wired as the station wires it: the settings' conditions, the registry's modes.
    m_presentation = std::make_unique<AlarmVisualizer>();
    // The lambda holds a raw pointer and returns the address of the live list, so the visualizer
    // must not be queried once m_config is gone.
    m_presentation->setConditionSource([config = m_config.get()] { return &config->alarmConditions; });
    // Without a data center the answer is false, so tests that create no DataCenter can still
    // query the visualizer.
    m_presentation->setAlarmSensorModeQuestion(
        [](const Node *row) { return theDataCenter && theDataCenter->alarmSensorModeOf(row); });
}

void TestAlarmDefaults::cleanupTestCase()
{
    // Released in reverse order of creation: the visualizer's condition source points into the
    // configuration, so it goes first.
    m_presentation.reset();
    m_config.reset();
    m_dir.reset();
}

// Qt Test calls this before each test function and each data row, so a test that replaced the
// global configuration is noticed at the next one.
void TestAlarmDefaults::init()
{
    QCOMPARE(theConfiguration, m_config.get());
}

void TestAlarmDefaults::everyParameterFollowsTheFile()
{
    const QHash<QString, Expected> expected = expectedFromDefaults(m_defaults, "AssignedAlarmCondition");
    QVERIFY(!expected.isEmpty());
    // A second way to the same answers; the loop checks that it agrees with the static functions
    // for each parameter.
    const AlarmVisualizer::EnergizerLooks looks;
    const QMetaEnum keys = QMetaEnum::fromType<Velkor::EnergParam>();
    for (int i = 0; i < keys.keyCount(); ++i) {
        const QString key = QString::fromLatin1(keys.key(i));
        const int param = keys.value(i);
        // value() gives a default Expected for a key the file lacks: level 0, no mail, and
        // configured false, which selects the gray fallback below.
        const Expected e = expected.value(key);
        QCOMPARE(AlarmVisualizer::alarmStatus(param), e.level);
        QCOMPARE(AlarmVisualizer::alarmColor(param), e.configured ? e.color : QColor(Qt::gray));
        QCOMPARE(AlarmVisualizer::sendsEmail(param), e.email);
        QCOMPARE(looks.alarmStatus(param), e.level);
        QCOMPARE(looks.alarmColor(param), AlarmVisualizer::alarmColor(param));
        QCOMPARE(looks.sendsEmail(param), e.email);
    }
}

void TestAlarmDefaults::everySensorStateFollowsTheFile()
{
    const QHash<QString, Expected> expected = expectedFromDefaults(m_defaults, "AssignedSensorCondition");
    QVERIFY(!expected.isEmpty());
    const QMetaEnum keys = QMetaEnum::fromType<Velkor::SensorState>();
    for (int i = 0; i < keys.keyCount(); ++i) {
        const Expected e = expected.value(QString::fromLatin1(keys.key(i)));
        QCOMPARE(AlarmVisualizer::sensorAlarmStatus(keys.value(i)), e.level);
        // Sensor states without an active condition fall back to light gray, not to the gray used
        // for energizer parameters.
        QCOMPARE(AlarmVisualizer::sensorColor(keys.value(i)), e.configured ? e.color : QColor(Qt::lightGray));
    }
}

void TestAlarmDefaults::sensorStateTable_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("colourOf"); // the sensor condition whose colour is shown
    QTest::newRow("Ready") << 1 << QStringList{"Ready"} << 0 << "Ready";
    QTest::newRow("Alarm") << 2 << QStringList{"Alarm"} << 2 << "Alarm";
    // Level -1 is a marker, not a real level: the test replaces it with the level read from the
    // file. The other rows fix their level here.
    QTest::newRow("Maintenance") << 3 << QStringList{"Maintenance"} << -1 << "Maintenance";
    QTest::newRow("Inactive") << 4 << QStringList{"Inactive"} << 8 << "Inactive";
    // State 0 shares the text and level of Inactive but keeps the colour of its own condition,
    // which is why colourOf differs from the text.
    QTest::newRow("Undefinied") << 0 << QStringList{"Inactive"} << 8 << "Undefinied";
    QTest::newRow("other") << 5 << QStringList{} << 0 << "";
}

void TestAlarmDefaults::sensorStateTable()
{
    QFETCH(int, state);
    QFETCH(QStringList, texts);
    QFETCH(int, level);
    QFETCH(QString, colourOf);
    const QHash<QString, Expected> expected = expectedFromDefaults(m_defaults, "AssignedSensorCondition");
    if (level < 0)
        level = expected.value(colourOf).level; // Maintenance takes its configured level
    // Has to be registered before the call that warns. Qt Test also fails the row if the expected
    // warning never comes, so the warning itself is tested.
    if (colourOf.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no sensor state"));
    const AlarmStateInfo info = AlarmVisualizer::sensorStateInfo(state);
    QCOMPARE(info.texts, texts);
    QCOMPARE(info.level, level);
    QCOMPARE(info.state, state);
    // A number that is no sensor state must give an invalid QColor, not the light gray that
    // sensorColor() gives an unconfigured state.
    QCOMPARE(info.color, colourOf.isEmpty() ? QColor() : expected.value(colourOf).color);
}

// Uses literals on purpose: the tests that read the file would follow an edit of it, whereas these
// values fail when a shipped level or colour changes.
void TestAlarmDefaults::shippedLooks()
{
    // What an operator sees out of the box.
    QCOMPARE(AlarmVisualizer::alarmColor(Velkor::StateIsOK), QColor(0, 170, 0));
    QCOMPARE(AlarmVisualizer::alarmStatus(Velkor::Panic), 2);
    QVERIFY(AlarmVisualizer::sendsEmail(Velkor::Panic));
    QCOMPARE(AlarmVisualizer::alarmStatus(Velkor::TmprSw), 4);
    QCOMPARE(AlarmVisualizer::alarmStatus(Velkor::ECommsFail), 3);
    QCOMPARE(AlarmVisualizer::alarmStatus(Velkor::FenceOnOff_1), 1); // a switched-off zone is a warning
    QCOMPARE(AlarmVisualizer::sensorStateInfo(3).level, 1);
}

void TestAlarmDefaults::gateStates_data()
{
    QTest::addColumn<int>("byte5");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("colourOf");
    QTest::newRow("closed") << 0x00 << QStringList{} << 0 << int(Velkor::StateIsOK);
    QTest::newRow("alarm") << 0x01 << QStringList{"GateAlarm"} << 2 << int(Velkor::GateAlarm);
    // 0x11 sets both the alarm bit 0x01 and the history bit 0x10. The alarm wins: the history adds
    // no text and does not lower the level to 1.
    QTest::newRow("alarm and history") << 0x11 << QStringList{"GateAlarm"} << 2 << int(Velkor::GateAlarm);
    QTest::newRow("history") << 0x10 << QStringList{"GateAlarmHsty"} << 1 << int(Velkor::GateAlarmHsty);
}

void TestAlarmDefaults::gateStates()
{
    QFETCH(int, byte5);
    QFETCH(QStringList, texts);
    QFETCH(int, level);
    QFETCH(int, colourOf);
    DeviceData record(32, 0);
    record[9] = 108; // a battery voltage, so the record has data
    record[5] = byte5;
    const AlarmStateInfo info = AlarmVisualizer::gateState(record, RecordLayout::Station);
    QCOMPARE(info.texts, texts);
    QCOMPARE(info.level, level);
    QCOMPARE(info.color, AlarmVisualizer::alarmColor(colourOf));
}

void TestAlarmDefaults::sensorUnitSummary()
{
    DeviceData record(62, 0xff);
    // Sensor 4 has its byte at index 2 * 4 - 1 = 7, and 0xfe clears its lowest bit. The other
    // bytes stay 0xff and must add nothing to the summary, so the text names sensor 4 alone.
    record[2 * 4 - 1] = 0xfe; // sensor 4 in alarm
    const AlarmStateInfo info = AlarmVisualizer::tautWireSummary(record);
    QCOMPARE(info.texts, QStringList{"Sn4: Alarm"});
    QCOMPARE(info.level, 2);
    QCOMPARE(info.color, AlarmVisualizer::sensorColor(2));
    QCOMPARE(info.state, 2);
}

void TestAlarmDefaults::energizerEvaluation_data()
{
    QTest::addColumn<QList<int>>("bytes"); // pairs of byte number and value
    QTest::addColumn<bool>("sensorMode");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("colourOf");
    QTest::addColumn<bool>("email");
    QTest::addColumn<bool>("latched");
    // Bit 0x80 in byte 13 switches zone 1 on, and in byte 20 zone 2. Rows that leave one out
    // expect that sector to read Off.
    QTest::newRow("all on, quiet") << QList<int>{13, 0x80, 20, 0x80} << false << 0 << "All On/Hi"
                                   << int(Velkor::StateIsOK) << false << false;
    // Several states at once: byte 6 gives Panic, byte 4 MainsFail, byte 12 the zone 1 alarm, and
    // 0x81 in byte 20 means zone 2 on but low. Byte 13 is not given, so sector 1 is also Off. The
    // level is the highest, 2, and the colour is the fence alarm's, not Panic's.
    QTest::newRow("example") << QList<int>{6, 0x04, 4, 0x01, 12, 0x80, 20, 0x81} << false << 2
                             << "Panic, MainsFail, Sector1: Alarm, Off, Sector2: Lo" << int(Velkor::FenceAlarm_1)
                             << true << true;
    QTest::newRow("panic, sensor mode") << QList<int>{6, 0x04, 13, 0x80} << true << 2 << "Panic, Sector2: Off"
                                        << int(Velkor::Panic) << true << true;
    QTest::newRow("service") << QList<int>{8, 0x80, 13, 0x80, 20, 0x80} << false << 1 << "Service"
                             << int(Velkor::Service) << false << false;
    // Byte 6 carries the Panic bit here too, yet the link failure suppresses it: the text is
    // empty, the level is 3 and no alarm is latched.
    QTest::newRow("link failure") << QList<int>{5, 0x20, 6, 0x04, 13, 0x80} << false << 3 << ""
                                  << int(Velkor::ECommsFail) << true << false;
    // Tamper outranks the two zones that are off, so level and colour are its own, but it does not
    // latch. In this table the rows of level 2 are the ones that latch.
    QTest::newRow("off, tamper") << QList<int>{4, 0x04} << false << 4 << "Tamper, Sector1: Off, Sector2: Off"
                                 << int(Velkor::TmprSw) << true << false;
    QTest::newRow("off") << QList<int>{} << false << 1 << "Sector1: Off, Sector2: Off" << int(Velkor::FenceOnOff_1)
                         << false << false;
}

void TestAlarmDefaults::energizerEvaluation()
{
    QFETCH(QList<int>, bytes);
    QFETCH(bool, sensorMode);
    QFETCH(int, level);
    QFETCH(QString, text);
    QFETCH(int, colourOf);
    QFETCH(bool, email);
    QFETCH(bool, latched);

    DataCenter center;
    Node workspace(QStringLiteral("Workspace"));
    Node states(QStringLiteral("Name"));
    const TestSite site(center, workspace, states, QStringLiteral("North"), 1);
    site.unit->setAlarmSensorMode(sensorMode);
    Node *row = site.row(1);

    // The i + 1 bound keeps a trailing byte number without a value from reading past the list. An
    // empty list writes nothing, as in the "off" row.
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        row->deviceData[bytes[i]] = bytes[i + 1];
    row->hasData = true;
    // This call both returns the level and fills the status fields compared below, so it has to
    // run after the bytes and hasData are set.
    QCOMPARE(row->updateEnergizerStatus(), level);
    QCOMPARE(row->statusText, text);
    QCOMPARE(row->statusColor, AlarmVisualizer::alarmColor(colourOf));
    QCOMPARE(row->sendEmail, email);
    QCOMPARE(row->alarmLatched(0), latched);
}

namespace {
enum class Look { Alarm, Degraded, Tamper };

// Red for alarms and faults, amber for what runs degraded, violet for tamper; no
// state an operator must see may be drawn in the green of normal operation.
bool looksLike(const QColor &colour, Look look)
{
    const int hue = colour.hsvHue();
    // Must come before the hue tests: a gray has saturation 0 and hue -1, and -1 would pass as red
    // under hue <= 10. Dark or pale colours are rejected here as well.
    if (colour.hsvSaturation() < 128 || colour.value() < 128)
        return false;
    switch (look) {
    // Red lies on both sides of the wrap at 360 degrees, so hues 350 and 5 both count. The shipped
    // normal green, QColor(0, 170, 0), has hue 120 and fits none of the ranges.
    case Look::Alarm: return hue <= 10 || hue >= 345;
    case Look::Degraded: return hue >= 25 && hue <= 50;
    case Look::Tamper: return hue >= 260 && hue <= 300;
    }
    return false;
}
} // namespace

void TestAlarmDefaults::everyEvaluatedStateRaisesTheLevel_data()
{
    QTest::addColumn<QList<int>>("bytes"); // pairs of byte number and value, both zones on unless cleared
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("look");
    QTest::addColumn<bool>("gateOnly"); // the gate history shows in the gate cell alone
    // The look is stored as an int because the enum is not registered as a Qt metatype; the test
    // casts it back.
    const auto row = [](const char *name, QList<int> bytes, int level, Look look, bool gateOnly = false) {
        QTest::newRow(name) << bytes << level << int(look) << gateOnly;
    };
    row("Panic", {6, 0x04}, 2, Look::Alarm);
    row("Service", {8, 0x80}, 1, Look::Degraded);
    row("MainsFail", {4, 0x01}, 1, Look::Degraded);
    row("CommsFail", {5, 0x20}, 3, Look::Alarm);
    row("SyncLoss", {8, 0x10}, 1, Look::Degraded);
    row("Tamper", {4, 0x04}, 4, Look::Tamper);
    row("zone 1 alarm", {12, 0x80}, 2, Look::Alarm);
    row("zone 2 alarm", {19, 0x80}, 2, Look::Alarm);
    row("zone 1 bad", {12, 0x30}, 2, Look::Alarm);
    row("zone 2 bad", {19, 0x30}, 2, Look::Alarm);
    row("GateAlarm", {5, 0x01}, 2, Look::Alarm);
    row("gate alarm history", {5, 0x10}, 1, Look::Degraded, true);
    // Writes 0x00 over the "on" value that the test sets beforehand, which is how a zone is
    // switched off in this table.
    row("zone 1 off", {13, 0x00}, 1, Look::Degraded);
    row("zone 2 off", {20, 0x00}, 1, Look::Degraded);
    row("both zones off", {13, 0x00, 20, 0x00}, 1, Look::Degraded);
    row("zone 1 low", {13, 0x81}, 1, Look::Degraded);
    row("zone 2 low", {20, 0x81}, 1, Look::Degraded);
}

// Each state the evaluation reports gets a level above OK and a colour an operator
// tells from normal operation, with the shipped conditions alone.
void TestAlarmDefaults::everyEvaluatedStateRaisesTheLevel()
{
    QFETCH(QList<int>, bytes);
    QFETCH(int, level);
    QFETCH(int, look);
    QFETCH(bool, gateOnly);

    DataCenter center;
    Node workspace(QStringLiteral("Workspace"));
    Node states(QStringLiteral("Name"));
    const TestSite site(center, workspace, states, QStringLiteral("North"), 1);
    site.unit->setAlarmSensorMode(true); // the row's own colour, not the alarm latch's
    Node *row = site.row(1);
    // Both zones are switched on first and the row's bytes are written over that. Otherwise the
    // two zones would be off in most rows, which alone gives level 1 and amber, and a row such as
    // Service would pass without its own state being seen.
    row->deviceData[13] = 0x80;
    row->deviceData[20] = 0x80;
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        row->deviceData[bytes[i]] = bytes[i + 1];
    row->hasData = true;

    QCOMPARE(row->updateEnergizerStatus(), level);
    const QColor shown = gateOnly ? row->gateColor : row->statusColor;
    QVERIFY2(looksLike(shown, Look(look)), qPrintable(shown.name()));
}

void TestAlarmDefaults::failuresAndOffLineStatesLookLikeFaults_data()
{
    // The string picks the branch in the test: two fixed device names, then the key of a sensor
    // state, and otherwise the key of an energizer parameter.
    QTest::addColumn<QString>("state");
    QTest::newRow("energizer whose link was lost") << "energizer";
    QTest::newRow("I/O card whose link was lost") << "I/O card";
    QTest::newRow("sensor inactive (a taut-wire site whose link was lost)") << "Inactive";
    QTest::newRow("sensor state unknown") << "Undefinied";
    // Every condition the file gives the failure level.
    const QHash<QString, Expected> energizer = expectedFromDefaults(m_defaults, "AssignedAlarmCondition");
    // The rows follow the file, so a condition newly given the failure level is tested without a
    // change here. QHash has no fixed order, so the row order may vary between runs.
    for (auto it = energizer.cbegin(); it != energizer.cend(); ++it) {
        if (it.value().level == AlarmStatus::Failure)
            QTest::newRow(qPrintable(it.key())) << it.key();
    }
}

// A failed or off-line device never reads as normal operation: it has a fault level
// and a fault colour, with the shipped conditions alone.
void TestAlarmDefaults::failuresAndOffLineStatesLookLikeFaults()
{
    QFETCH(QString, state);
    const QColor normal = AlarmVisualizer::alarmColor(Velkor::StateIsOK);
    int level = AlarmStatus::OK;
    QList<QColor> colours;
    if (state == QLatin1String("energizer")) {
        DataCenter center;
        Node workspace(QStringLiteral("Workspace"));
        Node states(QStringLiteral("Name"));
        const TestSite site(center, workspace, states, QStringLiteral("North"), 1);
        Node *row = site.row(1);
        // Reporting both zones on, then its link goes.
        row->deviceData[13] = 0x80;
        row->deviceData[20] = 0x80;
        row->hasData = true;
        // Proves that the row starts out normal, so the failure found below comes from reset() and
        // not from the setup.
        QCOMPARE(row->updateEnergizerStatus(), int(AlarmStatus::OK));
        row->reset();
        level = row->updateEnergizerStatus();
        QCOMPARE(row->status(), int(AlarmStatus::Failure));
        // The whole row has to show the fault: a zone or gate cell left in its old colour fails
        // the checks at the end.
        colours = {row->statusColor, row->zone1Color, row->zone2Color, row->gateColor};
    } else if (state == QLatin1String("I/O card")) {
        Node row(QStringLiteral("Card33"));
        row.columns = QVector<QVariant>(7, 0);
        row.hasData = true;
        row.reset();
        level = row.status();
        colours = {row.cardColor};
    } else if (const int sensorState = QMetaEnum::fromType<Velkor::SensorState>().keyToValue(qPrintable(state));
               sensorState >= 0) {
        // Reached when the string is a SensorState key. keyToValue() gives -1 for an unknown key,
        // while 0 is the valid value of "Undefinied", hence the >= 0 test.
        const AlarmStateInfo info = AlarmVisualizer::sensorStateInfo(sensorState);
        QVERIFY(AlarmVisualizer::sensorAlarmStatus(sensorState) >= AlarmStatus::Failure);
        QVERIFY(AlarmVisualizer::sensorColor(sensorState) != AlarmVisualizer::sensorColor(int(Velkor::SensorState::Ready)));
        level = info.level;
        colours = {info.color};
    } else {
        const int param = AlarmVisualizer::energParamFromKey(state);
        level = AlarmVisualizer::alarmStatus(param);
        colours = {AlarmVisualizer::alarmColor(param)};
    }
    // A lower bound rather than equality, since some fault states rank higher; Inactive, for one,
    // has level 8 in sensorStateTable.
    QVERIFY2(level >= AlarmStatus::Failure, qPrintable(QString::number(level)));
    for (const QColor &colour : qAsConst(colours)) {
        // Not implied by the next check: if the normal colour were itself red, looksLike() would
        // accept it, and a fault could not be told from normal operation.
        QVERIFY2(colour != normal, qPrintable(colour.name()));
        QVERIFY2(looksLike(colour, Look::Alarm), qPrintable(colour.name()));
    }
}

void TestAlarmDefaults::soundAlarmsComeFromTheFile()
{
    // Also guards the first() calls below, which are not valid on an empty list.
    QCOMPARE(m_config->soundAlarms.size(), 2);
    QCOMPARE(m_config->soundAlarms.first()->caption, QStringLiteral("Energizers"));
    QCOMPARE(m_config->soundAlarms.first()->type, int(NodeType::SoundAlarm));
}

// No GUI application is needed, since QColor is a plain value type and no window is opened.
QTEST_GUILESS_MAIN(TestAlarmDefaults)
#include "tst_alarmdefaults.moc"
