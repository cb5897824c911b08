#pragma once

// A benchmark's checks: the first that fails stops the benchmark, naming the check
// and what it saw, so that no figure is printed for what was not measured and the
// program exits non-zero. Header-only, as every bench/*.cpp is a program of its own.

#include <QString>

#include <cstdio>
#include <utility>

// Whether `holds`; when not, says "check failed: <what> (<seen>)" on standard
// output, where the figures go.
inline bool check(bool holds, const char *what, const QString &seen = QString())
{
    if (holds)
        return true;
    if (seen.isEmpty())
        std::printf("check failed: %s\n", what);
    else
        std::printf("check failed: %s (%s)\n", what, qPrintable(seen));
    std::fflush(stdout);
    return false;
}

// A check that failed deep in a benchmark's steps: thrown by require(), it unwinds
// what the steps built, and runChecked() says it.
struct CheckFailed
{
    const char *what;
    QString seen;
};

inline void require(bool holds, const char *what, const QString &seen = QString())
{
    if (!holds)
        throw CheckFailed{what, seen};
}

// The benchmark's exit status: `run`'s, or 1 once a check it required failed.
template <typename Run>
int runChecked(Run &&run)
{
    try {
        return std::forward<Run>(run)();
    } catch (const CheckFailed &failed) {
        check(false, failed.what, failed.seen);
        return 1;
    }
}
