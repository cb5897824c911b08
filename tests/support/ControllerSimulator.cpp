/*
 * Runs the simulator as a child process and talks to it in text lines: commands go to its input,
 * and its output is collected in m_lines. The waiting methods all rest on waitFor, which moves
 * lines from m_lines to m_taken, so a line is handed out once and those skipped before it are not
 * found again.
 */
#include "ControllerSimulator.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

namespace {

QString programPath()
{
    return TestSupport::toolPath(QStringLiteral("velkor-controller-sim"));
}

} // namespace

ControllerSimulator::ControllerSimulator(const QStringList &arguments)
{
    m_process.setProgram(programPath());
    // Port 0 lets the system choose a free port, which the simulator then names: "listening 40123"
    // gives 40123.
    m_process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments);
    m_process.start();
    if (m_process.waitForStarted(5000))
        m_port = waitFor(QStringLiteral("listening ")).section(QLatin1Char(' '), 1).toInt();
}

bool ControllerSimulator::isBuilt()
{
    return QFileInfo::exists(programPath());
}

ControllerSimulator::~ControllerSimulator()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

void ControllerSimulator::readLines()
{
    while (m_process.canReadLine())
        m_lines << QString::fromLatin1(m_process.readLine()).trimmed();
}

QString ControllerSimulator::waitFor(const QString &prefix, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        for (int i = 0; i < m_lines.size(); ++i) {
            if (m_lines.at(i).startsWith(prefix)) {
                const QString line = m_lines.at(i);
                m_taken += m_lines.mid(0, i + 1);
                m_lines.erase(m_lines.begin(), m_lines.begin() + i + 1);
                return line;
            }
        }
        // Sockets and timers of this process are served between reads; without that, a link living
        // here could not answer the simulator.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        m_process.waitForReadyRead(10);
        readLines();
        if (m_process.state() == QProcess::NotRunning && !m_process.canReadLine())
            break;
    }
    return QString();
}

QString ControllerSimulator::nextFrame(qint64 *atMs)
{
    const QString line = waitFor(QStringLiteral("recv "));
    // A line reads "recv", milliseconds, hex: "recv 1500 0001..." sets 1500. After a timeout the
    // time is 0.
    if (atMs)
        *atMs = line.section(QLatin1Char(' '), 1, 1).toLongLong();
    return line.section(QLatin1Char(' '), 2);
}

QString ControllerSimulator::nextCommand(qint64 *atMs, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        // Each wait gets only the time left, so skipped frames do not extend the limit.
        const QString line = waitFor(QStringLiteral("recv "), int(timeoutMs - timer.elapsed()));
        const QString hex = line.section(QLatin1Char(' '), 2);
        // The function code is the frame's eighth byte.
        if (hex.mid(14, 2) != QLatin1String("10"))
            continue;
        if (atMs)
            *atMs = line.section(QLatin1Char(' '), 1, 1).toLongLong();
        return hex;
    }
    return QString();
}

QString ControllerSimulator::run(const QString &command)
{
    m_process.write(command.toLatin1() + '\n');
    return waitFor(QStringLiteral("done ") + command.section(QLatin1Char(' '), 0, 0));
}

bool ControllerSimulator::runAndAwaitAck(const QString &command)
{
    const int transaction = run(command).section(QLatin1Char(' '), 2, 2).toInt();
    // The third field of the "done" line is the push's transaction number, which opens the
    // acknowledgement as four hex digits: 258 gives 0102.
    const QString ack = QString::asprintf("%04x00010000015a", transaction);
    for (QString frame = nextFrame(); !frame.isEmpty(); frame = nextFrame())
        if (frame == ack)
            return true;
    return false;
}

QStringList ControllerSimulator::pendingLines()
{
    readLines();
    return m_lines;
}

QString ControllerSimulator::energizerCommandHex(int address, int hvlv, int onoff, int clearAlrm)
{
    // Addresses are written in hex, so I/O card 33 appears as 21. For cards, hvlv and clearAlrm
    // are not used.
    if (address <= 32)
        return QString::asprintf("00000001000f01100000000808%02x0005%02x%02x%02x00", address, hvlv, onoff, clearAlrm);
    return QString::asprintf("00000001000f01100000000808%02x0007%02x00", address, onoff);
}
