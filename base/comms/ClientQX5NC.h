#pragma once

#include "base/comms/Client.h"
#include "base/comms/TwncReception.h"

// The link to a taut-wire node controller (link type 1).
class ClientQX5NC : public Client
{
    Q_OBJECT

public:
    ClientQX5NC(int type, QObject *parent);

private slots:
    void processPacket(int lastIndex) override { receive(lastIndex); }

protected:
    LinkReception &reception() override { return m_reception; }

private:
    TwncReception m_reception{*this};
};
