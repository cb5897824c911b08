#include "base/comms/LinkEngine.h"

#include "base/comms/LinkFrames.h"
#include "base/comms/Qx5Reception.h"
#include "base/comms/TwncReception.h"
#include "base/comms/TwsReception.h"

#include <QTimerEvent>

#include <algorithm>
#include <array>
#include <utility>


LinkEngine::Piece::~Piece()
{
    if (--m_engine.m_depth > 0 || m_engine.m_batch.events.empty())
        return;
    bool wake = false;
    size_t waiting = 0;
    {
        LinkInbox &inbox = m_engine.m_inbox;
        const std::lock_guard<std::mutex> lock(inbox.mutex);
        // A batch already waiting has its wake-up on the way: one event however
        // many batches pile up while the client's thread is busy.
        wake = inbox.batches.empty();
        inbox.events += m_engine.m_batch.events.size();
        inbox.batches.push_back(m_engine.takeBatch());
        waiting = inbox.events;
    }
    if (wake)
        QMetaObject::invokeMethod(m_engine.m_client, "takeBatches", Qt::QueuedConnection);
    m_engine.overflowsWith(waiting);
}

LinkEngine::LinkEngine(int linkType, Kind kind, QObject *client, LinkInbox &inbox, std::atomic<bool> &up,
                       std::atomic<bool> &wantsRawReads)
    : m_client(client)
    , m_inbox(inbox)
    , m_up(up)
    , m_wantsRawReads(wantsRawReads)
    , m_linkType(linkType)
    , m_socket(this)
{
    m_settings.intervals = Intervals::current();
    ReceptionSink &sink = *this;
    switch (kind) {
    case Kind::EnergizerController: {
        auto reception = std::make_unique<Qx5Reception>(sink);
        m_qx5 = reception.get();
        m_reception = std::move(reception);
        break;
    }
    case Kind::NodeController:
        m_reception = std::make_unique<TwncReception>(sink);
        break;
    case Kind::SensorUnit:
        m_reception = std::make_unique<TwsReception>(sink);
        break;
    }
    connect(&m_socket, &QTcpSocket::connected, this, &LinkEngine::helloPacket);
    connect(&m_socket, &QTcpSocket::disconnected, this, &LinkEngine::connectionClosedByServer);
    connect(&m_socket, &QTcpSocket::readyRead, this, &LinkEngine::updateReceived);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &LinkEngine::error);
}

LinkEngine::~LinkEngine()
{
    // A connected socket announces its end while it is destroyed; the engine,
    // half destroyed by then, must not hear it. Blocking the socket's signals
    // says so without walking its connections by name.
    m_socket.blockSignals(true);
    m_up = false;
}

void LinkEngine::timerEvent(QTimerEvent *event)
{
    const int id = event->timerId();
    if (id == m_heartbeatTimer.timerId()) {
        heartbeatTimeOut();
    } else if (id == m_reconnectTimer.timerId()) {
        reconnect();
    } else if (id == m_partialFrameTimer.timerId()) {
        m_partialFrameTimer.stop();
        partialFrameTimeOut();
    } else if (id == m_pollStartTimer.timerId()) {
        m_pollStartTimer.stop();
        startSweep();
    } else if (id == m_pollReplyTimer.timerId()) {
        m_pollReplyTimer.stop();
        pollReplyTimedOut();
    } else {
        QObject::timerEvent(event);
    }
}

LinkBatch LinkEngine::runForClient(const std::function<void()> &work)
{
    ++m_depth;
    work();
    --m_depth;
    // The client publishes this batch in its turn: until then it waits like
    // the posted ones, and counts with them.
    if (!m_batch.events.empty()) {
        const std::lock_guard<std::mutex> lock(m_inbox.mutex);
        m_inbox.events += m_batch.events.size();
    }
    return takeBatch();
}

LinkBatch LinkEngine::takeBatch()
{
    m_batch.state = state();
    m_batch.sequence = ++m_batches;
    return std::exchange(m_batch, {});
}

LinkEvent &LinkEngine::report(LinkEvent::Kind kind)
{
    m_batch.events.emplace_back();
    LinkEvent &event = m_batch.events.back();
    event.kind = kind;
    event.state = state();
    return event;
}

LinkState LinkEngine::state() const
{
    if (!m_qx5)
        return {};
    return {m_qx5->energizerCount(), m_qx5->ioCardCount(), m_qx5->isDataValid()};
}

DeviceDataVector LinkEngine::records() const
{
    return m_reception->table().records();
}

void LinkEngine::setStatus(Client::ClientStatus status)
{
    report(LinkEvent::Status).status = status;
}

void LinkEngine::setUp(bool up)
{
    m_up.store(up, std::memory_order_release);
}

void LinkEngine::connectToServer(const Settings &settings)
{
    m_settings = settings;
    connectNow();
}

void LinkEngine::reconnect()
{
    // A link closed because its reports were not taken opens again once they
    // have been: the client's thread publishes them in order first, and the
    // sweep after the hello brings what the controller shows since.
    if (m_overflowing && waitingReports() > 0)
        return; // the timer asks again
    const Piece piece(*this);
    connectNow();
}

size_t LinkEngine::waitingReports() const
{
    const std::lock_guard<std::mutex> lock(m_inbox.mutex);
    return m_inbox.events;
}

bool LinkEngine::overflowing()
{
    return m_overflowing || overflowsWith(waitingReports() + m_batch.events.size());
}

bool LinkEngine::overflowsWith(size_t reports)
{
    if (!m_overflowing && reports > Client::MaxWaitingReports) {
        m_overflowing = true;
        QMetaObject::invokeMethod(this, &LinkEngine::closeOverflowingLink, Qt::QueuedConnection);
    }
    return m_overflowing;
}

void LinkEngine::connectNow()
{
    if (m_socket.state() == QAbstractSocket::UnconnectedState) {
        m_reconnectTimer.stop();
        m_heartbeatTimer.stop();
        m_closed = false;
        m_stalled = false;
        m_overflowing = false;
        setStatus(Client::Connecting);
        m_triedHost = m_settings.host;
        m_triedPort = m_settings.port;
        m_socket.connectToHost(m_settings.host, quint16(m_settings.port));
        m_answered = false;
        m_lastReceiveMs = Clock::monotonicMsecs();
        m_heartbeatTimer.start(m_settings.intervals.heartbeatCheckMs, this);
        m_partialFrameTimer.stop();
        m_reception->reset();
        m_reception->table().clear();
    }
    // Asking to connect while connected leaves the link alone but starts the
    // energizer controller's data afresh. A sweep already under way or about to
    // start is that fresh data: the link may have begun it while the caller was
    // still setting the unit up, and stopping it would leave the site without
    // data until the controller's next push.
    if (m_qx5 && !m_qx5->isSweeping() && !m_pollStartTimer.isActive())
        m_qx5->restartPolling();
}

void LinkEngine::helloPacket()
{
    const Piece piece(*this);
    if (!isWritable())
        return;
    setUp(true);
    setStatus(Client::Connected);
    send(LinkFrames::hello(m_settings.helloText));
    m_reconnectTimer.stop();
    m_lastReceiveMs = Clock::monotonicMsecs();
}

void LinkEngine::reportEnd(Client::ClientStatus status, const QString &why)
{
    LinkEvent &end = report(LinkEvent::Status);
    end.status = status;
    end.text = why;
    end.host = m_triedHost;
    end.port = m_triedPort;
}

void LinkEngine::closeByStation(const QString &why)
{
    closeLink(why.isEmpty() ? QStringLiteral("Connection closed by the station")
                            : QStringLiteral("Connection closed by the station: ") + why);
}

// The socket's own end: the controller closed the link.
void LinkEngine::connectionClosedByServer()
{
    closeLink(QStringLiteral("Connection closed by server"));
}

void LinkEngine::closeLink(const QString &why)
{
    const Piece piece(*this);
    // An attempt still under way is left to give up by itself.
    const QAbstractSocket::SocketState state = m_socket.state();
    if (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState || m_closing ||
        m_closed)
        return;
    setUp(false);
    m_closing = true;
    m_socket.close();
    m_socket.abort();
    m_closing = false;
    m_closed = true;
    reportEnd(Client::ClosedByServer, why);
    m_heartbeatTimer.stop();
    m_partialFrameTimer.stop();
    if (!m_reconnectTimer.isActive())
        m_reconnectTimer.start(m_settings.intervals.reconnectMs, this);
    m_reception->reset();
    m_reception->table().clear();
    tableUpdated();
}

void LinkEngine::error(QAbstractSocket::SocketError socketError)
{
    // A controller that closes the link is no error: its disconnected signal follows.
    if (socketError == QAbstractSocket::RemoteHostClosedError)
        return;
    const Piece piece(*this);
    setUp(false);
    // What the system said ("Connection refused", "Network unreachable") tells
    // the operator why a controller is not reached.
    const QString why = m_socket.errorString();
    reportEnd(Client::SocketError, why);
    m_socket.abort();
    closeLink(why);
}

void LinkEngine::heartbeatTimeOut()
{
    if (Clock::monotonicMsecs() - m_lastReceiveMs < Client::HeartbeatLimitSecs * 1000)
        return;
    const Piece piece(*this);
    setUp(false);
    const QString why = QStringLiteral("no sign of life for %1 s").arg(Client::HeartbeatLimitSecs);
    // An attempt that hangs is left to give up by itself; a connection is closed.
    const QString ended = m_socket.state() == QAbstractSocket::ConnectedState
                              ? QStringLiteral("Connection closed by the station: ") + why
                              : QStringLiteral("Connection attempt unanswered: ") + why;
    reportEnd(Client::HeartbeatTimedOut, ended);
    closeLink(ended);
}

void LinkEngine::updateReceived()
{
    const Piece piece(*this);
    setStatus(Client::Receiving);
    // A read is handled before the next one: the links of the thread take turns
    // with one buffer on its stack rather than each holding its own.
    std::array<char, Client::ReadSize> buffer;
    // Past the bound the rest is left unread: the link closes.
    while (m_socket.bytesAvailable() > 0 && !overflowing()) {
        const qint64 count = m_socket.read(buffer.data(), Client::ReadSize);
        if (count <= 0)
            break;
        receive(buffer.data(), int(count));
    }
}

void LinkEngine::receive(const char *data, int size)
{
    // Only the energizer controller's link offers its raw reads, and only to a listener.
    if (m_qx5 && m_wantsRawReads.load(std::memory_order_relaxed))
        report(LinkEvent::RawRead).raw = QByteArray(data, size);
    setStatus(Client::Processing);
    const size_t firstReport = m_batch.events.size();
    const bool answeredBefore = m_answered;
    m_reception->feed(data, size);
    reportAnswerSince(firstReport, answeredBefore);
    watchPartialFrame();
    report(LinkEvent::ReadHandled);
}

void LinkEngine::watchPartialFrame()
{
    if (!m_reception->hasPartialFrame()) {
        m_partialFrameTimer.stop();
        return;
    }
    // The time runs from the frame's first byte: more bytes of the same frame
    // do not restart it.
    const int frame = m_reception->partialFramesBegun();
    if (m_partialFrameTimer.isActive() && frame == m_watchedPartialFrame)
        return;
    m_watchedPartialFrame = frame;
    m_partialFrameTimer.start(m_settings.intervals.partialFrameMs, this);
}

void LinkEngine::partialFrameTimeOut()
{
    const Piece piece(*this);
    // Bytes that came while the thread was busy still count.
    if (m_socket.bytesAvailable() > 0)
        updateReceived();
    if (m_reception->hasPartialFrame() && m_reception->partialFramesBegun() == m_watchedPartialFrame) {
        const size_t firstReport = m_batch.events.size();
        const bool answeredBefore = m_answered;
        m_reception->dropPartialFrame();
        reportAnswerSince(firstReport, answeredBefore);
    }
    // What follows a dropped frame's header may be the start of another.
    watchPartialFrame();
    report(LinkEvent::ReadHandled);
}

bool LinkEngine::isWritable() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState && m_socket.isWritable();
}

bool LinkEngine::sendCommand(int addr, quint8 hvlv, quint8 onoff, quint8 clearAlrm)
{
    return isWritable() && send(LinkFrames::command(m_linkType, addr, hvlv, onoff, clearAlrm));
}

// Every frame is written at once, in one write: an acknowledgement or a poll
// request that waited behind others would keep the controller waiting, and an
// operator's command behind a burst of acknowledgements would come late.
//
// A peer that takes nothing leaves the bytes in the socket's buffer; past the
// bound the link is closed, after the frame handling under way has finished.
bool LinkEngine::send(const QByteArray &frame)
{
    if (!isWritable() || m_stalled)
        return false;
    m_socket.write(frame);
    // The socket hands its bytes to the system when this thread's work is done:
    // a long read answered frame by frame leaves many of them here although the
    // peer takes them. What the system does not take now is unsent.
    if (m_socket.bytesToWrite() > Client::MaxUnsentBytes)
        m_socket.flush();
    if (m_socket.bytesToWrite() > Client::MaxUnsentBytes) {
        m_stalled = true;
        // Commands are refused from now on.
        setUp(false);
        QMetaObject::invokeMethod(this, &LinkEngine::closeStalledLink, Qt::QueuedConnection);
    }
    return true;
}

void LinkEngine::closeStalledLink()
{
    if (!m_stalled || m_closed)
        return;
    const Piece piece(*this);
    const QString why =
        QStringLiteral("the controller takes none of the bytes sent (%1 unsent)").arg(m_socket.bytesToWrite());
    frameRejected(why + QStringLiteral("; link closed"));
    closeByStation(why);
}

void LinkEngine::closeOverflowingLink()
{
    if (m_closed)
        return;
    const Piece piece(*this);
    const QString why = QStringLiteral("the station has not taken %1 reports of the controller").arg(waitingReports());
    frameRejected(why + QStringLiteral("; link closed until it has"));
    closeByStation(why);
}

void LinkEngine::closeAndReconnectAfter(int pauseMs, const QString &why)
{
    closeByStation(why);
    m_reconnectTimer.start(pauseMs, this);
}

void LinkEngine::startSweep()
{
    const Piece piece(*this);
    report(LinkEvent::SweepStarted);
    m_qx5->setPollParameters(m_settings.pollStartRegister, m_settings.pollRegisterCount);
    m_qx5->startSweep();
}

void LinkEngine::pollReplyTimedOut()
{
    const Piece piece(*this);
    // A late reply could only land in the wrong row; a fresh connection starts
    // a fresh sweep. The controller was reachable a moment ago, so the first
    // attempt comes well before the reconnect pause; one that accepts and never
    // answers is not hammered for ever.
    const Intervals &intervals = m_settings.intervals;
    m_pollRetryPauseMs =
        qMin(m_pollRetryPauseMs == 0 ? intervals.pollRetryMs : 2 * m_pollRetryPauseMs, intervals.reconnectMs);
    const QString why = QStringLiteral("poll request unanswered for %1 ms").arg(intervals.pollReplyTimeoutMs);
    frameRejected(why + QStringLiteral("; link closed, opened again in %1 ms").arg(m_pollRetryPauseMs));
    closeAndReconnectAfter(m_pollRetryPauseMs, why);
}

void LinkEngine::reportAnswerSince(size_t firstReport, bool answeredBefore)
{
    if (answeredBefore || !m_answered)
        return;
    // Once per connection: the insertion costs nothing that counts.
    const size_t at = std::min(firstReport, m_batch.events.size());
    LinkEvent answer;
    answer.kind = LinkEvent::Answered;
    answer.state = at < m_batch.events.size() ? m_batch.events[at].state : state();
    m_batch.events.insert(m_batch.events.begin() + at, std::move(answer));
}

void LinkEngine::signOfLife()
{
    m_answered = true;
    m_lastReceiveMs = Clock::monotonicMsecs();
}

void LinkEngine::dataUpdated()
{
    setStatus(Client::DataUpdated);
}

void LinkEngine::recordUpdated(const unsigned char *record, int size)
{
    report(LinkEvent::Record).record.assign(record, record + size);
}

void LinkEngine::tableUpdated()
{
    // A completed sweep: the controller answers again.
    if (m_qx5 && m_qx5->isDataValid())
        m_pollRetryPauseMs = 0;
    report(LinkEvent::Table).table = m_reception->table().records();
}

bool LinkEngine::sendFrame(const char *frame, int size)
{
    return send(QByteArray(frame, size));
}

void LinkEngine::pollStartWanted()
{
    if (m_qx5)
        m_pollStartTimer.start(m_settings.intervals.pollStartMs, this);
}

void LinkEngine::pollReplyAwaited(bool awaited)
{
    if (awaited)
        m_pollReplyTimer.start(m_settings.intervals.pollReplyTimeoutMs, this);
    else
        m_pollReplyTimer.stop();
}

void LinkEngine::frameRejected(const QString &reason)
{
    report(LinkEvent::Rejected).text = reason;
}
