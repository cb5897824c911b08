/*
 * A wanted poll start arms a single-shot timer; its timeout emits grabData, which runs
 * sendRequestFC3 to set the register range and start the sweep.
 */
#include "comms/ClientQX5.h"

#include "services/Clock.h"

#include <QMetaMethod>

ClientQX5::ClientQX5(int type, QObject *parent)
    : Client(type, parent)
{
    m_pollStartTimer.setSingleShot(true);
    connect(&m_pollStartTimer, &QTimer::timeout, this, &ClientQX5::grabData);
    connect(this, &ClientQX5::grabData, this, &ClientQX5::sendRequestFC3);
}

void ClientQX5::connectToServer()
{
    Client::connectToServer();
    // A delay still running from the previous connection would otherwise start a sweep on this
    // one.
    m_pollStartTimer.stop();
    m_reception.restartPolling();
}

void ClientQX5::pollStartWanted()
{
    // Starting a running timer begins the delay again, so repeated calls within it yield one
    // sweep.
    m_pollStartTimer.start(Intervals::current().pollStartMs);
}

void ClientQX5::sendRequestFC3()
{
    m_reception.setPollParameters(pollStartRegister(), pollRegisterCount());
    m_reception.startSweep();
}

void ClientQX5::processPacket(int sizeincoming)
{
    // Nothing in the station listens to the raw reads; spare the copy then.
    if (isSignalConnected(QMetaMethod::fromSignal(&ClientQX5::rowDataUpdate)))
        emit rowDataUpdate(QByteArray(readBuffer(), sizeincoming));
    receive(sizeincoming);
}
