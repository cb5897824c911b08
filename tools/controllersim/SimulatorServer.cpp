/*
 * Plays the controller's side of the TCP connection, with one station at a time. Incoming bytes
 * are collected by readFrames, cut up by clientFrameSize and passed to handleFrame, which answers
 * from the simulated site; what goes out passes through write. An accepted hello starts the
 * periodic pushes and the end of the connection stops them. Command lines and the demo timer act
 * on the same site and the same peer, so devices can change and the connection can be disturbed
 * while a station is being served.
 */
#include "SimulatorServer.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace {
constexpr int kHelloSize = 21;
constexpr int kPollSize = 12;
constexpr int kAckSize = 8;
constexpr int kEnergizerCommandSize = 20;
constexpr int kIoCardCommandSize = 18;
// Thirteen bytes, transaction included, that a hello must match exactly; the remaining 8 of its 21
// are the text handleHello compares.
const QByteArray kHelloHead = QByteArray::fromHex("00000001000F012B0000000808");
} // namespace

SimulatorServer::SimulatorServer(SimulatedSite &site, const Options &options, QObject *parent)
    : QObject(parent)
    , m_site(site)
    , m_options(options)
{
    m_clock.start();
    connect(&m_server, &QTcpServer::newConnection, this, &SimulatorServer::acceptConnection);
    connect(&m_pushTimer, &QTimer::timeout, this, &SimulatorServer::push);
    // Single shot, because the wait differs from step to step; demoStep starts it again itself.
    m_demoTimer.setSingleShot(true);
    connect(&m_demoTimer, &QTimer::timeout, this, &SimulatorServer::demoStep);
}

// False when the address or port can not be taken; the demo does not start then.
bool SimulatorServer::listen()
{
    if (!m_server.listen(m_options.address, m_options.port))
        return false;
    if (m_options.demoAddress > 0)
        m_demoTimer.start(m_options.demoAfterMs);
    return true;
}

// The demo raises its alarm and ends it again, and touches nothing else: what the
// station switched stays switched.
void SimulatorServer::demoStep()
{
    const int address = m_options.demoAddress;
    m_demoAlarmRaised = !m_demoAlarmRaised;
    if (m_demoAlarmRaised)
        raiseAlarm(address);
    else
        clearAlarm(address);
    emit output(QStringLiteral("demo %1 %2").arg(m_demoAlarmRaised ? QStringLiteral("alarm") : QStringLiteral("clear"))
                    .arg(address));
    // The alarm stands for demoHoldMs and the pause lasts demoAfterMs: with 1000 and 5000, an
    // alarm at 5000 ms ends at 6000 and the next one comes at 11000. The demo runs on without a
    // station, as write then drops the frames.
    m_demoTimer.start(m_demoAlarmRaised ? m_options.demoHoldMs : m_options.demoAfterMs);
}

void SimulatorServer::raiseAlarm(int address)
{
    m_site.raiseAlarm(address);
    tellAlarm(address);
}

void SimulatorServer::clearAlarm(int address)
{
    m_site.clearAlarm(address);
    tellAlarm(address);
}

void SimulatorServer::tellAlarm(int address)
{
    // An energizer controller's pushes do not carry fence alarms: it sends the record.
    if (m_site.kind() == SimulatedSite::Energizers)
        write(m_site.recordWrite(address));
    else
        push();
}

void SimulatorServer::acceptConnection()
{
    // One signal may stand for several waiting connections, so the loop goes on until none is
    // left.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // A station that closed and came straight back: its close may not have
        // been read yet.
        if (m_peer && m_peer->state() == QAbstractSocket::ConnectedState)
            m_peer->waitForReadyRead(0);
        if (m_peer && m_peer->state() == QAbstractSocket::ConnectedState) {
            // One station per controller, as on site.
            socket->abort();
            // Nothing is connected to this socket yet, so a refused station causes no
            // "disconnected" line and does not stop the pushes of the one being served.
            socket->deleteLater();
            continue;
        }
        m_peer = socket;
        // Half a frame left by the previous station would otherwise be taken as the start of this
        // one's first frame.
        m_received.clear();
        emit output(QStringLiteral("connected"));
        connect(socket, &QTcpSocket::readyRead, this, &SimulatorServer::readFrames);
        // The socket is captured because m_peer may already be another one when this runs.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_pushTimer.stop();
            emit output(QStringLiteral("disconnected"));
            socket->deleteLater();
        });
    }
}

// Frames from the station are taken by their function code, not by their
// length field alone: its command frames declare 15 bytes but carry 14 or 12,
// and its acknowledgements declare none.
int SimulatorServer::clientFrameSize() const
{
    // 0 tells readFrames to wait for more. The function code is byte 7, so 8 bytes are the least
    // that can be judged.
    if (m_received.size() < 8)
        return 0;
    switch (quint8(m_received.at(7))) {
    case 0x2B:
        return kHelloSize;
    case 0x03:
        return kPollSize;
    case 0x5A:
    case 0x64:
        return kAckSize;
    case 0x10:
        // The device address in byte 13 decides between the two command sizes. Going by the
        // declared 15 would mean 6 + 15 = 21 bytes, and the first byte of the next frame would be
        // lost to a command of 20.
        if (m_received.size() < 14)
            return 0;
        return m_site.kind() != SimulatedSite::SensorUnit && quint8(m_received.at(13)) >= 33 ? kIoCardCommandSize
                                                                                           : kEnergizerCommandSize;
    default:
        // The length field does not count the 6 bytes up to and including itself: a declared 5
        // makes a frame of 11.
        return 6 + ((quint8(m_received.at(4)) << 8) | quint8(m_received.at(5)));
    }
}

void SimulatorServer::readFrames()
{
    // Returning before the read leaves the bytes in the socket; runCommand calls this again when
    // "deaf" ends.
    if (m_deaf)
        return;
    m_received.append(m_peer->readAll());
    // One read may bring several frames or part of one. Of 25 bytes holding an acknowledgement and
    // the start of an energizer command, 8 are handled and 17 wait for the rest.
    for (int size = clientFrameSize(); size > 0 && m_received.size() >= size; size = clientFrameSize()) {
        const QByteArray frame = m_received.left(size);
        m_received.remove(0, size);
        emit output(QStringLiteral("recv %1 %2").arg(m_clock.elapsed()).arg(QString::fromLatin1(frame.toHex())));
        handleFrame(frame);
        if (!m_peer)
            return;
    }
}

void SimulatorServer::handleFrame(const QByteArray &frame)
{
    switch (quint8(frame.at(7))) {
    case 0x2B:
        handleHello(frame);
        break;
    case 0x03: {
        // A swallowed poll is logged as received but gets no reply; the counter falls by one for
        // each.
        if (m_pollRepliesToSwallow > 0) {
            --m_pollRepliesToSwallow;
            break;
        }
        const int startRegister = (quint8(frame.at(8)) << 8) | quint8(frame.at(9));
        // The reply is built now and sent after the delay, so it shows the record as it was when
        // the poll came. Only the low byte of the count is read, which limits a reply to 255
        // bytes.
        const QByteArray reply = m_site.pollReply(startRegister, quint8(frame.at(11)));
        QTimer::singleShot(m_options.pollDelayMs, this, [this, reply] { write(reply); });
        break;
    }
    case 0x10:
        // The push shows the station its command's effect at once. A command the site does not
        // take gets no answer.
        if (m_site.applyCommand(frame))
            push();
        break;
    default:
        break;
    }
}

void SimulatorServer::handleHello(const QByteArray &frame)
{
    const bool wellFormed = frame.startsWith(kHelloHead);
    // With no hello text configured, a hello with the right head is enough.
    const bool known = m_options.helloText.isEmpty() || frame.mid(13) == m_options.helloText;
    emit output(wellFormed && known ? QStringLiteral("hello ok") : QStringLiteral("hello refused"));
    if (!wellFormed || !known) {
        m_peer->disconnectFromHost();
        return;
    }
    if (m_options.identify)
        write(m_site.identification());
    // The first push goes out at once rather than after a full period. With a period of 0 it is
    // followed only by those that commands and alarms cause.
    push();
    if (m_options.pushMs > 0)
        m_pushTimer.start(m_options.pushMs);
}

void SimulatorServer::write(const QByteArray &bytes)
{
    // Being the one way out, this is where "silent" mutes pushes, replies and delayed writes
    // alike. Bytes dropped here are not kept for later.
    if (m_peer && !m_silent) {
        m_peer->write(bytes);
        // Hands the bytes over now instead of at the next turn of the event loop, so that two
        // writes are not gathered into one by Qt's buffer.
        m_peer->flush();
    }
}

quint16 SimulatorServer::push()
{
    // The number advances even when write drops the frame, so a station may see a gap after a
    // silent spell.
    write(m_site.statusPush(++m_transaction));
    return m_transaction;
}

// Runs one line of words separated by spaces. False means an unknown command or a device that
// "set" or "sensor" could not find, and no "done" line follows; an empty line is accepted without
// output. A missing number reads as 0.
bool SimulatorServer::runCommand(const QString &line)
{
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return true;
    const QString command = words.first();
    const QString arg1 = words.value(1);
    QString result = command;
    if (command == QLatin1String("push")) {
        // The transaction tells the station's acknowledgement of this push.
        result += QStringLiteral(" %1").arg(push());
    } else if (command == QLatin1String("reset")) {
        // Resets the devices alone: the transaction count, "silent", "deaf" and the polls still to
        // swallow stay as they are.
        m_site.reset();
        result += QStringLiteral(" %1").arg(push());
    } else if (command == QLatin1String("swallow")) {
        // Replaces the number still open rather than adding to it, so "swallow 0" ends it early.
        m_pollRepliesToSwallow = arg1.toInt();
    } else if (command == QLatin1String("pushes")) {
        // Several pushes in one write.
        QByteArray bytes;
        for (int i = 0; i < arg1.toInt(); ++i)
            bytes += m_site.statusPush(++m_transaction);
        write(bytes);
    } else if (command == QLatin1String("silent")) {
        // Only the word "off" ends it; the bare command switches it on.
        m_silent = arg1 != QLatin1String("off");
    } else if (command == QLatin1String("deaf")) {
        // Reads nothing more: what the station sends stays in the sockets' buffers.
        m_deaf = arg1 != QLatin1String("off");
        if (m_peer) {
            // A limit of 1 byte stops Qt from draining the system's buffer, so the station's
            // writes eventually back up; 0 means no limit.
            m_peer->setReadBufferSize(m_deaf ? 1 : 0);
            // Bytes already in the buffer may bring no further readyRead, so they are fetched
            // here.
            if (!m_deaf)
                readFrames();
        }
    } else if (command == QLatin1String("drop")) {
        if (m_peer)
            m_peer->disconnectFromHost();
    } else if (command == QLatin1String("raw")) {
        // The bytes go out as given, without a header or a check, so broken frames can be sent
        // too.
        write(QByteArray::fromHex(arg1.toLatin1()));
    } else if (command == QLatin1String("split")) {
        // split <hex> <at> <pause ms>: one frame over two writes.
        const QByteArray bytes = QByteArray::fromHex(arg1.toLatin1());
        const int at = words.value(2).toInt();
        // The rest is copied into the timer's functor, since bytes is gone by the time it fires.
        // Other frames written during the pause land between the two parts.
        write(bytes.left(at));
        QTimer::singleShot(words.value(3).toInt(), this, [this, rest = bytes.mid(at)] { write(rest); });
    } else if (command == QLatin1String("alarm")) {
        raiseAlarm(arg1.toInt());
    } else if (command == QLatin1String("clear")) {
        clearAlarm(arg1.toInt());
    } else if (command == QLatin1String("set")) {
        // set <address> <byte> <value>: change a record; push or record sends it.
        if (!m_site.setRecordByte(arg1.toInt(), words.value(2).toInt(), quint8(words.value(3).toUInt())))
            return false;
    } else if (command == QLatin1String("record")) {
        write(m_site.recordWrite(arg1.toInt()));
    } else if (command == QLatin1String("sensor")) {
        // sensor <n> <hex> on a sensor unit, sensor <node> <channel> <n> <hex> on a
        // node controller: a sensor's status byte, then a push.
        bool set = false;
        // The status is read as hexadecimal, while "set" takes its value in decimal: "sensor 2 e0"
        // and "set 33 4 224" both store 0xE0.
        if (m_site.kind() == SimulatedSite::SensorUnit)
            set = m_site.setSensorStatus(arg1.toInt(), quint8(words.value(2).toUInt(nullptr, 16)));
        else
            set = m_site.setNodeSensorStatus(arg1.toInt(), words.value(2).toInt(), words.value(3).toInt(),
                                             quint8(words.value(4).toUInt(nullptr, 16)));
        if (!set)
            return false;
        push();
    } else if (command == QLatin1String("identify")) {
        write(m_site.identification());
    } else if (command == QLatin1String("config")) {
        write(m_site.configuration());
    } else if (command == QLatin1String("push-period")) {
        m_options.pushMs = arg1.toInt();
        // Without a peer only the option changes, and the next accepted hello starts the timer
        // with it.
        if (m_options.pushMs > 0 && m_peer)
            m_pushTimer.start(m_options.pushMs);
        else
            m_pushTimer.stop();
    } else if (command == QLatin1String("poll-delay")) {
        // Holds for polls yet to come; replies already waiting keep their old delay.
        m_options.pollDelayMs = arg1.toInt();
    } else {
        return false;
    }
    // Written after the command's frames were handed to write; for "push" and "reset" it carries
    // the transaction number of the push.
    emit output(QStringLiteral("done ") + result);
    return true;
}
