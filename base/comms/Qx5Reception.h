#pragma once

#include "base/comms/LinkReception.h"

// Reception of the energizer-network controller: status pushes (acknowledged),
// configuration registers (acknowledged), register writes, and the replies of
// the register sweep that fills the whole device table once per connection.
//
// The sweep keeps the request sequence the controllers know (registers 32, 32,
// 64, 96 ... 2016) and fills row i from the answer to its i-th request, so rows
// 0 and 1 both hold the block of register 32. Only one request is outstanding
// at a time and a push during a sweep never starts a second one, so a reply
// always lands in the row of the request it answers. A reply that fails its
// checks, like an exception reply, answers its request and leaves its row as it
// was; the sweep goes on.
class Qx5Reception : public LinkReception
{
public:
    static constexpr int MaxEnergizers = 32;
    static constexpr int MaxIoCards = 31;

    explicit Qx5Reception(ReceptionSink &sink);

    // A new connection: partial frames are dropped and the sweep starts afresh.
    void reset() override;
    // A connection attempt: the sweep starts afresh; the table is kept.
    void restartPolling();
    void setPollParameters(int startRegister, int registerCount);
    // The poll delay has passed: sends the sweep's first request.
    void startSweep();

    int energizerCount() const { return m_energizerCount; }
    int ioCardCount() const { return m_ioCardCount; }
    bool isDataValid() const { return m_dataValid; }
    bool isSweeping() const { return m_awaitingReply; }

protected:
    bool handleFrame(const unsigned char *frame, int size) override;

private:
    void handlePollReply(const unsigned char *frame, int size);
    void handlePollException(const unsigned char *frame);
    void handlePush(const unsigned char *frame, int size);
    void acknowledge(const unsigned char *frame);
    void requestBlock(int index);
    void finishReply();
    void setAwaitingReply(bool awaiting);

    int m_energizerCount = 0;
    int m_ioCardCount = 0;
    bool m_pollStartScheduled = false;
    bool m_dataValid = false;
    bool m_awaitingReply = false;
    int m_nextRecord = 0;
    int m_pollStartRegister = 32;
    int m_pollRegisterCount = 32;
};
