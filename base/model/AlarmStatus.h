#pragma once

// Alarm levels. OK to Tamper can be assigned to alarm conditions; Off and OffLine
// are set by the station itself. Where several conditions hold, the higher level
// wins.
namespace AlarmStatus {
enum Level : int {
    OK = 0,
    Warning = 1,
    Critical = 2,
    Failure = 3,
    Tamper = 4,
    Off = 7,
    OffLine = 8,
};
} // namespace AlarmStatus
