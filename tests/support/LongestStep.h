#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <functional>

// The longest single step of the window's thread (a test's main thread) while the
// station works on its other threads: `begin` itself, then each turn of the event
// loop, until `over` holds or `limitMs` has passed. The pauses between turns, where
// the thread has nothing to do, are not counted; `over` is not either.
inline qint64 longestStepMs(const std::function<void()> &begin, const std::function<bool()> &over, int limitMs)
{
    QElapsedTimer step;
    step.start();
    begin();
    qint64 longest = step.elapsed();
    const QDeadlineTimer deadline(limitMs);
    while (!over() && !deadline.hasExpired()) {
        step.restart();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        longest = std::max(longest, step.elapsed());
        QThread::msleep(2);
    }
    return longest;
}
