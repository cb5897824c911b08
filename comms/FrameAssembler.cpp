#include "comms/FrameAssembler.h"

#include "comms/LinkFrames.h"

#include <cstring>

namespace {
constexpr int kLengthFieldEnd = 6;
constexpr int kReadSize = 2048;
} // namespace

FrameAssembler::FrameAssembler()
{
    m_buffer.resize(MaxFrameSize + kReadSize);
}

void FrameAssembler::append(const char *data, int size)
{
    if (size <= 0)
        return;
    if (m_begin > 0) {
        // Keep the unfinished frame at the front, so the buffer never grows.
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, size_t(m_end - m_begin));
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_end + size > int(m_buffer.size()))
        m_buffer.resize(size_t(m_end + size));
    std::memcpy(m_buffer.data() + m_end, data, size_t(size));
    m_end += size;
}

FrameAssembler::Result FrameAssembler::next(const unsigned char *&frame, int &size)
{
    const int available = m_end - m_begin;
    if (available < kLengthFieldEnd)
        return NeedMore;
    const unsigned char *start = m_buffer.data() + m_begin;
    const int length = LinkFrames::readWord(start + 4);
    if (length < MinLength || kLengthFieldEnd + length > MaxFrameSize) {
        clear();
        return Garbage;
    }
    if (available < kLengthFieldEnd + length)
        return NeedMore;
    frame = start;
    size = kLengthFieldEnd + length;
    m_begin += size;
    if (m_begin == m_end)
        m_begin = m_end = 0;
    return Frame;
}

void FrameAssembler::clear()
{
    m_begin = m_end = 0;
}
