/*
 * Answers time queries from the system clocks unless a replacement source is installed. For the
 * wall, monotonic and boot clocks, a setter stores the source under one mutex and then publishes a
 * flag; a reader tests the flag first, so without a source it never takes the lock. The boot id
 * has no flag and takes the lock on each call. The current intervals are a plain shared value
 * outside that lock.
 */
#include "base/diagnostics/Clock.h"

#include <QDeadlineTimer>
#include <QFile>

#include <ctime>

#include <atomic>
#include <mutex>

Clock::Source Clock::s_source;
Clock::MonotonicSource Clock::s_monotonicSource;
Clock::MonotonicSource Clock::s_bootSource;
std::function<QByteArray()> Clock::s_bootIdSource;
Intervals Intervals::s_current;

namespace {
// The controller links read the clock on their own thread: a test's source is
// swapped and read under a lock; the system clock needs none.
std::mutex s_sourceMutex;
// Each flag mirrors whether its source is non-empty. It is only a hint: the source may be emptied
// between the flag test and the lock, so callers test the returned copy again.
std::atomic<bool> s_hasSource{false};
std::atomic<bool> s_hasMonotonicSource{false};
std::atomic<bool> s_hasBootSource{false};

// Returns a copy made under the lock, so the caller runs it unlocked and a concurrent setter
// cannot destroy it mid-call.
Clock::MonotonicSource installedSource(const Clock::MonotonicSource &source, const std::atomic<bool> &present)
{
    if (!present.load(std::memory_order_acquire))
        return {};
    const std::lock_guard<std::mutex> lock(s_sourceMutex);
    return source;
}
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
    if (const MonotonicSource seam = installedSource(s_monotonicSource, s_hasMonotonicSource))
        return seam();
    return QDeadlineTimer::current().deadline();
}

qint64 Clock::bootMsecs()
{
    if (const MonotonicSource seam = installedSource(s_bootSource, s_hasBootSource))
        return seam();
    // Zeroed first, so a failed call yields 0 instead of stack garbage. Whole milliseconds are
    // kept: 12 s and 345678901 ns give 12345.
    timespec reading{};
    ::clock_gettime(CLOCK_BOOTTIME, &reading);
    return qint64(reading.tv_sec) * 1000 + reading.tv_nsec / 1000000;
}

QByteArray Clock::bootId()
{
    {
        const std::lock_guard<std::mutex> lock(s_sourceMutex);
        // Runs with the mutex held, so this source must not call a Clock setter or bootId()
        // itself: the mutex is not recursive.
        if (s_bootIdSource)
            return s_bootIdSource();
    }
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return file.open(QIODevice::ReadOnly) ? file.read(64).trimmed() : QByteArray();
}

void Clock::setBootIdSource(std::function<QByteArray()> source)
{
    const std::lock_guard<std::mutex> lock(s_sourceMutex);
    s_bootIdSource = std::move(source);
}

void Clock::setBootSource(MonotonicSource source)
{
    const std::lock_guard<std::mutex> lock(s_sourceMutex);
    s_bootSource = std::move(source);
    s_hasBootSource.store(bool(s_bootSource), std::memory_order_release);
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
    // A reference to the shared value: a later setCurrent() shows through it.
    return s_current;
}

void Intervals::setCurrent(const Intervals &intervals)
{
    s_current = intervals;
}
