#pragma once

#include "base/comms/DeviceTable.h"
#include "base/comms/FrameAssembler.h"

#include <QLoggingCategory>

class ReceptionSink;

Q_DECLARE_LOGGING_CATEGORY(lcLink)

// The reception of one controller link, free of sockets: it is fed the bytes
// of each read, reassembles frames and hands each complete frame to the
// controller kind's handler, which reports through the sink. Nothing read from
// the wire is trusted: handlers check every count against the frame's own
// length before they touch the device table.
class LinkReception
{
public:
    explicit LinkReception(ReceptionSink &sink);
    virtual ~LinkReception() = default;
    LinkReception(const LinkReception &) = delete;
    LinkReception &operator=(const LinkReception &) = delete;

    void feed(const char *data, int size);
    // A new connection: partial frames of the old one are dropped.
    virtual void reset();

    // The bytes of a frame that has not yet arrived whole wait for the next read.
    bool hasPartialFrame() const { return m_assembler.pending() > 0; }
    // Counts the partial frames begun so far (see FrameAssembler).
    int partialFramesBegun() const { return m_assembler.partialFramesBegun(); }
    // Gives up the partial frame, with a text-log line: its length field
    // announced bytes that never came, and it would swallow the frames after it.
    // Whole frames among its bytes are handled.
    void dropPartialFrame();

    const DeviceTable &table() const { return m_table; }
    DeviceTable &table() { return m_table; }

protected:
    // `frame` holds `size` bytes: the whole frame, 6 + its length field.
    // False for a function code the controller kind does not use. Device
    // identifications never get here: every kind only notes them.
    virtual bool handleFrame(const unsigned char *frame, int size) = 0;
    void reject(const char *what, const unsigned char *frame);
    // A register write from the controller: the frame's own data bytes from
    // register r on, which is byte r mod 32 of row r ÷ 32, as the sweep
    // addresses rows; gives that row, or -1 when the frame is malformed.
    int writeRegisters(const unsigned char *frame, int size);

    ReceptionSink &m_sink;
    DeviceTable m_table;

private:
    void handleFrames();

    FrameAssembler m_assembler;
};
