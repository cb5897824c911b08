#pragma once

#include "base/comms/Client.h"

// The link to a taut-wire node controller (link type 1).
class ClientQX5NC : public Client
{
    Q_OBJECT

public:
    ClientQX5NC(int type, QObject *parent);
};
