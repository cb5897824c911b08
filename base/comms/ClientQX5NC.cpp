/*
 * Makes a Client fixed to node controller frames; `type` doesn't choose them.
 */
#include "base/comms/ClientQX5NC.h"

#include "base/comms/LinkEngine.h"

ClientQX5NC::ClientQX5NC(int type, QObject *parent)
    : Client(type, int(LinkEngine::Kind::NodeController), parent)
{
}
