#pragma once

// The median time of an operation run several times, which a stray pause of the
// machine moves less than a mean. Header-only, as every bench/*.cpp is a program of
// its own.

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <vector>

// The median of `runs` runs of `operation`, in milliseconds.
inline double medianMs(int runs, const std::function<void()> &operation)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        operation();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
