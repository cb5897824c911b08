#pragma once

#include <vector>

// Puts the frames of a controller link back together from the bytes of its
// reads: a frame split across reads is completed by the next read, several
// frames in one read come out one by one. The buffer is bounded by the largest
// frame a controller may send plus one read; a header whose length field
// cannot describe such a frame is garbage and clears the buffer, since nothing
// after it can be trusted to start a frame.
class FrameAssembler
{
public:
    static constexpr int MaxFrameSize = 8192;
    static constexpr int MinLength = 2;    // unit and function code

    enum Result { NeedMore, Frame, Garbage };

    FrameAssembler();

    void append(const char *data, int size);
    // The next complete frame, valid until the next call of any member.
    Result next(const unsigned char *&frame, int &size);
    void clear();
    int pending() const { return m_end - m_begin; }

private:
    std::vector<unsigned char> m_buffer;
    int m_begin = 0;
    int m_end = 0;
};
