/*
 * Compares the frames that LinkFrames builds with their expected bytes, with no link or device
 * involved. The table test builds each frame while its row is added, and one test body then
 * compares it with the row's hex text. A separate test covers how the hello frame pads and cuts
 * its identification.
 */
#include "base/comms/LinkFrames.h"

#include <QtTest>

class TestLinkFrames : public QObject
{
    Q_OBJECT

private slots:
    void frames_data();
    void frames();
    void helloIdentificationIsAlwaysEightCharacters();
};

void TestLinkFrames::frames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("expected");
    // acknowledgement() gets a bare pointer and no size, so the frame handed in must hold at least
    // its header. The answer contains zero bytes, so its size is passed to QByteArray, which would
    // otherwise stop at the first one.
    auto ack = [](const QByteArray &frame) {
        char out[LinkFrames::AcknowledgementSize];
        LinkFrames::acknowledgement(reinterpret_cast<const unsigned char *>(frame.constData()), out);
        return QByteArray(out, sizeof out);
    };
    QTest::newRow("hello") << LinkFrames::hello("ABCDEFGH")
                           << QByteArray::fromHex("0000000100 0F012B 0000 0008 08 4142434445464748");
    QTest::newRow("poll device 63") << LinkFrames::pollRequest(2016, 32) << QByteArray::fromHex("000000010006010307E00020");
    QTest::newRow("poll register 32") << LinkFrames::pollRequest(32, 32) << QByteArray::fromHex("000000010006010300200020");
    QTest::newRow("energizer 5") << LinkFrames::command(LinkFrames::EnergizerLink, 5, 3, 0, 3)
                                 << QByteArray::fromHex("00000001000F011000000008080500050300 0300");
    QTest::newRow("address 32 is an energizer") << LinkFrames::command(LinkFrames::EnergizerLink, 32, 1, 2, 0)
                                                << QByteArray::fromHex("00000001000F01100000000808200005010200 00");
    QTest::newRow("address 0 is an energizer") << LinkFrames::command(LinkFrames::EnergizerLink, 0, 3, 1, 3)
                                               << QByteArray::fromHex("00000001000F0110000000080800000503010300");
    // An I/O card's frame carries 07 where an energizer's has 05, and of the three values just the
    // middle one: 0x81 here, and 02 in the next row, whose two nines appear nowhere.
    QTest::newRow("I/O card 40") << LinkFrames::command(LinkFrames::EnergizerLink, 40, 0, 0x81, 0)
                                 << QByteArray::fromHex("00000001000F011000000008082800078100");
    QTest::newRow("address 33 is an I/O card") << LinkFrames::command(LinkFrames::NodeControllerLink, 33, 9, 0x02, 9)
                                               << QByteArray::fromHex("00000001000F011000000008082100070200");
    // Only the last value, 3, reaches this frame; the address 17 and the values 1 and 2 leave no
    // trace.
    QTest::newRow("sensor unit clear") << LinkFrames::command(LinkFrames::SensorUnitLink, 17, 1, 2, 3)
                                       << QByteArray::fromHex("00000001000F0110000000080800000500000300");
    QTest::newRow("acknowledgement") << ack(QByteArray::fromHex("12340001000A015A0102030405"))
                                     << QByteArray::fromHex("123400010000015A");
    QTest::newRow("acknowledgement of configuration") << ack(QByteArray::fromHex("ABCD00010003076401"))
                                                      << QByteArray::fromHex("ABCD000100000764");
}

void TestLinkFrames::frames()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, expected);
    QCOMPARE(frame.toHex(' '), expected.toHex(' '));
}

void TestLinkFrames::helloIdentificationIsAlwaysEightCharacters()
{
    // The identification starts after 13 bytes: six up to the end of the length field, then unit,
    // function, two 16-bit words and the byte count.
    QCOMPARE(LinkFrames::hello("AB").mid(13), QByteArray("AB      "));
    QCOMPARE(LinkFrames::hello("ABCDEFGHIJ").mid(13), QByteArray("ABCDEFGH"));
    QCOMPARE(LinkFrames::hello("").size(), LinkFrames::HelloSize);
}

QTEST_GUILESS_MAIN(TestLinkFrames)
#include "tst_linkframes.moc"
