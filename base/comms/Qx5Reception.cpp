/*
 * Keeps the device table of an energizer controller's link up to date and reports changes through
 * the sink. Status pushes refresh a few bytes per device, while a sweep polls the table row by
 * row, each reply triggering the next request. A push that finds no valid data asks the sink for a
 * sweep, which startSweep begins. The awaited flag and the next record number tie each reply to
 * its row.
 */
#include "base/comms/Qx5Reception.h"

#include "base/comms/LinkFrames.h"
#include "base/comms/ReceptionSink.h"

namespace {
constexpr int kEnergizerEntrySize = 6;
constexpr int kIoEntrySize = 2;
constexpr int kPushHeaderSize = 10;
constexpr int kFirstIoAddress = 33;
// Record bytes that the entries of a push fill, entry byte by entry byte.
constexpr int kEnergizerEntryBytes[kEnergizerEntrySize] = {13, 20, 4, 9, 17, 24};
constexpr int kIoEntryBytes[kIoEntrySize] = {4, 6};
constexpr int kPollReplyDataOffset = 9;
// Modbus marks a refused request by setting the top bit of its function code, so 0x03 comes back
// as 0x83.
constexpr unsigned char kPollException = LinkFrames::ReadRegisters | 0x80;
} // namespace

Qx5Reception::Qx5Reception(ReceptionSink &sink)
    : LinkReception(sink)
{
}

// Only the partial bytes and the sweep's progress are forgotten; the table's rows keep their last
// values.
void Qx5Reception::reset()
{
    LinkReception::reset();
    restartPolling();
}

// With all three flags cleared, the next valid push asks for a sweep again.
void Qx5Reception::restartPolling()
{
    m_pollStartScheduled = false;
    m_dataValid = false;
    setAwaitingReply(false);
    m_nextRecord = 0;
}

// The flag changes only here together with the report, so the sink is told of each wait and of its
// end.
void Qx5Reception::setAwaitingReply(bool awaiting)
{
    m_awaitingReply = awaiting;
    m_sink.pollReplyAwaited(awaiting);
}

void Qx5Reception::setPollParameters(int startRegister, int registerCount)
{
    m_pollStartRegister = startRegister;
    m_pollRegisterCount = registerCount;
}

void Qx5Reception::startSweep()
{
    // Cleared even when no sweep starts below, so that a later push can ask again if the data is
    // still not valid.
    m_pollStartScheduled = false;
    if (m_dataValid || m_awaitingReply)
        return;
    m_nextRecord = 0;
    requestBlock(0);
}

void Qx5Reception::requestBlock(int index)
{
    // Only block 0 starts at the configured register; block 3 starts at 32 * 3 = 96. The reply to
    // block 0 goes to row 0 whatever register was configured.
    const int startRegister = index == 0 ? m_pollStartRegister : DeviceTable::RowSize * index;
    const QByteArray request = LinkFrames::pollRequest(startRegister, m_pollRegisterCount);
    // A request that cannot be written ends the sweep; the next push starts it again.
    setAwaitingReply(m_sink.sendFrame(request.constData(), request.size()));
}

bool Qx5Reception::handleFrame(const unsigned char *frame, int size)
{
    switch (frame[7]) {
    case LinkFrames::ReadRegisters:
        handlePollReply(frame, size);
        break;
    case kPollException:
        handlePollException(frame);
        break;
    case LinkFrames::WriteRegisters: {
        const int row = writeRegisters(frame, size);
        // writeRegisters has already reported the malformed frame; true is still returned below,
        // or handleFrames would reject it a second time.
        if (row < 0)
            break;
        m_sink.recordUpdated(m_table.row(row), DeviceTable::RowSize);
        m_sink.signOfLife();
        m_sink.dataUpdated();
        break;
    }
    case LinkFrames::StatusPush:
        handlePush(frame, size);
        break;
    case LinkFrames::ConfigurationRegisters:
        qCDebug(lcLink) << "===========================Energizer Write Configuration "
                           "Registers========================================";
        acknowledge(frame);
        break;
    default:
        return false;
    }
    return true;
}

void Qx5Reception::handlePollReply(const unsigned char *frame, int size)
{
    // A reply does not name the registers it answers, so it can be placed only while exactly one
    // request is open. A late or stray one would otherwise overwrite the wrong row.
    if (!m_awaitingReply) {
        reject("poll reply nobody asked for", frame);
        return;
    }
    const int dataSize = size - kPollReplyDataOffset;
    // The sign is tested first: a frame of 8 bytes gives -1 and has no frame[8] to read. A frame
    // of 41 bytes must announce 32.
    if (dataSize < 0 || frame[8] != dataSize) {
        // It answers its request all the same: waiting for another reply would
        // stall the sweep, and the next reply would land in the wrong row.
        reject("poll reply whose byte count disagrees with its length", frame);
        finishReply();
        return;
    }
    qCDebug(lcLink).noquote()
        << QStringLiteral("========FC3 - Read multiple registers arraycount #%1==========").arg(m_nextRecord);
    m_table.write(m_nextRecord, frame + kPollReplyDataOffset, dataSize);
    finishReply();
}

void Qx5Reception::handlePollException(const unsigned char *frame)
{
    if (!m_awaitingReply) {
        reject("poll exception nobody asked for", frame);
        return;
    }
    // The controller refused this block; its row keeps what it had and the
    // sweep goes on, so one missing device cannot stall the whole site.
    reject("poll exception", frame);
    finishReply();
}

// Ends the wait for the current row, whether it was filled, malformed or refused, so the sweep
// moves on in each case. The next block is requested before this row is reported.
void Qx5Reception::finishReply()
{
    const int row = m_nextRecord;
    if (row < DeviceTable::Rows - 1)
        requestBlock(row + 1);
    else
        setAwaitingReply(false);
    m_sink.recordUpdated(m_table.row(row), DeviceTable::RowSize);
    if (row == DeviceTable::Rows - 1) {
        // Set before the two reports below, so that a sink asking for the state while handling
        // them finds the sweep completed.
        m_dataValid = true;
        m_nextRecord = 1;
        m_sink.tableUpdated();
        m_sink.dataUpdated();
    } else {
        // Advances even if the next request could not be sent; startSweep goes back to row 0
        // anyway.
        m_nextRecord = row + 1;
    }
    m_sink.signOfLife();
}

void Qx5Reception::handlePush(const unsigned char *frame, int size)
{
    if (size < kPushHeaderSize) {
        reject("status push without its counts", frame);
        return;
    }
    // Both counts come from the wire and are checked against the frame size before any entry is
    // read. Two energizers and three I/O cards need 10 + 6 * 2 + 2 * 3 = 28 bytes.
    const int energizers = frame[8];
    const int ioCards = frame[9];
    // Bytes beyond the entries are spare; only entries that reach past the
    // frame make it a lie.
    if (size < kPushHeaderSize + kEnergizerEntrySize * energizers + kIoEntrySize * ioCards) {
        reject("status push whose entries reach past its length", frame);
        return;
    }
    // Entries beyond the table's 32 energizers or 31 I/O cards have no row.
    const int energizerRows = qMin(energizers, MaxEnergizers);
    const int ioCardRows = qMin(ioCards, MaxIoCards);
    m_energizerCount = energizerRows;
    m_ioCardCount = ioCardRows;
    const unsigned char *entry = frame + kPushHeaderSize;
    // Energizer rows start at 1, so the first entry goes to row 1 and a push never fills row 0.
    for (int k = 1; k <= energizerRows; ++k, entry += kEnergizerEntrySize) {
        unsigned char *row = m_table.row(k);
        // Only these six bytes change; the rest of the row keeps what the sweep or a register
        // write put there.
        for (int b = 0; b < kEnergizerEntrySize; ++b)
            row[kEnergizerEntryBytes[b]] = entry[b];
        m_sink.recordUpdated(row, DeviceTable::RowSize);
    }
    // Uses the count as sent, not the limited one: with 40 energizers announced, the I/O entries
    // start at byte 10 + 240 = 250, although only 32 energizer rows were filled.
    entry = frame + kPushHeaderSize + kEnergizerEntrySize * energizers;
    for (int k = 0; k < ioCardRows; ++k, entry += kIoEntrySize) {
        unsigned char *row = m_table.row(kFirstIoAddress + k);
        for (int b = 0; b < kIoEntrySize; ++b)
            row[kIoEntryBytes[b]] = entry[b];
        m_sink.recordUpdated(row, DeviceTable::RowSize);
    }
    // Until a sweep completes, the single records are reported but not the data as a whole. The
    // scheduled flag keeps further pushes from asking again before the sweep starts.
    if (m_dataValid)
        m_sink.dataUpdated();
    else if (!m_pollStartScheduled && !m_awaitingReply) {
        m_pollStartScheduled = true;
        m_sink.pollStartWanted();
    }
    m_sink.signOfLife();
    // Reached only by a push that passed the checks; a rejected one gets no acknowledgement.
    acknowledge(frame);
}

void Qx5Reception::acknowledge(const unsigned char *frame)
{
    char ack[LinkFrames::AcknowledgementSize];
    LinkFrames::acknowledgement(frame, ack);
    m_sink.sendFrame(ack, sizeof ack);
}
