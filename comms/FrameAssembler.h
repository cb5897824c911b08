#pragma once

#include <vector>

// Puts the frames of a controller link back together from the bytes of its
// reads: a frame split across reads is completed by the next read, several
// frames in one read come out one by one. Whole frames are handed out where
// they lie in the read; only the unfinished frame at its end is kept, in a
// buffer bounded by the largest frame a controller may send. A header whose
// length field cannot describe such a frame is garbage and clears the buffer
// and the rest of the read, since nothing after it can be trusted to start a
// frame.
class FrameAssembler
{
public:
    static constexpr int MaxFrameSize = 8192;
    static constexpr int MinLength = 2;    // unit and function code

    enum Result { NeedMore, Frame, Garbage };

    FrameAssembler();

    // The bytes of one read; they must stay valid until next() has returned
    // NeedMore or Garbage.
    void append(const char *data, int size);
    // The next complete frame, valid until the next call of any member.
    Result next(const unsigned char *&frame, int &size);
    void clear();
    int pending() const { return m_buffered; }
    // Counts the partial frames begun so far, so that the link can tell a frame
    // still waiting for its bytes from a new one that began since it last looked.
    int partialFramesBegun() const { return m_partialFramesBegun; }
    // Bytes the partial frame announces, header included; 0 until its length
    // field has arrived.
    int announcedSize() const;

private:
    static bool isPossibleLength(int length);
    // Moves bytes of the read into the buffer until it holds `wanted`; false
    // when the read runs out first.
    bool fill(int wanted);

    std::vector<unsigned char> m_buffer;
    int m_buffered = 0;
    int m_partialFramesBegun = 0;
    bool m_bufferHandedOut = false;
    const unsigned char *m_input = nullptr;
    int m_inputSize = 0;
    int m_inputPos = 0;
};
