#pragma once

#include <QProcess>
#include <QStringList>

// The controller simulator (tools/controllersim) as a real peer on 127.0.0.1, on a
// free port, driven by script lines and read line by line.
class ControllerSimulator
{
public:
    explicit ControllerSimulator(const QStringList &arguments);
    ~ControllerSimulator();
    ControllerSimulator(const ControllerSimulator &) = delete;
    ControllerSimulator &operator=(const ControllerSimulator &) = delete;

    // 0 when the simulator did not start.
    int port() const { return m_port; }
    // The first line not yet taken that starts with `prefix`, taking it and every
    // line before it; empty after 10 s. Events of this process run meanwhile.
    QString waitFor(const QString &prefix);
    // The bytes of the next frame the simulator received, as lower-case hex.
    QString nextFrame();
    // Runs one script line and waits until the simulator has done it.
    void run(const QString &command);
    // Lines read so far and not yet taken.
    QStringList pendingLines();

private:
    void readLines();

    QProcess m_process;
    QStringList m_lines;
    int m_port = 0;
};
