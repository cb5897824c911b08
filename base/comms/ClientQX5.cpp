/*
 * Makes a Client whose link reads the energizer controller's frames, whatever `type` says.
 */
#include "base/comms/ClientQX5.h"

#include "base/comms/LinkEngine.h"

ClientQX5::ClientQX5(int type, QObject *parent)
    : Client(type, int(LinkEngine::Kind::EnergizerController), parent)
{
}
