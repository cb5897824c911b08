/*
 * Checks setEnergizerConfig in two ways: by reading a written value back through getEnergizerConf,
 * and by comparing the whole record with expected bytes. The encoder is told the family as an
 * argument, whereas the decoder works out the form from the record's length, so a round-trip row
 * must give a family that agrees with its size. Masks of owned bits reveal writes that spill into
 * neighbouring fields. The remaining tests cover keys that cannot be written and records that are
 * too short, where the record must stay unchanged.
 */
#include "CodecTestSupport.h"

#include "EnergizerConfigFields.h"
#include "base/sdk/EnergizerConfigDecoder.h"
#include "base/sdk/EnergizerConfigEncoder.h"

using namespace Velkor;
using CodecTest::confKeyName;
using CodecTest::record;
using CodecTest::LongForm;
using CodecTest::ShortForm;
using CodecTest::Unsized;

namespace {

// Family bytes as passed to the encoder. Rows also use 0xC2, which acts as a short family, 0x00,
// which scales like 0x10 for an R4X, and 0x05, which gives an IOC no scale.
constexpr int LongFamily = 0x10;
constexpr int ShortFamily = 0xC1;
constexpr int R4X = int(DeviceType::R4X);
constexpr int IOC = int(DeviceType::IOC);

// A record-sized mask of the bits a write may change.
DeviceData owning(int size, std::initializer_list<std::pair<int, int>> bits)
{
    // Reuses record to build the mask: a set bit is one the write may touch, so {51, 0x60} allows
    // only bits 5 and 6 of byte 51.
    return record(bits, size);
}

// `data` with the given bytes replaced.
DeviceData with(DeviceData data, std::initializer_list<std::pair<int, int>> bytes)
{
    // Works on a copy, so the shared base records stay intact, and at() throws if a row names a
    // byte beyond the record.
    for (const auto &byte : bytes)
        data.at(size_t(byte.first)) = uint8_t(byte.second);
    return data;
}

// Takes plain ints so that rows can also hand over keys outside the enum.
void encode(DeviceData &data, int deviceType, int family, int key, const ParamValue &value)
{
    setEnergizerConfig(data, DeviceType(deviceType), uint8_t(family), EnergConf(key), value);
}

} // namespace

class TestEnergizerConfigEncoder : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void storedBytes_data();
    void storedBytes();
    void keysNotWritable_data();
    void keysNotWritable();
    void shortRecords_data();
    void shortRecords();
};

// Each row gives a value to write, the value to read back and the bits the key owns. The last two
// matter where input is cleared, cut or padded, since value and expected then differ.
void TestEnergizerConfigEncoder::roundTrip_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("key");
    QTest::addColumn<ParamValue>("value");
    QTest::addColumn<ParamValue>("expected");
    QTest::addColumn<DeviceData>("owned");

    const auto row = [](const QByteArray &name, int size, int deviceType, int family, int key, ParamValue value,
                        ParamValue expected, DeviceData owned) {
        QTest::newRow(name.constData()) << size << deviceType << family << key << value << expected << owned;
    };

    // Fields of fixed place, in both forms.
    for (const auto &form : {std::make_pair(LongForm, LongFamily), std::make_pair(ShortForm, ShortFamily)}) {
        const int size = form.first;
        const QByteArray formName = size == LongForm ? " long" : " short";
        for (const CodecTest::ConfigField &field : CodecTest::configFields()) {
            const QByteArray name = confKeyName(field.key) + formName;
            if (field.width == 8) {
                // An int32_t goes in and a uint8_t comes out, as whole bytes are read back in that
                // type.
                row(name + " 0xA7", size, R4X, form.second, field.key, int32_t(0xA7), uint8_t(0xA7),
                    owning(size, {{field.byte, 0xFF}}));
                continue;
            }
            // Width 3 at shift 2 gives the values 7 and 5 and the owned mask 0x1C.
            const int ones = (1 << field.width) - 1;
            const int alternating = 0x55 & ones;
            const DeviceData owned = owning(size, {{field.byte, ones << field.shift}});
            row(name + " all ones", size, R4X, form.second, field.key, int32_t(ones), int32_t(ones), owned);
            row(name + " alternating", size, R4X, form.second, field.key, int32_t(alternating), int32_t(alternating),
                owned);
        }
    }

    // Builds a mask for keys that own whole bytes, such as the three of InstallerPIN.
    const auto bytes = [](int size, std::initializer_list<int> positions) {
        DeviceData owned(size_t(size), 0);
        for (const int position : positions)
            owned.at(size_t(position)) = 0xFF;
        return owned;
    };
    row("InstallerPIN", LongForm, R4X, LongFamily, InstallerPIN, "123456", "123456", bytes(LongForm, {6, 7, 8}));
    row("MasterPIN", LongForm, R4X, LongFamily, MasterPIN, "9078", "9078", bytes(LongForm, {10, 11}));
    // The leading zeros must survive, which shows that the PIN is handled as text and not as a
    // number.
    row("ResetPIN", ShortForm, IOC, ShortFamily, ResetPIN, "0042", "0042", bytes(ShortForm, {12, 13}));
    row("AlarmRearmTime", LongForm, R4X, LongFamily, AlarmRearmTime, int32_t(60), int32_t(60),
        bytes(LongForm, {40, 41}));
    // 10922 * 6 is 65532, which still fits in the two bytes; one more would wrap.
    row("AlarmRearmTime highest", ShortForm, R4X, ShortFamily, AlarmRearmTime, int32_t(10922), int32_t(10922),
        bytes(ShortForm, {40, 41}));

    // Scaled bytes: power in 170 V steps (R4X, long form or none) or 80 V steps (short form).
    struct Scaled
    {
        EnergConf key;
        int byte;
    };
    // Several keys share a byte, as both chk keys at 17, and each is written and read back on its
    // own.
    const Scaled powerAndThresholds[] = {
        {FncLowPwrVltg1, 15}, {FncHighPwrVltg1, 16}, {FncHighVltgChkThreshold1, 17}, {FncChkVltgThreshold1, 17},
        {FncHighVltgAlrmThreshold1, 18}, {FncAlrmVltgThreshold1, 18}, {FncLowVltgAlrmThreshold1, 19},
        {RxPacketCountAlrmThreshold1, 19}, {FncLowPwrVltg2, 25}, {FncHighPwrVltg2, 26},
        {FncHighVltgChkThreshold2, 27}, {FncChkVltgThreshold2, 27}, {FncHighVltgAlrmThreshold2, 28},
        {FncAlrmVltgThreshold2, 28}, {FncLowVltgAlrmThreshold2, 29}, {RxPacketCountAlrmThreshold2, 29},
    };
    for (const Scaled &scaled : powerAndThresholds) {
        const QByteArray name = confKeyName(scaled.key);
        // Tells the kinds apart by the last digit of the byte: 17 to 19 and 27 to 29 are
        // thresholds, 15, 16, 25 and 26 are power. A new entry must fit this pattern.
        const bool isThreshold = scaled.byte % 10 >= 7;
        // The values are exact multiples of the step, 30 * 170, 2 * 170 and 30 * 80, because a
        // truncated write would not read back equal.
        row(name + " R4X long", LongForm, R4X, LongFamily, scaled.key, 5100.0, 5100.0, bytes(LongForm, {scaled.byte}));
        row(name + " R4X unsized", Unsized, R4X, 0x00, scaled.key, 340.0, 340.0, bytes(Unsized, {scaled.byte}));
        row(name + " short", ShortForm, IOC, ShortFamily, scaled.key, 2400.0, 2400.0,
            bytes(ShortForm, {scaled.byte}));
        // Outside both families a power byte is cleared, a threshold kept as given.
        row(name + " IOC long", LongForm, IOC, LongFamily, scaled.key, 30.0,
            isThreshold ? ParamValue(30.0) : ParamValue(int32_t(0)), bytes(LongForm, {scaled.byte}));
    }
    // 50.7 is 13 steps of 3.9 and 7.8 is 2, so rounding loses nothing here.
    row("StrgCapMaxAlldPwr1 R4X long", LongForm, R4X, LongFamily, StrgCapMaxAlldPwr1, 50.7, 50.7,
        bytes(LongForm, {14}));
    row("StrgCapMaxAlldPwr2 R4X unsized", Unsized, R4X, 0x00, StrgCapMaxAlldPwr2, 7.8, 7.8, bytes(Unsized, {24}));
    // No step applies in the short form, so the byte is written as 0 and is still owned by the
    // key.
    row("StrgCapMaxAlldPwr1 short", ShortForm, R4X, ShortFamily, StrgCapMaxAlldPwr1, 50.7, int32_t(0),
        bytes(ShortForm, {14}));

    // Bytes 51 to 57: each form's own keys.
    row("SyncLosBhvr", LongForm, R4X, LongFamily, SyncLosBhvr, int32_t(2), int32_t(2), owning(LongForm, {{51, 0x60}}));
    row("SyncLosBhvr 1", LongForm, R4X, LongFamily, SyncLosBhvr, int32_t(1), int32_t(1),
        owning(LongForm, {{51, 0x60}}));
    // Owns bit 7 only, while SyncLosBhvr owns bits 5 and 6 of the same byte; each must leave the
    // other alone.
    row("NoCrcChk", LongForm, R4X, LongFamily, NoCrcChk, int32_t(1), int32_t(1), owning(LongForm, {{51, 0x80}}));
    row("NoCrcChk clear", LongForm, R4X, LongFamily, NoCrcChk, int32_t(0), int32_t(0), owning(LongForm, {{51, 0x80}}));
    row("InstallerPhone", LongForm, R4X, LongFamily, InstallerPhone, "0123456789", "0123456789",
        bytes(LongForm, {52, 53, 54, 55, 56}));
    // The six missing digits are stored as nibbles of F, which read back as "?".
    row("InstallerPhone padded", LongForm, R4X, LongFamily, InstallerPhone, "5550", "5550??????",
        bytes(LongForm, {52, 53, 54, 55, 56}));
    // FirmwareRevision, also a short-form byte, is left out because the encoder refuses it;
    // keysNotWritable covers that.
    const std::pair<EnergConf, int> shortFormBytes[] = {
        {DeactivateTimeCommsLoss, 51}, {DeactivateTimePowerLoss, 52}, {IDbyte0, 53}, {IDbyte1, 54},
        {IDbyte2, 55}, {IDbyte3, 56},
    };
    for (const auto &shortByte : shortFormBytes) {
        const QByteArray name = confKeyName(shortByte.first);
        row(name + " 0xC1", ShortForm, R4X, ShortFamily, shortByte.first, int32_t(0xA7), uint8_t(0xA7),
            bytes(ShortForm, {shortByte.second}));
        // 0xC2 selects the short form too, and 0x1FF keeps only its low byte, 0xFF.
        row(name + " 0xC2", ShortForm, IOC, 0xC2, shortByte.first, int32_t(0x1FF), uint8_t(0xFF),
            bytes(ShortForm, {shortByte.second}));
    }
}

// Every writable key reads back through the decoder over a record of clear and of
// set bits, changing only the bits it owns.
void TestEnergizerConfigEncoder::roundTrip()
{
    QFETCH(int, size);
    QFETCH(int, deviceType);
    QFETCH(int, family);
    QFETCH(int, key);
    QFETCH(ParamValue, value);
    QFETCH(ParamValue, expected);
    QFETCH(DeviceData, owned);

    // Clear bits show a stray bit being set, and set bits show one being cleared; either
    // background alone would miss half of the mistakes.
    for (const unsigned char background : {0x00, 0xFF}) {
        const DeviceData before(size_t(size), background);
        DeviceData data = before;
        encode(data, deviceType, family, key, value);
        // Gets no family, so the length of data alone has to lead to the same form.
        const ParamValue actual = getEnergizerConf(data, uint8_t(deviceType), 0, EnergConf(key), 0);
        COMPARE_PARAM_APPROX(actual, expected);
        const QString stray = CodecTest::unownedChanges(before, data, owned);
        QVERIFY2(stray.isEmpty(), qPrintable(stray));
    }
}

void TestEnergizerConfigEncoder::storedBytes_data()
{
    QTest::addColumn<DeviceData>("data");
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("key");
    QTest::addColumn<ParamValue>("value");
    QTest::addColumn<DeviceData>("expected");

    const auto row = [](const char *name, const DeviceData &data, int deviceType, int family, EnergConf key,
                        ParamValue value, const DeviceData &expected) {
        QTest::newRow(name) << data << deviceType << family << int(key) << value << expected;
    };
    // The all-ones record is used where bytes must become 0, which an all-zero record could not
    // show.
    const DeviceData zeroes(LongForm, 0);
    const DeviceData ones(LongForm, 0xFF);

    // PINs: padded at the end with "0", cut after their digits; pairs from the highest byte down.
    row("InstallerPIN of four digits", ones, R4X, LongFamily, InstallerPIN, "1234",
        with(ones, {{8, 0x12}, {7, 0x34}, {6, 0x00}}));
    // A number is taken as its decimal text, and the first six digits are kept, so 78 is dropped.
    row("InstallerPIN of eight digits", zeroes, R4X, LongFamily, InstallerPIN, int32_t(12345678),
        with(zeroes, {{8, 0x12}, {7, 0x34}, {6, 0x56}}));
    // An empty value counts as an empty text and is padded to six zeros.
    row("InstallerPIN empty", ones, R4X, LongFamily, InstallerPIN, ParamValue(),
        with(ones, {{8, 0x00}, {7, 0x00}, {6, 0x00}}));
    // Padding goes at the end: "12" becomes "1200", with 12 in the higher byte 11.
    row("MasterPIN of two digits", ones, R4X, LongFamily, MasterPIN, "12", with(ones, {{11, 0x12}, {10, 0x00}}));
    // Each character gives its low four bits: 'A' is 0x41 and gives 1, 'B' gives 2, ':' is 0x3A
    // and gives A, '?' is 0x3F and gives F.
    row("ResetPIN of letters", zeroes, R4X, LongFamily, ResetPIN, "AB:?",
        with(zeroes, {{13, 0x12}, {12, 0xAF}}));

    // 60 * 6 is 360, 0x0168, stored low byte first.
    row("AlarmRearmTime 60", zeroes, R4X, LongFamily, AlarmRearmTime, int32_t(60),
        with(zeroes, {{40, 0x68}, {41, 0x01}}));
    // 10923 * 6 is 65538, 0x10002, of which the low 16 bits leave 0x0002.
    row("AlarmRearmTime wraps at 16 bits", zeroes, R4X, LongFamily, AlarmRearmTime, int32_t(10923),
        with(zeroes, {{40, 0x02}, {41, 0x00}}));
    // The product is 0x2FFFFFFFA, so the bytes stored are its low 16 bits, 0xFFFA.
    row("AlarmRearmTime huge", zeroes, R4X, LongFamily, AlarmRearmTime, int32_t(INT32_MAX),
        with(zeroes, {{40, 0xFA}, {41, 0xFF}}));

    // 5100 V: 30 steps of 170 V, 63.75 of 80 V (truncated), nothing outside both families.
    row("FncLowPwrVltg1 R4X 0x10", zeroes, R4X, LongFamily, FncLowPwrVltg1, int32_t(5100), with(zeroes, {{15, 30}}));
    // The family sets the scale even though this record has the long form's length; 63 would read
    // back in 80 V steps as 5040.
    row("FncLowPwrVltg1 R4X 0xC1", zeroes, R4X, ShortFamily, FncLowPwrVltg1, int32_t(5100), with(zeroes, {{15, 63}}));
    row("FncLowPwrVltg1 IOC 0x05", ones, IOC, 0x05, FncLowPwrVltg1, int32_t(5100), with(ones, {{15, 0}}));
    // 300 steps do not fit in a byte and are not capped: the low byte, 44, is stored.
    row("FncHighPwrVltg2 beyond a byte", zeroes, R4X, LongFamily, FncHighPwrVltg2, 170.0 * 300,
        with(zeroes, {{26, 300 & 0xFF}}));
    row("threshold IOC 0x05 truncated", zeroes, IOC, 0x05, FncLowVltgAlrmThreshold1, 30.7, with(zeroes, {{19, 30}}));
    // Truncation gives -1, whose low byte is 0xFF; rounding would give 0xFE.
    row("threshold negative", zeroes, IOC, 0x05, FncLowVltgAlrmThreshold1, -1.5, with(zeroes, {{19, 0xFF}}));
    // 50 is 12.82 steps of 3.9, rounded; none outside the scale-170 family.
    row("StrgCapMaxAlldPwr1 R4X 0x00", zeroes, R4X, 0x00, StrgCapMaxAlldPwr1, int32_t(50), with(zeroes, {{14, 13}}));
    row("StrgCapMaxAlldPwr1 R4X 0xC1", ones, R4X, ShortFamily, StrgCapMaxAlldPwr1, int32_t(50), with(ones, {{14, 0}}));

    row("InstallerPhone", zeroes, R4X, LongFamily, InstallerPhone, "0123456789",
        with(zeroes, {{56, 0x01}, {55, 0x23}, {54, 0x45}, {53, 0x67}, {52, 0x89}}));
    // Missing digits become F, not the 0 used for PINs, so byte 52 ends up as 0xFF.
    row("InstallerPhone of eight digits", zeroes, R4X, LongFamily, InstallerPhone, "01234567",
        with(zeroes, {{56, 0x01}, {55, 0x23}, {54, 0x45}, {53, 0x67}, {52, 0xFF}}));
    // Only the first ten characters are used, so the final 8 is lost. The "+" is stored as F, not
    // as its low four bits as a PIN would do.
    row("InstallerPhone cut", zeroes, R4X, LongFamily, InstallerPhone, "+4412345678",
        with(zeroes, {{56, 0xF4}, {55, 0x41}, {54, 0x23}, {53, 0x45}, {52, 0x67}}));
    // 0x9F has bits 5 and 6 clear; the value 2 sets bit 6, which gives 0xDF.
    row("SyncLosBhvr keeps the other bits", with(zeroes, {{51, 0x9F}}), R4X, LongFamily, SyncLosBhvr, int32_t(2),
        with(zeroes, {{51, 0xDF}}));
    row("NoCrcChk clears bit 7", with(zeroes, {{51, 0xFF}}), R4X, LongFamily, NoCrcChk, int32_t(0),
        with(zeroes, {{51, 0x7F}}));
    // 3 is cut to the field's single bit, bit 7 of byte 21, so the bit above it does not spill
    // over.
    row("FncAlmByps1 takes the low bit", zeroes, R4X, LongFamily, FncAlmByps1, int32_t(3), with(zeroes, {{21, 0x80}}));

    // Keys of one form only are skipped, without complaint, where they do not fit.
    const DeviceData record56(56, 0x33);
    const DeviceData record55(55, 0x33);
    const DeviceData short58(ShortForm, 0x33);
    const DeviceData record57(57, 0x33);
    // Bytes 52 to 55 would fit but byte 56 would not, so no part of the number is written.
    row("InstallerPhone into 56 bytes", record56, R4X, LongFamily, InstallerPhone, "0123456789", record56);
    // Byte 51 exists here, yet the write needs a record of at least 56 bytes, as the next row
    // shows.
    row("SyncLosBhvr into 55 bytes", record55, R4X, LongFamily, SyncLosBhvr, int32_t(3), record55);
    // 0x33 with bits 5 and 6 cleared is 0x13.
    row("SyncLosBhvr into 56 bytes", record56, R4X, LongFamily, SyncLosBhvr, int32_t(0), with(record56, {{51, 0x13}}));
    // The length suits the short form, but the family does not, and both must agree.
    row("IDbyte0 with family 0x10", short58, R4X, LongFamily, IDbyte0, int32_t(7), short58);
    row("IDbyte0 with family 0x00", short58, R4X, 0x00, IDbyte0, int32_t(7), short58);
    // The reverse case: the family is right, and the record is one byte shorter than the short
    // form.
    row("DeactivateTimeCommsLoss into 57 bytes", record57, R4X, ShortFamily, DeactivateTimeCommsLoss, int32_t(7),
        record57);
    row("NotDefined", short58, R4X, ShortFamily, NotDefined, int32_t(7), short58);
}

// The bytes a write leaves, the whole record compared.
void TestEnergizerConfigEncoder::storedBytes()
{
    // QFETCH makes a local copy, so encode can change it without touching the test table.
    QFETCH(DeviceData, data);
    QFETCH(int, deviceType);
    QFETCH(int, family);
    QFETCH(int, key);
    QFETCH(ParamValue, value);
    QFETCH(DeviceData, expected);
    encode(data, deviceType, family, key, value);
    QCOMPARE(data, expected);
}

void TestEnergizerConfigEncoder::keysNotWritable_data()
{
    QTest::addColumn<int>("key");
    // The phone number's single bytes and the firmware revision can be read but not written. 117
    // and 127 have no name to look up, so those rows are labelled by number.
    for (const int key : {int(InstallerPhone_0), int(InstallerPhone_1), int(InstallerPhone_2), int(InstallerPhone_3),
                          int(InstallerPhone_4), int(FirmwareRevision), 117, 127})
        QTest::newRow(key < 117 ? confKeyName(key).constData() : qPrintable(QString::number(key))) << key;
}

// The message names the key's number; the record is left as it was.
void TestEnergizerConfigEncoder::keysNotWritable()
{
    QFETCH(int, key);
    const DeviceData before(LongForm, 0x5A);
    DeviceData data = before;
    VERIFY_SWITCH_ERROR(encode(data, R4X, LongFamily, key, ParamValue(int32_t(1))),
                        QStringLiteral("Unexpected value in switch, setEnergizerConfig: %1").arg(key));
    // The error must come before any byte is written.
    QCOMPARE(data, before);
}

// As in the decoder, a key needs its highest byte's index plus one: 21 bytes for byte 20, 9 for
// byte 8, 42 for byte 41.
void TestEnergizerConfigEncoder::shortRecords_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("key");
    QTest::addColumn<ParamValue>("value");
    QTest::addColumn<bool>("writes");

    const auto row = [](const char *name, int size, EnergConf key, ParamValue value, bool writes) {
        QTest::newRow(name) << size << int(key) << value << writes;
    };
    row("20 bytes FncAlmDelay1", 20, FncAlmDelay1, int32_t(5), false);
    row("21 bytes FncAlmDelay1", 21, FncAlmDelay1, int32_t(5), true);
    // Bytes 6 and 7 are there, but byte 8, which takes the first two digits, is not.
    row("8 bytes InstallerPIN", 8, InstallerPIN, "123456", false);
    row("9 bytes InstallerPIN", 9, InstallerPIN, "123456", true);
    row("13 bytes ResetPIN", 13, ResetPIN, "1234", false);
    row("41 bytes AlarmRearmTime", 41, AlarmRearmTime, int32_t(60), false);
    row("42 bytes AlarmRearmTime", 42, AlarmRearmTime, int32_t(60), true);
    row("14 bytes StrgCapMaxAlldPwr1", 14, StrgCapMaxAlldPwr1, int32_t(50), false);
    // The threshold sits in byte 29, one past the end of this record.
    row("29 bytes threshold", 29, FncLowVltgAlrmThreshold2, int32_t(5100), false);
    row("empty GateAlarmDelay", 0, GateAlarmDelay, int32_t(9), false);
}

// A record too short for a key of fixed place throws and keeps every byte, even
// those of a PIN or rearm time that it does hold.
void TestEnergizerConfigEncoder::shortRecords()
{
    QFETCH(int, size);
    QFETCH(int, key);
    QFETCH(ParamValue, value);
    QFETCH(bool, writes);
    const DeviceData before(size_t(size), 0x11);
    DeviceData data = before;
    if (writes) {
        encode(data, R4X, 0x00, key, value);
        // A new row must store something other than the 0x11 fill, or a successful write would
        // look like none.
        QVERIFY(data != before);
    } else {
        QVERIFY_EXCEPTION_THROWN(encode(data, R4X, 0x00, key, value), std::out_of_range);
        // Holds only if the length is checked before the first byte of a multi-byte key is stored.
        QCOMPARE(data, before);
    }
}

QTEST_GUILESS_MAIN(TestEnergizerConfigEncoder)
#include "tst_energizerconfigencoder.moc"
