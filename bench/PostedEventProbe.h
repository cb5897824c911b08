#pragma once

// The longest wait of an event posted to the main thread while it works: a thread
// of its own posts a probe every few milliseconds, whatever the main thread is
// doing, and the main thread, handling it, notes how long it waited. A probe posted
// from the main thread itself would be posted only once the main thread got
// round to its timer, and would miss the waits of work done without a break.
// Header-only, as every bench/*.cpp is a program of its own.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>

class PostedEventProbe
{
public:
    explicit PostedEventProbe(int everyMs = 5)
    {
        m_poster.moveToThread(&m_thread);
        m_thread.setObjectName(QStringLiteral("Probe"));
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_poster,
            [this, everyMs] {
                auto *timer = new QTimer(&m_poster);
                timer->setTimerType(Qt::PreciseTimer);
                QObject::connect(timer, &QTimer::timeout, &m_poster, [this] { post(); });
                timer->start(everyMs);
            },
            Qt::BlockingQueuedConnection);
    }
    ~PostedEventProbe()
    {
        QMetaObject::invokeMethod(
            &m_poster, [this] { qDeleteAll(m_poster.children()); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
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

    QThread m_thread;
    QObject m_poster;
    QObject m_receiver; // lives on the main thread
    qint64 m_longest = 0;
};
