#pragma once

// The longest wait of an event posted to the main thread while it works: a thread
// of its own posts a probe every few milliseconds, whatever the main thread is
// doing, and the main thread, handling it, notes how long it waited. A probe posted
// from the main thread itself would be posted only once the main thread got
// round to its timer, and would miss the waits of work done without a break.
// Header-only, as every bench/*.cpp is a program of its own.

#include "TickingThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>

#include <algorithm>

class PostedEventProbe
{
public:
    explicit PostedEventProbe(int everyMs = 5) { m_poster.start(everyMs, [this] { post(); }); }
    ~PostedEventProbe()
    {
        m_poster.stop();
        // Probes still queued for the main thread must not reach a dead probe.
        QCoreApplication::removePostedEvents(&m_receiver);
    }
    PostedEventProbe(const PostedEventProbe &) = delete;
    PostedEventProbe &operator=(const PostedEventProbe &) = delete;

    // The longest wait since the probe began, or since the last reset, in nanoseconds.
    qint64 longestWaitNs() const { return m_longest; }
    void reset() { m_longest = 0; }

private:
    void post()
    {
        QElapsedTimer posted;
        posted.start();
        QMetaObject::invokeMethod(
            &m_receiver, [this, posted] { m_longest = std::max(m_longest, posted.nsecsElapsed()); },
            Qt::QueuedConnection);
    }

    TickingThread m_poster{QStringLiteral("Probe")};
    QObject m_receiver; // lives on the main thread
    qint64 m_longest = 0;
};
