#include "ControllerSimulator.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

ControllerSimulator::ControllerSimulator(const QStringList &arguments)
{
    m_process.setProgram(TestSupport::toolPath("velkor-controller-sim"));
    m_process.setArguments(QStringList{"--port", "0"} + arguments);
    m_process.start();
    if (m_process.waitForStarted(5000))
        port = waitFor("listening ").section(' ', 1).toInt();
}

ControllerSimulator::~ControllerSimulator()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

QString ControllerSimulator::waitFor(const QString &prefix, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        for (int i = 0; i < m_lines.size(); ++i)
            if (m_lines.at(i).startsWith(prefix)) {
                const QString line = m_lines.at(i);
                taken += m_lines.mid(0, i + 1);
                m_lines.erase(m_lines.begin(), m_lines.begin() + i + 1);
                return line;
            }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        while (m_process.canReadLine())
            m_lines << QString::fromLatin1(m_process.readLine()).trimmed();
        if (m_process.state() == QProcess::NotRunning && !m_process.canReadLine())
            break;
    }
    return QString();
}

QString ControllerSimulator::nextFrame(int timeoutMs)
{
    return waitFor("recv ", timeoutMs).section(' ', 2);
}

QString ControllerSimulator::nextCommand(qint64 *atMs, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        const QString line = waitFor("recv ", int(timeoutMs - timer.elapsed()));
        const QString hex = line.section(' ', 2);
        // Function code 16 is the frame's eighth byte.
        if (hex.mid(14, 2) != QLatin1String("10"))
            continue;
        if (atMs)
            *atMs = line.section(' ', 1, 1).toLongLong();
        return hex;
    }
    return QString();
}

void ControllerSimulator::run(const QString &command)
{
    m_process.write(command.toLatin1() + '\n');
    waitFor("done " + command.section(' ', 0, 0));
}
