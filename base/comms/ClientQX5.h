#pragma once

#include "base/comms/Client.h"

// The link to an energizer-network controller (link type 0): acknowledges its
// pushes and sweeps its device table once per connection. A poll request left
// unanswered ends the sweep and the connection: the link is reported lost and
// opened afresh soon, so a site whose pushes keep the link alive is never left
// blind without its sweep. A controller that keeps leaving its sweep unanswered
// is reopened after pauses that double up to the usual reconnect pause, until a
// sweep completes.
class ClientQX5 : public Client
{
    Q_OBJECT

public:
    ClientQX5(int type, QObject *parent);

    int energizerCount() const { return linkState().energizerCount; }
    int ioCardCount() const { return linkState().ioCardCount; }
    bool isDataValid() const { return linkState().dataValid; }

signals:
    // The sweep's first request has gone out.
    void grabData();

protected:
    void sweepStarted() override { emit grabData(); }
};
