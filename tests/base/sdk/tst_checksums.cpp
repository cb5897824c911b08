/*
 * Tests the CRC-8 and CRC-16 functions on plain bytes, then the two frame checks built on the same
 * layout. A frame is four header bytes, the header's CRC-8 at index 4, the payload from index 5,
 * and a trailer of one or two bytes. The frames come from frameOf, which uses crc8 and crc16
 * themselves, so the fixed values in checkValues are what ties the results to outside references.
 * The remaining tests damage or shorten frames and expect a refusal or an exception.
 */
#include "CodecTestSupport.h"

#include "base/sdk/Checksums.h"

namespace {

// Leaves out the terminating zero, so "123456789" gives nine bytes.
DeviceData bytesOf(const char *text)
{
    return DeviceData(text, text + qstrlen(text));
}

// A frame of `header` (4 bytes) and `payload` with correct checks: the header's
// CRC-8, and the payload's CRC-8 (one byte) or CRC-16 (two bytes, low first).
DeviceData frameOf(const DeviceData &header, const DeviceData &payload, bool withCrc16)
{
    // An empty payload is allowed: its checksum is then the one for length 0, 0xFF or 0xFFFF.
    DeviceData frame = header;
    frame.push_back(crc8(header.data(), int(header.size())));
    frame.insert(frame.end(), payload.begin(), payload.end());
    if (withCrc16) {
        const uint16_t crc = crc16(payload.data(), int(payload.size()));
        frame.push_back(uint8_t(crc & 0xFF));
        frame.push_back(uint8_t(crc >> 8));
    } else {
        frame.push_back(crc8(payload.data(), int(payload.size())));
    }
    return frame;
}

// Rows also pair this header with a one-byte payload and expect success, so the checks must not
// take a length from it.
const DeviceData header = {0x5A, 0x01, 0x10, 0x07};
const DeviceData payload = {0x01, 0x03, 0x00, 0x20, 0x00, 0x0A, 0xFF};

} // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data, so the names of a
// pair must stay in step.
class TestChecksums : public QObject
{
    Q_OBJECT

private slots:
    void checkValues_data();
    void checkValues();
    void frameCrc16_data();
    void frameCrc16();
    void frameCrc8_data();
    void frameCrc8();
    void corruptedByteFailsItsCheck_data();
    void corruptedByteFailsItsCheck();
    void frameCrc8OnShortFrames_data();
    void frameCrc8OnShortFrames();
};

void TestChecksums::checkValues_data()
{
    // Width selects the function, and length is kept apart from data so that rows can pass zero or
    // negative counts.
    QTest::addColumn<int>("width");
    QTest::addColumn<DeviceData>("data");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("expected");

    // The polynomials' published check values over the ASCII digits 1 to 9.
    QTest::newRow("CRC-8 123456789") << 8 << bytesOf("123456789") << 9 << 0x0B;
    QTest::newRow("CRC-16 123456789") << 16 << bytesOf("123456789") << 9 << 0x4B37;
    // A Modbus read request: its well-known trailer C5 CD is the CRC-16 low byte first.
    QTest::newRow("CRC-16 Modbus request") << 16 << DeviceData{0x01, 0x03, 0x00, 0x00, 0x00, 0x0A} << 6 << 0xCDC5;
    // With nothing to process the result is the starting value, all ones in either width.
    QTest::newRow("CRC-8 length 0") << 8 << bytesOf("123456789") << 0 << 0xFF;
    QTest::newRow("CRC-16 length 0") << 16 << bytesOf("123456789") << 0 << 0xFFFF;
    // A negative length counts as zero and must not turn into a huge unsigned size.
    QTest::newRow("CRC-8 negative length") << 8 << bytesOf("123456789") << -3 << 0xFF;
    QTest::newRow("CRC-16 negative length") << 16 << bytesOf("123456789") << -3 << 0xFFFF;
}

void TestChecksums::checkValues()
{
    QFETCH(int, width);
    QFETCH(DeviceData, data);
    QFETCH(int, length);
    QFETCH(int, expected);
    // Both results are widened to int so that one expected column serves both widths.
    QCOMPARE(width == 8 ? int(crc8(data.data(), length)) : int(crc16(data.data(), length)), expected);
}

void TestChecksums::frameCrc16_data()
{
    QTest::addColumn<DeviceData>("frame");
    QTest::addColumn<bool>("valid");

    const DeviceData good = frameOf(header, payload, true);
    QTest::newRow("valid") << good << true;
    // The shortest frame accepted: 4 header bytes, 1 header CRC, 1 payload byte and 2 trailer
    // bytes.
    QTest::newRow("8 bytes, one payload byte") << frameOf(header, {0x42}, true) << true;
    // The trailer is FF FF, the correct CRC-16 of nothing, so it is the length that makes this
    // frame fail.
    QTest::newRow("7 bytes, no payload") << frameOf(header, {}, true) << false;
    QTest::newRow("7 bytes whatever they hold") << DeviceData{0, 0, 0, 0, 0, 0xFF, 0xFF} << false;
    QTest::newRow("empty") << DeviceData{} << false;

    DeviceData swapped = good;
    // The row depends on the two CRC bytes being different; equal ones would leave the frame
    // valid.
    std::swap(swapped[swapped.size() - 2], swapped[swapped.size() - 1]);
    QTest::newRow("CRC high byte first") << swapped << false;
    // The CRC-16 covers the payload only: a bad header CRC does not matter here.
    DeviceData badHeader = good;
    badHeader[4] ^= 0xFF;
    QTest::newRow("header not covered") << badHeader << true;
}

void TestChecksums::frameCrc16()
{
    QFETCH(DeviceData, frame);
    QFETCH(bool, valid);
    QCOMPARE(checkFrameCrc16(frame), valid);
}

// Part 'A' compares the CRC-8 of bytes 0 to 3 with byte 4; part 'B' compares that of the payload
// from byte 5 with the last byte.
void TestChecksums::frameCrc8_data()
{
    QTest::addColumn<DeviceData>("frame");
    QTest::addColumn<char>("part");
    QTest::addColumn<bool>("valid");

    const DeviceData good = frameOf(header, payload, false);
    QTest::newRow("header") << good << 'A' << true;
    QTest::newRow("payload") << good << 'B' << true;
    QTest::newRow("one payload byte") << frameOf(header, {0x42}, false) << 'B' << true;
    DeviceData badHeader = good;
    badHeader[4] ^= 0x01;
    QTest::newRow("bad header CRC") << badHeader << 'A' << false;
    QTest::newRow("bad header CRC, payload still good") << badHeader << 'B' << true;
    QTest::newRow("5 bytes, header only") << DeviceData(good.begin(), good.begin() + 5) << 'A' << true;
    // Up to 6 bytes there is no payload: its CRC is the initial 0xFF.
    QTest::newRow("6 bytes ending in 0xFF") << DeviceData{1, 2, 3, 4, 5, 0xFF} << 'B' << true;
    QTest::newRow("6 bytes ending in 0x00") << DeviceData{1, 2, 3, 4, 5, 0x00} << 'B' << false;
    // The only byte is also the last one, so it is compared with the 0xFF of an empty payload.
    QTest::newRow("1 byte 0xFF") << DeviceData{0xFF} << 'B' << true;
    // A part other than 'A' or 'B' gives false, and the letter's case matters.
    QTest::newRow("part C") << good << 'C' << false;
    QTest::newRow("part a") << good << 'a' << false;
}

void TestChecksums::frameCrc8()
{
    QFETCH(DeviceData, frame);
    QFETCH(char, part);
    QFETCH(bool, valid);
    QCOMPARE(checkFrameCrc8(frame, part), valid);
}

void TestChecksums::corruptedByteFailsItsCheck_data()
{
    QTest::addColumn<int>("check");
    // 16 cannot collide with the character codes 65 and 66, so one int column names all three
    // checks.
    QTest::newRow("CRC-16 trailer") << 16;
    QTest::newRow("CRC-8 header") << int('A');
    QTest::newRow("CRC-8 trailer") << int('B');
}

// Any single corrupted byte in what a check covers, its CRC bytes included, fails it.
void TestChecksums::corruptedByteFailsItsCheck()
{
    QFETCH(int, check);
    const bool isCrc16 = check == 16;
    const DeviceData good = frameOf(header, payload, isCrc16);
    const auto passes = [&](const DeviceData &frame) {
        return isCrc16 ? checkFrameCrc16(frame) : checkFrameCrc8(frame, char(check));
    };
    // Without this a check that refuses everything would pass the loop below.
    QVERIFY(passes(good));

    // 'A' covers bytes 0 to 4. The others run from 5 to the end: to 12 in the 13-byte CRC-8 frame,
    // to 13 in the 14-byte CRC-16 frame.
    const size_t first = check == 'A' ? 0 : 5;
    const size_t last = check == 'A' ? 4 : good.size() - 1;
    for (size_t position = first; position <= last; ++position) {
        // The masks are nonzero, so the byte really changes. Damage within one byte spans at most
        // eight bits, which a CRC of 8 or 16 bits detects.
        for (const int flip : {0x01, 0x80, 0x5A, 0xFF}) {
            DeviceData frame = good;
            frame[position] ^= uint8_t(flip);
            QVERIFY2(!passes(frame), qPrintable(QStringLiteral("byte %1 xor 0x%2").arg(position).arg(flip, 0, 16)));
        }
    }
}

void TestChecksums::frameCrc8OnShortFrames_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<char>("part");
    QTest::newRow("header of 4 bytes") << 4 << 'A';
    QTest::newRow("header of nothing") << 0 << 'A';
    QTest::newRow("payload of nothing") << 0 << 'B';
}

// Frames without the byte a check compares with throw rather than read past their end.
void TestChecksums::frameCrc8OnShortFrames()
{
    QFETCH(int, size);
    QFETCH(char, part);
    // Parentheses pick the constructor taking a count and a fill value; braces would be read as a
    // list of bytes.
    const DeviceData frame(size_t(size), 0xFF);
    QVERIFY_EXCEPTION_THROWN(checkFrameCrc8(frame, part), std::out_of_range);
    // An unknown part is refused before the frame is read, so even an empty frame does not throw.
    QCOMPARE(checkFrameCrc8(frame, 'C'), false);
}

// Provides a main without a GUI. The moc include after it is needed because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(TestChecksums)
#include "tst_checksums.moc"
