/*
 * Checks that setEnergizerParam stores values where the decoder finds them again and leaves the
 * rest of the record alone. The round trip writes a key, reads it back with getEnergizerParam and
 * looks for changes outside the key's own bits. Since reading back can hide rounding and cut-off
 * bits, other rows compare the exact bytes after a write. The remaining tests cover writes that
 * must leave the record untouched: keys that cannot be written, a null record and records that are
 * too short.
 */
#include "CodecTestSupport.h"

#include "EnergizerFlagPositions.h"
#include "base/sdk/EnergizerDecoder.h"
#include "base/sdk/EnergizerEncoder.h"

using namespace Velkor;
using CodecTest::flagPositions;
using CodecTest::framed;
using CodecTest::record;

namespace {

// Byte 0 of a station record is a device address; 7 selects the 125 V step.
constexpr int Address = 7;
// In a framed record the type code decides whether the device is an R40, so choosing between these
// two constants switches voltage scaling on or off.
constexpr unsigned char R4XTypeCode = 3;
constexpr unsigned char R40TypeCode = 5;

// Turns a key into text for row names, so a failure report shows the enumerator and not a bare
// number.
QByteArray keyName(int key)
{
    return Velkor::valueToKey("EnergParam", key).toLatin1();
}

// A plain station record of `background` bytes whose address is Address and whose
// model byte says "not an R40", so the fence voltage step is 125 V.
DeviceData backgroundRecord(unsigned char background)
{
    DeviceData data(32, background);
    data[0] = Address;
    // Needed for the 0xFF background: its bit 1 would mark an R40, and fence voltages would then
    // be stored as plain volts.
    data[3] = 0;
    return data;
}

} // namespace

// Each slot with a _data partner runs once per row of that partner; nullRecordIsIgnored has none
// and runs once.
class TestEnergizerEncoder : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void storedBytes_data();
    void storedBytes();
    void keysNotWritable_data();
    void keysNotWritable();
    void nullRecordIsIgnored();
    void shortRecords_data();
    void shortRecords();
};

// Positions are given for the plain layout and roundTrip adds the framed shift. The bits column
// must cover exactly what the key may change, or the check for stray changes reports a correct
// write or misses a wrong one.
void TestEnergizerEncoder::roundTrip_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<ParamValue>("value");
    QTest::addColumn<ParamValue>("expected");
    QTest::addColumn<int>("byte"); // plain position
    QTest::addColumn<int>("bits"); // the bits of that byte the key owns

    const auto row = [](EnergParam key, const char *what, ParamValue value, ParamValue expected, int byte, int bits) {
        QTest::newRow(keyName(key) + ' ' + what) << int(key) << value << expected << byte << bits;
    };
    for (const auto &flag : flagPositions) {
        row(flag.key, "set", int32_t(1), int32_t(1), flag.byte, 1 << flag.bit);
        row(flag.key, "clear", int32_t(0), int32_t(0), flag.byte, 1 << flag.bit);
    }
    row(BatteryVoltage, "13.5", 13.5, 13.5, 9, 0xFF);
    // The smallest step above zero: 0.125 V is one eighth and is stored as 1.
    row(BatteryVoltage, "0.125", 0.125, 0.125, 9, 0xFF);
    row(SupplyVoltage, "12.5", 12.5, 12.5, 10, 0xFF);
    for (int zone = 0; zone < 2; ++zone) {
        // Zone 2 keys lie 20 above those of zone 1 and their block starts seven bytes later, at 19
        // instead of 12.
        const int key = 20 * zone;
        const int base = 12 + 7 * zone;
        // Condition and status share the zone's first byte with the alarm flag in bit 7. The masks
        // 0x0F and 0x30 make sure that writing one leaves the others as they were.
        row(EnergParam(FenceCond_1 + key), "9", int32_t(9), int32_t(9), base, 0x0F);
        row(EnergParam(FenceCond_1 + key), "5", int32_t(5), int32_t(5), base, 0x0F);
        row(EnergParam(FenceStatusInt_1 + key), "3", int32_t(3), int32_t(3), base, 0x30);
        row(EnergParam(FenceStatusInt_1 + key), "2", int32_t(2), int32_t(2), base, 0x30);
        row(EnergParam(ZoneHiLo_1 + key), "3", int32_t(3), int32_t(3), base + 1, 0x03);
        row(EnergParam(ZoneHiLo_1 + key), "1", int32_t(1), int32_t(1), base + 1, 0x03);
        row(EnergParam(FenceHTCapVoltage_1 + key), "625", 625.0, 625.0, base + 3, 0xFF);
        row(EnergParam(FenceOutputVoltage_1 + key), "5000", int32_t(5000), int32_t(5000), base + 4, 0xFF);
        // Over the 0xFF background this row proves that a write replaces the old byte and does not
        // merely add bits to it.
        row(EnergParam(FenceOutputVoltage_1 + key), "0", int32_t(0), int32_t(0), base + 4, 0xFF);
        // The highest value one byte can carry at the 125 V step: 31875 / 125 = 255.
        row(EnergParam(FenceReturnVoltage_1 + key), "31875", int32_t(31875), int32_t(31875), base + 5, 0xFF);
    }
}

// Every writable key reads back through the decoder, in the plain and the framed
// layout, over a record of clear and of set bits, changing only the bits it owns.
void TestEnergizerEncoder::roundTrip()
{
    QFETCH(int, key);
    QFETCH(ParamValue, value);
    QFETCH(ParamValue, expected);
    QFETCH(int, byte);
    QFETCH(int, bits);
    const EnergParam param = EnergParam(key);

    // Both backgrounds are needed: over 0x00 a bit wrongly set shows up, over 0xFF a bit wrongly
    // cleared.
    for (const unsigned char background : {0x00, 0xFF}) {
        const DeviceData plain = backgroundRecord(background);
        for (const int layout : {RecordLayout::Station, RecordLayout::Framed}) {
            const bool isFramed = layout == RecordLayout::Framed;
            const DeviceData before = isFramed ? framed(plain, R4XTypeCode) : plain;
            // A mask as long as the record, zero except for the key's bits. For BatteryVoltage it
            // holds 0xFF at byte 9, or at byte 11 when framed.
            DeviceData owned(before.size(), 0);
            owned[size_t(byte) + (isFramed ? 2 : 0)] = uint8_t(bits);

            // Each pass starts from a fresh copy, and before stays unchanged for the comparison
            // below.
            DeviceData data = before;
            setEnergizerParam(&data, param, value, layout);
            COMPARE_PARAM(getEnergizerParam(data, param, layout), expected);
            // Names the changes that fall outside the mask; an empty text means there were none.
            // Reading the key back could not reveal damage to a neighbouring field.
            const QString stray = CodecTest::unownedChanges(before, data, owned);
            QVERIFY2(stray.isEmpty(), qPrintable(stray));
        }
    }
}

// The position column counts in the row's own layout, unlike in roundTrip_data: MainsFail is at 4
// in the plain row and at 6 in the framed one.
void TestEnergizerEncoder::storedBytes_data()
{
    QTest::addColumn<DeviceData>("data");
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("key");
    QTest::addColumn<ParamValue>("value");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("stored");

    using namespace RecordLayout;
    const DeviceData zeroes = record({{0, Address}});
    QTest::newRow("MainsFail plain") << zeroes << Station << int(MainsFail) << ParamValue(int32_t(1)) << 4 << 0x01;
    QTest::newRow("MainsFail framed") << framed(zeroes, R4XTypeCode) << Framed << int(MainsFail)
                                      << ParamValue(int32_t(1)) << 6 << 0x01;
    QTest::newRow("MainsFail keeps bits 1-7") << record({{0, Address}, {4, 0xFE}}) << Plain << int(MainsFail)
                                              << ParamValue(int32_t(1)) << 4 << 0xFF;
    // Values need not be integers: the text 1 and the bool true both set their flag, bit 2 of byte
    // 6 and bit 7 of byte 8.
    QTest::newRow("flag from a text") << zeroes << Station << int(Panic) << ParamValue("1") << 6 << 0x04;
    QTest::newRow("flag from a bool") << zeroes << Station << int(Service) << ParamValue(true) << 8 << 0x80;
    // A flag takes the lowest bit of the value, as the two-bit fields keep theirs.
    QTest::newRow("flag of 2") << zeroes << Station << int(Gate) << ParamValue(int32_t(2)) << 6 << 0x00;
    QTest::newRow("flag of 3") << zeroes << Station << int(Gate) << ParamValue(int32_t(3)) << 6 << 0x20;

    // 5000 V in 80 V steps is 62.5 steps: halves round away from zero.
    QTest::newRow("output 5000 at 0xC1") << record({{0, 0xC1}}) << Station << int(FenceOutputVoltage_1)
                                         << ParamValue(int32_t(5000)) << 16 << 63;
    QTest::newRow("output 5000 at 0xC2") << record({{0, 0xC2}}) << Plain << int(FenceReturnVoltage_2)
                                         << ParamValue(int32_t(5000)) << 24 << 63;
    // The same voltage at the 125 V step divides evenly: 5000 / 125 = 40.
    QTest::newRow("output 5000 at 0x05") << record({{0, 0x05}}) << Station << int(FenceOutputVoltage_1)
                                         << ParamValue(int32_t(5000)) << 16 << 40;
    // An R40 stores volts: the low 8 bits of 5000.
    QTest::newRow("output 5000 of an R40") << record({{0, 0x05}, {3, 0x02}}) << Station << int(FenceOutputVoltage_1)
                                           << ParamValue(int32_t(5000)) << 16 << 136;
    // The type code makes this an R40, so the 0xC1 that framing moves to byte 2 selects no step.
    // Byte 25 is the plain position 23 plus 2.
    QTest::newRow("framed R40 by type") << framed(record({{0, 0xC1}}), R40TypeCode) << Framed
                                        << int(FenceOutputVoltage_2) << ParamValue(int32_t(5000)) << 25 << 136;
    QTest::newRow("framed step from byte 2") << framed(record({{0, 0xC1}}), R4XTypeCode) << Framed
                                             << int(FenceOutputVoltage_1) << ParamValue(int32_t(5000)) << 18 << 63;
    // With layout 3 no step is applied, although address 5 would mean 125 V in the station layout;
    // 200 is stored as it is.
    QTest::newRow("layout 3 stores volts") << record({{0, 0x05}}) << 3 << int(FenceOutputVoltage_1)
                                           << ParamValue(int32_t(200)) << 16 << 200;
    // 13.7 V is 109.6 eighths, stored as 110 (the decoder reads 13.75).
    QTest::newRow("battery 13.7") << zeroes << Station << int(BatteryVoltage) << ParamValue(13.7) << 9 << 110;
    // The number at the start of the text is used and the unit ignored: 12.5 * 8 = 100.
    QTest::newRow("battery from a text") << zeroes << Station << int(BatteryVoltage) << ParamValue("12.5V") << 9
                                         << 100;
    // 40 V is 320 eighths, which does not fit a byte. The value wraps to 320 - 256 = 64 and is not
    // held at 255.
    QTest::newRow("supply beyond a byte") << zeroes << Station << int(SupplyVoltage) << ParamValue(40.0) << 10 << 64;
    // 630 / 6.25 = 100.8, rounded to 101.
    QTest::newRow("cap 630") << zeroes << Station << int(FenceHTCapVoltage_2) << ParamValue(630.0) << 22 << 101;
    // Text without a number counts as 0 and is still written: the 9 already in the byte is
    // replaced.
    QTest::newRow("cap of a non-number") << record({{0, Address}, {15, 9}}) << Station << int(FenceHTCapVoltage_1)
                                         << ParamValue("high") << 15 << 0;
    QTest::newRow("ZoneHiLo_2 keeps bits 2-7") << record({{0, Address}, {20, 0xFC}}) << Station << int(ZoneHiLo_2)
                                               << ParamValue(int32_t(3)) << 20 << 0xFF;
    // Only the low two bits of 6 (110 in binary) are kept, giving 2. The third bit must not spill
    // into bit 2 of the byte, so 0xF0 becomes 0xF2.
    QTest::newRow("ZoneHiLo_1 keeps its two bits") << record({{0, Address}, {13, 0xF0}}) << Station
                                                   << int(ZoneHiLo_1) << ParamValue(int32_t(6)) << 13 << 0xF2;
    // 10 fits the four bits; the decoder reads it as 0, as every value above 9.
    QTest::newRow("FenceCond_1 10") << zeroes << Station << int(FenceCond_1) << ParamValue(int32_t(10)) << 12 << 0x0A;
    // Status 1 sets bit 4 and leaves bit 5 clear, which turns 0xCF into 0xDF with the condition
    // and the top two bits unchanged.
    QTest::newRow("FenceStatusInt_2 keeps the rest") << record({{0, Address}, {19, 0xCF}}) << Station
                                                     << int(FenceStatusInt_2) << ParamValue(int32_t(1)) << 19 << 0xDF;
}

// The byte a write leaves, where the decoder's reading alone cannot tell.
void TestEnergizerEncoder::storedBytes()
{
    QFETCH(DeviceData, data);
    QFETCH(int, layout);
    QFETCH(int, key);
    QFETCH(ParamValue, value);
    QFETCH(int, position);
    QFETCH(int, stored);

    // Copied before the write and altered in one byte, so the comparison of whole records also
    // catches a write to another position.
    DeviceData expected = data;
    expected.at(size_t(position)) = uint8_t(stored);
    setEnergizerParam(&data, EnergParam(key), value, layout);
    QCOMPARE(data, expected);
}

void TestEnergizerEncoder::keysNotWritable_data()
{
    QTest::addColumn<int>("key");
    // Apart from StateIsOK, these keys can be read by the decoder but not written: raw byte forms,
    // status words, and fields such as InternalTemp or IsR40.
    for (const int key : {int(Undefinied), int(BatteryVoltageByte), int(SupplyVoltageByte), int(InternalTemp),
                          int(ReedSwitchSelection), int(TxRcvd_1), int(FenceStatus_1), int(FenceHTCapVoltageByte_1),
                          int(FenceOutputVoltageByte_1), int(FenceReturnVoltageByte_1), int(TxRcvd_2),
                          int(FenceStatus_2), int(FenceHTCapVoltageByte_2), int(FenceOutputVoltageByte_2),
                          int(FenceReturnVoltageByte_2), int(StateIsOK), int(IsR40)})
        QTest::newRow(keyName(key)) << key;
    QTest::newRow("86") << 86;
    QTest::newRow("127") << 127;
}

void TestEnergizerEncoder::keysNotWritable()
{
    QFETCH(int, key);
    // One unframed record serves both layouts, since the key must be refused before its contents
    // matter. The mixed bits of 0x5A let a stray write of ones or zeroes show.
    const DeviceData before = backgroundRecord(0x5A);
    for (const int layout : {RecordLayout::Station, RecordLayout::Framed}) {
        DeviceData data = before;
        // The value 1 would suit a writable key, so the error can be due only to the key.
        VERIFY_SWITCH_ERROR(setEnergizerParam(&data, EnergParam(key), ParamValue(int32_t(1)), layout),
                            "Unexpected value in switch, setEnergizerParam");
        QCOMPARE(data, before);
    }
}

void TestEnergizerEncoder::nullRecordIsIgnored()
{
    // Nothing to write into, so not even a key that is not writable complains.
    setEnergizerParam(nullptr, MainsFail, ParamValue(int32_t(1)), RecordLayout::Station);
    // With a real record this key raises the switch error, as keysNotWritable shows; here the null
    // check has to come first.
    setEnergizerParam(nullptr, IsR40, ParamValue(int32_t(1)), RecordLayout::Station);
}

// Sizes come in pairs around the limit. SupplyVoltage at byte 10 needs 11 bytes, or 13 when
// framed, and one byte less must fail.
void TestEnergizerEncoder::shortRecords_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("writes");

    const auto row = [](const char *name, int size, int layout, EnergParam key, bool writes) {
        QTest::newRow(name) << size << layout << int(key) << writes;
    };
    using namespace RecordLayout;
    row("10 bytes SupplyVoltage", 10, Station, SupplyVoltage, false);
    row("11 bytes SupplyVoltage", 11, Station, SupplyVoltage, true);
    row("framed 12 bytes SupplyVoltage", 12, Framed, SupplyVoltage, false);
    row("framed 13 bytes SupplyVoltage", 13, Framed, SupplyVoltage, true);
    row("4 bytes MainsFail", 4, Plain, MainsFail, false);
    row("5 bytes MainsFail", 5, Plain, MainsFail, true);
    row("24 bytes FenceReturnVoltage_2", 24, Station, FenceReturnVoltage_2, false);
    row("25 bytes FenceReturnVoltage_2", 25, Station, FenceReturnVoltage_2, true);
    row("framed 18 bytes FenceOutputVoltage_1", 18, Framed, FenceOutputVoltage_1, false);
    row("framed 19 bytes FenceOutputVoltage_1", 19, Framed, FenceOutputVoltage_1, true);
    row("empty Service", 0, Station, Service, false);
}

// A record too short for the key's byte throws and keeps every byte it has.
void TestEnergizerEncoder::shortRecords()
{
    QFETCH(int, size);
    QFETCH(int, layout);
    QFETCH(int, key);
    QFETCH(bool, writes);

    // The filler 0x11 has bit 1 clear, so byte 3 does not mark an R40, and bit 0 set, which the
    // MainsFail row relies on.
    const DeviceData before(size_t(size), 0x11);
    DeviceData data = before;
    // One value serves every row. For a flag its lowest bit is 0, so MainsFail turns 0x11 into
    // 0x10 and the record visibly changes.
    const ParamValue value(int32_t(5000));
    if (writes) {
        setEnergizerParam(&data, EnergParam(key), value, layout);
        QVERIFY(data != before);
    } else {
        QVERIFY_EXCEPTION_THROWN(setEnergizerParam(&data, EnergParam(key), value, layout), std::out_of_range);
        // The length has to be checked before anything is stored, so that a failed write leaves no
        // half-changed record.
        QCOMPARE(data, before);
    }
}

// Supplies a main without a GUI application that runs the slots; the moc include must follow the
// class it describes.
QTEST_GUILESS_MAIN(TestEnergizerEncoder)
#include "tst_energizerencoder.moc"
