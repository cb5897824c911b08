/*
 * Feeds hand-built configuration records to getEnergizerConf and compares the value returned for a
 * key. The record's length tells the decoder which form it has, and together with the device type
 * this sets the voltage scale and the meaning of bytes 51 to 57. One group of tests walks the
 * table of fixed-place fields, a second gives texts, scaled values and form-dependent keys as
 * explicit rows, and the last two cover unknown keys and records that are too short. Rows carry
 * keys and device types as int and are cast back at the call.
 */
#include "CodecTestSupport.h"

#include "EnergizerConfigFields.h"
#include "base/sdk/EnergizerConfigDecoder.h"

using namespace Velkor;
using CodecTest::confKeyName;
using CodecTest::record;
using CodecTest::LongForm;
using CodecTest::ShortForm;
using CodecTest::Unsized;

namespace {

// Kept as int to match the deviceType columns, since a test row must receive exactly the type its
// column declares.
constexpr int R4X = int(DeviceType::R4X);
constexpr int IOC = int(DeviceType::IOC);

} // namespace

class TestEnergizerConfigDecoder : public QObject
{
    Q_OBJECT

private slots:
    void fixedPlaceFields_data();
    void fixedPlaceFields();
    void textsScalesAndForms_data();
    void textsScalesAndForms();
    void keysOutsideTheEnum_data();
    void keysOutsideTheEnum();
    void shortRecords_data();
    void shortRecords();
};

void TestEnergizerConfigDecoder::fixedPlaceFields_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("key");
    QTest::addColumn<ParamValue>("expected");

    // Each field alone, once all ones amid clear bits and once alternating amid set
    // bits, so a field read from the wrong bits or with a wrong width shows.
    for (const CodecTest::ConfigField &field : CodecTest::configFields()) {
        const QByteArray name = confKeyName(field.key);
        // Whole bytes are expected back as uint8_t, narrower fields as int32_t.
        if (field.width == 8) {
            QTest::newRow(name + " 0xA7") << field.byte << 0xA7 << int(field.key) << ParamValue(uint8_t(0xA7));
            QTest::newRow(name + " 0x00") << field.byte << 0x00 << int(field.key) << ParamValue(uint8_t(0));
            continue;
        }
        // For a field of width 3 at shift 2, ones is 7, alternating is 5 and fieldMask is 0x1C.
        // The first row stores 0x1C and expects 7; the second stores 0xE3 | 0x14 = 0xF7 and
        // expects 5.
        const int ones = (1 << field.width) - 1;
        const int alternating = 0x55 & ones;
        const int fieldMask = ones << field.shift;
        QTest::newRow(name + " all ones") << field.byte << fieldMask << int(field.key) << ParamValue(int32_t(ones));
        QTest::newRow(name + " alternating") << field.byte << ((0xFF & ~fieldMask) | alternating << field.shift)
                                            << int(field.key) << ParamValue(int32_t(alternating));
    }
}

// Fields of fixed place read alike in the long form, the short form and a record
// of another length.
void TestEnergizerConfigDecoder::fixedPlaceFields()
{
    QFETCH(int, byte);
    QFETCH(int, stored);
    QFETCH(int, key);
    QFETCH(ParamValue, expected);
    for (const int size : {LongForm, ShortForm, Unsized}) {
        const DeviceData data = record({{byte, stored}}, size);
        // The arguments after the device type are the spare byte, the key and the raw flag, here
        // off.
        COMPARE_PARAM(getEnergizerConf(data, R4X, 0, EnergConf(key), 0), expected);
    }
}

// Rows are grouped by how the value is formed. Expected values also carry a type: scaled results
// are double, while a key that does not apply mostly answers an int32_t zero.
void TestEnergizerConfigDecoder::textsScalesAndForms_data()
{
    QTest::addColumn<DeviceData>("data");
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<bool>("raw");
    QTest::addColumn<int>("key");
    QTest::addColumn<ParamValue>("expected");

    // Converts the key to int and the literal to ParamValue in one place, because a row rejects a
    // value whose type differs from its column.
    const auto row = [](const char *name, DeviceData data, int deviceType, bool raw, EnergConf key,
                        ParamValue expected) {
        QTest::newRow(name) << data << deviceType << raw << int(key) << expected;
    };

    // Byte 0 is set to 0xFF to show that this key answers 0 whatever the record holds.
    row("NotDefined", record({{0, 0xFF}}, LongForm), R4X, false, NotDefined, int32_t(0));

    // PINs: highest byte first, high nibble first; a nibble above 9 takes two characters.
    const DeviceData pins = record({{6, 0x56}, {7, 0x34}, {8, 0x12}, {10, 0x78}, {11, 0x90}, {12, 0x21}, {13, 0x43}},
                                   LongForm);
    // Bytes 8, 7 and 6 hold 0x12, 0x34 and 0x56 and are read in that order.
    row("InstallerPIN", pins, R4X, false, InstallerPIN, "123456");
    // Byte 11 gives "90" and byte 10 gives "78".
    row("MasterPIN", pins, R4X, false, MasterPIN, "9078");
    row("ResetPIN", pins, R4X, false, ResetPIN, "4321");
    // The result is text, so the leading zero of 0x01 in byte 8 is kept.
    row("InstallerPIN short form", record({{6, 0x99}, {7, 0x00}, {8, 0x01}}, ShortForm), IOC, false, InstallerPIN,
        "010099");
    // 0x1A gives "1" and then "10", and the two clear bytes add "0000", so the text grows to seven
    // characters.
    row("InstallerPIN nibble above 9", record({{8, 0x1A}}, LongForm), R4X, false, InstallerPIN, "1100000");
    row("MasterPIN two nibbles above 9", record({{10, 0xFF}}, LongForm), R4X, false, MasterPIN, "001515");

    // Six counts to the unit, the remainder dropped.
    row("AlarmRearmTime 360", record({{40, 0x68}, {41, 0x01}}, LongForm), R4X, false, AlarmRearmTime, int32_t(60));
    // Bytes 40 and 41 hold the count low byte first: 0x0169 is 361, and 361 / 6 drops to 60.
    row("AlarmRearmTime 361", record({{40, 0x69}, {41, 0x01}}, LongForm), R4X, false, AlarmRearmTime, int32_t(60));
    row("AlarmRearmTime 365", record({{40, 0x6D}, {41, 0x01}}, ShortForm), R4X, false, AlarmRearmTime, int32_t(60));
    // 65535 / 6 is 10922.5, so 10922 is the largest value a record can give.
    row("AlarmRearmTime highest", record({{40, 0xFF}, {41, 0xFF}}, LongForm), R4X, false, AlarmRearmTime,
        int32_t(10922));

    // Power bytes: 170 V steps for an R4X of the long form (or no form), 80 V in the
    // short form, nothing otherwise; raw gives the byte.
    const auto power = [](int size) { return record({{15, 30}, {26, 30}}, size); };
    // 30 steps of 170 V make 5100; the next row reads the same byte as 30 steps of 80 V, 2400.
    row("FncLowPwrVltg1 R4X long", power(LongForm), R4X, false, FncLowPwrVltg1, 5100.0);
    row("FncLowPwrVltg1 R4X short", power(ShortForm), R4X, false, FncLowPwrVltg1, 2400.0);
    row("FncLowPwrVltg1 R4X unsized", power(Unsized), R4X, false, FncLowPwrVltg1, 5100.0);
    // An IOC has a scale only in the short form; elsewhere the byte's 30 is ignored and the answer
    // is an integer zero.
    row("FncLowPwrVltg1 IOC long", power(LongForm), IOC, false, FncLowPwrVltg1, int32_t(0));
    row("FncLowPwrVltg1 IOC short", power(ShortForm), IOC, false, FncLowPwrVltg1, 2400.0);
    row("FncLowPwrVltg1 IOC unsized", power(Unsized), IOC, false, FncLowPwrVltg1, int32_t(0));
    row("FncLowPwrVltg1 raw R4X long", power(LongForm), R4X, true, FncLowPwrVltg1, 30.0);
    row("FncLowPwrVltg1 raw R4X short", power(ShortForm), R4X, true, FncLowPwrVltg1, 30.0);
    // Raw is decided before the family, so the byte comes back even where the scaled reading is
    // zero, and as a double.
    row("FncLowPwrVltg1 raw IOC long", power(LongForm), IOC, true, FncLowPwrVltg1, 30.0);
    row("FncHighPwrVltg1", record({{16, 2}}, LongForm), R4X, false, FncHighPwrVltg1, 340.0);
    // Byte 25 holds 3, which is 240 in steps of 80 V.
    row("FncLowPwrVltg2", record({{25, 3}}, ShortForm), R4X, false, FncLowPwrVltg2, 240.0);
    row("FncHighPwrVltg2", power(LongForm), R4X, false, FncHighPwrVltg2, 5100.0);

    // Thresholds: as the power bytes, but unscaled outside both families.
    const auto thresholds = [](int size) {
        return record({{17, 30}, {18, 31}, {19, 32}, {27, 33}, {28, 34}, {29, 35}}, size);
    };
    // No scale applies, so the stored 30 is returned as it is, unlike a power byte, which would
    // answer 0.
    row("FncHighVltgChkThreshold1 IOC long", thresholds(LongForm), IOC, false, FncHighVltgChkThreshold1, 30.0);
    row("FncHighVltgChkThreshold1 R4X long", thresholds(LongForm), R4X, false, FncHighVltgChkThreshold1, 5100.0);
    row("FncHighVltgChkThreshold1 R4X short", thresholds(ShortForm), R4X, false, FncHighVltgChkThreshold1, 2400.0);
    row("FncHighVltgChkThreshold1 raw", thresholds(ShortForm), R4X, true, FncHighVltgChkThreshold1, 30.0);
    // Reads byte 17, as FncHighVltgChkThreshold1 does. The six threshold bytes each serve two
    // keys, and their different values, 30 to 35, show a key that reads the wrong one.
    row("FncChkVltgThreshold1", thresholds(LongForm), IOC, false, FncChkVltgThreshold1, 30.0);
    row("FncHighVltgAlrmThreshold1", thresholds(LongForm), IOC, false, FncHighVltgAlrmThreshold1, 31.0);
    row("FncAlrmVltgThreshold1", thresholds(LongForm), IOC, false, FncAlrmVltgThreshold1, 31.0);
    row("FncLowVltgAlrmThreshold1", thresholds(LongForm), IOC, false, FncLowVltgAlrmThreshold1, 32.0);
    row("RxPacketCountAlrmThreshold1", thresholds(LongForm), IOC, false, RxPacketCountAlrmThreshold1, 32.0);
    row("FncHighVltgChkThreshold2", thresholds(LongForm), IOC, false, FncHighVltgChkThreshold2, 33.0);
    // Byte 27 holds 33, and 33 * 170 is 5610.
    row("FncChkVltgThreshold2", thresholds(LongForm), R4X, false, FncChkVltgThreshold2, 5610.0);
    row("FncHighVltgAlrmThreshold2", thresholds(LongForm), IOC, false, FncHighVltgAlrmThreshold2, 34.0);
    // Byte 28 holds 34, and 34 * 80 is 2720.
    row("FncAlrmVltgThreshold2", thresholds(ShortForm), IOC, false, FncAlrmVltgThreshold2, 2720.0);
    row("FncLowVltgAlrmThreshold2", thresholds(LongForm), IOC, false, FncLowVltgAlrmThreshold2, 35.0);
    row("RxPacketCountAlrmThreshold2", thresholds(LongForm), IOC, false, RxPacketCountAlrmThreshold2, 35.0);

    // Storage capacitor: steps of 3.9, and only in the scale-170 family, raw or not.
    const auto storage = [](int size) { return record({{14, 13}, {24, 20}}, size); };
    row("StrgCapMaxAlldPwr1 R4X long", storage(LongForm), R4X, false, StrgCapMaxAlldPwr1, 13 * 3.9);
    row("StrgCapMaxAlldPwr1 raw", storage(LongForm), R4X, true, StrgCapMaxAlldPwr1, 13.0);
    row("StrgCapMaxAlldPwr1 R4X short", storage(ShortForm), R4X, false, StrgCapMaxAlldPwr1, int32_t(0));
    // Here the family comes before raw, the reverse of the power bytes: outside the scale-170
    // family even a raw read gives 0.
    row("StrgCapMaxAlldPwr1 IOC raw", storage(LongForm), IOC, true, StrgCapMaxAlldPwr1, int32_t(0));
    // An R4X record of neither form still uses the family's scale, so byte 24 gives 20 * 3.9 = 78.
    row("StrgCapMaxAlldPwr2 R4X unsized", storage(Unsized), R4X, false, StrgCapMaxAlldPwr2, 20 * 3.9);

    // Bytes 51 to 57: the long form's sync bits and telephone number, the short
    // form's deactivation times, identification and firmware revision.
    const DeviceData tail = record({{51, 0xC0}, {52, 0x8F}, {53, 0x67}, {54, 0x45}, {55, 0x23}, {56, 0x01},
                                    {57, 0x2A}}, Unsized);
    // Cuts or zero-pads a copy of the same bytes to the wanted length, so that only the length
    // decides how bytes 51 to 57 are read.
    const auto sized = [&tail](int size) {
        DeviceData data = tail;
        data.resize(size_t(size), 0);
        return data;
    };
    // 0xC0 is 1100 0000: bits 6 and 5 hold 10, which is 2, and bit 7 is the NoCrcChk flag of the
    // next row.
    row("SyncLosBhvr long", sized(LongForm), R4X, false, SyncLosBhvr, int32_t(2));
    row("NoCrcChk long", sized(LongForm), R4X, false, NoCrcChk, int32_t(1));
    // Bytes 56 down to 52 give 01, 23, 45, 67 and 8F; the nibble F shows as "?" instead of the two
    // characters a PIN would give.
    row("InstallerPhone long", sized(LongForm), R4X, false, InstallerPhone, "012345678?");
    // Part 0 is byte 52, which holds the last two digits; part 4 is byte 56 with the first two.
    row("InstallerPhone_0 long", sized(LongForm), R4X, false, InstallerPhone_0, uint8_t(0x8F));
    row("InstallerPhone_1 long", sized(LongForm), R4X, false, InstallerPhone_1, uint8_t(0x67));
    row("InstallerPhone_2 long", sized(LongForm), R4X, false, InstallerPhone_2, uint8_t(0x45));
    row("InstallerPhone_3 long", sized(LongForm), R4X, false, InstallerPhone_3, uint8_t(0x23));
    row("InstallerPhone_4 long", sized(LongForm), R4X, false, InstallerPhone_4, uint8_t(0x01));
    // Keys that belong to the other form answer 0 and do not throw.
    row("DeactivateTimeCommsLoss long", sized(LongForm), R4X, false, DeactivateTimeCommsLoss, int32_t(0));
    row("DeactivateTimePowerLoss long", sized(LongForm), R4X, false, DeactivateTimePowerLoss, int32_t(0));
    row("IDbyte0 long", sized(LongForm), R4X, false, IDbyte0, int32_t(0));
    row("IDbyte3 long", sized(LongForm), R4X, false, IDbyte3, int32_t(0));
    row("FirmwareRevision long", sized(LongForm), R4X, false, FirmwareRevision, int32_t(0));

    row("SyncLosBhvr short", sized(ShortForm), R4X, false, SyncLosBhvr, int32_t(0));
    row("NoCrcChk short", sized(ShortForm), R4X, false, NoCrcChk, int32_t(0));
    // Outside the long form the whole number answers a bool, while its single bytes answer an
    // integer 0.
    row("InstallerPhone short", sized(ShortForm), R4X, false, InstallerPhone, true);
    row("InstallerPhone_0 short", sized(ShortForm), R4X, false, InstallerPhone_0, int32_t(0));
    row("InstallerPhone_4 short", sized(ShortForm), R4X, false, InstallerPhone_4, int32_t(0));
    // The same 0xC0 that held the sync bits is now one whole byte.
    row("DeactivateTimeCommsLoss short", sized(ShortForm), R4X, false, DeactivateTimeCommsLoss, uint8_t(0xC0));
    row("DeactivateTimePowerLoss short", sized(ShortForm), R4X, false, DeactivateTimePowerLoss, uint8_t(0x8F));
    row("IDbyte0 short", sized(ShortForm), R4X, false, IDbyte0, uint8_t(0x67));
    row("IDbyte1 short", sized(ShortForm), R4X, false, IDbyte1, uint8_t(0x45));
    row("IDbyte2 short", sized(ShortForm), R4X, false, IDbyte2, uint8_t(0x23));
    row("IDbyte3 short", sized(ShortForm), R4X, false, IDbyte3, uint8_t(0x01));
    row("FirmwareRevision short", sized(ShortForm), R4X, false, FirmwareRevision, uint8_t(0x2A));

    // A length that matches neither form gets the default answer for the keys of both.
    row("SyncLosBhvr unsized", sized(Unsized), R4X, false, SyncLosBhvr, int32_t(0));
    row("InstallerPhone unsized", sized(Unsized), R4X, false, InstallerPhone, true);
    row("InstallerPhone_2 unsized", sized(Unsized), R4X, false, InstallerPhone_2, int32_t(0));
    row("DeactivateTimeCommsLoss unsized", sized(Unsized), R4X, false, DeactivateTimeCommsLoss, int32_t(0));
    row("FirmwareRevision unsized", sized(Unsized), R4X, false, FirmwareRevision, int32_t(0));
}

void TestEnergizerConfigDecoder::textsScalesAndForms()
{
    QFETCH(DeviceData, data);
    QFETCH(int, deviceType);
    QFETCH(bool, raw);
    QFETCH(int, key);
    QFETCH(ParamValue, expected);
    const ParamValue actual = getEnergizerConf(data, uint8_t(deviceType), 0, EnergConf(key), raw);
    // Multiples of 3.9 have no exact binary value, so the comparison allows a small difference.
    COMPARE_PARAM_APPROX(actual, expected);
    // The spare byte is not read.
    COMPARE_PARAM(getEnergizerConf(data, uint8_t(deviceType), 0xFF, EnergConf(key), raw), actual);
}

void TestEnergizerConfigDecoder::keysOutsideTheEnum_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("size");
    QTest::newRow("117 long") << 117 << LongForm;
    // With no bytes at all the switch error must still be the one raised, so the key is judged
    // before the record is read.
    QTest::newRow("117 empty") << 117 << 0;
    QTest::newRow("127 short") << 127 << ShortForm;
}

void TestEnergizerConfigDecoder::keysOutsideTheEnum()
{
    QFETCH(int, key);
    QFETCH(int, size);
    const DeviceData data(size_t(size), 0x11);
    VERIFY_SWITCH_ERROR(getEnergizerConf(data, R4X, 0, EnergConf(key), 0),
                        "Unexpected value in switch, getEnergizerConf");
}

// Rows sit on both sides of the length a key needs: the index of its highest byte plus one.
// FncAlmDelay1 uses byte 20, so 20 bytes throw and 21 answer.
void TestEnergizerConfigDecoder::shortRecords_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<bool>("raw");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("answers");

    const auto row = [](const char *name, int size, int deviceType, bool raw, EnergConf key, bool answers) {
        QTest::newRow(name) << size << deviceType << raw << int(key) << answers;
    };
    row("20 bytes FncAlmDelay1", 20, R4X, false, FncAlmDelay1, false);
    row("21 bytes FncAlmDelay1", 21, R4X, false, FncAlmDelay1, true);
    row("20 bytes GateAlarmInst", 20, R4X, false, GateAlarmInst, false);
    row("20 bytes ResetPIN", 20, R4X, false, ResetPIN, true);
    // ResetPIN needs bytes 12 and 13, so 13 bytes, ending at index 12, are one too few.
    row("13 bytes ResetPIN", 13, R4X, false, ResetPIN, false);
    row("8 bytes InstallerPIN", 8, R4X, false, InstallerPIN, false);
    // Byte 40 is present but byte 41 is not, and half a count is not accepted.
    row("41 bytes AlarmRearmTime", 41, R4X, false, AlarmRearmTime, false);
    row("42 bytes AlarmRearmTime", 42, R4X, false, AlarmRearmTime, true);
    row("15 bytes R4X FncLowPwrVltg1", 15, R4X, false, FncLowPwrVltg1, false);
    row("20 bytes BigNetworkAddress", 20, R4X, false, BigNetworkAddress, false);
    // What the family or form alone decides reads nothing.
    row("empty NotDefined", 0, R4X, false, NotDefined, true);
    row("empty IOC FncLowPwrVltg1", 0, IOC, false, FncLowPwrVltg1, true);
    // Raw does read byte 15, so the same key that answered on an empty record now throws.
    row("empty IOC raw FncLowPwrVltg1", 0, IOC, true, FncLowPwrVltg1, false);
    row("empty IOC StrgCapMaxAlldPwr2", 0, IOC, true, StrgCapMaxAlldPwr2, true);
    // An unscaled threshold still comes from its byte, so the family alone cannot answer it.
    row("empty IOC threshold", 0, IOC, false, FncLowVltgAlrmThreshold2, false);
    // An empty record is not of the long form, so these keys give their defaults without reading.
    row("empty SyncLosBhvr", 0, R4X, false, SyncLosBhvr, true);
    row("empty InstallerPhone", 0, R4X, false, InstallerPhone, true);
    row("empty FirmwareRevision", 0, R4X, false, FirmwareRevision, true);
}

void TestEnergizerConfigDecoder::shortRecords()
{
    QFETCH(int, size);
    QFETCH(int, deviceType);
    QFETCH(bool, raw);
    QFETCH(int, key);
    QFETCH(bool, answers);
    const DeviceData data(size_t(size), 0x11);
    // Checks only that some value comes back; the values themselves are covered by
    // textsScalesAndForms.
    if (answers)
        QVERIFY(getEnergizerConf(data, uint8_t(deviceType), 0, EnergConf(key), raw).hasValue());
    else
        QVERIFY_EXCEPTION_THROWN(getEnergizerConf(data, uint8_t(deviceType), 0, EnergConf(key), raw),
                                 std::out_of_range);
}

// Supplies main without a GUI; the moc include below it must stay for the Q_OBJECT class defined
// here.
QTEST_GUILESS_MAIN(TestEnergizerConfigDecoder)
#include "tst_energizerconfigdecoder.moc"
