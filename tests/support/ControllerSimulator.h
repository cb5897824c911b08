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

    // Whether the build made the simulator; tests that need it check in initTestCase.
    static bool isBuilt();

    // 0 when the simulator did not start.
    int port() const { return m_port; }
    // The first line not yet taken that starts with `prefix`, taking it and every
    // line before it; empty after `timeoutMs`. Events of this process run meanwhile.
    QString waitFor(const QString &prefix, int timeoutMs = 10000);
    // The bytes of the next frame the simulator received, as lower-case hex, and
    // the simulator's milliseconds at its arrival.
    QString nextFrame(qint64 *atMs = nullptr);
    // The next register write (function 16) received, and the simulator's
    // milliseconds at its arrival; empty when none came within `timeoutMs`.
    QString nextCommand(qint64 *atMs = nullptr, int timeoutMs = 10000);
    // The register write an energizer-controller link sends for a device, as
    // nextCommand reports it: energizers (and address 0) take block 5, I/O cards
    // block 7 with the relay mask.
    static QString energizerCommandHex(int address, int hvlv, int onoff, int clearAlrm);
    // Runs one script line and waits until the simulator has done it; gives its
    // "done" line.
    QString run(const QString &command);
    // Runs a script line that ends in a status push ("push", "reset") and waits
    // until the station has acknowledged that push: everything the energizer
    // controller sent before it has been read by the link then, and the link's
    // Client::catchUp() publishes it. False when no acknowledgement came.
    bool runAndAwaitAck(const QString &command = QStringLiteral("push"));
    // Lines read so far and not yet taken.
    QStringList pendingLines();
    // Every line taken so far, skipped ones included, in arrival order.
    const QStringList &takenLines() const { return m_taken; }

private:
    void readLines();

    QProcess m_process;
    QStringList m_lines;
    QStringList m_taken;
    int m_port = 0;
};
