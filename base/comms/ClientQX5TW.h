#pragma once

#include "base/comms/Client.h"
#include "base/comms/TwsReception.h"

// The link to a taut-wire sensor unit (link type 2).
class ClientQX5TW : public Client
{
    Q_OBJECT

public:
    ClientQX5TW(int type, QObject *parent);

private slots:
    void processPacket(int lastIndex) override { receive(lastIndex); }

protected:
    LinkReception &reception() override { return m_reception; }

private:
    TwsReception m_reception{*this};
};
