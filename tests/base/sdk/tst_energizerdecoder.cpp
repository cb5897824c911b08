/*
 * Checks how getEnergizerParam and energizerParamChanged read device records in the station, plain
 * and framed layouts. Data slots build small records with known bytes and name the value expected;
 * the matching test slots run the decoder on them. Field rows are written once at plain positions
 * and then reused through framed, which moves each field two bytes further on. Separate rows cover
 * what depends on the model or layout, keys the decoder refuses, records that end too early, and
 * which differences count as a change.
 */
#include "CodecTestSupport.h"

#include "EnergizerFlagPositions.h"
#include "base/sdk/EnergizerDecoder.h"

using namespace Velkor;
using CodecTest::framed;
using CodecTest::record;
using CodecTest::FlagPosition;
using CodecTest::flagPositions;

namespace {

// Byte 0 of a station record is a device address; 7 selects the 125 V step.
constexpr int Address = 7;
// A framed record's type code that is not the R40's.
constexpr unsigned char R4XTypeCode = 3;

// Gives the enumerator's text as a QByteArray, so that row names can be built with + and a failing
// row shows which key it tested.
QByteArray keyName(int key)
{
    return Velkor::valueToKey("EnergParam", key).toLatin1();
}

} // namespace

// Qt Test pairs each slot with the one of the same name plus _data and runs it once per row.
// Renaming only one of a pair breaks that link, and the QFETCH calls then find no data.
class TestEnergizerDecoder : public QObject
{
    Q_OBJECT

private slots:
    void everyKeyInBothLayouts_data();
    void everyKeyInBothLayouts();
    void modelAndLayoutRules_data();
    void modelAndLayoutRules();
    void keysOutsideTheTable_data();
    void keysOutsideTheTable();
    void shortRecords_data();
    void shortRecords();
    void capVoltageOfR40ReadsNoValueByte();
    void paramChanged_data();
    void paramChanged();
};

// Rows hold only plain records, since everyKeyInBothLayouts makes the framed copy itself. A row is
// therefore valid only if its answer is the same in all three layouts.
void TestEnergizerDecoder::everyKeyInBothLayouts_data()
{
    QTest::addColumn<DeviceData>("plain");
    QTest::addColumn<int>("key");
    QTest::addColumn<ParamValue>("expected");

    // Each flag alone, then every other bit of its byte without it.
    for (const FlagPosition &flag : flagPositions) {
        // For bit 2, the set row holds 0x04 and the clear row 0xFB. The first fails if the decoder
        // looks at a wrong bit, the second if a neighbouring bit leaks into the answer.
        const QByteArray name = keyName(flag.key);
        QTest::newRow(name + " set") << record({{0, Address}, {flag.byte, 1 << flag.bit}}) << int(flag.key)
                                     << ParamValue(int32_t(1));
        QTest::newRow(name + " clear") << record({{0, Address}, {flag.byte, 0xFF & ~(1 << flag.bit)}})
                                       << int(flag.key) << ParamValue(int32_t(0));
    }

    const auto row = [](const char *name, DeviceData plain, EnergParam key, ParamValue expected) {
        QTest::newRow(name) << plain << int(key) << expected;
    };
    // Undefinied reads as 0 even with every bit of byte 4 set.
    row("Undefinied", record({{0, Address}, {4, 0xFF}}), Undefinied, int32_t(0));
    // Battery and supply voltages are stored in eighths of a volt: 108 / 8 = 13.5. The next row
    // has the top bit set, 129 / 8 = 16.125, which would come out negative if the byte were taken
    // as signed.
    row("BatteryVoltage 108", record({{0, Address}, {9, 108}}), BatteryVoltage, 13.5);
    row("BatteryVoltage 0x81", record({{0, Address}, {9, 0x81}}), BatteryVoltage, 16.125);
    row("BatteryVoltageByte", record({{0, Address}, {9, 108}}), BatteryVoltageByte, uint8_t(108));
    row("SupplyVoltage", record({{0, Address}, {10, 100}}), SupplyVoltage, 12.5);
    row("SupplyVoltageByte", record({{0, Address}, {10, 100}}), SupplyVoltageByte, uint8_t(100));
    // Byte 11 holds two fields. 0xC1 is 110 00001 in binary: the low five bits give the
    // temperature 1, the high three the selection 6. The row with 0x1F fills all five low bits and
    // reads 31.
    row("InternalTemp", record({{0, Address}, {11, 0xC1}}), InternalTemp, int32_t(1));
    row("InternalTemp 31", record({{0, Address}, {11, 0x1F}}), InternalTemp, int32_t(31));
    row("ReedSwitchSelection", record({{0, Address}, {11, 0xC1}}), ReedSwitchSelection, int32_t(6));

    // Zone 2 keeps the same block seven bytes further on.
    for (int zone = 0; zone < 2; ++zone) {
        // The block starts at byte 12 for zone 1 and byte 19 for zone 2, and the zone 2 keys lie
        // 20 above their zone 1 counterparts. FenceReturnVoltage, at offset 5, is thus read from
        // byte 17 or byte 24.
        const int base = 12 + 7 * zone;
        const int key = 20 * zone;
        const auto zoneRow = [&](const char *name, std::initializer_list<std::pair<int, int>> bytes, int zone1Key,
                                 ParamValue expected) {
            // The address has to be in place because the fence voltage rows below rely on the 125
            // V step. Offsets in the rows count from the start of the zone's block.
            DeviceData plain = record({{0, Address}});
            for (const auto &byte : bytes)
                plain.at(size_t(base + byte.first)) = uint8_t(byte.second);
            QTest::newRow(qPrintable(QStringLiteral("zone %1 %2").arg(zone + 1).arg(name)))
                << plain << zone1Key + key << expected;
        };
        // The condition is the low four bits, and values above 9 read as 0: 0x3A holds 10 and
        // gives 0, 0x99 holds 9 and gives 9.
        zoneRow("FenceCond 0x3A", {{0, 0x3A}}, FenceCond_1, int32_t(0));
        zoneRow("FenceCond 0x99", {{0, 0x99}}, FenceCond_1, int32_t(9));
        zoneRow("TxRcvd 0x3A", {{0, 0x3A}}, TxRcvd_1, int32_t(0));
        zoneRow("TxRcvd 0xC7", {{0, 0xC7}}, TxRcvd_1, int32_t(7));
        // The status is bits 4 and 5 alone. 0x99 is 1001 1001 in binary, so its status is 1
        // although bit 7 is set too.
        zoneRow("FenceStatusInt 0x3A", {{0, 0x3A}}, FenceStatusInt_1, int32_t(3));
        zoneRow("FenceStatusInt 0x99", {{0, 0x99}}, FenceStatusInt_1, int32_t(1));
        // The words follow the same two bits: 0x99 holds 1 for Good, 0xEF holds 2 for Check and
        // 0x3A holds 3 for Bad.
        zoneRow("FenceStatus Good", {{0, 0x99}}, FenceStatus_1, "Good");
        zoneRow("FenceStatus Check", {{0, 0xEF}}, FenceStatus_1, "Check");
        zoneRow("FenceStatus Bad", {{0, 0x3A}}, FenceStatus_1, "Bad");
        zoneRow("FenceStatus none", {{0, 0xCF}}, FenceStatus_1, "");
        zoneRow("ZoneHiLo 2", {{1, 0xFE}}, ZoneHiLo_1, int32_t(2));
        zoneRow("ZoneHiLo 3", {{1, 0x03}}, ZoneHiLo_1, int32_t(3));
        // The capacitor voltage counts in steps of 6.25 V: 100 * 6.25 = 625.
        zoneRow("FenceHTCapVoltage", {{3, 100}}, FenceHTCapVoltage_1, 625.0);
        zoneRow("FenceHTCapVoltageByte", {{3, 100}}, FenceHTCapVoltageByte_1, uint8_t(100));
        zoneRow("FenceOutputVoltage", {{4, 40}}, FenceOutputVoltage_1, int32_t(5000));
        zoneRow("FenceOutputVoltageByte", {{4, 40}}, FenceOutputVoltageByte_1, uint8_t(40));
        // The largest byte value at the 125 V step: 255 * 125 = 31875.
        zoneRow("FenceReturnVoltage", {{5, 255}}, FenceReturnVoltage_1, int32_t(31875));
        zoneRow("FenceReturnVoltageByte", {{5, 255}}, FenceReturnVoltageByte_1, uint8_t(255));
    }
    // Only the clear case fits here. With bit 1 of byte 3 set, the station and plain layouts would
    // answer 1, but the framed copy carries R4XTypeCode and would still answer 0.
    row("IsR40 clear", record({{0, Address}, {3, 0xFD}}), IsR40, int32_t(0));
}

// The same fields answer alike in the station's, the plain and the framed layout.
void TestEnergizerDecoder::everyKeyInBothLayouts()
{
    QFETCH(DeviceData, plain);
    QFETCH(int, key);
    QFETCH(ParamValue, expected);
    const EnergParam param = EnergParam(key);

    COMPARE_PARAM(getEnergizerParam(plain, param, RecordLayout::Station), expected);
    COMPARE_PARAM(getEnergizerParam(plain, param, RecordLayout::Plain), expected);
    // Framing is done with a type code that is not the R40's, so voltages stay scaled and agree
    // with the two reads above.
    COMPARE_PARAM(getEnergizerParam(framed(plain, R4XTypeCode), param, RecordLayout::Framed), expected);
}

// Records are written directly in the layout under test, not through framed, so that the type
// code, the address and the model byte can be set against each other.
void TestEnergizerDecoder::modelAndLayoutRules_data()
{
    QTest::addColumn<DeviceData>("data");
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("key");
    QTest::addColumn<ParamValue>("expected");

    const auto row = [](const char *name, DeviceData data, int layout, EnergParam key, ParamValue expected) {
        QTest::newRow(name) << data << layout << int(key) << expected;
    };
    using namespace RecordLayout;
    // The first byte chooses the voltage step. With 5 it is 125 V, so 40 reads as 5000; with 193
    // or 194 it is 80 V, so 40 reads as 3200.
    row("first byte 5", record({{0, 5}, {16, 40}}), Station, FenceOutputVoltage_1, int32_t(5000));
    row("first byte 193", record({{0, 193}, {16, 40}}), Station, FenceOutputVoltage_1, int32_t(3200));
    row("first byte 194", record({{0, 194}, {23, 40}}), Plain, FenceOutputVoltage_2, int32_t(3200));
    row("first byte 194 return", record({{0, 194}, {17, 40}}), Station, FenceReturnVoltage_1, int32_t(3200));
    // Bit 1 of byte 3 marks an R40, whose voltage bytes are already volts. It overrides the step:
    // 40 stays 40 even with 193 in byte 0.
    row("R40 output", record({{0, 193}, {3, 2}, {16, 40}}), Station, FenceOutputVoltage_1, int32_t(40));
    row("R40 return", record({{0, 5}, {3, 2}, {24, 40}}), Plain, FenceReturnVoltage_2, int32_t(40));
    // An R40 reports 0 for the capacitor voltage whatever the byte holds, while the raw byte key
    // in the next row still returns 100.
    row("R40 cap", record({{0, 5}, {3, 2}, {15, 100}}), Station, FenceHTCapVoltage_1, int32_t(0));
    row("R40 cap byte", record({{0, 5}, {3, 2}, {15, 100}}), Station, FenceHTCapVoltageByte_1, uint8_t(100));
    row("R40 flag", record({{0, 5}, {3, 2}}), Station, IsR40, int32_t(1));
    // Layout 3 uses the plain positions and the model bit but applies no step to output and return
    // voltages. The capacitor voltage is still scaled, as the last of these rows shows.
    row("layout 3 voltage raw", record({{0, 7}, {16, 40}}), 3, FenceOutputVoltage_1, int32_t(40));
    row("layout 3 multiplier byte ignored", record({{0, 193}, {24, 40}}), 3, FenceReturnVoltage_2, int32_t(40));
    row("layout 3 R40 flag", record({{3, 2}}), 3, IsR40, int32_t(1));
    row("layout 3 cap", record({{3, 0}, {15, 100}}), 3, FenceHTCapVoltage_1, 625.0);

    // Framed: the type code says R40, bit 1 of the model byte is not read.
    row("framed R40 by type", record({{0, 5}, {5, 0}}, 34), Framed, IsR40, int32_t(1));
    row("framed not R40 despite bit", record({{0, 3}, {5, 2}}, 34), Framed, IsR40, int32_t(0));
    row("framed R40 output", record({{0, 5}, {2, 7}, {18, 40}}, 34), Framed, FenceOutputVoltage_1, int32_t(40));
    row("framed R40 cap", record({{0, 5}, {17, 100}}, 34), Framed, FenceHTCapVoltage_1, int32_t(0));
    // The address sits at byte 2 of a framed record, so 194 there selects 80 V. The next row puts
    // 193 at byte 0, where it is only a type code, and the step stays 125 V.
    row("framed multiplier from byte 2", record({{0, 3}, {2, 194}, {18, 40}}, 34), Framed, FenceOutputVoltage_1,
        int32_t(3200));
    row("framed byte 0 not the multiplier", record({{0, 193}, {2, 7}, {18, 40}}, 34), Framed, FenceOutputVoltage_1,
        int32_t(5000));
}

void TestEnergizerDecoder::modelAndLayoutRules()
{
    QFETCH(DeviceData, data);
    QFETCH(int, layout);
    QFETCH(int, key);
    QFETCH(ParamValue, expected);
    COMPARE_PARAM(getEnergizerParam(data, EnergParam(key), layout), expected);
}

void TestEnergizerDecoder::keysOutsideTheTable_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("layout");
    QTest::newRow("StateIsOK") << int(StateIsOK) << int(RecordLayout::Station);
    QTest::newRow("StateIsOK framed") << int(StateIsOK) << int(RecordLayout::Framed);
    QTest::newRow("86") << 86 << int(RecordLayout::Station);
    QTest::newRow("127") << 127 << int(RecordLayout::Plain);
}

void TestEnergizerDecoder::keysOutsideTheTable()
{
    QFETCH(int, key);
    QFETCH(int, layout);
    // 34 bytes is long enough for the fields tested in either layout, so the failure can come only
    // from the key.
    const DeviceData data(34, 0xFF);
    VERIFY_SWITCH_ERROR(getEnergizerParam(data, EnergParam(key), layout),
                        "Unexpected value in switch, getEnergizerParam");
    // Both records are the same object, yet the error is still raised and names getEnergizerParam:
    // the comparison reads the key through the decoder and does not stop early on equal records.
    VERIFY_SWITCH_ERROR(energizerParamChanged(data, data, EnergParam(key), layout),
                        "Unexpected value in switch, getEnergizerParam");
}

void TestEnergizerDecoder::shortRecords_data()
{
    CodecTest::addShortRecordColumns();

    const auto row = [](const char *name, int size, int layout, EnergParam key, bool answers) {
        QTest::newRow(name) << size << layout << int(key) << answers;
    };
    using namespace RecordLayout;
    // A field at position n needs n + 1 bytes. FenceReturnVoltage_2 at byte 24 fails with 24 bytes
    // and answers with 25; framed, it moves to byte 26 and needs 27.
    row("24 bytes MainsFail", 24, Station, MainsFail, true);
    row("24 bytes FenceReturnVoltageByte_1", 24, Station, FenceReturnVoltageByte_1, true);
    row("24 bytes FenceReturnVoltage_2", 24, Station, FenceReturnVoltage_2, false);
    row("25 bytes FenceReturnVoltage_2", 25, Station, FenceReturnVoltage_2, true);
    row("framed 26 bytes FenceReturnVoltage_2", 26, Framed, FenceReturnVoltage_2, false);
    row("framed 27 bytes FenceReturnVoltage_2", 27, Framed, FenceReturnVoltage_2, true);
    row("framed 6 bytes MainsFail", 6, Framed, MainsFail, false);
    // Four bytes are enough to read the address and the model bit, so these two rows fail only at
    // the value byte.
    row("voltage past the model byte", 4, Station, FenceOutputVoltage_1, false);
    row("cap voltage past the model byte", 4, Plain, FenceHTCapVoltage_2, false);
    row("empty IsR40", 0, Station, IsR40, false);
    row("empty framed IsR40", 0, Framed, IsR40, false);
    // No byte is needed for Undefinied, so even an empty record answers.
    row("empty Undefinied", 0, Station, Undefinied, true);
    row("9 bytes BatteryVoltage", 9, Plain, BatteryVoltage, false);
}

void TestEnergizerDecoder::shortRecords()
{
    // The lambda converts the int key of the test row to EnergParam and puts the arguments in the
    // decoder's order.
    CodecTest::verifyShortRecord(
        [](const DeviceData &data, int key, int layout) { return getEnergizerParam(data, EnergParam(key), layout); });
}

void TestEnergizerDecoder::capVoltageOfR40ReadsNoValueByte()
{
    // The model flag alone decides; the capacitor byte lies past the end.
    const DeviceData data = record({{3, 2}}, 4);
    COMPARE_PARAM(getEnergizerParam(data, FenceHTCapVoltage_2, RecordLayout::Station), int32_t(0));
}

void TestEnergizerDecoder::paramChanged_data()
{
    QTest::addColumn<DeviceData>("newRecord");
    QTest::addColumn<DeviceData>("oldRecord");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("changed");

    // Byte 12 is 0x19: condition 9 with status 1, Good. The battery byte 108 stands for 13.5 V.
    // The last rows change these two bytes.
    const DeviceData base = record({{0, Address}, {9, 108}, {12, 0x19}});
    // Replaces one whole byte in a copy, so a caller that wants to keep the other bits must merge
    // them in itself.
    const auto with = [&base](int byte, int value) {
        DeviceData data = base;
        data.at(size_t(byte)) = uint8_t(value);
        return data;
    };
    QTest::newRow("same") << base << base << int(Undefinied) << false;
    // With Undefinied only the alarm-relevant keys are compared, and ExpInput3 is not one of them.
    // Asking for ExpInput3 by key, as the next row does, finds the same difference.
    QTest::newRow("only ExpInput3") << with(7, 0x04) << base << int(Undefinied) << false;
    QTest::newRow("only ExpInput3 keyed") << with(7, 0x04) << base << int(ExpInput3) << true;

    // Each alarm-relevant key alone makes the record differ.
    const FlagPosition alarmFlags[] = {
        {Panic, 6, 2}, {MainsFail, 4, 0}, {FenceOnOff_1, 13, 7}, {FenceOnOff_2, 20, 7},
        {SyncLoss, 8, 4}, {TmprSw, 4, 2}, {Service, 8, 7}, {GateAlarm, 5, 0},
        {FenceAlarm_1, 12, 7}, {FenceAlarm_2, 19, 7}, {ECommsFail, 5, 5}, {GateAlarmHsty, 5, 4},
        {FenceAlarmHsty_1, 13, 6}, {FenceAlarmHsty_2, 20, 6}, {ZoneHiLo_1, 13, 1}, {ZoneHiLo_2, 20, 0},
    };
    // The bit is merged into the base byte so that nothing else changes: FenceAlarm_1 turns 0x19
    // into 0x99, leaving condition and status alone. ZoneHiLo has two bits, of which one is enough
    // to make it differ.
    for (const FlagPosition &flag : alarmFlags) {
        QTest::newRow("only " + keyName(flag.key))
            << with(flag.byte, base.at(size_t(flag.byte)) | (1 << flag.bit)) << base << int(Undefinied) << true;
    }

    // Compared as toInt: status words read 0, voltages truncate.
    QTest::newRow("FenceStatus words") << with(12, 0x39) << base << int(FenceStatus_1) << false;
    // 0x39 raises the status from 1 to 3. The number differs, whereas the words Good and Bad in
    // the row above both convert to 0.
    QTest::newRow("FenceStatusInt") << with(12, 0x39) << base << int(FenceStatusInt_1) << true;
    // 109 / 8 = 13.625 still truncates to 13 like the base's 13.5; 112 / 8 = 14 is the first byte
    // value to count as a change.
    QTest::newRow("BatteryVoltage same volt") << with(9, 109) << base << int(BatteryVoltage) << false;
    QTest::newRow("BatteryVoltage next volt") << with(9, 112) << base << int(BatteryVoltage) << true;
}

void TestEnergizerDecoder::paramChanged()
{
    QFETCH(DeviceData, newRecord);
    QFETCH(DeviceData, oldRecord);
    QFETCH(int, key);
    QFETCH(bool, changed);
    QCOMPARE(energizerParamChanged(newRecord, oldRecord, EnergParam(key), RecordLayout::Station), changed);
    // Both records get the same type code, so framing itself adds no difference and the answer
    // must match the station layout's.
    QCOMPARE(energizerParamChanged(framed(newRecord, R4XTypeCode), framed(oldRecord, R4XTypeCode), EnergParam(key),
                                   RecordLayout::Framed),
             changed);
}

// Generates a main without a GUI application. The moc include after it is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestEnergizerDecoder)
#include "tst_energizerdecoder.moc"
