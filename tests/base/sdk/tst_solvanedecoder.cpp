/*
 * Checks that solvaneParam picks the right bytes out of a 25-byte record and scales them for the
 * key asked. A table pairs raw bytes with the decoded value; the other tests pass keys outside the
 * enum, and records cut just before or just after the last byte of a field.
 */
#include "CodecTestSupport.h"

#include "base/sdk/SolvaneDecoder.h"

using Key = Velkor::VSSMParam;
using CodecTest::record;

namespace {

QByteArray keyName(Key key)
{
    return Velkor::valueToKey("VSSMParam", int(key)).toLatin1();
}

} // namespace

class TestSolvaneDecoder : public QObject
{
    Q_OBJECT

private slots:
    void everyKey_data();
    void everyKey();
    void keyOutsideTheEnum();
    void shortRecords_data();
    void shortRecords();
};

void TestSolvaneDecoder::everyKey_data()
{
    QTest::addColumn<DeviceData>("data");
    QTest::addColumn<int>("key");
    QTest::addColumn<ParamValue>("expected");

    // The C++ type of the last argument decides which type the expected ParamValue holds, so the
    // uint8_t and int32_t casts in the rows are part of what is expected.
    const auto row = [](const char *what, std::initializer_list<std::pair<int, int>> bytes, Key key,
                        ParamValue expected) {
        // The bytes around each field are set, so a field read too wide shows.
        DeviceData data(25, 0xFF);
        for (const auto &byte : bytes)
            data.at(size_t(byte.first)) = uint8_t(byte.second);
        QTest::newRow(keyName(key) + ' ' + what) << data << int(key) << expected;
    };
    // Byte 6 holds two values: 0xA5 gives 5 from its low half and 10 from its high half.
    row("", {{6, 0xA5}}, Key::SubCmdPending, uint8_t(5));
    row("", {{6, 0xA5}}, Key::SubCmdReady, uint8_t(10));
    // The low byte comes first: 0x10, 0x27 is 0x2710 = 10000, and a hundredth of that is 100.0.
    row("10000", {{7, 0x10}, {8, 0x27}}, Key::PanelVoltage, 100.0);
    row("1000", {{9, 0xE8}, {10, 0x03}}, Key::PanelCurrent, 10.0);
    row("1000000", {{11, 0x40}, {12, 0x42}, {13, 0x0F}, {14, 0x00}}, Key::PanelWatt, 10000.0);
    // Single precision: 42949672.95 W is the float 42949672.
    row("highest", {{11, 0xFF}, {12, 0xFF}, {13, 0xFF}, {14, 0xFF}}, Key::PanelWatt, 42949672.0);
    row("", {{15, 0x81}}, Key::StateFlags, uint8_t(0x81));
    row("0x1234", {{16, 0x34}, {17, 0x12}}, Key::BatVoltage, int32_t(4660));
    row("highest", {{16, 0xFF}, {17, 0xFF}}, Key::BatVoltage, int32_t(65535));
    // The tenths are worked out in single precision and then widened, so the expected value is
    // built the same way. LoadCurrent below is in tenths too, unlike PanelCurrent with its
    // hundredths.
    row("123", {{18, 0x7B}, {19, 0x00}}, Key::BatCurrent, double(123 * 0.1f));
    row("", {{20, 0x03}}, Key::LoadState, uint8_t(3));
    row("1200", {{21, 0xB0}, {22, 0x04}}, Key::LoadVoltage, 12.0);
    row("300", {{23, 0x2C}, {24, 0x01}}, Key::LoadCurrent, 30.0);
}

void TestSolvaneDecoder::everyKey()
{
    QFETCH(DeviceData, data);
    QFETCH(int, key);
    QFETCH(ParamValue, expected);
    COMPARE_PARAM_APPROX(solvaneParam(data, Key(key)), expected);
}

void TestSolvaneDecoder::keyOutsideTheEnum()
{
    // The record has its full length, so the key alone is the reason for the error.
    const DeviceData data(25, 0);
    VERIFY_SWITCH_ERROR(solvaneParam(data, Key(11)), "Unexpected value in switch, solvaneParam");
    VERIFY_SWITCH_ERROR(solvaneParam(data, Key(-1)), "Unexpected value in switch, solvaneParam");
}

void TestSolvaneDecoder::shortRecords_data()
{
    CodecTest::addShortRecordColumns();
    const auto row = [](const char *name, int size, Key key, bool answers) {
        QTest::newRow(name) << size << 0 << int(key) << answers;
    };
    // A short record still answers if it reaches the end of the field: byte 6 needs 7 bytes, and
    // bytes 11 to 14 need 15.
    row("6 bytes SubCmdPending", 6, Key::SubCmdPending, false);
    row("7 bytes SubCmdPending", 7, Key::SubCmdPending, true);
    row("8 bytes PanelVoltage", 8, Key::PanelVoltage, false);
    row("9 bytes PanelVoltage", 9, Key::PanelVoltage, true);
    row("14 bytes PanelWatt", 14, Key::PanelWatt, false);
    row("15 bytes PanelWatt", 15, Key::PanelWatt, true);
    row("24 bytes LoadCurrent", 24, Key::LoadCurrent, false);
    row("25 bytes LoadCurrent", 25, Key::LoadCurrent, true);
}

void TestSolvaneDecoder::shortRecords()
{
    CodecTest::verifyShortRecord(
        [](const DeviceData &data, int key, int /*layout*/) { return solvaneParam(data, Key(key)); });
}

QTEST_GUILESS_MAIN(TestSolvaneDecoder)
#include "tst_solvanedecoder.moc"
