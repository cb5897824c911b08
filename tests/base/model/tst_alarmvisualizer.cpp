/*
 * Tests the colours, levels, texts and pictures that AlarmVisualizer gives for alarm parameters,
 * sensor states and raw device records. init() builds a TestPresentation before a test function or
 * data row runs, and cleanup() destroys it, so no condition list leaks from one run into the next.
 * A test writes AlarmCondition entries into the presentation's alarmConditions and then asks
 * static functions, which find that list without being passed it. The tests that reset
 * m_presentation themselves check the answers left when no instance exists. The main() at the end
 * is written out by hand because the picture tests need both a GUI application and a registered
 * resource.
 */
#include "SiteFixture.h"
#include "TestPresentation.h"
#include "base/model/AlarmStatus.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/Node.h"
#include "base/vocabulary/Velkor.h"

#include <QtTest>

namespace {

// The argument order differs from activeCondition(), which takes the kind last and the email flag
// before it. Kind 0 makes an entry looked up by alarm parameter, kind 1 one looked up by sensor
// state. The active flag is set afterwards, as the helper offers no argument for it here.
AlarmCondition condition(int kind, const QString &key, int level, const QColor &colour, bool active = true,
                         bool email = false)
{
    AlarmCondition c = activeCondition(key, level, colour, email, kind);
    c.active = active;
    return c;
}

// A two-byte sensor-unit entry whose second byte gives the state.
constexpr unsigned char readyEntry = 0xff;
// Differs from readyEntry only in bit 0, which is cleared, while maintenanceEntry has bit 2
// cleared and inactiveEntry has no bit set.
constexpr unsigned char alarmEntry = 0xfe;
constexpr unsigned char maintenanceEntry = 0xfb;
constexpr unsigned char inactiveEntry = 0x00;

// QImage's comparison also looks at the pixel format, so both sides of a picture check are brought
// to this one format first. A path that cannot be loaded gives a null image rather than an error.
QImage imageOf(const QString &path)
{
    return QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

// The answers of the alarm presentation for hand-made condition lists.
class TestAlarmVisualizer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void globalPointerFollowsTheInstance();
    void withoutOwnerAnswersTheDefaults();
    void alarmSensorModeFromTheOwnersQuestion();
    void keysOfTheNamespace_data();
    void keysOfTheNamespace();
    void noConditions();
    void firstActiveEntryWins();
    void inactiveEntriesAreIgnored();
    void unknownKeysMatchNothing();
    void energizerLooksAgreeWithSingleLookups();
    void listChangesCountAtOnce();
    void sensorStateInfo_data();
    void sensorStateInfo();
    void undefinedSensorConditionGivesItsColour();
    void statusTexts_data();
    void statusTexts();
    void statusPixmaps_data();
    void statusPixmaps();
    void gateOfEmptyRecord();
    void gateAlarmWithoutCondition();
    void gateAlarmWithCondition();
    void gateAlarmHistory();
    void gateReadsFramedRecords();
    void tautWireSummary();
    void tautWireSummaryAllReady();
    void recordHasData();

private:
    // Owns both the visualizer and the condition list it answers from. It is null between tests,
    // and a test may reset it early, because the reset() in cleanup() does nothing to an empty
    // pointer.
    std::unique_ptr<TestPresentation> m_presentation;
};

void TestAlarmVisualizer::init()
{
    m_presentation = std::make_unique<TestPresentation>();
}

void TestAlarmVisualizer::cleanup()
{
    m_presentation.reset();
}

// Follows the pointer through two lifetimes: the instance inside the presentation, then one built
// alone on the stack. In both cases construction sets theAlarmVisualizer and destruction puts it
// back to null, so static calls made later do not reach a dead object.
void TestAlarmVisualizer::globalPointerFollowsTheInstance()
{
    QCOMPARE(theAlarmVisualizer, &m_presentation->visualizer);
    m_presentation.reset();
    QCOMPARE(theAlarmVisualizer, nullptr);
    {
        AlarmVisualizer visualizer;
        QCOMPARE(theAlarmVisualizer, &visualizer);
    }
    QCOMPARE(theAlarmVisualizer, nullptr);
}

// In both result columns -1 means that the key does not belong to that enumeration. "Undefinied"
// is the one key here known to both, with value 0 in each, so 0 is a real answer and must not be
// taken for a miss. The match is exact: "Undefined" and "mainsfail" both give -1.
void TestAlarmVisualizer::keysOfTheNamespace_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("energParam");
    QTest::addColumn<int>("sensorState");
    QTest::newRow("MainsFail") << "MainsFail" << 1 << -1;
    QTest::newRow("IsR40") << "IsR40" << 85 << -1;
    QTest::newRow("Undefinied") << "Undefinied" << 0 << 0;
    QTest::newRow("Maintenance") << "Maintenance" << -1 << 3;
    QTest::newRow("dictionary spelling") << "Undefined" << -1 << -1;
    QTest::newRow("lower case") << "mainsfail" << -1 << -1;
    QTest::newRow("empty") << "" << -1 << -1;
}

void TestAlarmVisualizer::keysOfTheNamespace()
{
    QFETCH(QString, key);
    QFETCH(int, energParam);
    QFETCH(int, sensorState);
    QCOMPARE(AlarmVisualizer::energParamFromKey(key), energParam);
    QCOMPARE(AlarmVisualizer::sensorStateFromKey(key), sensorState);
}

void TestAlarmVisualizer::noConditions()
{
    // The defaults differ by kind: an alarm parameter without a condition is gray, a sensor state
    // without one is lightGray. StateIsOK gets no special treatment here and falls back to gray
    // like the others.
    for (int param : {int(Velkor::MainsFail), int(Velkor::Panic), int(Velkor::StateIsOK)}) {
        QCOMPARE(AlarmVisualizer::alarmStatus(param), 0);
        QCOMPARE(AlarmVisualizer::alarmColor(param), QColor(Qt::gray));
        QVERIFY(!AlarmVisualizer::sendsEmail(param));
    }
    QCOMPARE(AlarmVisualizer::sensorColor(2), QColor(Qt::lightGray));
    QCOMPARE(AlarmVisualizer::sensorAlarmStatus(3), 0);
    QCOMPARE(AlarmVisualizer::sensorStateInfo(3).level, 0);

    m_presentation.reset(); // no presentation at all: the same answers
    QCOMPARE(AlarmVisualizer::alarmColor(Velkor::MainsFail), QColor(Qt::gray));
    QCOMPARE(AlarmVisualizer::sensorColor(2), QColor(Qt::lightGray));
}

// Before the instance exists, and an instance its owner has told nothing: no
// condition in force, no site in alarm-sensor mode.
void TestAlarmVisualizer::withoutOwnerAnswersTheDefaults()
{
    m_presentation.reset();
    const Node row(QStringLiteral("Energ1"));
    // QCOMPARE and QVERIFY leave the enclosing function with a plain return when they fail, so
    // this lambda has to return void. A failure inside it ends only the lambda, yet it is still
    // recorded against the running test.
    auto answersTheDefaults = [&row] {
        QVERIFY(AlarmVisualizer::conditionsInForce().isEmpty());
        QCOMPARE(AlarmVisualizer::alarmColor(Velkor::MainsFail), QColor(Qt::gray));
        QCOMPARE(AlarmVisualizer::sensorAlarmStatus(3), 0);
        QVERIFY(!AlarmVisualizer::alarmSensorMode(&row));
    };
    answersTheDefaults();
    // The presentation is already gone, so this is the sole instance. It has been given neither a
    // condition list nor an alarm-sensor question, and the same four answers must hold.
    const AlarmVisualizer bare;
    answersTheDefaults();
}

void TestAlarmVisualizer::alarmSensorModeFromTheOwnersQuestion()
{
    const Node quiet(QStringLiteral("Energ1"));
    const Node sensorMode(QStringLiteral("Energ2"));
    // Records the rows handed to the question, in order. The later comparison therefore proves
    // that each non-null row was asked about exactly once, and that the null row was answered
    // without a call.
    QList<const Node *> asked;
    m_presentation->visualizer.setAlarmSensorModeQuestion([&](const Node *row) {
        asked << row;
        return row == &sensorMode;
    });
    QVERIFY(AlarmVisualizer::alarmSensorMode(&sensorMode));
    QVERIFY(!AlarmVisualizer::alarmSensorMode(&quiet));
    QVERIFY(!AlarmVisualizer::alarmSensorMode(nullptr)); // the question never sees a null row
    QCOMPARE(asked, (QList<const Node *>{&sensorMode, &quiet}));

    // Taking the question away brings back the answer false, even for the row that was true a
    // moment ago. It also detaches the lambda, which refers to local variables of this test,
    // before those go out of scope.
    m_presentation->visualizer.setAlarmSensorModeQuestion(nullptr);
    QVERIFY(!AlarmVisualizer::alarmSensorMode(&sensorMode));
}

void TestAlarmVisualizer::firstActiveEntryWins()
{
    // Level and colour come from the first active entry, even though the second one is more
    // severe: the answer is 1 and yellow, not 2 and red. The email flag is gathered differently.
    // The first entry has it off and the second has it on, and the result is true, so one active
    // entry asking for mail is enough.
    m_presentation->alarmConditions = {condition(0, "MainsFail", 1, Qt::yellow, true, false),
                                       condition(0, "MainsFail", 2, Qt::red, true, true)};
    QCOMPARE(AlarmVisualizer::alarmStatus(Velkor::MainsFail), 1);
    QCOMPARE(AlarmVisualizer::alarmColor(Velkor::MainsFail), QColor(Qt::yellow));
    QVERIFY(AlarmVisualizer::sendsEmail(Velkor::MainsFail));
}

void TestAlarmVisualizer::inactiveEntriesAreIgnored()
{
    // Both entries would change the answers if they were active: the first has level 2, red and
    // the email flag, the second is a red sensor condition. Being inactive, they leave the
    // defaults of noConditions() in place.
    m_presentation->alarmConditions = {condition(0, "Panic", 2, Qt::red, false, true),
                                       condition(1, "Alarm", 2, Qt::red, false)};
    QCOMPARE(AlarmVisualizer::alarmStatus(Velkor::Panic), 0);
    QCOMPARE(AlarmVisualizer::alarmColor(Velkor::Panic), QColor(Qt::gray));
    QVERIFY(!AlarmVisualizer::sendsEmail(Velkor::Panic));
    QCOMPARE(AlarmVisualizer::sensorColor(2), QColor(Qt::lightGray));

    // An inactive first entry gives way to the next active one.
    m_presentation->alarmConditions.append(condition(0, "Panic", 1, Qt::blue));
    QCOMPARE(AlarmVisualizer::alarmColor(Velkor::Panic), QColor(Qt::blue));
}

void TestAlarmVisualizer::unknownKeysMatchNothing()
{
    m_presentation->alarmConditions = {condition(0, "NoSuchKey", 2, Qt::red),
                                       condition(0, "Maintenance", 2, Qt::red), // a sensor key in an alarm entry
                                       condition(1, "MainsFail", 2, Qt::red),   // an alarm key in a sensor entry
                                       condition(7, "MainsFail", 2, Qt::red, true, true)}; // neither kind
          QCOMPARE(AlarmVisualizer::alarmStatus(Velkor::MainsFail), 0);
    QCOMPARE(AlarmVisualizer::sensorAlarmStatus(3), 0);
    // An unknown key converts to -1, the same number asked for here. The entries with unknown keys
    // must still not match, or a query for -1 would return their level 2 and red instead of the
    // defaults.
    QCOMPARE(AlarmVisualizer::alarmStatus(-1), 0);
    QCOMPARE(AlarmVisualizer::alarmColor(-1), QColor(Qt::gray));
    QVERIFY(!AlarmVisualizer::sendsEmail(-1));
    QCOMPARE(AlarmVisualizer::sensorColor(-1), QColor(Qt::lightGray));
}

void TestAlarmVisualizer::energizerLooksAgreeWithSingleLookups()
{
    // The three MainsFail entries separate the rules. The inactive first one is skipped although
    // it asks for mail, the second gives level 3 and magenta, and the third contributes only its
    // email flag. The Alarm and bogus entries must not show up under any alarm parameter.
    m_presentation->alarmConditions = {condition(0, "MainsFail", 1, Qt::yellow, false, true),
                                       condition(0, "MainsFail", 3, Qt::magenta, true, false),
                                       condition(0, "MainsFail", 2, Qt::red, true, true),
                                       condition(1, "Alarm", 2, Qt::red, true, true),
                                       condition(0, "Panic", 2, Qt::red, true, false),
                                       condition(0, "bogus", 2, Qt::red, true, true)};
    const AlarmVisualizer::EnergizerLooks looks;
    // Walking the enumeration through its meta object compares the two ways of asking for every
    // declared parameter, so a newly added one is covered without changing this test.
    // keys.value(i) is needed because the index of a key need not equal its value.
    const QMetaEnum keys = QMetaEnum::fromType<Velkor::EnergParam>();
    for (int i = 0; i < keys.keyCount(); ++i) {
        const int param = keys.value(i);
        QCOMPARE(looks.alarmStatus(param), AlarmVisualizer::alarmStatus(param));
        QCOMPARE(looks.alarmColor(param), AlarmVisualizer::alarmColor(param));
        QCOMPARE(looks.sendsEmail(param), AlarmVisualizer::sendsEmail(param));
    }
    QCOMPARE(looks.alarmStatus(Velkor::MainsFail), 3);
    QVERIFY(looks.sendsEmail(Velkor::MainsFail));
    QCOMPARE(looks.alarmColor(-1), QColor(Qt::gray));
    // 86 is one above the value of IsR40 and has no condition, so it must be answered with the
    // default level 0, as -1 is with the default colour.
    QCOMPARE(looks.alarmStatus(86), 0);
}

void TestAlarmVisualizer::listChangesCountAtOnce()
{
    m_presentation->alarmConditions = {condition(0, "Service", 1, Qt::yellow)};
    QCOMPARE(AlarmVisualizer::alarmStatus(Velkor::Service), 1);
    // The entry is changed in place and nothing is called to announce it. The next answer must
    // already be 2, so a lookup may not rely on a result kept from an earlier call.
    m_presentation->alarmConditions[0].alarmStatus = 2;
    QCOMPARE(AlarmVisualizer::alarmStatus(Velkor::Service), 2);
    m_presentation->alarmConditions.clear();
    QCOMPARE(AlarmVisualizer::alarmStatus(Velkor::Service), 0);
}

void TestAlarmVisualizer::sensorStateInfo_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("level");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("Ready") << 1 << QStringList{"Ready"} << 0 << QColor(Qt::green);
    QTest::newRow("Alarm") << 2 << QStringList{"Alarm"} << 2 << QColor(Qt::red);
    QTest::newRow("Maintenance") << 3 << QStringList{"Maintenance"} << 1 << QColor(Qt::yellow);
    QTest::newRow("Inactive") << 4 << QStringList{"Inactive"} << 8 << QColor(Qt::darkGray);
    // State 0 borrows the text and level of Inactive but keeps a colour of its own, lightGray,
    // because the list used in the test has no entry for it. The two rows after this one lie
    // outside 0 to 4 and expect an empty result with an invalid colour.
    QTest::newRow("Undefinied") << 0 << QStringList{"Inactive"} << 8 << QColor(Qt::lightGray);
    QTest::newRow("above") << 5 << QStringList{} << 0 << QColor();
    QTest::newRow("negative") << -1 << QStringList{} << 0 << QColor();
}

void TestAlarmVisualizer::sensorStateInfo()
{
    QFETCH(int, state);
    QFETCH(QStringList, texts);
    QFETCH(int, level);
    QFETCH(QColor, colour);
    // The configured levels of Ready, Alarm and Inactive do not count; Maintenance's does.
    m_presentation->alarmConditions = {condition(1, "Ready", 4, Qt::green), condition(1, "Alarm", 1, Qt::red),
                                       condition(1, "Maintenance", 1, Qt::yellow),
                                       condition(1, "Inactive", 0, Qt::darkGray)};
    // The expected warning has to be announced before the call that prints it. Qt Test also fails
    // the run if an announced message does not arrive, hence the condition on the range.
    if (state < 0 || state > 4)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no sensor state"));
    const AlarmStateInfo info = AlarmVisualizer::sensorStateInfo(state);
    QCOMPARE(info.texts, texts);
    QCOMPARE(info.level, level);
    QCOMPARE(info.color, colour);
    // The state asked for comes back unchanged, even when it is out of range.
    QCOMPARE(info.state, state);
}

void TestAlarmVisualizer::undefinedSensorConditionGivesItsColour()
{
    // Only the colour of this entry is taken over. Its level 3 is ignored in favour of the fixed
    // 8, and the text stays that of Inactive.
    m_presentation->alarmConditions = {condition(1, "Undefinied", 3, Qt::cyan)};
    const AlarmStateInfo info = AlarmVisualizer::sensorStateInfo(0);
    QCOMPARE(info.color, QColor(Qt::cyan));
    QCOMPARE(info.texts, QStringList{"Inactive"});
    QCOMPARE(info.level, 8);
}

void TestAlarmVisualizer::statusTexts_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "OK";
    QTest::newRow("1") << 1 << "Warning";
    QTest::newRow("2") << 2 << "Critical";
    QTest::newRow("3") << 3 << "Failure";
    QTest::newRow("4") << 4 << "Tamper";
    // Levels without a text of their own, here 5, 6, 9 and -1, read as "OK".
    QTest::newRow("5") << 5 << "OK";
    QTest::newRow("6") << 6 << "OK";
    QTest::newRow("7") << 7 << "Off";
    QTest::newRow("8") << 8 << "OffLine";
    QTest::newRow("9") << 9 << "OK";
    QTest::newRow("-1") << -1 << "OK";
}

void TestAlarmVisualizer::statusTexts()
{
    QFETCH(int, level);
    QFETCH(QString, text);
    QCOMPARE(AlarmVisualizer::statusText(level), text);
}

void TestAlarmVisualizer::statusPixmaps_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("picture");
    QTest::newRow("0") << 0 << ":/ui_images/Knob-Valid-Green-icon.png";
    QTest::newRow("1") << 1 << ":/ui_images/Knob-Orange-Warning.png";
    QTest::newRow("2") << 2 << ":/ui_images/Knob-Red-Warning.png";
    QTest::newRow("3") << 3 << ":/ui_images/Knob-Graphity-Warning.png";
    QTest::newRow("4") << 4 << ":/ui_images/Knob-Purple-Warning.png";
    // Codes without a picture of their own share the grey knob of level 8. The fallback differs
    // from that of the texts: level 5 reads "OK" but is drawn grey, not green.
    QTest::newRow("5") << 5 << ":/ui_images/Knob-Grey-icon.png";
    QTest::newRow("7") << 7 << ":/ui_images/Knob-Blue-Warning.png";
    QTest::newRow("8") << 8 << ":/ui_images/Knob-Grey-icon.png";
    QTest::newRow("-1") << -1 << ":/ui_images/Knob-Grey-icon.png";
}

void TestAlarmVisualizer::statusPixmaps()
{
    QFETCH(int, code);
    QFETCH(QString, picture);
    const QPixmap pixmap = AlarmVisualizer::statusPixmap(code);
    // Has to come before the comparison, because two null images compare equal and a missing
    // resource would then pass unnoticed.
    QVERIFY(!pixmap.isNull());
    QCOMPARE(pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), imageOf(picture));
    QVERIFY(!AlarmVisualizer::statusIcon(code).isNull());
}

void TestAlarmVisualizer::gateOfEmptyRecord()
{
    // Only the first three bytes are set, and they do not count as data. The record is thus
    // treated as empty and gives level 8 with its own grey, and so does a record that ends after
    // three bytes.
    DeviceData record(32, 0);
    record[0] = 7;
    record[1] = 0xff;
    record[2] = 0xff;
    const AlarmStateInfo info = AlarmVisualizer::gateState(record, RecordLayout::Station);
    QCOMPARE(info.level, 8);
    QCOMPARE(info.color, QColor(196, 196, 196));
    QVERIFY(info.texts.isEmpty());
    QCOMPARE(AlarmVisualizer::gateState(DeviceData(3, 1), RecordLayout::Station).level, 8);
}

void TestAlarmVisualizer::gateAlarmWithoutCondition()
{
    // The set alarm bit is named in the texts even though no GateAlarm condition exists. Level and
    // colour then come from the StateIsOK entry, giving 0 and green.
    m_presentation->alarmConditions = {condition(0, "StateIsOK", 0, Qt::green)};
    DeviceData record(32, 0);
    record[5] = 0x11; // gate alarm and gate history
    const AlarmStateInfo info = AlarmVisualizer::gateState(record, RecordLayout::Station);
    QCOMPARE(info.texts, QStringList{"GateAlarm"});
    QCOMPARE(info.level, 0);
    QCOMPARE(info.color, QColor(Qt::green));
}

void TestAlarmVisualizer::gateAlarmWithCondition()
{
    m_presentation->alarmConditions = {condition(0, "GateAlarm", 2, Qt::red),
                                       condition(0, "GateAlarmHsty", 3, Qt::blue)};
    DeviceData record(32, 0);
    record[5] = 0x11;
    const AlarmStateInfo info = AlarmVisualizer::gateState(record, RecordLayout::Station);
    QCOMPARE(info.texts, QStringList{"GateAlarm"}); // the history is not looked at
    QCOMPARE(info.level, 2);
    QCOMPARE(info.color, QColor(Qt::red));
}

void TestAlarmVisualizer::gateAlarmHistory()
{
    m_presentation->alarmConditions = {condition(0, "GateAlarmHsty", 1, Qt::blue)};
    DeviceData record(32, 0);
    // Only the history bit is set. Unlike the alarm bit, it adds its text only while an active
    // condition backs it, so switching the entry off below empties the list.
    record[5] = 0x10;
    AlarmStateInfo info = AlarmVisualizer::gateState(record, RecordLayout::Station);
    QCOMPARE(info.texts, QStringList{"GateAlarmHsty"});
    QCOMPARE(info.level, 1);
    QCOMPARE(info.color, QColor(Qt::blue));

    m_presentation->alarmConditions[0].active = false;
    info = AlarmVisualizer::gateState(record, RecordLayout::Station);
    QVERIFY(info.texts.isEmpty());
    QCOMPARE(info.level, 0);
}

void TestAlarmVisualizer::gateReadsFramedRecords()
{
    m_presentation->alarmConditions = {condition(0, "GateAlarm", 2, Qt::red)};
    DeviceData record(34, 0);
    record[7] = 0x01; // byte 5 of the record, two bytes further on
    QCOMPARE(AlarmVisualizer::gateState(record, RecordLayout::Framed).level, 2);
    // Read with the other layout, byte 5 is 0 and no alarm is found. Byte 7 still counts as data,
    // so the level is 0 and not the 8 of an empty record.
    QCOMPARE(AlarmVisualizer::gateState(record, RecordLayout::Station).level, 0);
}

void TestAlarmVisualizer::tautWireSummary()
{
    m_presentation->alarmConditions = {condition(0, "StateIsOK", 0, Qt::green), condition(1, "Alarm", 2, Qt::red),
                                       condition(1, "Maintenance", 1, Qt::yellow),
                                       condition(1, "Inactive", 0, Qt::darkGray)};
    DeviceData record(62, 0);
    // Sensor n has its state in the second byte of its pair, at index 2n - 1: sensor 3 at 5,
    // sensor 7 at 13 and sensor 31 at 61, the last byte of the record.
    for (int n = 1; n <= 31; ++n)
        record[2 * n - 1] = readyEntry;
    record[2 * 3 - 1] = maintenanceEntry;
    record[2 * 7 - 1] = alarmEntry;
    record[2 * 9 - 1] = inactiveEntry;
    const AlarmStateInfo info = AlarmVisualizer::tautWireSummary(record);
    // Sensors that are not Ready are listed in sensor order, not by severity. Level, colour and
    // state come from the one with the highest level: Maintenance gives 1, Alarm 2 and Inactive 8.
    QCOMPARE(info.texts, (QStringList{"Sn3: Maintenance", "Sn7: Alarm", "Sn9: Inactive"}));
    QCOMPARE(info.level, 8); // Inactive is shown as OffLine, the highest level
    QCOMPARE(info.color, QColor(Qt::darkGray));
    QCOMPARE(info.state, int(Velkor::SensorState::Inactive));

    // One byte short, the record has no state byte for sensor 31. That must raise an exception and
    // not yield a summary of the other thirty.
    QVERIFY_EXCEPTION_THROWN(AlarmVisualizer::tautWireSummary(DeviceData(61, readyEntry)), std::out_of_range);
}

void TestAlarmVisualizer::tautWireSummaryAllReady()
{
    m_presentation->alarmConditions = {condition(0, "StateIsOK", 0, Qt::green)};
    // The first byte of each pair is 0xff here and 0 in the test above, and Ready is recognised
    // both times, so only the second byte decides.
    const AlarmStateInfo info = AlarmVisualizer::tautWireSummary(DeviceData(62, readyEntry));
    QCOMPARE(info.texts, QStringList{"All sensors are Ready"});
    QCOMPARE(info.level, 0);
    QCOMPARE(info.state, int(Velkor::SensorState::Ready));
    QCOMPARE(info.color, QColor(Qt::green));
    QCOMPARE(AlarmVisualizer::okStateInfo().color, QColor(Qt::green));
    QVERIFY(AlarmVisualizer::okStateInfo().texts.isEmpty());
}

void TestAlarmVisualizer::recordHasData()
{
    DeviceData record(32, 0);
    // Byte 2 belongs to the leading bytes that do not count, so a value there alone leaves the
    // record empty. The very last byte, 31, does count.
    record[2] = 9;
    QVERIFY(!AlarmVisualizer::recordHasData(record));
    record[31] = 1;
    QVERIFY(AlarmVisualizer::recordHasData(record));
    QVERIFY(!AlarmVisualizer::recordHasData(DeviceData()));
}

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // Registers the compiled-in pictures under ":/ui_images" before a test opens one. Resources
    // linked in from a static library are not registered without such a call. QGuiApplication
    // comes first because QPixmap needs it.
    Q_INIT_RESOURCE(ui_images);
    TestAlarmVisualizer test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_alarmvisualizer.moc"
