/*
 * Turns the bytes of each read into whole frames and passes them to the controller kind's
 * handleFrame. Bytes enter through feed, the assembler cuts them up, and handleFrames loops until
 * it needs more. Whatever is dropped is reported to the sink as a rejection. Derived classes share
 * the device table and use writeRegisters for register writes.
 */
#include "base/comms/LinkReception.h"

#include "base/comms/LinkFrames.h"
#include "base/comms/ReceptionSink.h"

// Debug lines of the links are off unless the category is switched on: a
// healthy site yields several per second.
Q_LOGGING_CATEGORY(lcLink, "velkor.link", QtInfoMsg)

namespace {
constexpr int kWriteHeaderSize = 13;   // header, register, quantity, byte count
constexpr int kModbusWriteOverhead = 7; // unit, code, register, quantity, byte count
} // namespace

LinkReception::LinkReception(ReceptionSink &sink)
    : m_sink(sink)
{
}

void LinkReception::feed(const char *data, int size)
{
    m_assembler.append(data, size);
    handleFrames();
}

void LinkReception::handleFrames()
{
    const unsigned char *frame = nullptr;
    int frameSize = 0;
    // One read may hold several frames or only part of one, so the loop ends only when the
    // assembler asks for more bytes. Garbage does not end it, since good frames may follow.
    for (;;) {
        switch (m_assembler.next(frame, frameSize)) {
        case FrameAssembler::NeedMore:
            return;
        case FrameAssembler::Garbage:
            m_sink.frameRejected(QStringLiteral("bytes that cannot start a frame skipped up to the next header"));
            break;
        case FrameAssembler::Frame:
            if (frame[7] == LinkFrames::Identification)
                qCDebug(lcLink) << "Device Identification";
            else if (!handleFrame(frame, frameSize))
                reject("frame of a function this controller does not use", frame);
            break;
        }
    }
}

void LinkReception::reset()
{
    m_assembler.clear();
}

void LinkReception::dropPartialFrame()
{
    if (!hasPartialFrame())
        return;
    // Read before the partial frame is skipped, because the message needs the size and pending
    // count of the frame being given up.
    const int announced = m_assembler.announcedSize();
    m_sink.frameRejected(QStringLiteral("partial frame of %1 bytes dropped: %2 announced, the rest did not come in time; "
                                        "its bytes searched for the next header")
                             .arg(m_assembler.pending())
                             .arg(announced > 0 ? QString::number(announced) : QStringLiteral("no length")));
    // The frames a lying length field swallowed are still in its bytes.
    m_assembler.skipPartialFrame();
    // Adds no bytes; the loop below then works through what is left as after a normal read.
    m_assembler.append(nullptr, 0);
    handleFrames();
}

void LinkReception::reject(const char *what, const unsigned char *frame)
{
    // Reads bytes 4 to 7, so the frame must have at least its full header.
    m_sink.frameRejected(QStringLiteral("%1 (function code %2, length %3) dropped")
                             .arg(QLatin1String(what))
                             .arg(frame[7])
                             .arg(LinkFrames::readWord(frame + 4)));
}

int LinkReception::writeRegisters(const unsigned char *frame, int size)
{
    // The fields up to frame[12] are read below, so 13 bytes must be there first.
    if (size < kWriteHeaderSize) {
        reject("register write without its head", frame);
        return -1;
    }
    const int address = LinkFrames::readWord(frame + 8);
    const int quantity = LinkFrames::readWord(frame + 10);
    const int byteCount = frame[12];
    // The quantity counts data bytes here, not registers, and must agree with both other counts.
    // For 32 data bytes the byte count is 32 and the length field 39, which makes a frame of 6 +
    // 39 = 45 bytes, the 13-byte head plus the data.
    if (quantity != byteCount || LinkFrames::readWord(frame + 4) != kModbusWriteOverhead + quantity) {
        reject("register write whose counts disagree with its length", frame);
        return -1;
    }
    // With rows of 32 bytes, register 70 starts at byte 6 of row 2.
    const int row = address / DeviceTable::RowSize;
    if (row >= DeviceTable::Rows) {
        reject("register write beyond the device table", frame);
        return -1;
    }
    m_table.write(row, frame + kWriteHeaderSize, quantity, address % DeviceTable::RowSize);
    return row;
}
