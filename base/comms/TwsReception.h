#pragma once

#include "base/comms/LinkReception.h"

// Reception of the taut-wire sensor unit. A status push sets byte 0 (the
// sensor number) and byte 1 (its status) of one row per sensor and publishes
// the whole table; register writes go into the table and travel with the next
// publication. The unit never answers anything.
class TwsReception : public LinkReception
{
public:
    using LinkReception::LinkReception;

protected:
    bool handleFrame(const unsigned char *frame, int size) override;

private:
    void handlePush(const unsigned char *frame, int size);
};
