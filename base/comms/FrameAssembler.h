#pragma once

#include <vector>

// Puts the frames of a controller link back together from the bytes of its
// reads: a frame split across reads is completed by the next read, several
// frames in one read come out one by one. Whole frames are handed out where
// they lie in the read; only the unfinished frame at its end is kept, in a
// buffer bounded by the largest frame a controller may send. A header that
// cannot start a frame (a length no frame may have, a function code no
// controller sends) is garbage: the bytes up to the next header that could
// start one, with the protocol identifier the controllers send, are skipped, so
// a frame whose length field lied costs the frames it swallowed and no more.
class FrameAssembler
{
public:
    static constexpr int MaxFrameSize = 8192;
    static constexpr int MinLength = 2;    // unit and function code

    enum Result { NeedMore, Frame, Garbage };

    FrameAssembler();

    // The bytes of one read; they must stay valid until next() has returned
    // NeedMore.
    void append(const char *data, int size);
    // The next complete frame, valid until the next call of any member. After
    // Garbage the assembler has skipped to the next plausible header: call
    // again.
    Result next(const unsigned char *&frame, int &size);
    void clear();
    // Gives up the unfinished frame: its bytes are searched for a later header
    // (the frames that a lying length field swallowed), which next() hands out.
    void skipPartialFrame();
    int pending() const { return m_buffered; }
    // Counts the partial frames begun so far, so that the link can tell a frame
    // still waiting for its bytes from a new one that began since it last looked.
    int partialFramesBegun() const { return m_partialFramesBegun; }
    // Bytes the partial frame announces, header included; 0 until its length
    // field has arrived.
    int announcedSize() const;

private:
    static bool isPossibleLength(int length);
    // Whether the `count` bytes at `p` (at most a header's) can begin a frame;
    // `resynchronising` asks for the protocol identifier too.
    static bool isPlausibleHeader(const unsigned char *p, int count, bool resynchronising);
    // Moves bytes of the read into the buffer until it holds `wanted`; false
    // when the read runs out first.
    bool fill(int wanted);
    // Skips the buffered bytes, or the read's, up to the next plausible header.
    void resynchroniseBuffer();
    void resynchroniseInput();
    void skipInputFrom(int position);

    std::vector<unsigned char> m_buffer;
    int m_buffered = 0;
    int m_handedOut = 0;     // bytes at the buffer's front handed out as the last frame
    int m_partialFramesBegun = 0;
    const unsigned char *m_input = nullptr;
    int m_inputSize = 0;
    int m_inputPos = 0;
};
