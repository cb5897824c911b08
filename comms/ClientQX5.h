#pragma once

#include "comms/Client.h"
#include "comms/Qx5Reception.h"

// The link to an energizer-network controller (link type 0): acknowledges its
// pushes and sweeps its device table once per connection. A poll request left
// unanswered ends the sweep and the connection: the link is reported lost and
// opened afresh at once, so a site whose pushes keep the link alive is never
// left blind without its sweep.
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

private:
    QTimer m_pollStartTimer;
    QTimer m_pollReplyTimer;
    Qx5Reception m_reception{*this};
};
