#pragma once

#include <QString>

// What the reception of a controller link reports while it walks the frames of
// a read, in the order the link's owner must act on them (a poll request goes
// out before the record of the reply that triggered it, an acknowledgement
// after the records of its push).
class ReceptionSink
{
public:
    virtual ~ReceptionSink() = default;

    // A frame that proves the controller is alive arrived.
    virtual void signOfLife() = 0;
    // A frame updated device data.
    virtual void dataUpdated() = 0;
    // One device record changed: a row of the table or a record built from a frame.
    virtual void recordUpdated(const unsigned char *record, int size) = 0;
    // The whole device table is to be published.
    virtual void tableUpdated() = 0;
    // A frame for the controller; false when it could not be written or queued.
    virtual bool sendFrame(const char *frame, int size) = 0;
    // The energizer controller's poll sweep should start after the poll delay.
    virtual void pollStartWanted() = 0;
    // A poll request is outstanding (true) or no longer (false): a request left
    // unanswered for too long means the link is dead. Only sweeping links care.
    virtual void pollReplyAwaited(bool /*awaited*/) {}
    // A received frame was dropped, with the reason for the text log.
    virtual void frameRejected(const QString &reason) = 0;
};
