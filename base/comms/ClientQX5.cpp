#include "base/comms/ClientQX5.h"

#include "base/services/Clock.h"

#include <QMetaMethod>

ClientQX5::ClientQX5(int type, QObject *parent)
    : Client(type, parent)
    , m_pollStartTimer(this)
    , m_pollReplyTimer(this)
{
    m_pollStartTimer.setSingleShot(true);
    m_pollReplyTimer.setSingleShot(true);
    connect(&m_pollStartTimer, &QTimer::timeout, this, &ClientQX5::grabData);
    connect(&m_pollReplyTimer, &QTimer::timeout, this, &ClientQX5::pollReplyTimedOut);
    connect(this, &ClientQX5::grabData, this, &ClientQX5::sendRequestFC3);
}

void ClientQX5::connectToServer()
{
    Client::connectToServer();
    m_pollStartTimer.stop();
    m_reception.restartPolling();
}

void ClientQX5::pollStartWanted()
{
    m_pollStartTimer.start(Intervals::current().pollStartMs);
}

void ClientQX5::pollReplyAwaited(bool awaited)
{
    if (awaited)
        m_pollReplyTimer.start(Intervals::current().pollReplyTimeoutMs);
    else
        m_pollReplyTimer.stop();
}

void ClientQX5::pollReplyTimedOut()
{
    // A late reply could only land in the wrong row; a fresh connection starts
    // a fresh sweep. The controller was reachable a moment ago, so the first
    // attempt comes well before the reconnect pause; one that accepts and never
    // answers is not hammered for ever.
    const Intervals &intervals = Intervals::current();
    m_pollRetryPauseMs =
        qMin(m_pollRetryPauseMs == 0 ? intervals.pollRetryMs : 2 * m_pollRetryPauseMs, intervals.reconnectMs);
    frameRejected(QStringLiteral("poll request unanswered for %1 ms; link closed, opened again in %2 ms")
                      .arg(intervals.pollReplyTimeoutMs)
                      .arg(m_pollRetryPauseMs));
    closeAndReconnectAfter(m_pollRetryPauseMs);
}

void ClientQX5::tableUpdated()
{
    // A completed sweep: the controller answers again.
    if (m_reception.isDataValid())
        m_pollRetryPauseMs = 0;
    Client::tableUpdated();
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
