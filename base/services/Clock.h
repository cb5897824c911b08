#pragma once

#include <QDateTime>
#include <functional>

// The station's wall clock and its long intervals. Production reads the system
// clock and uses the intervals below; tests install their own clock and shrink the
// intervals so that reconnects, heartbeats and retention run in milliseconds.
class Clock
{
public:
    using Source = std::function<QDateTime()>;

    static QDateTime now();
    // The same clock in milliseconds since the epoch: no local-time conversion,
    // for code that asks many times a second.
    static qint64 msecsSinceEpoch();
    static QDate today() { return now().date(); }

    // Tests only: an empty source returns to the system clock.
    static void setSource(Source source);

private:
    static Source source();
    static Source s_source;
};

struct Intervals
{
    int heartbeatCheckMs = 10000;   // a link without traffic for this long is dead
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

    static const Intervals &current();
    // Tests only.
    static void setCurrent(const Intervals &intervals);

private:
    static Intervals s_current;
};
