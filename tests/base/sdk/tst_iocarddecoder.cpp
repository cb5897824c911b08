/*
 * Feeds hand-built I/O card records to getIOCardParam and to the functions that compare two
 * records for changed inputs, relays and input history. Most slots are driven by tables: Qt Test
 * runs the slot ending in _data first and then calls its partner once for each row. Keys and
 * layouts travel through the tables as int and the keys are cast back before the call. Byte
 * offsets are mostly given for the plain layout, and framed() turns such a record into its framed
 * form, where the same byte sits two places later.
 */
#include "CodecTestSupport.h"

#include "base/sdk/IOCardDecoder.h"

using namespace Velkor;
using CodecTest::framed;
using CodecTest::record;

namespace {

// Framed I/O-card records start with the card's device type code.
constexpr unsigned char IOCTypeCode = 4;

QByteArray keyName(int key)
{
    return Velkor::valueToKey("IOCardParam", key).toLatin1();
}

// Byte keys (Relay0, Input0, InpHsty0) with their numbered bit keys following.
struct BitGroup
{
    // The bit keys have to follow this key in the enum without a gap, since the rows reach them as
    // wholeByte + 1 + bit.
    IOCardParam wholeByte;
    // Offset of the byte in an unframed record: 6 for relays is read at 8 once framed.
    int plainByte;
};

} // namespace

class TestIOCardDecoder : public QObject
{
    Q_OBJECT

private slots:
    void bitsAndBytesInEveryLayout_data();
    void bitsAndBytesInEveryLayout();
    void voltage_data();
    void voltage();
    void temperatureAndHistory_data();
    void temperatureAndHistory();
    void keysOutsideTheTable_data();
    void keysOutsideTheTable();
    void shortRecords_data();
    void shortRecords();
    void inputChanged_data();
    void inputChanged();
    void relayAndHistoryChanged_data();
    void relayAndHistoryChanged();
};

void TestIOCardDecoder::bitsAndBytesInEveryLayout_data()
{
    QTest::addColumn<DeviceData>("plain");
    QTest::addColumn<int>("key");
    QTest::addColumn<ParamValue>("expected");

    for (const BitGroup group : {BitGroup{Relay0, 6}, BitGroup{Input0, 4}}) {
        const QByteArray byteName = keyName(group.wholeByte);
        // The whole byte is expected as uint8_t, whereas a single bit is expected as int32_t 0 or
        // 1.
        QTest::newRow(byteName + " 0xA5") << record({{group.plainByte, 0xA5}}) << int(group.wholeByte)
                                          << ParamValue(uint8_t(0xA5));
        for (int bit = 0; bit < 8; ++bit) {
            const int key = group.wholeByte + 1 + bit;
            // A set row has this bit alone and a clear row has all the others: for bit 2 the bytes
            // are 0x04 and 0xFB. A decoder that picks a neighbouring bit gets both rows wrong.
            QTest::newRow(keyName(key) + " set") << record({{group.plainByte, 1 << bit}}) << key
                                                 << ParamValue(int32_t(1));
            QTest::newRow(keyName(key) + " clear") << record({{group.plainByte, 0xFF & ~(1 << bit)}}) << key
                                                   << ParamValue(int32_t(0));
        }
    }
}

// Inputs and relays sit alike in the station's and the plain layout, two bytes on when framed.
void TestIOCardDecoder::bitsAndBytesInEveryLayout()
{
    QFETCH(DeviceData, plain);
    QFETCH(int, key);
    QFETCH(ParamValue, expected);
    COMPARE_PARAM(getIOCardParam(plain, IOCardParam(key), RecordLayout::Station), expected);
    COMPARE_PARAM(getIOCardParam(plain, IOCardParam(key), RecordLayout::Plain), expected);
    COMPARE_PARAM(getIOCardParam(framed(plain, IOCTypeCode), IOCardParam(key), RecordLayout::Framed), expected);
}

void TestIOCardDecoder::voltage_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<double>("volts");
    // One step is an eighth of a volt, so 100 / 8 = 12.5 and 255 / 8 = 31.875. These quotients are
    // exact in binary, which lets the test compare without a tolerance.
    QTest::newRow("100") << 100 << 12.5;
    QTest::newRow("1") << 1 << 0.125;
    QTest::newRow("255") << 255 << 31.875;
}

void TestIOCardDecoder::voltage()
{
    QFETCH(int, byte);
    QFETCH(double, volts);
    // The bytes on both sides of the voltage are 0xFF, so reading one place off gives 31.875
    // instead of the 12.5 or 0.125 of the smaller rows.
    const DeviceData plain = record({{5, byte}, {4, 0xFF}, {6, 0xFF}});
    COMPARE_PARAM(getIOCardParam(plain, Voltage, RecordLayout::Station), volts);
    COMPARE_PARAM(getIOCardParam(plain, Voltage, RecordLayout::Plain), volts);
    COMPARE_PARAM(getIOCardParam(framed(plain, IOCTypeCode), Voltage, RecordLayout::Framed), volts);
}

// Temperature is a signed byte, 0xF6 being 246 - 256 = -10. It sits at byte 7 with the history at
// byte 8, or at 9 and 10 when framed. A compact record has no temperature and keeps its history
// where the temperature would be.
void TestIOCardDecoder::temperatureAndHistory_data()
{
    QTest::addColumn<DeviceData>("data");
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("key");
    QTest::addColumn<ParamValue>("expected");

    const auto row = [](const char *name, DeviceData data, int layout, IOCardParam key, ParamValue expected) {
        QTest::newRow(name) << data << layout << int(key) << expected;
    };
    using namespace RecordLayout;
    // The station's layout carries neither.
    const DeviceData full = record({{7, 0xF6}, {8, 0xFF}, {9, 0xF6}, {10, 0xFF}});
    // The record holds non-zero bytes at both the plain and the framed offsets, so a station read
    // that touched either of them would not come out as 0.
    row("station temperature", full, Station, Temperature, int32_t(0));
    row("station history byte", full, Station, InpHsty0, uint8_t(0));
    // Without a history even a bit key answers uint8_t 0, not the int32_t used for a decoded bit.
    row("station history bit", full, Station, InpHsty3, uint8_t(0));
    row("layout 3 history bit", full, 3, InpHsty8, uint8_t(0));

    row("plain temperature -10", record({{7, 0xF6}}), Plain, Temperature, int32_t(-10));
    row("plain temperature 25", record({{7, 25}}), Plain, Temperature, int32_t(25));
    row("plain history byte", record({{8, 0x81}}), Plain, InpHsty0, uint8_t(0x81));
    // Byte 7 is history in this 9-byte form, so 0xF6 must not come back as -10.
    row("plain compact form", record({{0, 193}, {7, 0xF6}}, 9), Plain, Temperature, int32_t(0));
    // 0x04 has only bit 2 set, which is InpHsty3. Byte 8 holds the complement, so reading the
    // history from its usual place would give 0.
    row("plain compact history", record({{0, 194}, {7, 0x04}, {8, 0xFB}}, 9), Plain, InpHsty3, int32_t(1));
    // The record ends at byte 7, so the history must be found there without looking for byte 8.
    row("plain compact 8 bytes", record({{0, 193}, {7, 0x80}}, 8), Plain, InpHsty8, int32_t(1));
    // The compact form is known by its length as well as its first byte.
    row("plain 193 at full length", record({{0, 193}, {7, 0xF6}}), Plain, Temperature, int32_t(-10));
    // Bytes 7 and 8 disagree on purpose: the expected 0 can only come from byte 8, the full form's
    // history.
    row("plain 193 history at full length", record({{0, 193}, {7, 0xFF}, {8, 0x00}}), Plain, InpHsty1, int32_t(0));

    row("framed temperature", record({{9, 0xF6}}), Framed, Temperature, int32_t(-10));
    row("framed history", record({{10, 0x04}, {9, 0xFB}}), Framed, InpHsty3, int32_t(1));
    // In framed data the marker is at byte 2, after the two bytes of framing. These rows keep the
    // default record size, unlike the plain compact ones, which are cut to 8 or 9 bytes.
    row("framed compact", record({{2, 193}, {9, 0xF6}}), Framed, Temperature, int32_t(0));
    row("framed compact history", record({{2, 194}, {9, 0x04}, {10, 0xFB}}), Framed, InpHsty3, int32_t(1));

    for (int bit = 0; bit < 8; ++bit) {
        const IOCardParam key = IOCardParam(InpHsty1 + bit);
        QTest::newRow(keyName(key) + " plain set") << record({{8, 1 << bit}}) << int(Plain) << int(key)
                                                   << ParamValue(int32_t(1));
        QTest::newRow(keyName(key) + " plain clear") << record({{8, 0xFF & ~(1 << bit)}}) << int(Plain) << int(key)
                                                     << ParamValue(int32_t(0));
        QTest::newRow(keyName(key) + " framed set") << record({{10, 1 << bit}}) << int(Framed) << int(key)
                                                    << ParamValue(int32_t(1));
    }
}

void TestIOCardDecoder::temperatureAndHistory()
{
    QFETCH(DeviceData, data);
    QFETCH(int, layout);
    QFETCH(int, key);
    QFETCH(ParamValue, expected);
    COMPARE_PARAM(getIOCardParam(data, IOCardParam(key), layout), expected);
}

void TestIOCardDecoder::keysOutsideTheTable_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("layout");
    QTest::newRow("29") << 29 << int(RecordLayout::Station);
    QTest::newRow("31 framed") << 31 << int(RecordLayout::Framed);
}

void TestIOCardDecoder::keysOutsideTheTable()
{
    QFETCH(int, key);
    QFETCH(int, layout);
    // With 32 bytes the record reaches past the offsets used in this test, so the error has to
    // come from the key and not from the length.
    VERIFY_SWITCH_ERROR(getIOCardParam(DeviceData(32, 0), IOCardParam(key), layout),
                        "Unexpected value in switch, getIOCardParam");
}

void TestIOCardDecoder::shortRecords_data()
{
    CodecTest::addShortRecordColumns();

    // The values are streamed as size, layout, key, answers, and that order has to match the
    // columns added by addShortRecordColumns.
    const auto row = [](const char *name, int size, int layout, IOCardParam key, bool answers) {
        QTest::newRow(name) << size << layout << int(key) << answers;
    };
    using namespace RecordLayout;
    row("plain empty temperature", 0, Plain, Temperature, false);
    row("framed 2 bytes temperature", 2, Framed, Temperature, false);
    // The station layout has no temperature or history to read, so even an empty record gets an
    // answer.
    row("station empty temperature", 0, Station, Temperature, true);
    row("station empty history", 0, Station, InpHsty1, true);
    // The relays are at offset 6: a record of 6 bytes ends just before them and one of 7 just
    // includes them.
    row("6 bytes relay", 6, Station, Relay1, false);
    row("7 bytes relay", 7, Station, Relay8, true);
    row("framed 8 bytes relay", 8, Framed, Relay1, false);
    row("5 bytes voltage", 5, Station, Voltage, false);
    row("plain 8 bytes temperature", 8, Plain, Temperature, true);
    // Temperature at offset 7 fits in 8 bytes but history at offset 8 does not; framed, history at
    // offset 10 needs 11 bytes.
    row("plain 8 bytes history", 8, Plain, InpHsty1, false);
    row("framed 10 bytes history", 10, Framed, InpHsty1, false);
}

void TestIOCardDecoder::shortRecords()
{
    CodecTest::verifyShortRecord(
        [](const DeviceData &data, int key, int layout) { return getIOCardParam(data, IOCardParam(key), layout); });
}

void TestIOCardDecoder::inputChanged_data()
{
    QTest::addColumn<int>("changedBits");
    QTest::addColumn<int>("input");
    QTest::addColumn<bool>("changed");

    for (int input = 1; input <= 8; ++input) {
        // Input 3, for example, owns 0x04; its second row flips the other seven bits, 0xFB, and
        // must report no change.
        const int bit = 1 << (input - 1);
        QTest::newRow(qPrintable(QStringLiteral("input %1 own bit").arg(input))) << bit << input << true;
        QTest::newRow(qPrintable(QStringLiteral("input %1 other bits").arg(input))) << (0xFF & ~bit) << input
                                                                                     << false;
    }
    // Any other number but -1 stands for the eighth input.
    QTest::newRow("input 0 bit 7") << 0x80 << 0 << true;
    QTest::newRow("input 0 bit 0") << 0x01 << 0 << false;
    QTest::newRow("input 9 bit 7") << 0x80 << 9 << true;
    QTest::newRow("input -2 bit 7") << 0x80 << -2 << true;
    // -1 asks about the whole input byte, so a flip of either end bit counts, while equal bytes do
    // not.
    QTest::newRow("whole byte bit 7") << 0x80 << -1 << true;
    QTest::newRow("whole byte bit 0") << 0x01 << -1 << true;
    QTest::newRow("whole byte same") << 0x00 << -1 << false;
}

void TestIOCardDecoder::inputChanged()
{
    QFETCH(int, changedBits);
    QFETCH(int, input);
    QFETCH(bool, changed);
    const DeviceData oldRecord = record({{4, 0x5A}, {6, 0x33}});
    // XOR flips exactly the chosen bits. As 0x5A mixes ones and zeros, some inputs switch on and
    // others off, and both directions have to count as a change. Byte 6 stays equal, so the relay
    // check below must find nothing.
    const DeviceData newRecord = record({{4, 0x5A ^ changedBits}, {6, 0x33}});
    QCOMPARE(ioCardInputChanged(newRecord, oldRecord, input, RecordLayout::Station), changed);
    QCOMPARE(ioCardInputChanged(framed(newRecord, IOCTypeCode), framed(oldRecord, IOCTypeCode), input,
                                RecordLayout::Framed),
             changed);
    // Relays are not inputs.
    QVERIFY(!ioCardRelayChanged(newRecord, oldRecord, input, RecordLayout::Station));
}

void TestIOCardDecoder::relayAndHistoryChanged_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("changedBits");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("relayChanged");
    QTest::addColumn<bool>("historyChanged");

    QTest::newRow("relay 3") << 6 << 0x04 << 3 << true << false;
    // Relay 2 owns 0x02, so a flip of 0x04 is not its change.
    QTest::newRow("relay 2 on relay 3's bit") << 6 << 0x04 << 2 << false << false;
    QTest::newRow("relay byte") << 6 << 0x80 << -1 << true << false;
    QTest::newRow("relay 0 means 8") << 6 << 0x80 << 0 << true << false;
    QTest::newRow("history 5") << 8 << 0x10 << 5 << false << true;
    QTest::newRow("history byte") << 8 << 0x01 << -1 << false << true;
    QTest::newRow("history 9 means 8") << 8 << 0x80 << 9 << false << true;
}

void TestIOCardDecoder::relayAndHistoryChanged()
{
    QFETCH(int, byte);
    QFETCH(int, changedBits);
    QFETCH(int, number);
    QFETCH(bool, relayChanged);
    QFETCH(bool, historyChanged);
    const DeviceData oldRecord = record({{6, 0x21}, {8, 0x42}});
    DeviceData newRecord = oldRecord;
    // The offset is that of the plain record; at() throws if a row names a byte beyond it.
    newRecord.at(size_t(byte)) ^= uint8_t(changedBits);
    // The history lives only in the plain and framed layouts.
    for (const int layout : {int(RecordLayout::Plain), int(RecordLayout::Framed)}) {
        // Framing comes after the flip, so one row serves both layouts without a second offset.
        const DeviceData newData = layout == RecordLayout::Framed ? framed(newRecord, IOCTypeCode) : newRecord;
        const DeviceData oldData = layout == RecordLayout::Framed ? framed(oldRecord, IOCTypeCode) : oldRecord;
        QCOMPARE(ioCardRelayChanged(newData, oldData, number, layout), relayChanged);
        // Both functions run on every row, so a relay flip also shows that the history stays
        // quiet, and the reverse.
        QCOMPARE(ioCardInputHistoryChanged(newData, oldData, number, layout), historyChanged);
    }
}

QTEST_GUILESS_MAIN(TestIOCardDecoder)
#include "tst_iocarddecoder.moc"
