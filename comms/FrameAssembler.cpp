/*
 * Cuts the bytes of successive reads into frames: a six-byte header ending in a length word, then
 * as many bytes as that word says. The caller appends one read and calls next until it stops
 * returning Frame. A frame begun in the buffer is finished first, later ones are taken straight
 * from the read, and an unfinished rest is buffered.
 */
#include "comms/FrameAssembler.h"

#include "comms/LinkFrames.h"

#include <algorithm>
#include <cstring>

namespace {
// The length counts the bytes after this offset: a length of 10 makes a frame of 16 bytes.
constexpr int kLengthFieldEnd = 6;
} // namespace

FrameAssembler::FrameAssembler()
    : m_buffer(MaxFrameSize)
{
}

void FrameAssembler::append(const char *data, int size)
{
    // Bytes of the previous read not yet taken are lost here, so drain it first.
    m_input = reinterpret_cast<const unsigned char *>(data);
    m_inputSize = std::max(size, 0);
    m_inputPos = 0;
}

bool FrameAssembler::isPossibleLength(int length)
{
    // Lengths 2 to 8186 pass: 6 + 8186 is exactly 8192. fill does not check for room itself and
    // relies on this bound.
    return length >= MinLength && kLengthFieldEnd + length <= MaxFrameSize;
}

bool FrameAssembler::fill(int wanted)
{
    const int take = std::min(wanted - m_buffered, m_inputSize - m_inputPos);
    if (take > 0) {
        std::memcpy(m_buffer.data() + m_buffered, m_input + m_inputPos, size_t(take));
        m_buffered += take;
        m_inputPos += take;
    }
    return m_buffered >= wanted;
}

FrameAssembler::Result FrameAssembler::next(const unsigned char *&frame, int &size)
{
    // The last frame lay in the buffer and had to stay intact until this call.
    if (m_bufferHandedOut) {
        m_buffered = 0;
        m_bufferHandedOut = false;
    }
    if (m_buffered > 0) {
        // Finish the frame that the previous read left unfinished.
        if (!fill(kLengthFieldEnd))
            return NeedMore;
        const int length = LinkFrames::readWord(m_buffer.data() + 4);
        if (!isPossibleLength(length)) {
            clear();
            return Garbage;
        }
        if (!fill(kLengthFieldEnd + length))
            return NeedMore;
        frame = m_buffer.data();
        size = kLengthFieldEnd + length;
        m_bufferHandedOut = true;
        return Frame;
    }
    const int available = m_inputSize - m_inputPos;
    if (available <= 0)
        return NeedMore;
    const unsigned char *start = m_input + m_inputPos;
    if (available >= kLengthFieldEnd) {
        const int length = LinkFrames::readWord(start + 4);
        if (!isPossibleLength(length)) {
            clear();
            return Garbage;
        }
        if (available >= kLengthFieldEnd + length) {
            frame = start;
            size = kLengthFieldEnd + length;
            m_inputPos += size;
            return Frame;
        }
    }
    fill(available);
    ++m_partialFramesBegun;
    return NeedMore;
}

int FrameAssembler::announcedSize() const
{
    // A handed-out frame still counts in m_buffered but is no longer partial.
    if (m_bufferHandedOut || m_buffered < kLengthFieldEnd)
        return 0;
    return kLengthFieldEnd + LinkFrames::readWord(m_buffer.data() + 4);
}

void FrameAssembler::clear()
{
    m_buffered = 0;
    m_bufferHandedOut = false;
    m_inputPos = m_inputSize;
}
