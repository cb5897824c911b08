#pragma once

// A benchmark's checks: the first that fails stops the benchmark, naming the check
// and what it saw, so that no figure is printed for what was not measured and the
// program exits non-zero. Header-only, as every bench/*.cpp is a program of its own.

#include <QString>

#include <cstdio>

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
