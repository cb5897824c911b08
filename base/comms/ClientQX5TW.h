#pragma once

#include "base/comms/Client.h"

// The link to a taut-wire sensor unit (link type 2).
class ClientQX5TW : public Client
{
    Q_OBJECT

public:
    ClientQX5TW(int type, QObject *parent);
};
