// What a voltage summary costs the operator: the voltage log of 100 sites over 30
// days, sampled as the station samples it (three rows per energizer reading, one
// reading per energizer in each sampling cycle of 261 s, link markers now and then),
// and the summary query of one site over those 30 days, battery and outputs, as
// the summary window runs it. The measured site has all 32 energizers; the other 99
// have 4 each, so the table holds about 13 million rows. Also the share of one
// second the slower of the two summaries costs (goal: at most 0.2). The headline is
// the longest wait of an event posted to the window's thread while the summary
// window's reading runs (both summaries, on the voltage log's reader thread, as the
// window asks for them; goal at most 0.1 s).

#include "base/database/AppDatabase.h"
#include "base/logtables/LogStamp.h"
#include "base/logtables/VoltageLog.h"

#include "PostedEventProbe.h"
#include "StationFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int sites = 100;
constexpr int days = 30;
constexpr int cycleSeconds = 261;
constexpr int measuredSiteEnergizers = 32;
constexpr int otherSiteEnergizers = 4;
constexpr int markerEveryCycles = 500; // a link break now and then
constexpr int rounds = 7;

QString hostOf(int site)
{
    return QStringLiteral("127.0.%1.%2").arg(site / 200).arg(site % 200 + 10);
}

bool exec(const QString &statement)
{
    QSqlQuery query;
    if (query.exec(statement))
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(statement), qPrintable(query.lastError().text()));
    return false;
}

// Time order, as the station writes: every cycle, every site's energizers.
qint64 fill(const QDateTime &start)
{
    // Filling is not what is measured: no journal and no syncs while it runs.
    if (!exec(QStringLiteral("PRAGMA journal_mode = DELETE")) || !exec(QStringLiteral("PRAGMA synchronous = OFF")))
        return -1;
    QSqlDatabase db = QSqlDatabase::database();
    db.transaction();
    QSqlQuery insert;
    insert.prepare(QStringLiteral(
        "INSERT INTO logVoltage (datetime, voltage, sector, energizer_no, orn) VALUES (?, ?, ?, ?, ?)"));
    std::vector<QString> hosts;
    for (int site = 0; site < sites; ++site)
        hosts.push_back(hostOf(site));
    const int cycles = days * 86400 / cycleSeconds;
    qint64 rows = 0;
    const auto add = [&](const QString &stamp, double voltage, int sector, int energizer, const QString &host) {
        insert.addBindValue(stamp);
        insert.addBindValue(voltage);
        insert.addBindValue(sector);
        insert.addBindValue(energizer);
        insert.addBindValue(host);
        ++rows;
        return insert.exec();
    };
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const QString stamp = LogStamp::yearFirst(start.addSecs(qint64(cycle) * cycleSeconds + 230));
        for (int site = 0; site < sites; ++site) {
            const QString &host = hosts[site];
            if ((cycle + site) % markerEveryCycles == 0 && !add(stamp, 0, 0, 0, host))
                return -1;
            const int energizers = site == 0 ? measuredSiteEnergizers : otherSiteEnergizers;
            for (int energizer = 1; energizer <= energizers; ++energizer) {
                const int wobble = (cycle * 7 + energizer * 13 + site) % 40;
                if (!add(stamp, 12.0 + wobble / 20.0, VoltageLog::BatterySector, energizer, host)
                    || !add(stamp, 7000.0 + wobble * 10, 0, energizer, host)
                    || !add(stamp, 6500.0 + wobble * 10, 1, energizer, host)) {
                    std::fprintf(stderr, "cannot fill the table: %s\n", qPrintable(insert.lastError().text()));
                    return -1;
                }
            }
        }
    }
    insert.finish();
    if (!db.commit())
        return -1;
    // Back to how the station runs its database.
    if (!exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !exec(QStringLiteral("PRAGMA synchronous = FULL")))
        return -1;
    return rows;
}

// The median seconds of one summary, after one warm-up run.
double timeSummary(const QDate &from, const QDate &to, VoltageLog::Kind kind, int *resultRows)
{
    std::vector<double> seconds;
    for (int round = 0; round <= rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        *resultRows = VoltageLog::summaries(hostOf(0), from, to, kind).size();
        if (round > 0)
            seconds.push_back(timer.nsecsElapsed() / 1e9);
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

// The longest posted-event wait, in seconds, while both summaries are read as the
// window reads them: off this thread, answered here.
double readingWait(const QDate &from, const QDate &to)
{
    VoltageLog log;
    PostedEventProbe probe;
    int answers = 0;
    QObject receiver;
    for (const VoltageLog::Kind kind : {VoltageLog::Battery, VoltageLog::Outputs}) {
        log.readSummaries(hostOf(0), from, to, kind, &receiver, ConnectionThread::abandonFlag(),
                          [&answers](const QVector<VoltageLog::Summary> &) {
                              if (++answers == 2)
                                  QCoreApplication::quit();
                          });
    }
    QCoreApplication::exec();
    return probe.longestWaitNs() / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!LoadedStation::openBuiltDatabase(dir))
        return 1;
    const QDate today = QDate::currentDate();
    const QDate from = today.addDays(-(days - 1));
    QElapsedTimer fillTimer;
    fillTimer.start();
    const qint64 rows = fill(from.startOfDay());
    if (rows < 0)
        return 1;
    const double fillSeconds = fillTimer.nsecsElapsed() / 1e9;

    int batteryRows = 0;
    int outputRows = 0;
    const double battery = timeSummary(from, today, VoltageLog::Battery, &batteryRows);
    const double outputs = timeSummary(from, today, VoltageLog::Outputs, &outputRows);
    const double wait = readingWait(from, today);
    AppDatabase::close();
    if (batteryRows != measuredSiteEnergizers || outputRows != 2 * measuredSiteEnergizers) {
        std::fprintf(stderr, "summaries of %d and %d rows, %d and %d expected\n", batteryRows, outputRows,
                     measuredSiteEnergizers, 2 * measuredSiteEnergizers);
        return 1;
    }

    const qint64 siteRows = qint64(days) * 86400 / cycleSeconds * measuredSiteEnergizers * 3;
    std::printf("%d sites, %d days: %lld rows in the voltage log (filled in %.0f s); the site summarised holds "
                "about %lld\n",
                sites, days, rows, fillSeconds, siteRows);
    std::printf("battery summary: median %.1f ms; output summary: median %.1f ms\n", battery * 1e3, outputs * 1e3);
    std::printf("share of one second per summary of one site over 30 days (goal at most 0.2): %.4f\n",
                std::max(battery, outputs));
    std::printf("longest posted-event wait while the summary window reads (goal at most 0.1 s): %.4f\n", wait);
    return 0;
}
