#include "base/comms/TwncReception.h"

#include "base/comms/LinkFrames.h"
#include "base/comms/ReceptionSink.h"

#include <array>
#include <cstring>

namespace {
constexpr int kEntriesOffset = 9;
} // namespace

bool TwncReception::handleFrame(const unsigned char *frame, int size)
{
    switch (frame[7]) {
    case LinkFrames::ReadRegisters:
        m_sink.signOfLife();
        m_sink.dataUpdated();
        break;
    case LinkFrames::WriteRegisters:
        qCDebug(lcLink) << "FC16 ============Server Write multiple registers========================================";
        qCDebug(lcLink) << "size of register data packet: " << LinkFrames::readWord(frame + 4);
        m_sink.signOfLife();
        m_sink.dataUpdated();
        break;
    case LinkFrames::StatusPush:
        handlePush(frame, size);
        break;
    default:
        return false;
    }
    return true;
}

void TwncReception::handlePush(const unsigned char *frame, int size)
{
    if (size < kEntriesOffset) {
        reject("node status without its count", frame);
        return;
    }
    // An entry that reaches past the frame shows that the counts lie, and the
    // push is dropped before any record leaves. Bytes after the last entry are
    // spare.
    const int entries = frame[8];
    int offset = kEntriesOffset;
    int measured = 0;
    for (; measured < entries && offset + EntryOverhead <= size; ++measured)
        offset += EntryOverhead + frame[offset + 8] + frame[offset + 9];
    if (measured != entries || offset > size) {
        reject("node status whose entries reach past its length", frame);
        return;
    }
    // Large enough for the longest record one entry can describe (a, b ≤ 255).
    std::array<unsigned char, RecordOverhead + 2 * 255> copy;
    const unsigned char *entry = frame + kEntriesOffset;
    for (int i = 0; i < entries; ++i) {
        const int a = entry[8];
        const int b = entry[9];
        // The record is the entry without its trailing bytes, its unused
        // bytes zero: the entry itself when they are zero already.
        const unsigned char *record = entry;
        if (entry[1] | entry[2] | entry[7]) {
            std::memcpy(copy.data(), entry, size_t(RecordOverhead + a + b));
            copy[1] = 0;
            copy[2] = 0;
            copy[7] = 0;
            record = copy.data();
        }
        m_sink.recordUpdated(record, RecordOverhead + a + b);
        entry += EntryOverhead + a + b;
    }
    m_sink.dataUpdated();
    m_sink.signOfLife();
}
