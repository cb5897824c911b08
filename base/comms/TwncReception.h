#pragma once

#include "base/comms/LinkReception.h"

// Reception of the taut-wire node controller. Each node entry of a status push
// becomes one record of 10 + a + b bytes: node address, 0, 0, the four node
// state bytes, 0, the sensor counts a and b, then one status byte per sensor.
// The table is not used and nothing is ever answered.
class TwncReception : public LinkReception
{
public:
    static constexpr int EntryOverhead = 12;
    static constexpr int RecordOverhead = 10;

    using LinkReception::LinkReception;

protected:
    bool handleFrame(const unsigned char *frame, int size) override;

private:
    void handlePush(const unsigned char *frame, int size);
};
