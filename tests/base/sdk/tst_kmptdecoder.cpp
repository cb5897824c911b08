/*
 * Tests getKMPTParam, which finds a sensor's entry in a record and decodes one of its bytes, and
 * evaluateKMPTSensor, which turns such values into alarm grades, an online state and readings. The
 * helpers build records from lead bytes and 37-byte entries, mostly with the wanted sensor second,
 * behind an entry of other bytes. The first tests settle scales, lookup and short data; the
 * evaluation rows then work with the same scales, so a changed scale shifts their expected values
 * too.
 */
#include "CodecTestSupport.h"

#include "base/sdk/KmptDecoder.h"

using Key = Velkor::KMPTParam;
using Type = Velkor::SBobbinValueType;

// Lets QVariant carry the threshold array, which the addColumn and QFETCH calls for it need. The
// macro has to stand outside any namespace and before those uses.
Q_DECLARE_METATYPE(KMPTThresholds)

namespace {

// Entry offsets run from 0, the sensor number, to 36, the solar irradiance.
constexpr int EntrySize = 37;
constexpr int Sensor = 7;

QByteArray keyName(Key key)
{
    return Velkor::valueToKey("KMPTParam", int(key)).toLatin1();
}

QByteArray typeName(Type type)
{
    return Velkor::valueToKey("SBobbinValueType", int(type)).toLatin1();
}

// One sensor entry: its number, then the given (offset, value) bytes.
DeviceData entry(int sensor, std::initializer_list<std::pair<int, int>> bytes)
{
    DeviceData data = CodecTest::record(bytes, EntrySize);
    // Set after the listed bytes, so a pair for offset 0 is overwritten by the sensor number.
    data[0] = uint8_t(sensor);
    return data;
}

// A KMPT record: three lead bytes (five framed) and the entries.
DeviceData kmptRecord(std::initializer_list<DeviceData> entries, int layout = RecordLayout::Station)
{
    // The entries follow the lead bytes without gaps: the second one starts at 3 + 37 = 40, or at
    // 42 when framed.
    DeviceData data(layout == RecordLayout::Framed ? 5 : 3, 0);
    for (const DeviceData &e : entries)
        data.insert(data.end(), e.begin(), e.end());
    return data;
}

// Sensor 3's entry comes first and holds different bytes, so a wrong entry shows.
DeviceData sensorSecond(std::initializer_list<std::pair<int, int>> bytes, int layout = RecordLayout::Station)
{
    DeviceData decoy(EntrySize, 0xEE);
    // The fill comes first, since it would otherwise overwrite the number by which this entry is
    // found.
    decoy[0] = 3;
    return kmptRecord({decoy, entry(Sensor, bytes)}, layout);
}

} // namespace

class TestKmptDecoder : public QObject
{
    Q_OBJECT

private slots:
    void everyKeyInBothLayouts_data();
    void everyKeyInBothLayouts();
    void sensorLookup_data();
    void sensorLookup();
    void entryCutShort_data();
    void entryCutShort();
    void evaluation_data();
    void evaluation();
};

// Each row stores one byte at an offset within the entry and names the key that decodes it.
// Several keys may share a byte, as at offsets 10, 11, 28 and 30, and must each apply their own
// rule to it.
void TestKmptDecoder::everyKeyInBothLayouts_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("key");
    QTest::addColumn<ParamValue>("expected");

    const auto row = [](const char *what, int offset, int stored, Key key, ParamValue expected) {
        QTest::newRow(keyName(key) + ' ' + what) << offset << stored << int(key) << expected;
    };
    row("", 0, Sensor, Key::SensorNum, int32_t(Sensor));
    row("", 1, 1, Key::Comm, int32_t(1));
    row("0x21", 10, 0x21, Key::VoltageThreshold, int32_t(152));
    row("0x21", 10, 0x21, Key::CurrentThreshold, int32_t(768));
    row("0xC8", 11, 0xC8, Key::PulseWidthFilter, 21.1);
    row("0xC8", 11, 0xC8, Key::PulseCountAveraging, int32_t(13));
    // The pseudo-logarithmic bytes: steps double every 32 values.
    row("33", 12, 33, Key::LoadResistanceLowAlm, int32_t(34));
    // Values 0 to 31 count by 1 and 32 to 63 by 2, so 33 gives 32 + 2 = 34 and 64 gives 32 + 64 =
    // 96. The last group counts by 128: 255 gives 4064 + 31 * 128 = 8032.
    row("64", 13, 64, Key::LoadResistanceHighAlm, int32_t(96));
    // Voltages count in steps of 64: 10 gives 640 and 255 gives 16320.
    row("", 14, 10, Key::VoltageLowAlm, int32_t(640));
    row("", 15, 255, Key::VoltageHighAlm, int32_t(16320));
    row("255", 16, 255, Key::CurrentLowAlm, int32_t(8032));
    row("0", 17, 0, Key::CurrentHighAlm, int32_t(0));
    // Periods count in steps of 0.02, so 50 gives 1.0.
    row("", 18, 50, Key::PulsePeriodLow, 1.0);
    row("", 19, 100, Key::PulsePeriodHigh, 2.0);
    // Alarm widths step by 2.11, but the measured FencePulseWidth below steps by 4.22: the same
    // stored 10 gives 21.1 here and 42.2 there.
    row("", 20, 10, Key::PulseWidthLowAlm, 21.1);
    row("", 21, 1, Key::PulseWidthHighAlm, 2.11);
    row("", 22, 200, Key::LoadMovingAverageFilterRate, uint8_t(200));
    row("", 23, 3, Key::LoadRapidChangeAlmThreshold, int32_t(96));
    row("", 24, 9, Key::PulsePeaktoPulseAvgRatio, uint8_t(9));
    row("100", 25, 100, Key::SupplyVoltage, 8.3);
    row("", 26, 1, Key::AlarmFlagLow, int32_t(1));
    row("", 27, 2, Key::AlarmFlagHigh, int32_t(2));
    row("", 28, 255, Key::LoadResistace, int32_t(255));
    // The same 255 is taken as it stands by LoadResistace and through the pseudo-logarithmic scale
    // by this key.
    row("255", 28, 255, Key::LoadResistaceExpanded, int32_t(8032));
    row("", 29, 10, Key::FenceVoltage, int32_t(640));
    row("", 30, 200, Key::FenceCurrent, int32_t(200));
    // The signed current, worked in single precision.
    row("1", 30, 1, Key::FenceCurrentExpanded, double(0.256f));
    // The low seven bits go through the pseudo-logarithmic scale: 127 gives 224 + 31 * 8 = 472.
    row("127", 30, 127, Key::FenceCurrentExpanded, double(472 * 0.256f));
    // The top bit is the sign, not two's complement: 200 is 128 + 72, and 72 expands to 96 + 8 * 4
    // = 128, which is then negated. A bare 128 is therefore minus zero.
    row("200", 30, 200, Key::FenceCurrentExpanded, -double(128 * 0.256f));
    row("128", 30, 128, Key::FenceCurrentExpanded, -0.0);
    row("", 31, 25, Key::FencePulsePeriod, 0.5);
    row("", 32, 10, Key::FencePulseWidth, 42.2);
    row("", 33, 4, Key::ServiceErrorCode, int32_t(4));
    // Half a degree per step from -39: 128 / 2 - 39 = 25.
    row("128", 34, 128, Key::Temperature, 25.0);
    row("0", 34, 0, Key::Temperature, -39.0);
    row("", 35, 91, Key::Humidity, 45.5);
    row("", 36, 200, Key::SolarIradiance, int32_t(1000));
}

void TestKmptDecoder::everyKeyInBothLayouts()
{
    QFETCH(int, offset);
    QFETCH(int, stored);
    QFETCH(int, key);
    QFETCH(ParamValue, expected);
    // Station and plain records both have three lead bytes, so only the framed one moves the
    // entry.
    for (const int layout : {RecordLayout::Station, RecordLayout::Plain, RecordLayout::Framed}) {
        const DeviceData data = sensorSecond({{offset, stored}}, layout);
        COMPARE_PARAM_APPROX(getKMPTParam(data, Key(key), Sensor, layout), expected);
    }
}

void TestKmptDecoder::sensorLookup_data()
{
    QTest::addColumn<DeviceData>("data");
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("sensor");
    QTest::addColumn<ParamValue>("expected");

    const auto row = [](const char *name, DeviceData data, int layout, Key key, int sensor, ParamValue expected) {
        QTest::newRow(name) << data << layout << int(key) << sensor << expected;
    };
    using namespace RecordLayout;
    const DeviceData first = kmptRecord({entry(Sensor, {{1, 1}})});
    row("first entry", first, Station, Key::SensorNum, Sensor, int32_t(Sensor));
    // A missing sensor gives an empty ParamValue, which callers can tell from a decoded 0.
    row("absent sensor", first, Station, Key::SensorNum, 8, ParamValue());
    row("absent sensor's comm", first, Station, Key::Comm, 8, ParamValue());
    row("second entry", sensorSecond({{1, 1}}), Station, Key::Comm, Sensor, int32_t(1));
    row("first of two entries", sensorSecond({{1, 1}}), Station, Key::Comm, 3, int32_t(0xEE));
    // Only the entries' first bytes are sensor numbers.
    row("number inside an entry", kmptRecord({entry(3, {{1, Sensor}})}), Station, Key::SensorNum, Sensor,
        ParamValue());
    // 263 cut down to a byte would be 7 and match the entry, so the number has to be compared at
    // full width.
    row("number beyond a byte", first, Station, Key::SensorNum, Sensor + 256, ParamValue());
    row("framed entry at byte 5", kmptRecord({entry(Sensor, {{1, 1}})}, Framed), Framed, Key::Comm, Sensor,
        int32_t(1));
    // A plain search looks for its first sensor number at byte 3, which is a zero lead byte here;
    // the entry starts at byte 5.
    row("plain read of a framed record", kmptRecord({entry(Sensor, {})}, Framed), Plain, Key::SensorNum, Sensor,
        ParamValue());

    // Too short for any entry: every key answers the int32 0.
    row("2 bytes", DeviceData(2, Sensor), Station, Key::Temperature, Sensor, int32_t(0));
    row("empty", DeviceData(), Station, Key::SensorNum, 1, int32_t(0));
    row("framed 4 bytes", DeviceData(4, Sensor), Framed, Key::Humidity, Sensor, int32_t(0));
    // The length is judged before the key, so even an unknown key answers 0 here instead of an
    // empty value.
    row("2 bytes, key outside the enum", DeviceData(2, 0), Station, Key(40), Sensor, int32_t(0));
    // Exactly the lead bytes: no entry, so no sensor.
    row("3 bytes", DeviceData(3, Sensor), Station, Key::SensorNum, Sensor, ParamValue());
    // The lead bytes all hold 7, yet they are not searched.
    row("framed 5 bytes", DeviceData(5, Sensor), Framed, Key::SensorNum, Sensor, ParamValue());

    row("key outside the enum", first, Station, Key(33), Sensor, ParamValue());
    row("negative key", first, Station, Key(-1), Sensor, ParamValue());
}

void TestKmptDecoder::sensorLookup()
{
    QFETCH(DeviceData, data);
    QFETCH(int, layout);
    QFETCH(int, key);
    QFETCH(int, sensor);
    QFETCH(ParamValue, expected);
    COMPARE_PARAM(getKMPTParam(data, Key(key), sensor, layout), expected);
}

// The count is the number of entry bytes kept, so a key at offset n needs n + 1 of them: Humidity
// at 35 answers with 36 bytes, SolarIradiance at 36 does not.
void TestKmptDecoder::entryCutShort_data()
{
    QTest::addColumn<int>("entryBytes");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("answers");
    QTest::newRow("1 byte SensorNum") << 1 << int(Key::SensorNum) << true;
    QTest::newRow("1 byte Comm") << 1 << int(Key::Comm) << false;
    QTest::newRow("36 bytes Humidity") << 36 << int(Key::Humidity) << true;
    QTest::newRow("36 bytes SolarIradiance") << 36 << int(Key::SolarIradiance) << false;
    QTest::newRow("30 bytes FenceCurrentExpanded") << 30 << int(Key::FenceCurrentExpanded) << false;
    // A key that is not known reads nothing after the sensor number, so the cut does no harm.
    QTest::newRow("1 byte key outside the enum") << 1 << 33 << true;
}

// An entry cut short by the record's end throws for the keys that read past it.
void TestKmptDecoder::entryCutShort()
{
    QFETCH(int, entryBytes);
    QFETCH(int, key);
    QFETCH(bool, answers);
    DeviceData data = kmptRecord({entry(Sensor, {})});
    data.resize(size_t(3 + entryBytes));
    // Only the absence of an exception matters here, since one that escapes fails the test; the
    // value is checked by the other slots.
    if (answers)
        (void)getKMPTParam(data, Key(key), Sensor, RecordLayout::Station);
    else
        QVERIFY_EXCEPTION_THROWN(getKMPTParam(data, Key(key), Sensor, RecordLayout::Station), std::out_of_range);
}

// An alarm grade is 1 when the entry's own flag is set, 3 when the value lies within its
// thresholds, and 2 when it is at most 1.2 times the low or at least 0.8 times the high one. The
// rows sit close to those limits, so a changed factor or comparison shows.
void TestKmptDecoder::evaluation_data()
{
    QTest::addColumn<DeviceData>("data");
    QTest::addColumn<bool>("invertCurrent");
    QTest::addColumn<bool>("useRecordThresholds");
    QTest::addColumn<KMPTThresholds>("fallback");
    QTest::addColumn<int>("type");
    QTest::addColumn<ParamValue>("expected");

    const auto row = [](const char *name, DeviceData data, bool invert, bool useRecord,
                        const KMPTThresholds &fallback, Type type, ParamValue expected) {
        QTest::newRow(name) << data << invert << useRecord << fallback << int(type) << expected;
    };
    // Online, 640 V, current 1.28 (byte 5), load 96 (byte 64), period 1.0, width 42.2, supply 8.3.
    const std::initializer_list<std::pair<int, int>> online = {{1, 1},   {25, 100}, {28, 64},
                                                               {29, 10}, {30, 5},   {31, 50}, {32, 10}};
    const DeviceData sensor = sensorSecond(online);
    // The array holds low and high pairs in the order voltage, current, load, period, width. A low
    // voltage of 1000 puts the limit at 1200, above the sensor's 640.
    const KMPTThresholds wide = {1000, 9000, 0, 100000, 0, 10000, 0, 100000, 0, 100000};
    const KMPTThresholds none{};

    row("voltage at most 1.2 x low", sensor, false, false, wide, Type::VoltageAlarm, int32_t(2));
    KMPTThresholds within = wide;
    within[0] = 320;
    within[1] = 832;
    // The limits are 320 * 1.2 = 384 and 832 * 0.8 = 665.6, and 640 lies between them.
    row("voltage within", sensor, false, false, within, Type::VoltageAlarm, int32_t(3));
    KMPTThresholds nearHigh = within;
    nearHigh[1] = 800;
    // 800 * 0.8 is exactly 640, so reaching the high limit already counts as grade 2.
    row("voltage at 0.8 x high", sensor, false, false, nearHigh, Type::VoltageAlarm, int32_t(2));
    row("flagged low", sensorSecond({{1, 1}, {29, 10}, {26, 1}}), false, false, within, Type::VoltageAlarm,
        int32_t(1));
    // The flag also decides the grade of the pulse width, so it is not tied to the voltage.
    row("flagged high", sensorSecond({{1, 1}, {29, 10}, {27, 1}}), false, false, within, Type::WidthAlarm,
        int32_t(1));
    // Only a flag byte of exactly 1 counts; with 2 the thresholds decide.
    row("flag of 2 is no flag", sensorSecond({{1, 1}, {29, 10}, {27, 2}}), false, false, within, Type::VoltageAlarm,
        int32_t(3));

    // Fallback currents are in thousandths, periods and widths in hundredths.
    KMPTThresholds scaled = {0, 100000, 500, 5000, 0, 10000, 50, 500, 1000, 10000};
    // The thresholds 500 and 5000 stand for 0.5 and 5, giving limits of 0.6 and 4; the current of
    // 1.28 is rounded to 1 before it is compared.
    row("current within", sensor, false, false, scaled, Type::CurrentAlarm, int32_t(3));
    row("period within", sensor, false, false, scaled, Type::PeriodAlarm, int32_t(3));
    row("width within", sensor, false, false, scaled, Type::WidthAlarm, int32_t(3));
    KMPTThresholds lowCurrent = scaled;
    lowCurrent[2] = 1000;
    // A low threshold of 1000 means 1.0 and a limit of 1.2. Unrounded, 1.28 would pass it; rounded
    // to 1 it does not, hence grade 2.
    row("current rounded to its low threshold", sensor, false, false, lowCurrent, Type::CurrentAlarm, int32_t(2));
    KMPTThresholds lowLoad = scaled;
    lowLoad[4] = 100;
    // The limit is 100 * 1.2 = 120, above the load of 96.
    row("load at most 1.2 x low", sensor, false, false, lowLoad, Type::LoadAlarm, int32_t(2));
    row("load within", sensor, false, false, scaled, Type::LoadAlarm, int32_t(3));

    // The record's own thresholds: voltage low 640 (byte 10) or 320 (byte 5), high 1280.
    row("record thresholds beyond", sensorSecond({{1, 1}, {29, 10}, {14, 10}, {15, 20}}), false, true, within,
        Type::VoltageAlarm, int32_t(2));
    // The limits are 320 * 1.2 = 384 and 1280 * 0.8 = 1024. The fallback passed here would give 2
    // and the one in the row before would give 3, so each result shows that the record's
    // thresholds were used.
    row("record thresholds within", sensorSecond({{1, 1}, {29, 10}, {14, 5}, {15, 20}}), false, true, wide,
        Type::VoltageAlarm, int32_t(3));

    row("ComOnline", sensor, false, false, none, Type::ComOnline, true);
    // Only a comm value of 1 is online; 0, 2 and 3 are not.
    row("ComOnline with comm 2", sensorSecond({{1, 2}}), false, false, none, Type::ComOnline, false);
    row("SVoltage", sensor, false, false, none, Type::SVoltage, 8.3);
    // Being offline hides the stored supply byte of 100, which would otherwise read 8.3.
    row("SVoltage offline", sensorSecond({{1, 0}, {25, 100}}), false, false, none, Type::SVoltage, 0.0);
    row("FVoltage", sensor, false, false, none, Type::FVoltage, 640.0);
    row("FCurrent", sensor, false, false, none, Type::FCurrent, double(5 * 0.256f));
    row("FCurrent inverted", sensor, true, false, none, Type::FCurrent, -double(5 * 0.256f));
    row("FLoadResistance", sensor, false, false, none, Type::FLoadResistance, 96.0);
    row("FVoltage offline", sensorSecond({{1, 3}, {29, 10}}), false, false, none, Type::FVoltage, 0.0);
    // No reading is given for this type, so it answers like an unknown type, with an empty value.
    row("FPulseWidth", sensor, false, false, none, Type::FPulseWidth, ParamValue());
    row("type outside the enum", sensor, false, false, none, Type(12), ParamValue());

    // A sensor the record lacks reads 0 everywhere: every grade 2, offline, no readings.
    const DeviceData absent = kmptRecord({entry(3, {{1, 1}, {29, 10}, {30, 5}})});
    // The grades are 2 because a reading of 0 is at most 1.2 times any low threshold in wide, even
    // one of 0. Sensor 3 is online with 640 V, so nothing may be borrowed from its entry.
    const std::pair<Type, ParamValue> absentResults[] = {
        {Type::VoltageAlarm, int32_t(2)}, {Type::CurrentAlarm, int32_t(2)}, {Type::LoadAlarm, int32_t(2)},
        {Type::PeriodAlarm, int32_t(2)},  {Type::WidthAlarm, int32_t(2)},   {Type::ComOnline, false},
        {Type::SVoltage, 0.0},            {Type::FVoltage, 0.0},            {Type::FCurrent, 0.0},
        {Type::FLoadResistance, 0.0},     {Type::ResCalculated, int32_t(0)},
    };
    for (const auto &result : absentResults) {
        const QByteArray name = "absent sensor " + typeName(result.first);
        row(name.constData(), absent, false, false, wide, result.first, result.second);
    }

    // A current of 1.28 is 1 whole: 640 V over it; 0.256 rounds to 0, which gives nothing to divide by.
    row("ResCalculated", sensor, false, false, none, Type::ResCalculated, 640.0);
    // Inverting the current turns the divisor into -1, and the sign carries over to the result.
    row("ResCalculated inverted", sensor, true, false, none, Type::ResCalculated, -640.0);
    row("ResCalculated of a current below 0.5", sensorSecond({{1, 1}, {29, 10}, {30, 1}}), false, false, none,
        Type::ResCalculated, int32_t(0));
    // The stored voltage and current would give 640, but offline the answer is the int32_t 0 and
    // not a double.
    row("ResCalculated offline", sensorSecond({{1, 0}, {29, 10}, {30, 5}}), false, false, none, Type::ResCalculated,
        int32_t(0));
}

void TestKmptDecoder::evaluation()
{
    QFETCH(DeviceData, data);
    QFETCH(bool, invertCurrent);
    QFETCH(bool, useRecordThresholds);
    QFETCH(KMPTThresholds, fallback);
    QFETCH(int, type);
    QFETCH(ParamValue, expected);
    // The comparison allows a tolerance because several readings are products of fractions such as
    // 4.22 and 0.256.
    COMPARE_PARAM_APPROX(
        evaluateKMPTSensor(data, Sensor, invertCurrent, useRecordThresholds, Type(type), fallback,
                           RecordLayout::Station),
        expected);
}

QTEST_GUILESS_MAIN(TestKmptDecoder)
#include "tst_kmptdecoder.moc"
