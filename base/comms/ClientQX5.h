#pragma once

#include "base/comms/Client.h"
#include "base/comms/Qx5Reception.h"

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

    int energizerCount() const { return m_reception.energizerCount(); }
    int ioCardCount() const { return m_reception.ioCardCount(); }
    bool isDataValid() const { return m_reception.isDataValid(); }

signals:
    void grabData();

public slots:
    void connectToServer() override;

private slots:
    void sendRequestFC3();
    void processPacket(int sizeincoming) override;
    void pollReplyTimedOut();

protected:
    LinkReception &reception() override { return m_reception; }
    void pollStartWanted() override;
    void pollReplyAwaited(bool awaited) override;
    void tableUpdated() override;

private:
    QTimer m_pollStartTimer;
    QTimer m_pollReplyTimer;
    int m_pollRetryPauseMs = 0; // 0 until a sweep goes unanswered
    Qx5Reception m_reception{*this};
};
