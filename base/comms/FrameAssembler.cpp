/*
 * Cuts a byte stream into length-prefixed frames. append() only points at a read; next() either
 * completes the frame held in the buffer or, with the buffer empty, takes a frame straight from
 * the read and buffers an incomplete rest. Both paths test the header before using its length and
 * skip ahead when it fails. next() gives NeedMore only once the read is used up, so it must be
 * called until then before the next append(), which would drop any bytes left.
 */
#include "base/comms/FrameAssembler.h"

#include "base/comms/LinkFrames.h"

#include <algorithm>
#include <cstring>

namespace {
// The length word in bytes 4 and 5 counts what follows it: a length of 6 makes a frame of 12
// bytes.
constexpr int kLengthFieldEnd = 6;
constexpr int kHeaderSize = LinkFrames::HeaderSize;

bool isKnownFunctionCode(unsigned char code)
{
    switch (code) {
    case LinkFrames::ReadRegisters:
    case LinkFrames::ReadRegisters | 0x80: // a refused poll request
    case LinkFrames::WriteRegisters:
    case LinkFrames::Identification:
    case LinkFrames::StatusPush:
    case LinkFrames::ConfigurationRegisters:
        return true;
    default:
        return false;
    }
}
} // namespace

FrameAssembler::FrameAssembler() = default;

void FrameAssembler::append(const char *data, int size)
{
    m_input = reinterpret_cast<const unsigned char *>(data);
    m_inputSize = data ? std::max(size, 0) : 0;
    m_inputPos = 0;
}

bool FrameAssembler::isPossibleLength(int length)
{
    // Lengths 2 to 8186 pass, so an accepted frame fits the 8192-byte buffer.
    return length >= MinLength && kLengthFieldEnd + length <= MaxFrameSize;
}

// Fields that have not arrived yet pass, so a header is tested again once more of it is there; a
// tail of one or two bytes is plausible whatever it holds.
bool FrameAssembler::isPlausibleHeader(const unsigned char *p, int count, bool resynchronising)
{
    if (resynchronising && ((count > 2 && p[2] != 0) || (count > 3 && p[3] != 1)))
        return false;
    if (count >= kLengthFieldEnd && !isPossibleLength(LinkFrames::readWord(p + 4)))
        return false;
    return count < kHeaderSize || isKnownFunctionCode(p[7]);
}

bool FrameAssembler::fill(int wanted)
{
    // Zero or negative when the buffer already holds enough, as it can after a resynchronisation;
    // nothing is copied then.
    const int take = std::min(wanted - m_buffered, m_inputSize - m_inputPos);
    if (take > 0) {
        // Made at the first bytes to keep: a site whose controller is never reached
        // holds no buffer.
        if (m_buffer.empty())
            m_buffer.resize(MaxFrameSize);
        std::memcpy(m_buffer.data() + m_buffered, m_input + m_inputPos, size_t(take));
        m_buffered += take;
        m_inputPos += take;
    }
    return m_buffered >= wanted;
}

FrameAssembler::Result FrameAssembler::next(const unsigned char *&frame, int &size)
{
    // The last frame was handed out in place, so its bytes had to stay until this call.
    if (m_handedOut > 0) {
        // Bytes behind a frame in the buffer are there after a resynchronisation.
        m_buffered -= m_handedOut;
        std::memmove(m_buffer.data(), m_buffer.data() + m_handedOut, size_t(m_buffered));
        m_handedOut = 0;
    }
    if (m_buffered > 0) {
        // Finish the frame that the previous read left unfinished.
        const bool headerComplete = fill(kHeaderSize);
        if (!isPlausibleHeader(m_buffer.data(), std::min(m_buffered, kHeaderSize), false)) {
            resynchroniseBuffer();
            return Garbage;
        }
        if (!headerComplete)
            return NeedMore;
        const int frameSize = kLengthFieldEnd + LinkFrames::readWord(m_buffer.data() + 4);
        if (!fill(frameSize))
            return NeedMore;
        frame = m_buffer.data();
        size = frameSize;
        m_handedOut = frameSize;
        return Frame;
    }
    const int available = m_inputSize - m_inputPos;
    if (available <= 0)
        return NeedMore;
    const unsigned char *start = m_input + m_inputPos;
    if (!isPlausibleHeader(start, std::min(available, kHeaderSize), false)) {
        resynchroniseInput();
        return Garbage;
    }
    if (available >= kHeaderSize) {
        const int frameSize = kLengthFieldEnd + LinkFrames::readWord(start + 4);
        if (available >= frameSize) {
            frame = start;
            size = frameSize;
            m_inputPos += size;
            return Frame;
        }
    }
    // The rest is shorter than one frame, so it fits the buffer and the read is used up.
    fill(available);
    ++m_partialFramesBegun;
    return NeedMore;
}

void FrameAssembler::resynchroniseBuffer()
{
    // Starting at 1 keeps the rejected header from matching itself. The match counts as a new
    // partial frame, so the link gives it a waiting time of its own.
    for (int k = 1; k < m_buffered; ++k) {
        if (isPlausibleHeader(m_buffer.data() + k, std::min(m_buffered - k, kHeaderSize), true)) {
            m_buffered -= k;
            std::memmove(m_buffer.data(), m_buffer.data() + k, size_t(m_buffered));
            ++m_partialFramesBegun;
            return;
        }
    }
    // The read goes on with what followed the skipped bytes.
    m_buffered = 0;
    skipInputFrom(m_inputPos);
}

void FrameAssembler::resynchroniseInput()
{
    skipInputFrom(m_inputPos + 1);
}

void FrameAssembler::skipInputFrom(int position)
{
    for (int k = position; k < m_inputSize; ++k) {
        if (isPlausibleHeader(m_input + k, std::min(m_inputSize - k, kHeaderSize), true)) {
            m_inputPos = k;
            return;
        }
    }
    m_inputPos = m_inputSize;
}

void FrameAssembler::skipPartialFrame()
{
    if (m_buffered > 0)
        resynchroniseBuffer();
}

int FrameAssembler::announcedSize() const
{
    if (m_handedOut > 0 || m_buffered < kLengthFieldEnd)
        return 0;
    return kLengthFieldEnd + LinkFrames::readWord(m_buffer.data() + 4);
}

void FrameAssembler::clear()
{
    // m_partialFramesBegun runs on, so a number the link remembered cannot match a frame begun
    // later.
    m_buffered = 0;
    m_handedOut = 0;
    m_inputPos = m_inputSize;
}
