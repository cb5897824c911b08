#pragma once

#include "comms/Client.h"
#include "comms/Qx5Reception.h"

// The link to an energizer-network controller (link type 0): acknowledges its
// pushes and sweeps its device table once per connection.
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

protected:
    LinkReception &reception() override { return m_reception; }
    void pollStartWanted() override;

private:
    Qx5Reception m_reception{*this};
    QTimer m_pollStartTimer;
};
