#pragma once

#include "base/comms/LinkEvents.h"
#include "base/sdk/DeviceData.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <map>
#include <functional>
#include <limits>

class LinkEngine;

// The TCP link to one site controller, as its users on this thread see it. The
// socket, its reading and deframing and the link's timers live on the link
// thread (LinkEngine): it connects, sends the hello, watches the link with a
// heartbeat, reconnects by itself, writes each frame at once and answers the
// controller there, so that a hundred links never wake this thread's event
// loop. Each read comes here as one event whose records are published, in the
// order the reception made them, as the signals below. Link problems never
// reach the caller as errors: they show as statuses.
//
// What callers read (status(), isLinkUp(), the energizer controller's counts)
// is what the published signals have told so far; a command goes out before
// its caller goes on, and a link that has dropped is never reported up.
class Client : public QObject
{
    Q_OBJECT

public:
    enum ClientStatus {
        Connecting = 0,
        HeartbeatTimedOut = 1,
        ClosedByServer = 2,
        Receiving = 3,
        SocketError = 4,
        Connected = 5,
        Processing = 6,
        DataUpdated = 7,
        NotConnected = 8,
    };
    Q_ENUM(ClientStatus)

    static constexpr int ReadSize = 2048;
    // Bytes written and not yet taken by the peer past which the link is given
    // up: a controller that stops reading would otherwise hold the station's
    // memory without bound, and a command behind that much would come too late.
    static constexpr qint64 MaxUnsentBytes = 64 * 1024;
    // Reports of a link waiting for the client's thread past which the link is
    // closed until that thread has taken them: a thread that stops taking them
    // while the controller pushes would otherwise hold the station's memory
    // without bound. About ten minutes of a site's pushes every second, some
    // megabytes.
    static constexpr size_t MaxWaitingReports = 50000;
    // Seconds without a sign of life after which the link is dropped.
    static constexpr int HeartbeatLimitSecs = 32;

    ~Client() override;

    ClientStatus status() const { return m_status; }
    // Connected and talking: a command written now reaches the controller.
    bool isLinkUp() const;
    QString host() const { return m_host; }
    int port() const { return m_port; }
    void setHost(const QString &host) { m_host = host; }
    void setPort(int port) { m_port = port; }
    // Start register and register count of the energizer controller's sweep.
    void setBufferParameters(int start, int count);
    // The eight-character text by which the station introduces itself; it is
    // never written to any log.
    void setHelloText(const QByteArray &text) { m_helloText = text; }
    // The device table as the link holds it now.
    DeviceDataVector deviceRecords() const;
    // Publishes at once what the link has received so far: for a caller that
    // learnt from elsewhere (the controller saw its answer) that it came.
    void catchUp();
    // How the last connection or attempt ended: who ended it and why ("Connection
    // refused", "Connection closed by server", "Connection closed by the station:
    // poll request unanswered for 3000 ms"), and the address and port it was made
    // to. Empty until a link ends; a new attempt clears it.
    struct LinkEnd
    {
        QString why;
        QString host;
        int port = 0;
    };
    const LinkEnd &linkEnd() const { return m_linkEnd; }

signals:
    void rowDataUpdate(QByteArray data);
    void dataUpdate(DeviceData data);
    void tcpInUpdate(DeviceDataVector data);
    void commStatus(Client::ClientStatus value);
    // The controller sent its first valid frame since the connection was made:
    // the link is up. A connection the controller accepts and closes, or never
    // answers, brings none. Comes before the frame's records.
    void linkEstablished();
    // Every record of one read (or of a given-up partial frame) has gone out:
    // receivers that gathered the records' effects can show them at once.
    void readHandled();

public slots:
    void connectToServer();
    void sendRequest(int addr, quint8 hvlv, quint8 onoff, quint8 clearAlrm);
    void sendBinary(QByteArray data);

protected slots:
    void connectionClosedByServer();

private slots:
    // The link thread left batches in the inbox.
    void takeBatches();

protected:
    // `kind` is the controller kind whose frames the link reads (a LinkEngine::Kind).
    Client(int type, int kind, QObject *parent);
    void connectNotify(const QMetaMethod &signal) override;
    const LinkState &linkState() const { return m_state; }
    // The energizer controller's sweep has begun.
    virtual void sweepStarted() {}

private:
    // Hands the link to the link thread, which starts for the first link. A link
    // that was never asked to connect or close stays here, idle, and costs no
    // thread: a workspace being read builds units long before their links start.
    void startLink();
    // Runs `work` where the engine lives and waits for it.
    void runOnEngine(const std::function<void()> &work) const;
    // Runs `work` on the link thread and waits for it; what the link reported
    // before it and during it is published before this returns.
    void runOnLink(const std::function<void(LinkEngine &)> &work);
    // The same, publishing nothing before it returns.
    void writeOnLink(const std::function<void(LinkEngine &)> &work);
    // Publishes the pending batches up to `last`, in their order.
    void publishPending(quint64 last = std::numeric_limits<quint64>::max());
    void takeInbox();
    void publish(const LinkBatch &batch);

    QString m_host;
    int m_port;
    QByteArray m_helloText;
    int m_pollStartRegister = 32;
    int m_pollRegisterCount = 32;
    ClientStatus m_status = NotConnected;
    LinkEnd m_linkEnd;
    LinkState m_state;
    std::atomic<bool> m_up{false};
    std::atomic<bool> m_wantsRawReads{false};
    LinkInbox m_inbox;
    LinkEngine *m_engine;
    bool m_started = false; // the engine lives on the link thread
    // Batches waiting to be published, by their sequence: one the client waited
    // for and posted ones come here by different ways, and a receiver that sends
    // a command while an earlier batch is being published must not overtake it.
    std::map<quint64, LinkBatch> m_pending;
    quint64 m_published = 0; // the sequence of the last batch published
    bool m_publishing = false;
};
