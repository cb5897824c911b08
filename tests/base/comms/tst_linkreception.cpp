/*
 * Feeds hand-made bytes to the three controller receptions and checks what they make of them, with
 * no socket involved. A reception cuts the bytes into frames, writes its device table or passes
 * records on, and reports to its sink. The sink here keeps those reports as text, so a test can
 * compare their content and their order. The Qx5 reception also acknowledges pushes and polls its
 * rows in a sweep; the tests start that sweep themselves, because the sink merely notes that one
 * is wanted.
 */
#include "base/comms/DeviceTable.h"
#include "base/comms/Qx5Reception.h"
#include "base/comms/ReceptionSink.h"
#include "base/comms/TwncReception.h"
#include "base/comms/TwsReception.h"

#include <QtTest>

#include <memory>

namespace {

// Every report of a reception as one text, in order.
class RecordingSink : public ReceptionSink
{
public:
    // Rejections and the awaited-reply flag are kept outside this list, so an exact comparison of
    // events says nothing about them; a test that cares must check them separately.
    QStringList events;
    int rejected = 0;
    // The result of sendFrame(). Set to false, it plays a link that takes no data; the attempt is
    // still recorded in events.
    bool writable = true;
    bool awaitingReply = false;

    void signOfLife() override { events << "life"; }
    void dataUpdated() override { events << "updated"; }
    void recordUpdated(const unsigned char *record, int size) override
    {
        events << "record " + QByteArray(reinterpret_cast<const char *>(record), size).toHex();
    }
    void tableUpdated() override { events << "table"; }
    bool sendFrame(const char *frame, int size) override
    {
        events << "send " + QByteArray(frame, size).toHex();
        return writable;
    }
    void pollStartWanted() override { events << "poll start"; }
    void pollReplyAwaited(bool awaited) override { awaitingReply = awaited; }
    void frameRejected(const QString &) override { ++rejected; }
};

// A frame from the controller: transaction 0x1234, protocol 1, unit 1.
QByteArray frame(unsigned char functionCode, const QByteArray &data)
{
    // The length field counts the unit and function bytes as well as the data, but not the six
    // bytes up to its own end. 16 bytes of data give a length of 18 and a frame of 24 bytes.
    const int length = data.size() + 2;
    return QByteArray::fromHex("12340001") + char(length >> 8) + char(length) + char(1) + char(functionCode) + data;
}

QByteArray push(const QByteArray &energizers, const QByteArray &ioCards)
{
    // The data opens with the two entry counts, derived from the sizes: 12 energizer bytes make 2
    // entries of 6, and 2 card bytes make 1 entry of 2. A size that is no multiple would leave
    // bytes that no count covers.
    return frame(0x5A, QByteArray(1, char(energizers.size() / 6)) + char(ioCards.size() / 2) + energizers + ioCards);
}

QByteArray registerWrite(int address, const QByteArray &data)
{
    // The head is a 16-bit address, a 16-bit quantity and a byte count. Quantity and byte count
    // are equal here, one register per byte, and the quantity's high byte is fixed at zero, so
    // data must stay below 256 bytes.
    return frame(0x10, QByteArray(1, char(address >> 8)) + char(address) + char(0) + char(data.size()) +
                           char(data.size()) + data);
}

QByteArray record(int address)
{
    // Gives each device a recognisable row, so a record stored in the wrong row fails the
    // comparison. record(3) starts 03 0a 0b: the address, then 3 * 3 + 1 and 3 * 3 + 2. For
    // address 63 the last byte is 63 * 3 + 31 = 220, which still fits.
    QByteArray r(DeviceTable::RowSize, char(0));
    for (int i = 0; i < r.size(); ++i)
        r[i] = char(address * 3 + i);
    r[0] = char(address);
    return r;
}

QByteArray row(const DeviceTable &table, int index)
{
    // Copies the row, so the result keeps its bytes when a later frame changes the table.
    return QByteArray(reinterpret_cast<const char *>(table.row(index)), DeviceTable::RowSize);
}

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

int LinkFramesLength(const QByteArray &frame)
{
    // The length is big-endian in bytes 4 and 5. The casts matter where char is signed: a low byte
    // of 0xF4 would otherwise widen to a negative number and spoil the high byte.
    return (quint8(frame[4]) << 8) | quint8(frame[5]);
}

} // namespace

// Qt Test runs each private slot as a test, except those ending in _data: such a slot fills the
// table for the test of the same name, which then runs once per row. Renaming one of a pair means
// renaming the other.
class TestLinkReception : public QObject
{
    Q_OBJECT

private slots:
    void qx5PushFillsEntryBytesAndIsAcknowledged();
    void qx5PushesInOneReadAreAllHandled();
    void qx5IdentificationDoesNotDropTheRest();
    void qx5ConfigurationIsAcknowledgedWithoutSignOfLife();
    void qx5RegisterWrite_data();
    void qx5RegisterWrite();
    void qx5Sweep();
    void qx5PushDuringSweepStartsNoSecondSweep();
    void qx5UnwritableRequestEndsTheSweep();
    void qx5FailedPollReplySkipsItsRow_data();
    void qx5FailedPollReplySkipsItsRow();
    void qx5UnaskedPollReplyIsDropped();
    void qx5CountsBeyondTheTableAreClipped();
    void splitAndJoinedReads_data();
    void splitAndJoinedReads();
    void lyingFramesLeaveTheTable_data();
    void lyingFramesLeaveTheTable();
    void garbageIsSkippedToTheNextHeader();
    void lyingLengthCostsFewPushes_data();
    void lyingLengthCostsFewPushes();
    void spareBytesAfterTheEntries_data();
    void spareBytesAfterTheEntries();
    void partialFrameCanBeDropped();
    void twsPush();
    void twsSmallPushIsAccepted();
    void twsNonPushFramesAreNoStatus();
    void twncPush();
    void twncEmptyPush();
    void twncNothingIsAnswered();
};

void TestLinkReception::qx5PushFillsEntryBytesAndIsAcknowledged()
{
    RecordingSink sink;
    Qx5Reception reception(sink);
    const QByteArray bytes = push(hex("a1a2a3a4a5a6b1b2b3b4b5b6"), hex("c1c2"));
    QCOMPARE(bytes.size(), 24);
    reception.feed(bytes.constData(), bytes.size());

    QByteArray row1(32, 0), row2(32, 0), row33(32, 0);
    // Where the six bytes of an energizer entry land in its row: the first at byte 13, the second
    // at byte 20, and so on. Energizer entry n goes to row n, while the first I/O card goes to row
    // 33 and fills bytes 4 and 6.
    const int at[] = {13, 20, 4, 9, 17, 24};
    for (int b = 0; b < 6; ++b) {
        row1[at[b]] = char(0xa1 + b);
        row2[at[b]] = char(0xb1 + b);
    }
    row33[4] = char(0xc1);
    row33[6] = char(0xc2);
    // The order is part of the check: the records come first, in row order, and the
    // acknowledgement leaves last.
    QCOMPARE(sink.events, QStringList({"record " + row1.toHex(), "record " + row2.toHex(), "record " + row33.toHex(),
                                       "poll start", "life", "send 123400010000015a"}));
    QCOMPARE(reception.energizerCount(), 2);
    QCOMPARE(reception.ioCardCount(), 1);
    QCOMPARE(row(reception.table(), 3), QByteArray(32, 0));
}

void TestLinkReception::qx5PushesInOneReadAreAllHandled()
{
    RecordingSink sink;
    Qx5Reception reception(sink);
    QByteArray second = push(hex("010203040506"), QByteArray());
    // A different transaction number shows which push an acknowledgement answers, since it is
    // echoed: 5534 for this one, 1234 for the first.
    second[0] = char(0x55);
    const QByteArray bytes = push(QByteArray(), QByteArray()) + second;
    reception.feed(bytes.constData(), bytes.size());
    const QStringList sends = sink.events.filter("send ");
    QCOMPARE(sends, QStringList({"send 123400010000015a", "send 553400010000015a"}));
    // Only the first push before the sweep schedules a start.
    QCOMPARE(sink.events.count("poll start"), 1);
}

void TestLinkReception::qx5IdentificationDoesNotDropTheRest()
{
    RecordingSink sink;
    Qx5Reception reception(sink);
    const QByteArray bytes = frame(0x2B, hex("0e01")) + push(hex("010203040506"), QByteArray());
    reception.feed(bytes.constData(), bytes.size());
    // The identification itself gets no answer; the single send is the acknowledgement of the push
    // behind it in the same read.
    QCOMPARE(sink.events.filter("send ").size(), 1);
    QCOMPARE(reception.energizerCount(), 1);
}

void TestLinkReception::qx5ConfigurationIsAcknowledgedWithoutSignOfLife()
{
    RecordingSink sink;
    Qx5Reception reception(sink);
    const QByteArray bytes = frame(0x64, hex("00010203"));
    reception.feed(bytes.constData(), bytes.size());
    // An exact comparison: the answer echoes function 0x64, and neither a sign of life nor an
    // update may accompany it.
    QCOMPARE(sink.events, QStringList({"send 1234000100000164"}));
}

void TestLinkReception::qx5RegisterWrite_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("rowAfter");
    QTest::addColumn<QByteArray>("nextRowAfter");
    const QByteArray zeros(32, 0);
    QTest::newRow("whole record") << 96 << record(3) << 3 << record(3) << zeros;
    // Register 32 k + j is byte j of row k, as the sweep reads rows.
    QTest::newRow("two bytes inside a row") << 100 << hex("aabb") << 3 << zeros.left(4) + hex("aabb") + zeros.left(26)
                                            << zeros;
    // Register 126 is 3 * 32 + 30, so two bytes fill the end of row 3 and the third becomes byte 0
    // of row 4.
    QTest::newRow("across the row's end") << 126 << hex("a1a2a3") << 3 << zeros.left(30) + hex("a1a2")
                                          << hex("a3") + zeros.left(31);
    // Register 2046 is byte 30 of row 63, the last row. Two of the four bytes fit and the rest are
    // dropped without rejecting the write. The empty last column tells the test that there is no
    // next row to look at.
    QTest::newRow("clipped at the table's end") << 2046 << hex("c1c2c3c4") << 63 << zeros.left(30) + hex("c1c2")
                                                << QByteArray();
}

void TestLinkReception::qx5RegisterWrite()
{
    QFETCH(int, address);
    QFETCH(QByteArray, data);
    QFETCH(int, row);
    QFETCH(QByteArray, rowAfter);
    QFETCH(QByteArray, nextRowAfter);
    RecordingSink sink;
    Qx5Reception reception(sink);
    const QByteArray bytes = registerWrite(address, data);
    reception.feed(bytes.constData(), bytes.size());
    // The fetched column named row hides the helper function, hence the leading colons.
    QCOMPARE(::row(reception.table(), row), rowAfter);
    if (!nextRowAfter.isEmpty())
        QCOMPARE(::row(reception.table(), row + 1), nextRowAfter);
    // One record is reported, that of the row where the write begins, even when the write runs on
    // into the next row. A register write is not acknowledged, unlike a push.
    QCOMPARE(sink.events, QStringList({"record " + rowAfter.toHex(), "life", "updated"}));
}

void TestLinkReception::qx5Sweep()
{
    RecordingSink sink;
    Qx5Reception reception(sink);
    // A push comes first, as on a live link; the events it causes, the wish for a sweep among
    // them, are cleared so that the next event is the first poll request.
    const QByteArray first = push(hex("000000000000"), QByteArray());
    reception.feed(first.constData(), first.size());
    sink.events.clear();

    reception.startSweep();
    // The first request is taken out of the list, so that the filter in the loop finds just the
    // request that follows each reply.
    QStringList requests{sink.events.takeFirst()};
    for (int i = 0; i < DeviceTable::Rows; ++i) {
        QVERIFY(reception.isSweeping());
        // The controller answers register r with the record of device r / 32.
        const QString request = requests.last();
        // Sixteen hex digits, the eight bytes up to the function code, precede the start register.
        // In a request ending 01 03 0040 0020 it reads 0x0040 = 64, so the reply carries
        // record(2).
        const int startRegister = request.mid(QString("send ").size() + 16, 4).toInt(nullptr, 16);
        const QByteArray reply = frame(0x03, char(32) + record(startRegister / 32));
        reception.feed(reply.constData(), reply.size());
        const QStringList sent = sink.events.filter("send ");
        if (i < DeviceTable::Rows - 1)
            QCOMPARE(sent.size(), 1);
        requests += sent;
        // The next request goes out before this reply's record leaves.
        if (!sent.isEmpty())
            QVERIFY(sink.events.indexOf(sent.first()) < sink.events.indexOf(QRegularExpression("record .*")));
        sink.events.clear();
    }
    // One request from startSweep() and one after each reply but the last make 64, one per row.
    // The first two both ask for register 32; from then on request k asks for register 32 * k, up
    // to 63 * 32 = 2016 = 0x07e0.
    QCOMPARE(requests.size(), 64);
    QCOMPARE(requests.at(0), QString("send 000000010006010300200020"));
    QCOMPARE(requests.at(1), QString("send 000000010006010300200020"));
    QCOMPARE(requests.at(2), QString("send 000000010006010300400020"));
    QCOMPARE(requests.at(63), QString("send 000000010006010307e00020"));
    QVERIFY(reception.isDataValid());
    QVERIFY(!reception.isSweeping());
    QVERIFY(!sink.awaitingReply);
    // Row 0 holds device 1's record too, because its request asked for register 32. Replies are
    // stored by their place in the sweep: a reply does not name its register.
    QCOMPARE(row(reception.table(), 0), record(1));
    for (int k = 1; k < DeviceTable::Rows; ++k)
        QCOMPARE(row(reception.table(), k), record(k));

    // After the sweep, a push updates data and schedules nothing.
    const QByteArray later = push(hex("000000000000"), QByteArray());
    reception.feed(later.constData(), later.size());
    QVERIFY(sink.events.contains("updated"));
    QVERIFY(!sink.events.contains("poll start"));
}

void TestLinkReception::qx5PushDuringSweepStartsNoSecondSweep()
{
    RecordingSink sink;
    Qx5Reception reception(sink);
    const QByteArray bytes = push(QByteArray(), QByteArray());
    reception.feed(bytes.constData(), bytes.size());
    reception.startSweep();
    sink.events.clear();
    reception.feed(bytes.constData(), bytes.size());
    QVERIFY(!sink.events.contains("poll start"));
    reception.startSweep(); // a late start while a request is outstanding sends nothing
    // Poll requests carry transaction 0 and so start with 00000001, while acknowledgements echo
    // the push's 1234. This filter therefore counts requests alone.
    QCOMPARE(sink.events.filter("send 00000001").size(), 0);
}

void TestLinkReception::qx5UnwritableRequestEndsTheSweep()
{
    RecordingSink sink;
    Qx5Reception reception(sink);
    const QByteArray bytes = push(QByteArray(), QByteArray());
    reception.feed(bytes.constData(), bytes.size());
    sink.writable = false;
    reception.startSweep();
    // The refused write must end the sweep, since no reply will come to carry it on. The next push
    // then asks for a new start; a sweep left marked as running would suppress that, as in the
    // test above.
    QVERIFY(!reception.isSweeping());
    sink.events.clear();
    reception.feed(bytes.constData(), bytes.size());
    QVERIFY(sink.events.contains("poll start"));
}

void TestLinkReception::qx5FailedPollReplySkipsItsRow_data()
{
    QTest::addColumn<QByteArray>("failed");
    // 0x83 is the read function 0x03 with its top bit set, the way Modbus marks an exception
    // reply.
    QTest::newRow("exception") << frame(0x83, hex("02"));
    // The byte count says 33 while 32 bytes follow; the next row has the opposite mismatch, 31.
    // Both must be refused, so the count has to match the data exactly.
    QTest::newRow("byte count above its data") << frame(0x03, char(33) + record(1));
    QTest::newRow("byte count below its data") << frame(0x03, char(31) + record(1));
    QTest::newRow("no byte count") << frame(0x03, QByteArray());
}

void TestLinkReception::qx5FailedPollReplySkipsItsRow()
{
    QFETCH(QByteArray, failed);
    RecordingSink sink;
    Qx5Reception reception(sink);
    reception.startSweep();
    QVERIFY(sink.awaitingReply);
    reception.feed(failed.constData(), failed.size());
    QCOMPARE(sink.rejected, 1);
    // It answered its request: the sweep asked for the next block at once.
    QVERIFY(reception.isSweeping());
    // Two requests: the one from startSweep() and the one sent on the failed reply, with no wait
    // for a timeout.
    QCOMPARE(sink.events.filter("send ").size(), 2);
    const QByteArray reply = frame(0x03, char(32) + record(1));
    reception.feed(reply.constData(), reply.size());
    // The failed row is passed over, not filled by the following reply. Had the sweep stayed at
    // its place, record(1) would have landed in row 0.
    QCOMPARE(row(reception.table(), 0), QByteArray(32, 0));
    QCOMPARE(row(reception.table(), 1), record(1));
}

void TestLinkReception::qx5UnaskedPollReplyIsDropped()
{
    RecordingSink sink;
    Qx5Reception reception(sink);
    const QByteArray reply = frame(0x03, char(32) + record(5));
    reception.feed(reply.constData(), reply.size());
    QCOMPARE(sink.rejected, 1);
    // Not even a sign of life is reported for a reply that no request is waiting for.
    QVERIFY(sink.events.isEmpty());
    QCOMPARE(row(reception.table(), 0), QByteArray(32, 0));
}

void TestLinkReception::qx5CountsBeyondTheTableAreClipped()
{
    RecordingSink sink;
    Qx5Reception reception(sink);
    // Both counts say 40, but the table takes 32 energizers in rows 1 to 32 and 31 cards in rows
    // 33 to 63, so 63 records are reported.
    const QByteArray bytes = push(QByteArray(6 * 40, char(0x11)), QByteArray(2 * 40, char(0x22)));
    reception.feed(bytes.constData(), bytes.size());
    QCOMPARE(reception.energizerCount(), 32);
    QCOMPARE(reception.ioCardCount(), 31);
    QCOMPARE(sink.events.filter("record ").size(), 63);
    // Row 33 got an I/O entry, not the surplus energizer entry 33.
    QCOMPARE(int(reception.table().row(33)[4]), 0x22);
    // The card entries must be looked for behind all 40 announced energizer entries. Read straight
    // after entry 32, they would put 0x11 into byte 4; an energizer entry written to row 33 would
    // put 0x11 into byte 13.
    QCOMPARE(int(reception.table().row(33)[13]), 0);
}

void TestLinkReception::splitAndJoinedReads_data()
{
    QTest::addColumn<QList<int>>("cuts");
    QTest::newRow("whole") << QList<int>{};
    QTest::newRow("inside the first header") << QList<int>{3};
    // Cuts are offsets into the whole stream. The length occupies bytes 4 and 5, so this read ends
    // between its two halves.
    QTest::newRow("inside the length field") << QList<int>{5};
    QTest::newRow("inside the data") << QList<int>{15};
    QTest::newRow("byte by byte") << [] {
        QList<int> all;
        for (int i = 1; i < 24 + 45 + 16; ++i)
            all << i;
        return all;
    }();
    // The push is 24 bytes long, so the middle read holds its last four bytes and the first six of
    // the register write.
    QTest::newRow("across the frame boundary") << QList<int>{20, 30};
}

void TestLinkReception::splitAndJoinedReads()
{
    QFETCH(QList<int>, cuts);
    const QByteArray stream = push(hex("a1a2a3a4a5a6b1b2b3b4b5b6"), hex("c1c2")) + registerWrite(32 * 7, record(7)) +
                              frame(0x64, QByteArray(10, char(1)));
    RecordingSink whole;
    Qx5Reception reference(whole);
    reference.feed(stream.constData(), stream.size());

    RecordingSink sink;
    Qx5Reception reception(sink);
    int from = 0;
    // The stream's size is added as the last cut so that the tail is fed too; with no cuts, the
    // whole stream goes in as one read.
    for (int cut : cuts + QList<int>{stream.size()}) {
        reception.feed(stream.constData() + from, cut - from);
        from = cut;
    }
    QCOMPARE(sink.rejected, 0);
    // The reference run took the stream in one read, so this requires that the read boundaries
    // change neither the reports nor their order.
    QCOMPARE(sink.events, whole.events);
    // The push and the configuration frame are acknowledged; the register write between them is
    // not.
    QCOMPARE(sink.events.filter("send ").size(), 2);
    QCOMPARE(row(reception.table(), 7), record(7));
}

void TestLinkReception::lyingFramesLeaveTheTable_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("resynchronises");
    QByteArray shortPush = push(hex("010203040506"), QByteArray());
    // The length drops from 10 to 7, leaving 5 bytes of data where one energizer entry needs 8:
    // two counts and six entry bytes.
    shortPush[5] = char(shortPush[5] - 3);
    QTest::newRow("push shorter than its entries") << shortPush << false; // its surplus bytes start a bogus frame
    QByteArray write = registerWrite(64, record(2));
    write[5] = char(write[5] + 4);
    // The four zero bytes complete the lengthened frame. Without them the reception would wait for
    // more data and reject nothing yet.
    QTest::newRow("write longer than its data") << write + hex("00000000") << true;
    QByteArray quantity = registerWrite(64, record(2));
    // Byte 11 is the low byte of the quantity: eight header bytes, two of address, then the
    // quantity. It now says 40 while the byte count stays at 32.
    quantity[11] = char(40);
    QTest::newRow("write quantity above byte count") << quantity << true;
    // 0xFFE0 is 65504, which would be row 2047. A write that starts outside the table is rejected,
    // whereas one that merely runs over its end is clipped.
    QTest::newRow("write beyond row 63") << registerWrite(0xFFE0, record(2)) << true;
    QTest::newRow("write without head") << frame(0x10, hex("0040")) << true;
}

void TestLinkReception::lyingFramesLeaveTheTable()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, resynchronises);
    RecordingSink sink;
    Qx5Reception reception(sink);
    reception.feed(bytes.constData(), bytes.size());
    QCOMPARE(sink.rejected, 1);
    // A rejected frame leaves no other trace: no sign of life, no acknowledgement and no record.
    QVERIFY(sink.events.isEmpty());
    for (int k = 0; k < DeviceTable::Rows; ++k)
        QCOMPARE(row(reception.table(), k), QByteArray(32, 0));
    // The counts have to be checked against the frame's length before they are taken over, or the
    // short push would leave a count of 1 here.
    QCOMPARE(reception.energizerCount(), 0);

    if (!resynchronises)
        return;
    // The link goes on with the next frame.
    const QByteArray next = push(hex("010203040506"), QByteArray());
    reception.feed(next.constData(), next.size());
    QCOMPARE(reception.energizerCount(), 1);
}

void TestLinkReception::garbageIsSkippedToTheNextHeader()
{
    RecordingSink sink;
    TwsReception reception(sink);
    // A length no frame has, then a push in the same read: the push is found.
    const QByteArray garbage = hex("0000000100010164") + frame(0x5A, hex("0500ffffffffff"));
    reception.feed(garbage.constData(), garbage.size());
    // The stray bytes count as one rejection, however many are skipped. Their length field says 1,
    // less than the unit and function bytes that every frame has.
    QCOMPARE(sink.rejected, 1);
    QCOMPARE(sink.events, QStringList({"life", "table", "updated"}));
    QVERIFY(!reception.hasPartialFrame());
}

// A site of 32 energizers and 31 I/O cards pushing once a second, one push per
// read, and a push whose length field lies; a partial frame still unfinished at
// the next read is dropped, as the link's one-second watch does.
void TestLinkReception::lyingLengthCostsFewPushes_data()
{
    QTest::addColumn<int>("lie");
    QTest::addColumn<int>("readSize");
    // An honest push here is 264 bytes long: 8 of header, 2 counts, 32 * 6 and 31 * 2. This one
    // claims 364 and so takes 100 bytes of the next push. A read size of 0 feeds each push as one
    // read.
    QTest::newRow("100 bytes too long") << 100 << 0;
    QTest::newRow("100 bytes too long, 100-byte reads") << 100 << 100;
    QTest::newRow("1 byte too long") << 1 << 0;
    QTest::newRow("300 bytes too long") << 300 << 0;
    QTest::newRow("700 bytes too long") << 700 << 0;
    // The frame claims 8,164 bytes, but from the lying push on just 9 * 264 = 2,376 arrive. It
    // can't be completed within the test, so it takes dropPartialFrame() to free the link.
    QTest::newRow("7,900 bytes too long") << 7900 << 0;
    QTest::newRow("100 bytes too short") << -100 << 0;
    QTest::newRow("1 byte too short, 100-byte reads") << -1 << 100;
}

void TestLinkReception::lyingLengthCostsFewPushes()
{
    QFETCH(int, lie);
    QFETCH(int, readSize);
    constexpr int pushes = 12;
    constexpr int lyingPush = 3;
    RecordingSink sink;
    Qx5Reception reception(sink);
    QByteArray energizers, ioCards;
    for (int k = 1; k <= 32; ++k)
        energizers += QByteArray::fromHex("e00a5a030bb8").replace(1, 1, QByteArray(1, char(k)));
    for (int k = 1; k <= 31; ++k)
        ioCards += QByteArray::fromHex("0100");
    for (int n = 0; n < pushes; ++n) {
        QByteArray bytes = push(energizers, ioCards);
        bytes[1] = char(n); // its transaction, echoed by its acknowledgement
        if (n == lyingPush) {
            const int length = LinkFramesLength(bytes) + lie;
            bytes[4] = char(length >> 8);
            bytes[5] = char(length);
        }
        const int begun = reception.partialFramesBegun();
        const bool waiting = reception.hasPartialFrame();
        for (int at = 0; at < bytes.size(); at += readSize > 0 ? readSize : bytes.size()) {
            const QByteArray read = bytes.mid(at, readSize > 0 ? readSize : bytes.size());
            reception.feed(read.constData(), read.size());
        }
        // Drops a partial frame just when the same one was open before this push and still is. The
        // counter tells it from a new partial frame begun during the push, which must get its own
        // time to complete.
        if (waiting && reception.hasPartialFrame() && reception.partialFramesBegun() == begun)
            reception.dropPartialFrame();
    }
    QStringList acknowledged = sink.events.filter("send ");
    // Of the 12 pushes at most three may go unanswered, the lying one included.
    QVERIFY2(acknowledged.size() >= pushes - 3, qPrintable(acknowledged.join(' ')));
    // The pushes after the lie are all heard once the link has found its feet.
    QVERIFY(acknowledged.contains(QString("send 12%1").arg(pushes - 1, 2, 16, QChar('0')) + "00010000015a"));
}

void TestLinkReception::spareBytesAfterTheEntries_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("events");
    // Data may be longer than the entries need, but not shorter: the two spare zero bytes are
    // ignored, and the push is stored and acknowledged as usual.
    QTest::newRow("energizer push") << "qx5" << frame(0x5A, hex("0100 a1a2a3a4a5a6 0000")) << QStringList{
        "record 00000000a300000000a4000000a1000000a50000a2000000a600000000000000", "poll start", "life",
        "send 123400010000015a"};
    QTest::newRow("sensor unit") << "tws" << frame(0x5A, hex("0200 ffe0 00000000")) << QStringList{"life", "table",
                                                                                                   "updated"};
    QTest::newRow("node controller, no entries") << "twnc" << frame(0x5A, hex("00 0000")) << QStringList{"updated",
                                                                                                          "life"};
    QTest::newRow("node controller, one entry")
        << "twnc" << frame(0x5A, hex("01 05 0000 11223344 00 01 00 f1 0000 ffff"))
        << QStringList{"record 05000011223344000100f1", "updated", "life"};
}

void TestLinkReception::spareBytesAfterTheEntries()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, events);
    // The sink must outlive the reception that reports to it; declared first, it is destroyed
    // last.
    RecordingSink sink;
    std::unique_ptr<LinkReception> reception;
    if (kind == "qx5")
        reception = std::make_unique<Qx5Reception>(sink);
    else if (kind == "tws")
        reception = std::make_unique<TwsReception>(sink);
    else
        reception = std::make_unique<TwncReception>(sink);
    reception->feed(bytes.constData(), bytes.size());
    QCOMPARE(sink.rejected, 0);
    QCOMPARE(sink.events, events);
}

void TestLinkReception::partialFrameCanBeDropped()
{
    RecordingSink sink;
    TwsReception reception(sink);
    // A push that announces 8,000 bytes and brings five.
    const QByteArray lying = hex("0000000100f4015a0300ffffff");
    reception.feed(lying.constData(), lying.size());
    QVERIFY(reception.hasPartialFrame());
    const int begun = reception.partialFramesBegun();
    const QByteArray next = frame(0x5A, hex("0200e0e0"));
    reception.feed(next.constData(), next.size());
    QVERIFY(sink.events.isEmpty()); // swallowed by the lying frame
    // No new partial frame has begun: the 12 bytes of the second push joined the 13 already
    // waiting and still fall short of the announced length.
    QCOMPARE(reception.partialFramesBegun(), begun);

    // The push it swallowed is found among its bytes.
    reception.dropPartialFrame();
    QVERIFY(!reception.hasPartialFrame());
    QCOMPARE(sink.rejected, 1);
    // Dropping does more than clear the buffer: it scans the held bytes again, so the push found
    // there is reported from within dropPartialFrame().
    QCOMPARE(sink.events, QStringList({"life", "table", "updated"}));
    QCOMPARE(row(reception.table(), 1).left(2), hex("02e0"));
}

void TestLinkReception::twsPush()
{
    RecordingSink sink;
    TwsReception reception(sink);
    reception.table().row(1)[5] = 0x77; // other bytes of a row are left alone
    const QByteArray bytes = frame(0x5A, hex("0300ffe0b7"));
    reception.feed(bytes.constData(), bytes.size());
    QCOMPARE(sink.events, QStringList({"life", "table", "updated"}));
    // Sensor n has row n - 1, unlike an energizer, whose entry n has row n. Byte 0 holds the
    // sensor's number and byte 1 the byte from the push.
    QCOMPARE(row(reception.table(), 0).left(2), hex("01ff"));
    QCOMPARE(row(reception.table(), 1).left(2), hex("02e0"));
    QCOMPARE(int(reception.table().row(1)[5]), 0x77);
    QCOMPARE(row(reception.table(), 2).left(2), hex("03b7"));
    QCOMPARE(row(reception.table(), 3), QByteArray(32, 0));
}

void TestLinkReception::twsSmallPushIsAccepted()
{
    // Four sensors make a 14-byte frame; it must still count as a sign of life.
    RecordingSink sink;
    TwsReception reception(sink);
    const QByteArray bytes = frame(0x5A, hex("0400ffffffff"));
    QCOMPARE(bytes.size(), 14);
    reception.feed(bytes.constData(), bytes.size());
    QVERIFY(sink.events.contains("life"));
    QCOMPARE(row(reception.table(), 3).left(2), hex("04ff"));
}

void TestLinkReception::twsNonPushFramesAreNoStatus()
{
    RecordingSink sink;
    TwsReception reception(sink);
    // The data of the first frame starts like a push for five sensors, so row 0 would change if
    // the function code were ignored.
    const QByteArray bytes = frame(0x03, hex("05000102030405060708090a0b0c0d0e")) + registerWrite(64, record(9));
    reception.feed(bytes.constData(), bytes.size());
    // The first sign of life belongs to the 0x03 frame, the second and the update to the register
    // write. Here a write reports no record, as it does in the Qx5 reception.
    QCOMPARE(sink.events, QStringList({"life", "life", "updated"}));
    QCOMPARE(row(reception.table(), 0), QByteArray(32, 0));
    QCOMPARE(row(reception.table(), 2), record(9));
}

void TestLinkReception::twncPush()
{
    RecordingSink sink;
    TwncReception reception(sink);
    // The unused bytes of an entry are zero in its record, whatever they hold.
    const QByteArray first = hex("05 abcd 11223344 ee 01 00 f1 0000");
    const QByteArray second = hex("06 0000 55667788 00 00 02 e1e2 0000");
    QCOMPARE(first.size(), 13);
    // An entry's length varies: ten fixed bytes, as many more as the ninth and tenth bytes add up
    // to, and two closing bytes. The first entry has 1 and 0, so 10 + 1 + 2 = 13; the second has 0
    // and 2, so 14. The reports leave out the closing bytes, giving records of 11 and 12 bytes.
    reception.feed(frame(0x5A, char(2) + first + second).constData(), frame(0x5A, char(2) + first + second).size());
    QCOMPARE(sink.events, QStringList({"record 0500001122334400" "0100f1", "record 0600005566778800" "0002e1e2",
                                       "updated", "life"}));
}

void TestLinkReception::twncEmptyPush()
{
    RecordingSink sink;
    TwncReception reception(sink);
    const QByteArray bytes = frame(0x5A, hex("00"));
    reception.feed(bytes.constData(), bytes.size());
    // A push without entries still proves that the controller is there and counts as an update.
    QCOMPARE(sink.events, QStringList({"updated", "life"}));
}

void TestLinkReception::twncNothingIsAnswered()
{
    RecordingSink sink;
    TwncReception reception(sink);
    // The entry announces five further bytes, so with its closing bytes it would need 10 + 5 + 2 =
    // 17, but it has 13. It must be rejected before any record of it is reported.
    const QByteArray overrun = frame(0x5A, hex("01 05 0000 11223344 00 05 00 f1 0000"));
    const QByteArray bytes = overrun + frame(0x03, hex("00")) + registerWrite(0, record(1)) + frame(0x2B, hex("00")) +
                             frame(0x64, hex("00"));
    reception.feed(bytes.constData(), bytes.size());
    QCOMPARE(sink.rejected, 2);
    QVERIFY(sink.events.filter("send ").isEmpty());
    QVERIFY(sink.events.filter("record ").isEmpty());
}

QTEST_GUILESS_MAIN(TestLinkReception)
#include "tst_linkreception.moc"
