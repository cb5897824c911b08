/*
 * Gives the wall clock, a monotonic clock and the current intervals, each replaceable at run time.
 * The clock setters store a function under the mutex and then update an atomic flag; the readers
 * test that flag first, so they take the lock only while a function is installed.
 */
#include "base/services/Clock.h"

#include <QDeadlineTimer>

#include <atomic>
#include <mutex>

Clock::Source Clock::s_source;
Clock::MonotonicSource Clock::s_monotonicSource;
Intervals Intervals::s_current;

namespace {
// The controller links read the clock on their own thread: a test's source is
// swapped and read under a lock; the system clock needs none.
std::mutex s_sourceMutex;
std::atomic<bool> s_hasSource{false};
std::atomic<bool> s_hasMonotonicSource{false};
} // namespace

Clock::Source Clock::source()
{
    if (!s_hasSource.load(std::memory_order_acquire))
        return {};
    const std::lock_guard<std::mutex> lock(s_sourceMutex);
    return s_source;
}

QDateTime Clock::now()
{
    const Source installed = source();
    // The copy is called after the lock is released, so a source may itself read the clock. It can
    // be empty even after the flag was seen set, when the source is removed in between.
    return installed ? installed() : QDateTime::currentDateTime();
}

qint64 Clock::msecsSinceEpoch()
{
    if (!s_hasSource.load(std::memory_order_acquire))
        return QDateTime::currentMSecsSinceEpoch();
    const Source installed = source();
    return installed ? installed().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
}

qint64 Clock::monotonicMsecs()
{
    if (s_hasMonotonicSource.load(std::memory_order_acquire)) {
        MonotonicSource installed;
        {
            const std::lock_guard<std::mutex> lock(s_sourceMutex);
            installed = s_monotonicSource;
        }
        if (installed)
            return installed();
    }
    // Milliseconds from an arbitrary start, unmoved by changes of the system time: only the
    // difference between two readings means anything.
    return QDeadlineTimer::current().deadline();
}

void Clock::setMonotonicSource(MonotonicSource source)
{
    const std::lock_guard<std::mutex> lock(s_sourceMutex);
    s_monotonicSource = std::move(source);
    s_hasMonotonicSource.store(bool(s_monotonicSource), std::memory_order_release);
}

void Clock::setSource(Source source)
{
    const std::lock_guard<std::mutex> lock(s_sourceMutex);
    s_source = std::move(source);
    s_hasSource.store(bool(s_source), std::memory_order_release);
}

const Intervals &Intervals::current()
{
    return s_current;
}

void Intervals::setCurrent(const Intervals &intervals)
{
    s_current = intervals;
}
