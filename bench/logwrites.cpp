// What storing log rows costs the window's thread: a station that takes 1,000 alarm
// log rows a second (ten every 10 ms, as a start with every site reporting at once
// brings them) into the built database, each batch committed with the durability
// the station runs with (synchronous FULL, a sync of the write-ahead log per
// commit), for a few seconds. The headline is the longest wait of an event posted
// to the window's thread meanwhile (goal at most 0.02 s): the commits and their
// syncs happen on the writer's own thread.

#include "base/alarmlog/AlarmLogStore.h"

#include "PostedEventProbe.h"
#include "StationFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int rowsPerTick = 10;
constexpr int tickMs = 10;
constexpr int seconds = 5;

qint64 storedRows()
{
    QSqlQuery query(QStringLiteral("SELECT COUNT(*) FROM logAlarm"));
    return query.next() ? query.value(0).toLongLong() : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    const LoadedStation::DatabaseProgram program(argc, argv);
    if (!program.isOpen())
        return 1;
    // As the start sets it: a committed log row survives a power cut.
    QSqlQuery(QStringLiteral("PRAGMA synchronous = FULL"));
    const qint64 before = storedRows();
    qint64 taken = 0;
    qint64 longestWaitNs = 0;
    {
        AlarmLogStore alarms;
        PostedEventProbe probe;
        QElapsedTimer running;
        running.start();
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            for (int row = 0; row < rowsPerTick; ++row) {
                alarms.append(QStringLiteral("North"), QStringLiteral("Energizer %1").arg(taken % 32 + 1),
                              QStringLiteral("Fence1 Alarm"), QStringLiteral("Critical"));
                ++taken;
            }
            if (running.elapsed() >= seconds * 1000)
                QCoreApplication::quit();
        });
        ticks.start(tickMs);
        QCoreApplication::exec();
        longestWaitNs = probe.longestWaitNs();
    }
    const qint64 stored = storedRows() - before;
    if (stored != taken) {
        std::fprintf(stderr, "%lld rows taken, %lld stored\n", taken, stored);
        return 1;
    }
    std::printf("%lld alarm log rows taken and stored in %d s (%.0f a second)\n", taken, seconds,
                double(taken) / seconds);
    std::printf("longest posted-event wait while storing them (goal at most 0.02 s): %.4f\n", longestWaitNs / 1e9);
    return 0;
}
