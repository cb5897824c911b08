#pragma once

// A thread of its own that runs a function every few milliseconds, whatever the
// main thread is doing, until it is stopped: what the probes of the main thread's
// waits post their events from. Header-only, as every bench/*.cpp is a program of
// its own.

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <functional>
#include <utility>

class TickingThread
{
public:
    explicit TickingThread(const QString &name) { m_thread.setObjectName(name); }
    ~TickingThread() { stop(); }
    TickingThread(const TickingThread &) = delete;
    TickingThread &operator=(const TickingThread &) = delete;

    // `tick` runs on the thread every `everyMs`, from now until stop().
    void start(int everyMs, std::function<void()> tick)
    {
        m_ticker.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_ticker,
            [this, everyMs, tick = std::move(tick)] {
                auto *timer = new QTimer(&m_ticker);
                timer->setTimerType(Qt::PreciseTimer);
                QObject::connect(timer, &QTimer::timeout, &m_ticker, tick);
                timer->start(everyMs);
            },
            Qt::BlockingQueuedConnection);
    }
    // Returns once no tick runs any more; nothing when the thread was never started.
    void stop()
    {
        if (!m_thread.isRunning())
            return;
        QMetaObject::invokeMethod(
            &m_ticker, [this] { qDeleteAll(m_ticker.children()); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

private:
    QThread m_thread;
    QObject m_ticker;
};
