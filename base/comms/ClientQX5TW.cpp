#include "base/comms/ClientQX5TW.h"

ClientQX5TW::ClientQX5TW(int type, QObject *parent)
    : Client(type, parent)
{
}
