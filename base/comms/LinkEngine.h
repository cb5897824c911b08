#pragma once

#include "base/comms/Client.h"
#include "base/comms/LinkEvents.h"
#include "base/comms/ReceptionSink.h"
#include "base/diagnostics/Clock.h"

#include <QByteArray>
#include <QBasicTimer>
#include <QObject>
#include <QTcpSocket>

#include <atomic>
#include <functional>
#include <memory>

class LinkReception;
class Qx5Reception;

// The I/O side of one controller link, living on the link thread: connects,
// sends the hello, watches the link with a heartbeat, reconnects by itself,
// writes each frame at once, hands every read to its controller kind's
// reception and answers the controller (acknowledgements, the energizer
// controller's sweep) without waiting for the client's thread. What the
// reception reports is gathered per piece of work and posted to the client as
// one event; work the client asks for returns its reports to the waiting client
// instead.
class LinkEngine : public QObject, private ReceptionSink
{
    Q_OBJECT

public:
    enum class Kind { EnergizerController, NodeController, SensorUnit };

    // What the client hands over with each connection attempt.
    struct Settings
    {
        QString host;
        int port = 0;
        QByteArray helloText;
        int pollStartRegister = 32;
        int pollRegisterCount = 32;
        Intervals intervals;
    };

    // `up` is set while the link is connected and writable, for the client to
    // read at any moment.
    // `client` is woken (its slot takeBatches) when `inbox` receives a batch.
    LinkEngine(int linkType, Kind kind, QObject *client, LinkInbox &inbox, std::atomic<bool> &up,
               std::atomic<bool> &wantsRawReads);
    ~LinkEngine() override;

    // On the link thread: runs `work` and gives what it reported.
    LinkBatch runForClient(const std::function<void()> &work);

    void connectToServer(const Settings &settings);
    // The client closes the link: the station's own close.
    void close() { closeByStation(QString()); }
    // False when the link is not writable.
    bool sendCommand(int addr, quint8 hvlv, quint8 onoff, quint8 clearAlrm);
    bool sendBinary(const QByteArray &data) { return send(data); }
    DeviceDataVector records() const;
    LinkState state() const;

protected:
    void timerEvent(QTimerEvent *event) override;

private slots:
    void helloPacket();
    void connectionClosedByServer();
    void error(QAbstractSocket::SocketError socketError);
    void updateReceived();
    void closeStalledLink();
    void closeOverflowingLink();

private:
    // Reports the end of the link, `why` in the operator's words, with the address
    // and port the connection was made to.
    void reportEnd(Client::ClientStatus status, const QString &why);
    // Closes the link on the station's own initiative.
    void closeByStation(const QString &why);
    // The close work itself; `why` is reported with the close.
    void closeLink(const QString &why);
    void heartbeatTimeOut();
    void partialFrameTimeOut();
    void reconnect();
    void startSweep();
    void pollReplyTimedOut();

    // Marks a piece of work begun on the link thread's own initiative (a socket
    // signal, a timer); the outermost one posts what was reported.
    class Piece
    {
    public:
        explicit Piece(LinkEngine &engine)
            : m_engine(engine)
        {
            ++m_engine.m_depth;
        }
        ~Piece();
        Piece(const Piece &) = delete;
        Piece &operator=(const Piece &) = delete;

    private:
        LinkEngine &m_engine;
    };

    LinkEvent &report(LinkEvent::Kind kind);
    LinkBatch takeBatch();
    void setStatus(Client::ClientStatus status);
    void connectNow();
    // The `size` bytes of one read, at `data`.
    void receive(const char *data, int size);
    // After the reception handled bytes: the connection's first valid frame,
    // if it came among them, is reported before the reports they brought
    // (from `firstReport` on), so that the link counts as up before the
    // controller's first records are handled.
    void reportAnswerSince(size_t firstReport, bool answeredBefore);
    void watchPartialFrame();
    bool isWritable() const;
    bool send(const QByteArray &frame);
    void closeAndReconnectAfter(int pauseMs, const QString &why);
    void setUp(bool up);
    size_t waitingReports() const;
    // Whether the reports waiting for the client's thread, with those of the
    // work under way, pass their bound; the first time, the close is queued.
    bool overflowing();
    // The same for `reports` waiting in all.
    bool overflowsWith(size_t reports);

    // ReceptionSink
    void signOfLife() override;
    void dataUpdated() override;
    void recordUpdated(const unsigned char *record, int size) override;
    void tableUpdated() override;
    bool sendFrame(const char *frame, int size) override;
    void pollStartWanted() override;
    void pollReplyAwaited(bool awaited) override;
    void frameRejected(const QString &reason) override;

    QObject *m_client;
    LinkInbox &m_inbox;
    std::atomic<bool> &m_up;
    std::atomic<bool> &m_wantsRawReads;
    int m_linkType;
    Settings m_settings;
    // Where the current connection or attempt was aimed: new settings apply from
    // the next attempt, and its end must name the address it tried.
    QString m_triedHost;
    int m_triedPort = 0;
    // Members and children: they move to the link thread with the engine. The
    // timers, like every Qt timer, run on the monotonic clock; they are the
    // engine's own, not objects of their own with a connection each, as a
    // station holds hundreds of links.
    QTcpSocket m_socket;
    QBasicTimer m_heartbeatTimer;    // repeats
    QBasicTimer m_reconnectTimer;    // repeats until the link connects
    QBasicTimer m_partialFrameTimer; // once, from the first byte of an unfinished frame
    QBasicTimer m_pollStartTimer;    // once
    QBasicTimer m_pollReplyTimer;    // once
    std::unique_ptr<LinkReception> m_reception;
    Qx5Reception *m_qx5 = nullptr; // the energizer controller's reception, which sweeps
    int m_pollRetryPauseMs = 0;    // 0 until a sweep goes unanswered
    // On the monotonic clock: a step of the wall clock neither drops a live
    // link nor keeps a silent one.
    qint64 m_lastReceiveMs = 0;
    int m_watchedPartialFrame = -1;
    LinkBatch m_batch;
    quint64 m_batches = 0;
    int m_depth = 0;
    bool m_answered = false; // the controller sent a valid frame on this connection
    bool m_closing = false; // the socket's own disconnected signal while we close it
    bool m_closed = false;  // the close work of this connection has run
    bool m_stalled = false; // the peer left too much unread; the close is on its way
    bool m_overflowing = false; // the client's thread left too many reports; closed until it takes them
};
