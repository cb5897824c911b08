#include "base/comms/ClientQX5NC.h"

ClientQX5NC::ClientQX5NC(int type, QObject *parent)
    : Client(type, parent)
{
}
