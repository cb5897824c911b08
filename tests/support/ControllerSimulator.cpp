#include "ControllerSimulator.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

ControllerSimulator::ControllerSimulator(const QStringList &arguments)
{
    m_process.setProgram(TestSupport::toolPath(QStringLiteral("velkor-controller-sim")));
    m_process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments);
    m_process.start();
    if (m_process.waitForStarted(5000))
        m_port = waitFor(QStringLiteral("listening ")).section(QLatin1Char(' '), 1).toInt();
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

QString ControllerSimulator::waitFor(const QString &prefix)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        for (int i = 0; i < m_lines.size(); ++i) {
            if (m_lines.at(i).startsWith(prefix)) {
                const QString line = m_lines.at(i);
                m_lines.erase(m_lines.begin(), m_lines.begin() + i + 1);
                return line;
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        m_process.waitForReadyRead(10);
        readLines();
        if (m_process.state() == QProcess::NotRunning && !m_process.canReadLine())
            break;
    }
    return QString();
}

QString ControllerSimulator::nextFrame()
{
    return waitFor(QStringLiteral("recv ")).section(QLatin1Char(' '), 2);
}

void ControllerSimulator::run(const QString &command)
{
    m_process.write(command.toLatin1() + '\n');
    waitFor(QStringLiteral("done ") + command.section(QLatin1Char(' '), 0, 0));
}

QStringList ControllerSimulator::pendingLines()
{
    readLines();
    return m_lines;
}
