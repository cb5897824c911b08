#pragma once

#include <QByteArray>
#include <QDateTime>
#include <functional>

// The station's clocks and its long intervals. Production reads the system
// clocks and uses the intervals below; tests install their own clocks and shrink
// the intervals so that reconnects, heartbeats and retention run in milliseconds.
//
// The wall clock stamps rows and follows the calendar; it jumps when the system
// time is set (NTP, the station's own time setting). Limits and time-outs are
// measured on the monotonic clock, which only moves forward and stops while the
// machine sleeps; the boot clock moves forward too and counts the sleep as well.
class Clock
{
public:
    using Source = std::function<QDateTime()>;
    using MonotonicSource = std::function<qint64()>;

    static QDateTime now();
    // The same clock in milliseconds since the epoch: no local-time conversion,
    // for code that asks many times a second.
    static qint64 msecsSinceEpoch();
    static QDate today() { return now().date(); }
    // Milliseconds on the monotonic clock, from an arbitrary start: only
    // differences of two readings mean anything.
    static qint64 monotonicMsecs();
    // Milliseconds on a clock that only moves forward and runs on while the machine
    // is suspended (CLOCK_BOOTTIME), from an arbitrary start.
    static qint64 bootMsecs();
    // Which boot of the machine the boot clock counts from: a reading of bootMsecs()
    // compares with another only under the same id. Empty when the system does not say.
    static QByteArray bootId();

    // Tests only: an empty source returns to the system clock.
    static void setSource(Source source);
    // Tests only: a monotonic clock of their own, which they may move apart from
    // the wall clock; an empty source returns to the system's.
    static void setMonotonicSource(MonotonicSource source);
    // Tests only: a boot clock of their own; an empty source returns to the system's.
    static void setBootSource(MonotonicSource source);
    // Tests only: the id of the boot they pretend to run in; an empty source returns
    // to the system's.
    static void setBootIdSource(std::function<QByteArray()> source);

private:
    static Source source();
    static Source s_source;
    static MonotonicSource s_monotonicSource;
    static MonotonicSource s_bootSource;
    static std::function<QByteArray()> s_bootIdSource;
};

struct Intervals
{
    int heartbeatCheckMs = 10000;   // how often a link looks for its last sign of life
    int reconnectMs = 30000;        // pause between connection attempts
    int pollStartMs = 500;          // delay before a register sweep starts
    int pollReplyTimeoutMs = 3000;  // a sweep's request unanswered this long: the link is dead
    int pollRetryMs = 1000;         // first pause before reopening such a link; doubles up to reconnectMs
    int partialFrameMs = 1000;      // a frame not complete this long after its first byte is dropped
    int clearAlarmPaceMs = 400;     // pace of a site-wide clear-alarm sweep
    int autoSaveMs = 30000;         // auto-save of a changed workspace in design mode
    int schedulerTickMs = 1000;     // the scheduler's one-second clock
    int voltageWindowMinSecs = 200; // voltage log sampling window
    int voltageWindowMaxSecs = 260;
    int mailWaitMs = 30000;         // each of an e-mail's connect, login and send waits
    int mailRetryPauseMs = 10000;   // pause after a failed e-mail attempt
    int telemetrySaveMs = 2000;     // the telemetry collector writes its summaries this often
    int logRetryMs = 1000;          // pause before log rows the database refused are offered again
    int logLockWaitMs = 10000;      // log rows wait for another connection's write this long, then go to disk too
    int databaseCheckMs = 3000;     // how often the database file is checked to be the one opened
    int folderLockCheckMs = 3000;   // how often the station folder's lock file is checked to be the one held

    static const Intervals &current();
    // Tests only.
    static void setCurrent(const Intervals &intervals);

private:
    static Intervals s_current;
};
