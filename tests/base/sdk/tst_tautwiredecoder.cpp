/*
 * Checks the decoding of node records, single status bytes and sensor table entries. In a node
 * record the two sensor counts decide where a channel's status bytes lie, so most rows start from
 * node() and change a byte or two. The same plain record is read in the Station and Plain layouts
 * and, wrapped by framed(), in the Framed one, and the answers must agree except for byte
 * positions. Further tests cover keys outside the enum and records too short for the value asked,
 * which must throw instead of yielding a value.
 */
#include "CodecTestSupport.h"

#include "base/sdk/TautWireDecoder.h"

using namespace Velkor;
using CodecTest::framed;
using CodecTest::record;
using Key = Velkor::TWNodeParam;

// QTest::addColumn and QFETCH can carry this struct only once it is declared as a meta type, and
// the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(TWSensorFlags)

namespace {

constexpr unsigned char TWNTypeCode = 17;

QByteArray keyName(Key key)
{
    return Velkor::valueToKey("TWNodeParam", int(key)).toLatin1();
}

// A node with three sensors on channel 1 (bytes 10-12) and two on channel 2 (13-14).
DeviceData node(std::initializer_list<std::pair<int, int>> sensorBytes)
{
    // Bytes 8 and 9 hold the sensor counts, so channel 2 starts at 10 + 3 = 13. The caller's bytes
    // are written last and may replace a count too.
    DeviceData data = record({{0, 9}, {8, 3}, {9, 2}});
    for (const auto &byte : sensorBytes)
        data.at(size_t(byte.first)) = uint8_t(byte.second);
    return data;
}

} // namespace

class TestTautWireDecoder : public QObject
{
    Q_OBJECT

private slots:
    void nodeParamInBothLayouts_data();
    void nodeParamInBothLayouts();
    void decodeByte_data();
    void decodeByte();
    void decodeByteRefusesRecordKeys_data();
    void decodeByteRefusesRecordKeys();
    void nodeParamOutsideTheEnum_data();
    void nodeParamOutsideTheEnum();
    void shortRecords_data();
    void shortRecords();
    void sensorFlags_data();
    void sensorFlags();
    void sensorUnitEntries_data();
    void sensorUnitEntries();
    void sensorCodeAt_data();
    void sensorCodeAt();
    void sensorCodeNeedsTwoBytes();
    void sensorStateNames_data();
    void sensorStateNames();
};

void TestTautWireDecoder::nodeParamInBothLayouts_data()
{
    QTest::addColumn<DeviceData>("plain");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("sensor");
    QTest::addColumn<ParamValue>("expected");
    // The framed SNSByteNum is two further on; every other value reads alike.
    QTest::addColumn<int>("framedShift");

    const auto row = [](const QByteArray &name, DeviceData plain, Key key, int channel, int sensor,
                        ParamValue expected, int framedShift = 0) {
        QTest::newRow(name.constData()) << plain << int(key) << channel << sensor << expected << framedShift;
    };
    // Node keys ignore channel and sensor.
    row("Voltage", record({{3, 125}}), Key::Voltage, 7, 40, 12.5);
    row("Temperature", record({{4, 23}}), Key::Temperature, 0, 0, 23.0);
    for (int bit = 0; bit < 4; ++bit) {
        // Bits 0 to 3 of byte 5 are Input1 to Input4, and those of byte 6 are InpChng1 to
        // InpChng4. Adding the bit to the first key relies on the four keys following one another
        // in the enum.
        for (const Key first : {Key::Input1, Key::InpChng1}) {
            const Key key = Key(int(first) + bit);
            const int byte = first == Key::Input1 ? 5 : 6;
            row(keyName(key) + " set", record({{byte, 1 << bit}}), key, 1, 1, int32_t(1));
            // All the other bits are set, so testing a wrong bit would show: for bit 2 the byte is
            // 0xFB.
            row(keyName(key) + " clear", record({{byte, 0xFF & ~(1 << bit)}}), key, 1, 1, int32_t(0));
        }
    }
    row("CntSnCh1", node({}), Key::CntSnCh1, 0, 0, int32_t(3));
    row("CntSnCh2", node({}), Key::CntSnCh2, 0, 0, int32_t(2));

    // Sensor 1 of channel 2 follows channel 1's three sensors.
    row("SNSByteNum ch2 s1", node({}), Key::SNSByteNum, 2, 1, uint32_t(13), 2);
    row("SNSByteNum ch1 s3", node({}), Key::SNSByteNum, 1, 3, uint32_t(12), 2);
    row("SNSByte ch2 s1", node({{13, 0x21}}), Key::SNSByte, 2, 1, uint8_t(0x21));
    row("SNSByte ch1 s2", node({{11, 0x83}}), Key::SNSByte, 1, 2, uint8_t(0x83));
    // Channel 2 has two sensors, so its third is a possible number with nothing behind it.
    // SNSState answers 4 for it, while SNSByte and SNSHiAlarm give an empty value.
    row("SNSState beyond count", node({}), Key::SNSState, 2, 3, int32_t(4));
    row("SNSByte beyond count", node({}), Key::SNSByte, 2, 3, ParamValue());
    row("SNSHiAlarm beyond count", node({}), Key::SNSHiAlarm, 1, 4, ParamValue());
    // Channel 3, sensor 0 and sensor 32 are impossible numbers, and here even SNSState gives an
    // empty value. Sensor 32 is also beyond the count of 3, so the range has to be tested before
    // the count or the answer would be 4.
    row("SNSState channel 3", node({}), Key::SNSState, 3, 1, ParamValue());
    row("SNSState sensor 0", node({}), Key::SNSState, 1, 0, ParamValue());
    row("SNSState sensor 32", node({}), Key::SNSState, 1, 32, ParamValue());

    // One status byte read through every sensor key.
    const struct {
        const char *name;
        Key key;
        int value;
    } statusKeys[] = {
        {"SNSAlarmMask", Key::SNSAlarmMask, 0}, {"SNSCommsFail", Key::SNSCommsFail, 1},
        {"SNSCommsError", Key::SNSCommsError, 1}, {"SNSServiceHighAlarm", Key::SNSServiceHighAlarm, 0},
        {"SNSServiceLowAlarm", Key::SNSServiceLowAlarm, 1}, {"SNSHiAlarm", Key::SNSHiAlarm, 0},
        {"SNSLowAlarm", Key::SNSLowAlarm, 1}, {"SNSState", Key::SNSState, 4},
    };
    // 0x35 is 0x20 + 0x10 + 0x04 + 0x01: both comms keys, the service low alarm and the low alarm
    // read 1. The state is 4 because comms trouble outranks the rest.
    for (const auto &status : statusKeys)
        row(QByteArray(status.name) + " 0x35", node({{14, 0x35}}), status.key, 2, 2, int32_t(status.value));
    // Bit 0x80 is the mask. 0x83 has the low alarm's bit set, yet SNSLowAlarm reads 0; SNSState
    // disregards the mask and still reports 2.
    row("SNSAlarmMask 0x83", node({{11, 0x83}}), Key::SNSAlarmMask, 1, 2, int32_t(1));
    row("SNSLowAlarm masked", node({{11, 0x83}}), Key::SNSLowAlarm, 1, 2, int32_t(0));
    row("SNSState masked alarm", node({{11, 0x83}}), Key::SNSState, 1, 2, int32_t(2));

    // Channel summaries.
    row("Alarm ch2", node({{14, 0x02}}), Key::Alarm, 2, 0, int32_t(2));
    // A summary looks only at its own channel and gives 1 when it finds nothing. The alarm in byte
    // 10 belongs to channel 1.
    row("Alarm ch2 all ready", node({{10, 0x02}}), Key::Alarm, 2, 0, int32_t(1));
    // With a count of 0 channel 2 owns no bytes, so the alarms in bytes 10 and 11, both channel
    // 1's, must not leak into it.
    row("Alarm ch2 empty", record({{8, 3}, {9, 0}, {10, 0x02}, {11, 0x02}}), Key::Alarm, 2, 0, int32_t(1));
    row("Service ch1", node({{12, 0x08}}), Key::Service, 1, 0, int32_t(3));
    // Each summary watches its own bits and has its own answer: 2 for Alarm, 3 for Service, 4 for
    // CommsFail. An alarm alone therefore leaves Service at 1.
    row("Service ch1 alarm only", node({{12, 0x01}}), Key::Service, 1, 0, int32_t(1));
    row("CommsFail ch1", node({{10, 0x10}, {11, 0x01}}), Key::CommsFail, 1, 0, int32_t(4));
    row("CommsFail ch2 mask only", node({{13, 0xC0}}), Key::CommsFail, 2, 0, int32_t(1));
    // Unlike SNSState, a summary for a channel that does not exist gives 1 and not an empty value.
    row("Alarm channel 0", node({{10, 0x02}}), Key::Alarm, 0, 0, int32_t(1));
}

void TestTautWireDecoder::nodeParamInBothLayouts()
{
    QFETCH(DeviceData, plain);
    QFETCH(int, key);
    QFETCH(int, channel);
    QFETCH(int, sensor);
    QFETCH(ParamValue, expected);
    QFETCH(int, framedShift);

    COMPARE_PARAM(getTWNodeParam(plain, Key(key), channel, sensor, RecordLayout::Station), expected);
    COMPARE_PARAM(getTWNodeParam(plain, Key(key), channel, sensor, RecordLayout::Plain), expected);
    // A byte position moves with the two bytes in front, so 13 becomes 15. It is made a uint32_t
    // again because toInt() returns an int, and ParamValue equality includes the type.
    const ParamValue framedExpected = framedShift ? ParamValue(uint32_t(expected.toInt() + framedShift)) : expected;
    COMPARE_PARAM(getTWNodeParam(framed(plain, TWNTypeCode), Key(key), channel, sensor, RecordLayout::Framed),
                  framedExpected);
}

void TestTautWireDecoder::decodeByte_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("key");
    QTest::addColumn<ParamValue>("expected");

    const auto row = [](const char *name, int byte, Key key, ParamValue expected) {
        QTest::newRow(name) << byte << int(key) << expected;
    };
    row("Voltage", 125, Key::Voltage, 12.5);
    row("Temperature", 200, Key::Temperature, 200.0);
    row("Input3", 0x04, Key::Input3, int32_t(1));
    row("InpChng4", 0xF7, Key::InpChng4, int32_t(0));
    row("0x83 mask", 0x83, Key::SNSAlarmMask, int32_t(1));
    row("0x83 low alarm", 0x83, Key::SNSLowAlarm, int32_t(0));
    row("0x83 state", 0x83, Key::SNSState, int32_t(2));
    // The state is ranked: 0x10 or 0x20 gives 4 whatever else is set, as 0x1F shows; the service
    // bits 0x0C give 3; no bit at all gives 1, and 0x40 alone gives 0.
    row("0x30 state", 0x30, Key::SNSState, int32_t(4));
    row("0x00 state", 0x00, Key::SNSState, int32_t(1));
    row("0x40 state", 0x40, Key::SNSState, int32_t(0));
    row("0x0C state", 0x0C, Key::SNSState, int32_t(3));
    row("0x1F state", 0x1F, Key::SNSState, int32_t(4));
    row("0x20 comms fail", 0x20, Key::SNSCommsFail, int32_t(1));
    row("0x08 service high", 0x08, Key::SNSServiceHighAlarm, int32_t(1));
    row("0x02 hi alarm", 0x02, Key::SNSHiAlarm, int32_t(1));
}

void TestTautWireDecoder::decodeByte()
{
    QFETCH(int, byte);
    QFETCH(int, key);
    QFETCH(ParamValue, expected);
    COMPARE_PARAM(decodeTWNodeParam(uint8_t(byte), Key(key)), expected);
}

void TestTautWireDecoder::decodeByteRefusesRecordKeys_data()
{
    QTest::addColumn<int>("key");
    // getTWNodeParam answers these keys from a whole record. A lone byte carries neither counts
    // nor positions, so the call has to fail and not return a value.
    for (const Key key : {Key::CntSnCh1, Key::CntSnCh2, Key::Alarm, Key::Service, Key::CommsFail, Key::SNSByte,
                          Key::SNSByteNum})
        QTest::newRow(keyName(key).constData()) << int(key);
    QTest::newRow("25") << 25;
}

void TestTautWireDecoder::decodeByteRefusesRecordKeys()
{
    QFETCH(int, key);
    VERIFY_SWITCH_ERROR(decodeTWNodeParam(0x12, Key(key)), "Unexpected value in switch, decodeTWNodeParam");
}

void TestTautWireDecoder::nodeParamOutsideTheEnum_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("25") << 25;
    QTest::newRow("1000") << 1000;
    QTest::newRow("-1") << -1;
}

void TestTautWireDecoder::nodeParamOutsideTheEnum()
{
    QFETCH(int, key);
    VERIFY_SWITCH_ERROR(getTWNodeParam(node({}), Key(key), 1, 1, RecordLayout::Station),
                        "Unexpected value in switch, TWNodeParam");
}

void TestTautWireDecoder::shortRecords_data()
{
    QTest::addColumn<DeviceData>("data");
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("channel");

    DeviceData cutAfterChannel1 = node({});
    // 13 bytes end with channel 1's last sensor at byte 12, while byte 9 still promises two
    // sensors on channel 2. Reading the first of them, byte 13, must throw and not pass for a
    // missing sensor.
    cutAfterChannel1.resize(13);
    QTest::newRow("voltage") << DeviceData(3, 0) << int(RecordLayout::Station) << int(Key::Voltage) << 0;
    // Framed, the voltage moves from byte 3 to byte 5, so 5 bytes are one too few.
    QTest::newRow("framed voltage") << DeviceData(5, 0) << int(RecordLayout::Framed) << int(Key::Voltage) << 0;
    QTest::newRow("count") << DeviceData(9, 0) << int(RecordLayout::Station) << int(Key::CntSnCh2) << 0;
    QTest::newRow("sensor state") << cutAfterChannel1 << int(RecordLayout::Station) << int(Key::SNSState) << 2;
    QTest::newRow("channel alarm") << cutAfterChannel1 << int(RecordLayout::Station) << int(Key::Alarm) << 2;
    QTest::newRow("framed sensor") << framed(cutAfterChannel1, TWNTypeCode) << int(RecordLayout::Framed)
                                   << int(Key::SNSByte) << 2;
}

void TestTautWireDecoder::shortRecords()
{
    QFETCH(DeviceData, data);
    QFETCH(int, layout);
    QFETCH(int, key);
    QFETCH(int, channel);
    QVERIFY_EXCEPTION_THROWN(getTWNodeParam(data, Key(key), channel, 1, layout), std::out_of_range);
    // Flags that are all clear would look like a sensor without trouble, so the cut record has to
    // throw here as well.
    if (key == int(Key::SNSState))
        QVERIFY_EXCEPTION_THROWN(getTWSensorFlags(data, channel, 1, layout), std::out_of_range);
}

void TestTautWireDecoder::sensorFlags_data()
{
    QTest::addColumn<DeviceData>("plain");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("sensor");
    QTest::addColumn<TWSensorFlags>("flags");

    // The flags run down the status bits: the first is 0x20, the third 0x08, the fifth 0x02 and
    // the last 0x01. In the next row 0xBF adds the mask bit 0x80, which clears all six.
    QTest::newRow("all flags") << node({{11, 0x3F}}) << 1 << 2 << TWSensorFlags{1, 1, 1, 1, 1, 1};
    QTest::newRow("masked") << node({{11, 0xBF}}) << 1 << 2 << TWSensorFlags{};
    QTest::newRow("comms fail and low") << node({{14, 0x21}}) << 2 << 2 << TWSensorFlags{1, 0, 0, 0, 0, 1};
    QTest::newRow("service high and hi") << node({{13, 0x4A}}) << 2 << 1 << TWSensorFlags{0, 0, 1, 0, 1, 0};
    QTest::newRow("beyond count") << node({{15, 0x3F}}) << 2 << 3 << TWSensorFlags{};
    QTest::newRow("channel 3") << node({{10, 0x3F}}) << 3 << 1 << TWSensorFlags{};
    // Byte 9 is where sensor 0 would land, at 10 + 0 - 1. It is filled with flag bits, so they
    // would show if sensor 0 were read.
    QTest::newRow("sensor 0") << node({{9, 0x3F}}) << 1 << 0 << TWSensorFlags{};
    QTest::newRow("sensor 32") << record({{8, 40}}, 64) << 1 << 32 << TWSensorFlags{};
}

void TestTautWireDecoder::sensorFlags()
{
    QFETCH(DeviceData, plain);
    QFETCH(int, channel);
    QFETCH(int, sensor);
    QFETCH(TWSensorFlags, flags);
    QCOMPARE(getTWSensorFlags(plain, channel, sensor, RecordLayout::Station), flags);
    QCOMPARE(getTWSensorFlags(framed(plain, TWNTypeCode), channel, sensor, RecordLayout::Framed), flags);
}

void TestTautWireDecoder::sensorUnitEntries_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("state");

    // The state follows the code: 15 is Ready, 14 and 13 are Alarm, 11 and 7 are Maintenance, 0 is
    // Inactive. A 15 in one half of the byte is not enough, as 0x0F and 0xF1 both give 0.
    QTest::newRow("0xFF") << 0xFF << 15 << int(SensorState::Ready);
    QTest::newRow("0x0F") << 0x0F << 0 << int(SensorState::Inactive);
    QTest::newRow("0x00") << 0x00 << 0 << int(SensorState::Inactive);
    QTest::newRow("0xB7") << 0xB7 << 11 << int(SensorState::Maintenance);
    QTest::newRow("0x77") << 0x77 << 7 << int(SensorState::Maintenance);
    QTest::newRow("0xE7") << 0xE7 << 14 << int(SensorState::Alarm);
    // The code can come from either half: 0xE7 above gives 14 from the upper one, 0xDE gives 14
    // from the lower one. In 0xBD the halves are 11 and 13, and 13 wins, so the state is Alarm and
    // not Maintenance.
    QTest::newRow("0xDE") << 0xDE << 14 << int(SensorState::Alarm);
    QTest::newRow("0x3D") << 0x3D << 13 << int(SensorState::Alarm);
    QTest::newRow("0xBD") << 0xBD << 13 << int(SensorState::Alarm);
    QTest::newRow("0xF1") << 0xF1 << 0 << int(SensorState::Inactive);
}

void TestTautWireDecoder::sensorUnitEntries()
{
    QFETCH(int, status);
    QFETCH(int, code);
    QFETCH(int, state);
    // The first byte (the sensor number) plays no part.
    const DeviceData entry{0x0E, uint8_t(status)};
    QCOMPARE(twSensorCode(entry), code);
    QCOMPARE(int(twSensorState(entry)), state);
    // A controller's sensor table: 32-byte records, the status in byte 1.
    QCOMPARE(int(twSensorState(record({{0, 5}, {1, status}}))), state);
}

void TestTautWireDecoder::sensorCodeAt_data()
{
    QTest::addColumn<DeviceData>("data");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");

    // Kind 2 packs two bytes per sensor with the status second, so sensor 3 is at 2 * 3 - 1 = 5.
    // Reading the neighbouring 0xE7 would give 14.
    QTest::newRow("packed sensor 3") << record({{5, 0xFF}, {4, 0xE7}}) << 3 << 2 << 15;
    QTest::newRow("packed sensor 1") << record({{1, 0xB7}}) << 1 << 2 << 11;
    // Kind 1 has its status bytes nine apart, at 13 for sensor 1 and 22 for sensor 2. The 0xFF in
    // byte 5 would give 15 if it were read.
    QTest::newRow("spread sensor 1") << record({{5, 0xFF}, {13, 0xE7}}) << 1 << 1 << 14;
    QTest::newRow("spread sensor 2") << record({{22, 0x3D}}) << 2 << 1 << 13;
    // Kind 0 gives code 0 although byte 1 holds 0xFF.
    QTest::newRow("other kind") << record({{1, 0xFF}}) << 1 << 0 << 0;
}

void TestTautWireDecoder::sensorCodeAt()
{
    QFETCH(DeviceData, data);
    QFETCH(int, n);
    QFETCH(int, kind);
    QFETCH(int, code);
    QCOMPARE(twSensorCodeAt(data, n, kind), code);
}

void TestTautWireDecoder::sensorCodeNeedsTwoBytes()
{
    QVERIFY_EXCEPTION_THROWN(twSensorCode(DeviceData{0xFF}), std::out_of_range);
    QVERIFY_EXCEPTION_THROWN(twSensorState(DeviceData()), std::out_of_range);
    // In kind 2, sensor 0 would fall on byte -1 and sensor 17 on byte 33 of 32. In kind 1, sensor
    // 4 would be at byte 40; sensor 0 would be at byte 4, inside the record, so it has to be
    // refused for its number and not for the length.
    QVERIFY_EXCEPTION_THROWN(twSensorCodeAt(DeviceData(32, 0xFF), 0, 2), std::out_of_range);
    QVERIFY_EXCEPTION_THROWN(twSensorCodeAt(DeviceData(32, 0xFF), 17, 2), std::out_of_range);
    QVERIFY_EXCEPTION_THROWN(twSensorCodeAt(DeviceData(32, 0xFF), 4, 1), std::out_of_range);
    QVERIFY_EXCEPTION_THROWN(twSensorCodeAt(DeviceData(32, 0xFF), 0, 1), std::out_of_range);
}

void TestTautWireDecoder::sensorStateNames_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << "Undefinied";
    QTest::newRow("1") << 1 << "Ready";
    QTest::newRow("2") << 2 << "Alarm";
    QTest::newRow("3") << 3 << "Maintenance";
    QTest::newRow("4") << 4 << "Inactive";
    // 5 and -1 match no state, and the lookup has to cope with them without an error.
    QTest::newRow("5") << 5 << "";
    QTest::newRow("-1") << -1 << "";
}

void TestTautWireDecoder::sensorStateNames()
{
    QFETCH(int, state);
    QFETCH(QString, name);
    QCOMPARE(sensorStateName(SensorState(state)), name);
}

QTEST_GUILESS_MAIN(TestTautWireDecoder)
#include "tst_tautwiredecoder.moc"
