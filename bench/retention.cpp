// What the nightly clean-up costs the window's thread at the largest log: over
// 10,000,000 alarm rows spread evenly over 31 days, 30 days kept, the night's
// clean-up removes the oldest day (about 322,600 rows), witnessed as old by the
// station's own count, while the window's thread stores an alarm row every 100 ms
// as the station does. Printed: the longest wait of an event posted to the window's
// thread during ten seconds of those alarms alone, for comparison; the seconds until
// the rows are gone and, last, the longest posted-event wait meanwhile (goal at most
// 0.1 s). The database is made once under the build folder (bench-retention-10m/)
// by the database itself, and copied for each run, which changes it.

#include "base/alarmlog/AlarmLogStore.h"
#include "base/database/AppDatabase.h"
#include "base/diagnostics/Clock.h"
#include "base/files/AppPaths.h"
#include "base/logtables/LogRetention.h"
#include "base/settings/Configuration.h"

#include "KeptAlarmRows.h"
#include "PostedEventProbe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

constexpr qint64 rows = 10'000'000;
constexpr int spanDays = 31;
constexpr int keepDays = 30;
const QDateTime firstRow(QDate(2026, 2, 1), QTime(0, 0));
// A day after the last row: the rows of the first day are more than 31 days old.
const QDateTime cleanUpAt = firstRow.addDays(spanDays + 1);
constexpr qint64 msecsPerDay = qint64(24) * 60 * 60 * 1000;
constexpr qint64 aloneMs = 10000;

bool runAll(QSqlQuery &query, const QStringList &statements)
{
    for (const QString &statement : statements) {
        if (!query.exec(statement)) {
            std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
            return false;
        }
    }
    return true;
}

// The station has counted 31 days since it recorded every key of the copy.
bool witnessEveryRow()
{
    QSqlQuery query;
    return runAll(query, {QStringLiteral("DELETE FROM retentionMarks"), QStringLiteral("DELETE FROM retentionClock"),
                          QStringLiteral("INSERT INTO retentionMarks (log, counted, highestKey) "
                                         "SELECT 'logAlarm', 0, max(\"key\") FROM logAlarm"),
                          QStringLiteral("INSERT INTO retentionClock (id, bootId, bootMs, counted) VALUES (1, '%1', "
                                         "%2, %3)")
                              .arg(QString::fromLatin1(Clock::bootId()))
                              .arg(Clock::bootMsecs())
                              .arg((spanDays + 1) * msecsPerDay)});
}

qint64 count(const QString &statement)
{
    QSqlQuery query(statement);
    return query.next() ? query.value(0).toLongLong() : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString kept = KeptAlarmRows::database(QStringLiteral("bench-retention-10m"), rows, firstRow,
                                                 qint64(spanDays) * 24 * 3600);
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("velkor.db"));
    if (kept.isEmpty() || !QFile::copy(kept, database)) {
        std::fprintf(stderr, "no database of %lld rows\n", rows);
        return 1;
    }
    AppPaths::setAppDir(dir.path());
    if (const QString problem = AppDatabase::open(database); !problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }
    Clock::setSource([] { return cleanUpAt; });
    if (!witnessEveryRow())
        return 1;
    const qint64 before = count(QStringLiteral("SELECT count(*) FROM logAlarm"));

    VelkorPalisor::Configuration configuration;
    configuration.alKeepDays = configuration.ulKeepDays = configuration.vlKeepDays = keepDays;
    configuration.alLastClear = cleanUpAt.date().addDays(-keepDays);
    configuration.ulLastClear = configuration.vlLastClear = cleanUpAt.date();
    double seconds = 0;
    qint64 waitNs = 0;
    qint64 aloneWaitNs = 0;
    {
        AlarmLogStore store;
        QTimer alarms;
        QObject::connect(&alarms, &QTimer::timeout, &store, [&store] {
            store.append(QStringLiteral("Site 1"), QStringLiteral("Energ1"), QStringLiteral("Fence alarm"),
                         QStringLiteral("Critical"));
        });
        LogRetention retention;
        bool finished = false;
        QObject::connect(&retention, &LogRetention::passFinished, [&finished] { finished = true; });
        PostedEventProbe probe;
        alarms.start(100);
        // The alarms alone first: what the station's own commits cost the window.
        QElapsedTimer took;
        took.start();
        while (took.elapsed() < aloneMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        aloneWaitNs = probe.longestWaitNs();
        probe.reset();
        took.restart();
        retention.afterTimer();
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        seconds = took.nsecsElapsed() / 1e9;
        waitNs = probe.longestWaitNs();
    }
    const qint64 after = count(QStringLiteral("SELECT count(*) FROM logAlarm WHERE \"key\" <= %1").arg(rows));
    AppDatabase::close();
    if (configuration.alLastClear != cleanUpAt.date() || after >= before) {
        std::fprintf(stderr, "the clean-up did not run (%lld rows before, %lld after)\n", before, after);
        return 1;
    }
    std::printf("%lld of %lld alarm rows removed, %d days kept\n", before - after, before, keepDays);
    std::printf("longest posted-event wait with the alarms alone, seconds: %.3f\n", aloneWaitNs / 1e9);
    std::printf("seconds until the night's rows are gone: %.2f\n", seconds);
    std::printf("longest posted-event wait while they go, seconds (goal at most 0.1): %.3f\n", waitNs / 1e9);
    return 0;
}
