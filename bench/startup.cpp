// How long the station takes from its start to the login page when its logs are
// full: the start-up sequence of the program (text log, application database and
// its upkeep, login page) on a database holding 13 million voltage-log rows and a
// million alarm-log rows, against the same start on the installed database with
// empty logs. The full database is made once, in one transaction, and kept under
// the build folder (bench-startup/); a start never changes it.
//
// First, the main window after a login on a station whose alarm log holds 10
// million rows of the last thirty days (all in the alarm panel's default window):
// seconds from the login accepted until the window is shown (goal <= 1), until the
// panel shows its first page, and until its rows are counted. That database is
// made in one transaction under the build folder (bench-window/) and removed
// afterwards.
//
// Then a start on a station kept from before the alarm log's indexes (10 million
// rows of thirty days and the index by the bare site of old, made once under the
// build folder, bench-noindex/, and kept; each start on a copy): seconds to the
// login page (goal <= 2), from an Exit asked for while the panel reads its first
// page (without the indexes, a long read; their build runs too) until the station
// has ended (goal <= 2), and from an Exit once the indexes are built (goal <= 2). And a start on a database left 40 %
// free pages by a large clean-up (6 million alarm rows kept, made afresh under the
// build folder, bench-mostlyfree/, and removed): seconds to the login page of the
// slowest of three starts (goal <= 2), then from a login until the file is
// compacted off the window's thread and the longest posted-event wait meanwhile.
//
// Then scripts/run.sh on a built tree, as an operator starts the station: the script
// with --prepare (its checks, the build found up to date, the station folder laid
// out) timed as the child process it is, then the program's start sequence on the
// folder it laid out, to the login page, in this process; the median of three each
// (goal: in all at most 5 s). A tree that lacks a program the script starts has it
// built first, untimed.
//
// Prints the window's figures, the median seconds of both starts, and last the
// headline: the full start as a multiple of the empty one (goal <= 1.5).
// "bench_startup window" measures the window only, "bench_startup noindex" the
// starts without indexes and on the mostly free database only, "bench_startup run"
// the run script only.

#include "LoadedStation.h"
#include "PostedEventProbe.h"

#include "base/alarmlog/AlarmLogModel.h"
#include "base/database/DatabaseUpkeep.h"
#include "base/database/LogIndexBuilder.h"
#include "base/logtables/LogStamp.h"
#include "gui/app/MainWindow.h"
#include "gui/logs/AlarmLogWidget.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kVoltageRows = 13'000'000;
constexpr qint64 kAlarmRows = 1'000'000;
constexpr int kRounds = 5;
constexpr double kGoal = 1.5;
constexpr qint64 kManyAlarmRows = 10'000'000;
constexpr double kWindowGoal = 1.0;
constexpr int kWindowRounds = 3;
constexpr int kRunRounds = 3;
constexpr double kRunGoal = 5.0;
const QString kConnection = QStringLiteral("fill");

bool exec(QSqlQuery &query, const QString &statement)
{
    if (query.exec(statement))
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(statement), qPrintable(query.lastError().text()));
    return false;
}

// Fills the database at `path` in one transaction through `insert`, the indexes of
// `tables` dropped meanwhile and made again after the rows, in one sorted pass each.
// `remakeIndexes` false leaves them out, as a database kept from before them.
bool fillDatabase(const QString &path, const QString &tables, const std::function<bool(QSqlDatabase &)> &insert,
                  bool remakeIndexes = true)
{
    bool filled = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
        db.setDatabaseName(path);
        if (!db.open())
            return false;
        QSqlQuery query(db);
        // Filling is not what is measured: no journal and no syncs while it runs.
        if (!exec(query, QStringLiteral("PRAGMA journal_mode = OFF")) ||
            !exec(query, QStringLiteral("PRAGMA synchronous = OFF")) ||
            !exec(query, QStringLiteral("PRAGMA cache_size = -262144")))
            return false;
        QStringList indexes;
        if (!exec(query, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                                        "AND tbl_name IN (%1)").arg(tables)))
            return false;
        QStringList names;
        while (query.next()) {
            names << query.value(0).toString();
            indexes << query.value(1).toString();
        }
        for (const QString &name : qAsConst(names))
            if (!exec(query, QStringLiteral("DROP INDEX \"%1\"").arg(name)))
                return false;
        if (!db.transaction())
            return false;
        filled = insert(db) && db.commit();
        for (const QString &index : qAsConst(indexes))
            filled = filled && (!remakeIndexes || exec(query, index));
        filled = filled && exec(query, QStringLiteral("PRAGMA journal_mode = WAL"));
    }
    QSqlDatabase::removeDatabase(kConnection);
    return filled;
}

// 100 sites of 32 energizers sampled as the station samples (three rows per
// energizer reading), and alarm rows of those sites, in time order.
bool fill(const QString &path)
{
    return fillDatabase(path, QStringLiteral("'logVoltage', 'logAlarm'"), [](QSqlDatabase &db) {
        QSqlQuery voltage(db);
        voltage.prepare(QStringLiteral(
            "INSERT INTO logVoltage (datetime, voltage, sector, energizer_no, orn) VALUES (?, ?, ?, ?, ?)"));
        QSqlQuery alarm(db);
        alarm.prepare(QStringLiteral("INSERT INTO logAlarm (datetime, site, source, reason, info) VALUES (?, ?, ?, ?, ?)"));
        const QDateTime start(QDate(2026, 2, 1), QTime(0, 0));
        qint64 rows = 0;
        qint64 alarms = 0;
        for (qint64 reading = 0; rows < kVoltageRows; ++reading) {
            const int site = int(reading % 100);
            const int energizer = int(reading / 100 % 32) + 1;
            const QDateTime at = start.addSecs(reading / 3200 * 261 + 230);
            const QString stamp = LogStamp::yearFirst(at);
            const QString host = QStringLiteral("127.0.0.%1").arg(site + 10);
            for (int sector = -1; sector <= 1 && rows < kVoltageRows; ++sector, ++rows) {
                voltage.addBindValue(stamp);
                voltage.addBindValue(sector < 0 ? 12.5 : 7000.0 + double(reading % 40) * 10);
                voltage.addBindValue(sector);
                voltage.addBindValue(energizer);
                voltage.addBindValue(host);
                if (!voltage.exec())
                    return false;
            }
            if (reading % 4 == 0 && alarms++ < kAlarmRows) {
                alarm.addBindValue(LogStamp::dayFirst(at));
                alarm.addBindValue(QStringLiteral("Site %1").arg(site + 1));
                alarm.addBindValue(QStringLiteral("Energ%1").arg(energizer));
                alarm.addBindValue(QStringLiteral("Fence alarm"));
                alarm.addBindValue(QStringLiteral("Critical"));
                if (!alarm.exec())
                    return false;
            }
        }
        return true;
    });
}

// `rows` alarm rows spread evenly over the thirty days before `now`, oldest first.
bool fillAlarms(const QString &path, qint64 rows, const QDateTime &now, bool indexed = true)
{
    return fillDatabase(path, QStringLiteral("'logAlarm'"), [&](QSqlDatabase &db) {
        QSqlQuery alarm(db);
        alarm.prepare(QStringLiteral("INSERT INTO logAlarm (datetime, site, source, reason, info) VALUES (?, ?, ?, ?, ?)"));
        const QDateTime start = now.addDays(-30);
        const qint64 span = start.secsTo(now);
        QStringList sites, sources;
        for (int site = 1; site <= 100; ++site)
            sites << QStringLiteral("Site %1").arg(site);
        for (int energizer = 1; energizer <= 32; ++energizer)
            sources << QStringLiteral("Energ%1").arg(energizer);
        const QString reason = QStringLiteral("Fence alarm");
        const QStringList infos{QStringLiteral("Critical"), QStringLiteral("Warning"), QStringLiteral("OK")};
        qint64 stampSecond = -1;
        QString stamp;
        for (qint64 row = 0; row < rows; ++row) {
            // Rows of the same second share its stamp, made once.
            const qint64 second = row * span / rows;
            if (second != stampSecond) {
                stampSecond = second;
                stamp = LogStamp::dayFirst(start.addSecs(second));
            }
            alarm.addBindValue(stamp);
            alarm.addBindValue(sites.at(int(row % 100)));
            alarm.addBindValue(sources.at(int(row / 100 % 32)));
            alarm.addBindValue(reason);
            alarm.addBindValue(infos.at(int(row % 3)));
            if (!alarm.exec())
                return false;
        }
        return true;
    }, indexed);
}

bool copyBuilt(const QString &name, const QString &folder)
{
    const QString target = QDir(folder).filePath(name);
    QFile::remove(target);
    return !LoadedStation::builtFile(name).isEmpty() && QFile::copy(LoadedStation::builtFile(name), target);
}

// The folder `name` beside the build's programs with `builtFiles` and a velkor.db
// that `fill` makes from the built one; one made by an earlier run is kept unless
// `afresh`. Empty on failure.
QString stationFolder(const QString &name, const QStringList &builtFiles, bool afresh,
                      const std::function<bool(const QString &database)> &fill)
{
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../") + name);
    const QString database = QDir(folder).filePath(QStringLiteral("velkor.db"));
    if (afresh)
        QDir(folder).removeRecursively();
    else if (QFileInfo::exists(database))
        return folder;
    QDir().mkpath(folder);
    // Filled aside and renamed: a run stopped half way leaves no database to keep.
    const QString building = database + QStringLiteral(".new");
    QFile::remove(building);
    for (const QString &file : builtFiles) {
        if (!copyBuilt(file, folder))
            return QString();
    }
    if (!QFile::copy(LoadedStation::builtFile("velkor.db"), building) || !fill(building) ||
        !QFile::rename(building, database))
        return QString();
    return folder;
}

// The folder of the full station, made when missing.
QString fullStation()
{
    return stationFolder(QStringLiteral("bench-startup"), {QStringLiteral("AppLog.db")}, false,
                         [](const QString &database) {
                             std::fprintf(stderr, "making a database of %lld voltage and %lld alarm rows (once)\n",
                                          kVoltageRows, kAlarmRows);
                             return fill(database);
                         });
}

// Seconds from the start until the login page is asked for.
double startSeconds(const QString &folder)
{
    AppPaths::setAppDir(folder);
    QElapsedTimer timer;
    double seconds = -1;
    Startup startup;
    startup.login = [&](QString &) {
        seconds = timer.nsecsElapsed() / 1e9;
        return false;
    };
    timer.start();
    startup.run();
    return seconds;
}

// The folder of a station whose alarm log holds kManyAlarmRows rows of the thirty
// days before `now`, made afresh; empty on failure.
QString manyAlarmsStation(const QDateTime &now)
{
    return stationFolder(QStringLiteral("bench-window"), {QStringLiteral("AppLog.db"), QStringLiteral("DefaultParams.xml")},
                         true, [&now](const QString &database) {
                             std::fprintf(stderr, "making a database of %lld alarm rows\n", kManyAlarmRows);
                             return fillAlarms(database, kManyAlarmRows, now);
                         });
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Adds the index an earlier version ordered the alarm log by: by the bare site.
bool addOldSiteIndex(const QString &path)
{
    bool added = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
        db.setDatabaseName(path);
        QSqlQuery query(db);
        added = db.open() && exec(query, QStringLiteral("CREATE INDEX logAlarm_site ON logAlarm (site)"))
                && exec(query, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    QSqlDatabase::removeDatabase(kConnection);
    return added;
}

// The folder of a station kept from an earlier version: kManyAlarmRows rows of the
// thirty days before its making, without the indexes of later versions, with the
// index by the bare site of old. Made once under the build folder (bench-noindex/)
// and kept; each start runs on a copy of it (bench-noindex-run/), as a start that
// reaches the main window removes the old index.
QString noIndexStation()
{
    return stationFolder(QStringLiteral("bench-noindex"), {QStringLiteral("AppLog.db"), QStringLiteral("DefaultParams.xml")},
                         false, [](const QString &database) {
                             std::fprintf(stderr, "making a database of %lld alarm rows without their indexes (once)\n",
                                          kManyAlarmRows);
                             return fillAlarms(database, kManyAlarmRows, QDateTime::currentDateTime(), false)
                                    && addOldSiteIndex(database);
                         });
}

// A copy of the kept station `folder` to start on (bench-noindex-run/); empty on failure.
QString runCopy(const QString &folder)
{
    const QString run = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bench-noindex-run"));
    QDir(run).removeRecursively();
    QDir().mkpath(run);
    for (const QString &file : QDir(folder).entryList(QDir::Files)) {
        if (!QFile::copy(QDir(folder).filePath(file), QDir(run).filePath(file)))
            return QString();
    }
    return run;
}

// Removes the oldest `rows` alarm rows of the database at `path`, as a large
// clean-up does, leaving their pages free.
bool removeOldestAlarms(const QString &path, qint64 rows)
{
    bool removed = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            removed = exec(query, QStringLiteral("PRAGMA journal_mode = OFF"))
                      && exec(query, QStringLiteral("DELETE FROM logAlarm WHERE key <= %1").arg(rows))
                      && exec(query, QStringLiteral("PRAGMA journal_mode = WAL"));
        }
    }
    QSqlDatabase::removeDatabase(kConnection);
    return removed;
}

// The folder of a station whose database is mostly free pages after a large
// clean-up: kManyAlarmRows alarm rows with their indexes, the oldest 40 % of them
// removed. Made afresh under the build folder (bench-mostlyfree/), as a start may
// compact it; empty on failure.
QString mostlyFreeStation()
{
    return stationFolder(QStringLiteral("bench-mostlyfree"),
                         {QStringLiteral("AppLog.db"), QStringLiteral("DefaultParams.xml")}, true,
                         [](const QString &database) {
                             std::fprintf(stderr, "making a database of %lld alarm rows, then removing 40 %% of them\n",
                                          kManyAlarmRows);
                             return fillAlarms(database, kManyAlarmRows, QDateTime::currentDateTime())
                                    && removeOldestAlarms(database, kManyAlarmRows * 4 / 10);
                         });
}

struct Compaction
{
    double seconds = -1;
    double longestWait = -1;
};

// From the login on the mostly free database until it is compacted (off the
// window's thread, once no index is missing): seconds, and the longest wait of an
// event posted to the window meanwhile. Negative seconds when it was not compacted.
Compaction compactedAfterLogin(const QString &folder)
{
    AppPaths::setAppDir(folder);
    QElapsedTimer timer;
    Compaction compaction;
    std::unique_ptr<PostedEventProbe> probe;
    Startup startup;
    startup.login = [&](QString &userName) {
        userName = QStringLiteral("bench");
        timer.start();
        probe = std::make_unique<PostedEventProbe>();
        return true;
    };
    startup.createMainWindow = [&](const SettingsFile &settingsFile) -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<MainWindow>(settingsFile);
        // The window may start the compaction while it is made: the file is looked at
        // instead, a few reads of its header.
        auto *look = new QTimer(window.get());
        QObject::connect(look, &QTimer::timeout, [&] {
            if (DatabaseUpkeep::compactionDue(QSqlDatabase::database()))
                return;
            compaction.seconds = timer.nsecsElapsed() / 1e9;
            compaction.longestWait = probe->longestWaitNs() / 1e9;
            QCoreApplication::exit(0);
        });
        look->start(50);
        // A compaction that never ends ends the round.
        QTimer::singleShot(600000, window.get(), [] { QCoreApplication::exit(1); });
        return window;
    };
    startup.run();
    return compaction;
}

// The slowest of a few starts on a mostly free database until the login page
// (the first would compact it if the start did), then its compaction after a
// login; false on failure.
bool measureMostlyFree(QTextStream &out)
{
    const QString folder = mostlyFreeStation();
    if (folder.isEmpty()) {
        std::fprintf(stderr, "cannot make the mostly free database\n");
        QDir(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bench-mostlyfree")))
            .removeRecursively();
        return false;
    }
    std::vector<double> starts;
    for (int round = 0; round < kWindowRounds; ++round)
        starts.push_back(startSeconds(folder));
    const Compaction compaction = compactedAfterLogin(folder);
    QDir(folder).removeRecursively();
    if (*std::min_element(starts.begin(), starts.end()) < 0 || compaction.seconds < 0) {
        std::fprintf(stderr, "the login page did not come on the mostly free database, or it was not compacted\n");
        return false;
    }
    out << "login to the mostly free database compacted, off the window's thread (s): "
        << fixed(compaction.seconds, 3) << "; longest posted-event wait meanwhile (s): "
        << fixed(compaction.longestWait, 3) << Qt::endl;
    out << "start to login page, " << kManyAlarmRows * 6 / 10'000'000
        << " M alarm rows in a file 40 % free (goal <= 2 s), the slowest: "
        << fixed(*std::max_element(starts.begin(), starts.end()), 3) << Qt::endl;
    return true;
}

// Starts the station on `folder` and logs in; `watch` is given the main window and
// the Exit to ask for, told whether what it waited for held. Seconds from that Exit
// until the station's run has returned; negative when it did not hold.
double exitSeconds(const QString &folder,
                   const std::function<void(MainWindow *window, const std::function<void(bool held)> &exit)> &watch)
{
    AppPaths::setAppDir(folder);
    QElapsedTimer sinceExit;
    bool held = false;
    Startup startup;
    startup.login = [](QString &userName) {
        userName = QStringLiteral("bench");
        return true;
    };
    startup.createMainWindow = [&](const SettingsFile &settingsFile) -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<MainWindow>(settingsFile);
        watch(window.get(), [&, shown = window.get()](bool holds) {
            held = holds;
            sinceExit.start();
            shown->close();
        });
        return window;
    };
    startup.run();
    return held ? sinceExit.nsecsElapsed() / 1e9 : -1;
}

// Seconds from Exit, asked for while the alarm panel reads its first page (the
// indexes being built meanwhile), until the station's run has returned; negative
// when the panel was not reading at Exit.
double exitWhileReading(const QString &folder)
{
    return exitSeconds(folder, [](MainWindow *window, const std::function<void(bool)> &exit) {
        const AlarmLogModel *model = window->findChild<AlarmLogWidget *>()->tableModel();
        QTimer::singleShot(1000, window, [model, exit] { exit(model->isReading()); });
    });
}

// Seconds from Exit, asked for once the index builder has made every change of the
// old file (minutes at ten million rows), until the station's run has returned;
// negative when it made not all of them.
double exitAfterIndexBuild(const QString &folder)
{
    return exitSeconds(folder, [](MainWindow *window, const std::function<void(bool)> &exit) {
        auto *changes = window->findChild<LogIndexBuilder *>();
        if (!changes) {
            QTimer::singleShot(0, window, [exit] { exit(false); });
            return;
        }
        QObject::connect(changes, &LogIndexBuilder::finished, window,
                         [changes, exit] { exit(changes->pending().isEmpty()); });
    });
}

// The start on the station without indexes: seconds to the login page and from
// Exit to the end; false on failure.
bool measureNoIndexes(QTextStream &out)
{
    const QString folder = noIndexStation();
    if (folder.isEmpty()) {
        std::fprintf(stderr, "cannot make the database without indexes\n");
        return false;
    }
    std::vector<double> starts, exits;
    for (int round = 0; round < kWindowRounds; ++round) {
        const QString run = runCopy(folder);
        starts.push_back(run.isEmpty() ? -1 : startSeconds(run));
        exits.push_back(run.isEmpty() ? -1 : exitWhileReading(run));
    }
    const QString run = runCopy(folder);
    const double exitBuilt = run.isEmpty() ? -1 : exitAfterIndexBuild(run);
    QDir(run).removeRecursively();
    if (*std::min_element(starts.begin(), starts.end()) < 0 || *std::min_element(exits.begin(), exits.end()) < 0
        || exitBuilt < 0) {
        std::fprintf(stderr, "the login page did not come, the panel was not reading at Exit, or the indexes were "
                             "not built\n");
        return false;
    }
    out << "Exit after the index build until the station has ended (goal <= 2 s): " << fixed(exitBuilt, 3)
        << Qt::endl;
    out << "start to login page, " << kManyAlarmRows / 1'000'000
        << " M alarm rows without their indexes, with the site index of old (goal <= 2 s): "
        << fixed(median(starts), 3) << Qt::endl;
    out << "Exit while the first page of that log is read until the station has ended (goal <= 2 s): "
        << fixed(*std::max_element(exits.begin(), exits.end()), 3) << Qt::endl;
    return true;
}

struct WindowTimes
{
    double shown = -1;
    double filled = -1;
    double counted = -1;
};

// Seconds from the login accepted until the main window is shown (the first turn
// of its event loop, which paints it), until its alarm panel shows its first page,
// and until the panel's rows are counted (off the window's thread).
WindowTimes windowAfterLogin(const QString &folder)
{
    AppPaths::setAppDir(folder);
    QElapsedTimer timer;
    WindowTimes times;
    Startup startup;
    startup.login = [&](QString &userName) {
        userName = QStringLiteral("bench");
        timer.start();
        return true;
    };
    startup.createMainWindow = [&](const SettingsFile &settingsFile) -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<MainWindow>(settingsFile);
        const AlarmLogModel *model = window->findChild<AlarmLogWidget *>()->tableModel();
        const auto filled = [&times, &timer, model] {
            if (times.filled < 0 && !model->isReading())
                times.filled = timer.nsecsElapsed() / 1e9;
            if (times.counted < 0 && !model->isReading() && !model->isCounting())
                times.counted = timer.nsecsElapsed() / 1e9;
            if (times.shown >= 0 && times.counted >= 0)
                QCoreApplication::exit(0);
        };
        QObject::connect(model, &AlarmLogModel::readingChanged, window.get(), filled);
        QTimer::singleShot(0, window.get(), [&times, &timer, filled] {
            times.shown = timer.nsecsElapsed() / 1e9;
            filled();
        });
        // A panel that never fills ends the round.
        QTimer::singleShot(120000, window.get(), [] { QCoreApplication::exit(1); });
        return window;
    };
    startup.run();
    return times;
}

// The window after a login over the large alarm log; false on failure.
bool measureWindow(QTextStream &out)
{
    const QString folder = manyAlarmsStation(QDateTime::currentDateTime());
    if (folder.isEmpty()) {
        std::fprintf(stderr, "cannot make the database of %lld alarm rows\n", kManyAlarmRows);
        QDir(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bench-window"))).removeRecursively();
        return false;
    }
    std::vector<double> shown, filled, counted;
    for (int round = 0; round < kWindowRounds; ++round) {
        const WindowTimes times = windowAfterLogin(folder);
        shown.push_back(times.shown);
        filled.push_back(times.filled);
        counted.push_back(times.counted);
    }
    QDir(folder).removeRecursively();
    if (*std::min_element(shown.begin(), shown.end()) < 0 || *std::min_element(counted.begin(), counted.end()) < 0) {
        std::fprintf(stderr, "the main window or its alarm panel did not show\n");
        return false;
    }
    out << "login to the alarm panel's first page, " << kManyAlarmRows / 1'000'000
        << " M alarm rows in its window (s): " << fixed(median(filled), 3) << Qt::endl;
    out << "login to the alarm panel's rows counted (s): " << fixed(median(counted), 3) << Qt::endl;
    out << "login to the main window shown, " << kManyAlarmRows / 1'000'000
        << " M alarm rows stored (goal <= " << kWindowGoal << " s): " << fixed(median(shown), 3) << Qt::endl;
    return true;
}

// Seconds scripts/run.sh --prepare takes on the station folder `station`, the build
// tree this benchmark belongs to serving it; -1 when it fails, its output then
// passed on.
double runScriptSeconds(const QString &station)
{
    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELKOR_RELEASE_BUILD"),
                       QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("..")));
    environment.insert(QStringLiteral("VELKOR_STATION_DIR"), station);
    // A tree that still lacks a program builds it on a shared machine: frugally.
    environment.insert(QStringLiteral("CMAKE_BUILD_PARALLEL_LEVEL"), QStringLiteral("3"));
    script.setProcessEnvironment(environment);
    script.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    script.start(QStringLiteral(VELKOR_SOURCE_DIR "/scripts/run.sh"), {QStringLiteral("--prepare")});
    const bool done = script.waitForFinished(-1) && script.exitStatus() == QProcess::NormalExit
                      && script.exitCode() == 0;
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!done) {
        std::fprintf(stderr, "scripts/run.sh --prepare failed: %s\n", script.readAll().constData());
        return -1;
    }
    return seconds;
}

bool measureRunScript(QTextStream &out)
{
    QTemporaryDir scratch;
    const QString station = scratch.filePath(QStringLiteral("station"));
    // The first run lays the folder out (and builds what the tree lacks): not timed.
    if (runScriptSeconds(station) < 0)
        return false;
    std::vector<double> scripts, starts;
    for (int round = 0; round < kRunRounds; ++round) {
        scripts.push_back(runScriptSeconds(station));
        starts.push_back(startSeconds(station));
        if (scripts.back() < 0 || starts.back() <= 0) {
            std::fprintf(stderr, "scripts/run.sh failed, or its station did not reach the login page\n");
            return false;
        }
    }
    const double script = median(scripts);
    const double start = median(starts);
    out << "scripts/run.sh on a built tree (s): the script " << fixed(script, 2) << ", the program to its login page "
        << fixed(start, 2) << ", to the login page in all " << fixed(script + start, 2) << " (goal <= " << kRunGoal
        << ")" << Qt::endl;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Startup::initResources();
    QTextStream out(stdout);
    // "window" or "noindex" runs that part alone.
    const bool windowOnly = app.arguments().contains(QStringLiteral("window"));
    const bool noIndexOnly = app.arguments().contains(QStringLiteral("noindex"));
    if (app.arguments().contains(QStringLiteral("run")))
        return measureRunScript(out) ? 0 : 1;
    if ((!noIndexOnly && !measureWindow(out)) || (!windowOnly && (!measureNoIndexes(out) || !measureMostlyFree(out))))
        return 1;
    if (windowOnly || noIndexOnly)
        return 0;
    if (!measureRunScript(out))
        return 1;
    QTemporaryDir empty;
    if (!copyBuilt(QStringLiteral("velkor.db"), empty.path()) || !copyBuilt(QStringLiteral("AppLog.db"), empty.path())) {
        std::fprintf(stderr, "cannot find the built databases beside the benchmark\n");
        return 1;
    }
    const QString full = fullStation();
    if (full.isEmpty()) {
        std::fprintf(stderr, "cannot make the full database\n");
        return 1;
    }
    std::vector<double> emptyStarts, fullStarts;
    for (int round = 0; round < kRounds; ++round) {
        emptyStarts.push_back(startSeconds(empty.path()));
        fullStarts.push_back(startSeconds(full));
    }
    const double emptyStart = median(emptyStarts);
    const double fullStart = median(fullStarts);
    if (emptyStart <= 0 || fullStart <= 0) {
        std::fprintf(stderr, "the login page was not reached\n");
        return 1;
    }
    out << "start to login page, empty logs (s): " << fixed(emptyStart, 3) << Qt::endl;
    out << "start to login page, " << kVoltageRows / 1'000'000 << " M voltage and " << kAlarmRows / 1'000'000
        << " M alarm rows (s): " << fixed(fullStart, 3) << Qt::endl;
    out << "start with full logs as a multiple of the start with empty ones (goal <= " << kGoal
        << "): " << fixed(fullStart / emptyStart, 2) << Qt::endl;
    return 0;
}
