#pragma once

#include "base/comms/ReceptionSink.h"
#include "base/sdk/DeviceData.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <array>

class LinkReception;

// The TCP link to one site controller: connects, sends the hello, watches the
// link with a heartbeat, reconnects by itself, writes each frame at once, and
// hands every read to its controller kind's reception, whose records it
// publishes. A frame whose bytes stop coming is given up after a while, so a
// lying length field cannot leave the link deaf. Link problems never reach the
// caller as errors: they show as statuses.
class Client : public QObject, protected ReceptionSink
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
    // Seconds without a sign of life after which the link is dropped.
    static constexpr int HeartbeatLimitSecs = 32;

    Client(int type, QObject *parent);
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
    DeviceDataVector deviceRecords() const;

signals:
    void rowDataUpdate(QByteArray data);
    void dataUpdate(DeviceData data);
    void tcpInUpdate(DeviceDataVector data);
    void commStatus(Client::ClientStatus value);
    void checkpacket(int lastIndex);
    // Every record of one read (or of a given-up partial frame) has gone out:
    // receivers that gathered the records' effects can show them at once.
    void readHandled();

public slots:
    virtual void connectToServer();
    void sendRequest(int addr, quint8 hvlv, quint8 onoff, quint8 clearAlrm);
    void sendBinary(QByteArray data);

protected slots:
    virtual void connectionClosedByServer();
    virtual void processPacket(int lastIndex) = 0;

private slots:
    void helloPacket();
    void error(QAbstractSocket::SocketError sockeError);
    void heartbeatTimeOut();
    void updateReceived();
    void partialFrameTimeOut();
    void closeStalledLink();

protected:
    virtual LinkReception &reception() = 0;
    const LinkReception &reception() const { return const_cast<Client *>(this)->reception(); }
    // Status 6, then the bytes of the read go to the reception.
    void receive(int lastIndex);
    const char *readBuffer() const { return m_readBuffer.data(); }
    void setStatus(ClientStatus status);
    int pollStartRegister() const { return m_pollStartRegister; }
    int pollRegisterCount() const { return m_pollRegisterCount; }
    // Closes the link and makes the next attempt after `pauseMs` instead of the
    // usual reconnect pause.
    void closeAndReconnectAfter(int pauseMs);

    // ReceptionSink
    void signOfLife() override;
    void dataUpdated() override;
    void recordUpdated(const unsigned char *record, int size) override;
    void tableUpdated() override;
    bool sendFrame(const char *frame, int size) override;
    void pollStartWanted() override {}
    void frameRejected(const QString &reason) override;

private:
    bool isWritable() const;
    bool send(const QByteArray &frame);
    // Watches the frame left unfinished by the last read, if any.
    void watchPartialFrame();

    // The socket and timers are children of the client, so that they live in the
    // client's thread and move with it; members, so that they go with it.
    QString m_host;
    int m_port;
    QTcpSocket m_socket;
    ClientStatus m_status = NotConnected;
    int m_linkType;
    QByteArray m_helloText;
    // Seconds since the epoch, read many times a second: no local time needed.
    qint64 m_lastReceiveSecs = 0;
    QTimer m_heartbeatTimer;
    QTimer m_reconnectTimer;
    QTimer m_partialFrameTimer;  // single shot, from the first byte of an unfinished frame
    int m_watchedPartialFrame = -1;
    std::array<char, ReadSize> m_readBuffer{};
    int m_pollStartRegister = 32;
    int m_pollRegisterCount = 32;
    bool m_closing = false;      // the socket's own disconnected signal while we close it
    bool m_closed = false;       // the close work of this connection has run
    bool m_stalled = false;      // the peer left too much unread; the close is on its way
};

