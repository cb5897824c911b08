#pragma once

#include "SimulatedSite.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

// One simulated controller on a loopback address (127.0.0.1 unless told another of
// 127.0.0.0/8, so that sites of their own addresses can be simulated on one
// machine): it takes one station at a time, checks
// its hello, answers polls, applies commands and pushes status, and follows
// script lines (see the program's help) to misbehave on purpose. Every frame it
// receives is reported on standard output with the milliseconds since start.
class SimulatorServer : public QObject
{
    Q_OBJECT

public:
    struct Options {
        QHostAddress address = QHostAddress(QHostAddress::LocalHost);
        quint16 port = 0;
        int pushMs = 0;             // period of status pushes; 0 pushes on events only
        int pollDelayMs = 0;
        bool identify = false;      // answer the hello with a device identification
        QByteArray helloText;       // when set, a station with another hello is closed
        // A demo's alarm, over and over: raised on device `demoAddress` after
        // `demoAfterMs`, ended `demoHoldMs` later; none while the address is 0.
        int demoAddress = 0;
        int demoAfterMs = 0;
        int demoHoldMs = 0;
    };

    SimulatorServer(SimulatedSite &site, const Options &options, QObject *parent = nullptr);

    // Listens, and starts the demo's alarms when there are any.
    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    // One script line; false for an unknown command.
    bool runCommand(const QString &line);

signals:
    void output(const QString &line);

private:
    void acceptConnection();
    void readFrames();
    void handleFrame(const QByteArray &frame);
    void handleHello(const QByteArray &frame);
    void write(const QByteArray &bytes);
    // Sends a status push; gives its transaction number.
    quint16 push();
    // Raises or ends the alarm of a device and tells the station.
    void raiseAlarm(int address);
    void clearAlarm(int address);
    // The change of one device's alarm, as the controller reports it.
    void tellAlarm(int address);
    void demoStep();
    int clientFrameSize() const;

    SimulatedSite &m_site;
    Options m_options;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_peer;
    QByteArray m_received;
    QTimer m_pushTimer;
    QTimer m_demoTimer;
    bool m_demoAlarmRaised = false;
    QElapsedTimer m_clock;
    quint16 m_transaction = 0;
    bool m_silent = false;
    bool m_deaf = false;
    int m_pollRepliesToSwallow = 0;
};
