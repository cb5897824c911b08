/*
 * Makes a Client fixed to sensor unit frames, independently of `type`.
 */
#include "base/comms/ClientQX5TW.h"

#include "base/comms/LinkEngine.h"

ClientQX5TW::ClientQX5TW(int type, QObject *parent)
    : Client(type, int(LinkEngine::Kind::SensorUnit), parent)
{
}
