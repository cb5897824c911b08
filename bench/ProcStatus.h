#pragma once

// The process's memory as the kernel counts it, for the benchmarks' memory figures.
// Header-only, as every bench/*.cpp is a program of its own.

#include <QByteArray>
#include <QFile>
#include <QString>

// A field of /proc/self/status in kilobytes ("VmRSS:" now, "VmHWM:" at its peak
// since the last resetPeakResident()), or 0 when it cannot be read.
inline qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Sets the peak resident size to the current one.
inline void resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}
