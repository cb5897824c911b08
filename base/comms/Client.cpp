#include "base/comms/Client.h"

#include "base/comms/LinkFrames.h"
#include "base/comms/LinkReception.h"
#include "base/services/Clock.h"
#include "base/services/Diagnostics.h"

#include <QMetaType>

namespace {

constexpr int kDefaultPorts[] = {6178, 6180, 6179};

int defaultPort(int linkType)
{
    return linkType >= 0 && linkType < 3 ? kDefaultPorts[linkType] : kDefaultPorts[0];
}

// The texts by which the station introduces itself; a unit may configure others.
QByteArray defaultHelloText(int linkType)
{
    return linkType == LinkFrames::NodeControllerLink ? QByteArrayLiteral("VELKORNC") : QByteArrayLiteral("VELKORQX");
}

} // namespace

Client::Client(int type, QObject *parent)
    : QObject(parent)
    , m_port(defaultPort(type))
    , m_socket(this)
    , m_linkType(type)
    , m_helloText(defaultHelloText(type))
    , m_heartbeatTimer(this)
    , m_reconnectTimer(this)
    , m_partialFrameTimer(this)
{
    qRegisterMetaType<DeviceData>("DeviceData");
    qRegisterMetaType<DeviceDataVector>("DeviceDataVector");
    qRegisterMetaType<Client::ClientStatus>("Client::ClientStatus");

    m_partialFrameTimer.setSingleShot(true);
    connect(&m_socket, &QTcpSocket::connected, this, &Client::helloPacket);
    connect(&m_socket, &QTcpSocket::disconnected, this, &Client::connectionClosedByServer);
    connect(&m_socket, &QTcpSocket::readyRead, this, &Client::updateReceived);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &Client::error);
    connect(&m_heartbeatTimer, &QTimer::timeout, this, &Client::heartbeatTimeOut);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &Client::connectToServer);
    connect(&m_partialFrameTimer, &QTimer::timeout, this, &Client::partialFrameTimeOut);
    connect(this, &Client::checkpacket, this, &Client::processPacket);
}

Client::~Client()
{
    // A connected socket announces its end while it is destroyed; the client,
    // half destroyed by then, must not hear it.
    m_socket.disconnect(this);
}

void Client::setBufferParameters(int start, int count)
{
    m_pollStartRegister = start;
    m_pollRegisterCount = count;
}

DeviceDataVector Client::deviceRecords() const
{
    return reception().table().records();
}

void Client::setStatus(ClientStatus status)
{
    m_status = status;
    emit commStatus(status);
}

void Client::connectToServer()
{
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        return;
    m_reconnectTimer.stop();
    m_heartbeatTimer.stop();
    m_closed = false;
    m_stalled = false;
    setStatus(Connecting);
    m_socket.connectToHost(m_host, quint16(m_port));
    m_lastReceiveSecs = Clock::msecsSinceEpoch() / 1000;
    m_heartbeatTimer.start(Intervals::current().heartbeatCheckMs);
    m_partialFrameTimer.stop();
    reception().reset();
    reception().table().clear();
}

void Client::helloPacket()
{
    if (!isWritable())
        return;
    setStatus(Connected);
    send(LinkFrames::hello(m_helloText));
    m_reconnectTimer.stop();
    m_lastReceiveSecs = Clock::msecsSinceEpoch() / 1000;
}

void Client::connectionClosedByServer()
{
    // An attempt still under way is left to give up by itself.
    const QAbstractSocket::SocketState state = m_socket.state();
    if (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState || m_closing ||
        m_closed)
        return;
    m_closing = true;
    m_socket.close();
    m_socket.abort();
    m_closing = false;
    m_closed = true;
    setStatus(ClosedByServer);
    m_heartbeatTimer.stop();
    m_partialFrameTimer.stop();
    if (!m_reconnectTimer.isActive())
        m_reconnectTimer.start(Intervals::current().reconnectMs);
    reception().reset();
    reception().table().clear();
    tableUpdated();
}

void Client::error(QAbstractSocket::SocketError sockeError)
{
    // A controller that closes the link is no error: its disconnected signal follows.
    if (sockeError == QAbstractSocket::RemoteHostClosedError)
        return;
    setStatus(SocketError);
    m_socket.abort();
    connectionClosedByServer();
}

void Client::heartbeatTimeOut()
{
    if (Clock::msecsSinceEpoch() / 1000 - m_lastReceiveSecs < HeartbeatLimitSecs)
        return;
    setStatus(HeartbeatTimedOut);
    connectionClosedByServer();
}

void Client::updateReceived()
{
    setStatus(Receiving);
    while (m_socket.bytesAvailable() > 0) {
        const qint64 count = m_socket.read(m_readBuffer.data(), ReadSize);
        if (count <= 0)
            break;
        emit checkpacket(int(count) - 1);
    }
}

void Client::receive(int lastIndex)
{
    setStatus(Processing);
    reception().feed(m_readBuffer.data(), lastIndex + 1);
    watchPartialFrame();
    emit readHandled();
}

void Client::watchPartialFrame()
{
    if (!reception().hasPartialFrame()) {
        m_partialFrameTimer.stop();
        return;
    }
    // The time runs from the frame's first byte: more bytes of the same frame
    // do not restart it.
    const int frame = reception().partialFramesBegun();
    if (m_partialFrameTimer.isActive() && frame == m_watchedPartialFrame)
        return;
    m_watchedPartialFrame = frame;
    m_partialFrameTimer.start(Intervals::current().partialFrameMs);
}

void Client::partialFrameTimeOut()
{
    // Bytes that came while this program was busy still count.
    if (m_socket.bytesAvailable() > 0)
        updateReceived();
    if (reception().hasPartialFrame() && reception().partialFramesBegun() == m_watchedPartialFrame)
        reception().dropPartialFrame();
    // What follows a dropped frame's header may be the start of another.
    watchPartialFrame();
    emit readHandled();
}

bool Client::isLinkUp() const
{
    switch (m_status) {
    case Receiving:
    case Connected:
    case Processing:
    case DataUpdated:
        return true;
    default:
        return false;
    }
}

bool Client::isWritable() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState && m_socket.isWritable();
}

void Client::sendRequest(int addr, quint8 hvlv, quint8 onoff, quint8 clearAlrm)
{
    if (isWritable())
        send(LinkFrames::command(m_linkType, addr, hvlv, onoff, clearAlrm));
}

void Client::sendBinary(QByteArray data)
{
    send(data);
}

// Every frame is written at once, in one write: an acknowledgement or a poll
// request that waited behind others would keep the controller waiting, and an
// operator's command behind a burst of acknowledgements would come late.
//
// A peer that takes nothing leaves the bytes in the socket's buffer; past the
// bound the link is closed, after the frame handling under way has finished.
bool Client::send(const QByteArray &frame)
{
    if (!isWritable() || m_stalled)
        return false;
    m_socket.write(frame);
    if (m_socket.bytesToWrite() > MaxUnsentBytes) {
        m_stalled = true;
        QMetaObject::invokeMethod(this, &Client::closeStalledLink, Qt::QueuedConnection);
    }
    return true;
}

void Client::closeStalledLink()
{
    if (!m_stalled || m_closed)
        return;
    frameRejected(QStringLiteral("the controller takes none of the bytes sent (%1 unsent); link closed")
                      .arg(m_socket.bytesToWrite()));
    connectionClosedByServer();
}

void Client::closeAndReconnectAfter(int pauseMs)
{
    connectionClosedByServer();
    m_reconnectTimer.start(pauseMs);
}

void Client::signOfLife()
{
    m_lastReceiveSecs = Clock::msecsSinceEpoch() / 1000;
}

void Client::dataUpdated()
{
    setStatus(DataUpdated);
}

void Client::recordUpdated(const unsigned char *record, int size)
{
    emit dataUpdate(DeviceData(record, record + size));
}

void Client::tableUpdated()
{
    emit tcpInUpdate(reception().table().records());
}

bool Client::sendFrame(const char *frame, int size)
{
    return send(QByteArray(frame, size));
}

void Client::frameRejected(const QString &reason)
{
    reportWarning(QStringLiteral("Link %1:%2").arg(m_host).arg(m_port), reason);
}
