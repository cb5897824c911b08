#pragma once

#include <QProcess>
#include <QStringList>

// The controller simulator (tools/controllersim) as a real peer on 127.0.0.1,
// started on a free port and driven by script lines. Every frame it receives is
// one "recv <ms> <hex>" line of its output.
class ControllerSimulator
{
public:
    explicit ControllerSimulator(const QStringList &arguments);
    ~ControllerSimulator();
    ControllerSimulator(const ControllerSimulator &) = delete;
    ControllerSimulator &operator=(const ControllerSimulator &) = delete;

    // The first not yet taken line starting with `prefix`, taking it and every
    // line before it; empty after `timeoutMs`.
    QString waitFor(const QString &prefix, int timeoutMs = 10000);
    // The next frame received, as lower-case hex; empty when none came.
    QString nextFrame(int timeoutMs = 10000);
    // The next register write (function 16) received, and the simulator's
    // milliseconds at its arrival.
    QString nextCommand(qint64 *atMs = nullptr, int timeoutMs = 10000);
    // Runs a script line and waits until the simulator has run it.
    void run(const QString &command);

    int port = 0;
    QStringList taken;

private:
    QProcess m_process;
    QStringList m_lines;
};
