#pragma once

// How long an event posted now waits before the main thread handles it: what an
// operator's click would wait. Header-only, as every bench/*.cpp is a program of
// its own.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

// Posts an event and runs the event loop until it is handled; its wait in
// nanoseconds.
inline qint64 postedEventWait()
{
    QElapsedTimer waiting;
    waiting.start();
    bool handled = false;
    QTimer::singleShot(0, QCoreApplication::instance(), [&handled] { handled = true; });
    while (!handled)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return waiting.nsecsElapsed();
}
