// A long outage during an alarm storm leaves a journal of a million alarm rows
// beside the database; the next start stores them while the station runs. The real
// main window is built and shown on a station whose journal holds them (made once,
// kept under the build folder in bench-journal/), and the station runs until every
// row is stored; the same start without a journal is the reference.
//
// Each start runs in a process of its own (this program run again), so that neither
// grows into memory the other freed. Prints the main thread's longest stall while
// the rows are stored (goal <= 0.1 s), the peak resident memory above that of the
// empty start (goal <= 100 MB), the seconds the window takes to go when the station
// ends amid the replay (goal <= 0.5 s: the batch under way, not the rows left), and
// last the headline: the seconds from the start until every row is stored, as a
// multiple of a bare insert of the same rows in batches of the same size on a
// database of the same settings (goal <= 3).

#include "ChildProcess.h"
#include "StationFolder.h"

#include "base/alarmlog/AlarmLogStore.h"
#include "base/logtables/LogStamp.h"
#include "base/logtables/PendingRows.h"
#include "base/logtables/RowShape.h"
#include "gui/app/MainWindow.h"
#include "gui/logs/AlarmLogWidget.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kRows = 1'000'000;
// The replay's batch, which the bare insert takes too.
constexpr int kBatchRows = 5000;
constexpr qint64 kEmptyRunMs = 3000;
constexpr double kStallGoal = 0.1;
constexpr double kMemoryGoalMb = 100;
constexpr double kExitGoal = 0.5;
constexpr double kGoal = 3;

// Alarm row `index` of the storm: every energizer of 100 sites, a second apart.
QVariantList alarmRow(int index)
{
    static const QDateTime start(QDate(2026, 2, 1), QTime(0, 0));
    return {LogStamp::dayFirst(start.addSecs(index)), QStringLiteral("Site %1").arg(index % 100 + 1),
            QStringLiteral("Energ%1").arg(index / 100 % 32 + 1), QStringLiteral("Fence alarm"),
            QStringLiteral("Critical")};
}

// The journal, made when missing.
QString journal()
{
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bench-journal"));
    const QString path = QDir(folder).filePath(QStringLiteral("velkor.db.logAlarm.pending"));
    if (QFileInfo::exists(path))
        return path;
    QDir().mkpath(folder);
    std::fprintf(stderr, "making a journal of %d alarm rows (once)\n", kRows);
    QFile file(path + QStringLiteral(".new"));
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    QByteArray bytes;
    for (int index = 0; index < kRows; ++index) {
        bytes += RowShape::line(alarmRow(index));
        if (bytes.size() > (1 << 20) || index + 1 == kRows) {
            if (file.write(bytes) != bytes.size())
                return QString();
            bytes.clear();
        }
    }
    file.close();
    return QFile::rename(file.fileName(), path) ? path : QString();
}

qint64 peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The journal's rows in the table (the station adds rows of its own).
qint64 storedRows()
{
    QSqlQuery query(QStringLiteral("SELECT COUNT(*) FROM logAlarm WHERE reason = 'Fence alarm'"));
    return query.next() ? query.value(0).toLongLong() : -1;
}

// One start of the station, in a process of its own: the window shown, run until
// the journal's rows are stored (or for a while when there is none). Prints the
// peak resident kilobytes, the seconds until the rows were stored, the longest
// stall of the main thread after the window was shown and the rows stored.
int start(const QString &journalPath)
{
    QTemporaryDir dir;
    if (!LoadedStation::prepare(dir))
        return 1;
    if (!journalPath.isEmpty() && !QFile::copy(journalPath, dir.filePath(QFileInfo(journalPath).fileName())))
        return 1;
    // As the start-up sets it.
    QSqlQuery(QStringLiteral("PRAGMA synchronous = FULL"));

    QElapsedTimer sinceStart;
    sinceStart.start();
    MainWindow window;
    window.show();
    PendingRows *rows = window.findChild<AlarmLogWidget *>()->pendingRows();
    // The main thread's stalls: the longest gap between the ticks of a 1 ms timer.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    double storedSeconds = 0;
    const auto finish = [&] {
        storedSeconds = sinceStart.nsecsElapsed() / 1e9;
        QCoreApplication::quit();
    };
    if (journalPath.isEmpty())
        QTimer::singleShot(kEmptyRunMs, &window, finish);
    else if (!rows->isReplaying())
        QTimer::singleShot(0, &window, finish);
    else
        QObject::connect(rows, &PendingRows::replayFinished, &window, finish);
    sinceTick.start();
    tick.start(1);
    QApplication::exec();
    if (!journalPath.isEmpty() && storedRows() != kRows) {
        std::fprintf(stderr, "%lld of %d rows stored\n", static_cast<long long>(storedRows()), kRows);
        return 1;
    }
    std::printf("%lld %.3f %.4f\n", static_cast<long long>(peakResidentKb()), storedSeconds, longestGap / 1e3);
    return 0;
}

// A start that ends once the replay has stored its first batch, in a process of
// its own: prints the seconds the window takes to go, and the rows stored by then.
int exitDuringReplay(const QString &journalPath)
{
    QTemporaryDir dir;
    if (!LoadedStation::prepare(dir) || !QFile::copy(journalPath, dir.filePath(QFileInfo(journalPath).fileName())))
        return 1;
    QSqlQuery(QStringLiteral("PRAGMA synchronous = FULL"));
    auto window = std::make_unique<MainWindow>();
    window->show();
    PendingRows *rows = window->findChild<AlarmLogWidget *>()->pendingRows();
    QObject::connect(rows, &PendingRows::changed, window.get(), [rows] {
        if (rows->waiting() > 0 && rows->waiting() < kRows)
            QCoreApplication::quit();
    });
    if (!rows->isReplaying())
        return 1;
    QApplication::exec();
    QElapsedTimer timer;
    timer.start();
    window.reset();
    std::printf("%.3f %lld\n", timer.nsecsElapsed() / 1e9, static_cast<long long>(storedRows()));
    return 0;
}

// The bare insert of the same rows, in a process of its own: prints its seconds.
int bareInsert()
{
    QTemporaryDir dir;
    if (!LoadedStation::openBuiltDatabase(dir))
        return 1;
    QSqlDatabase db = QSqlDatabase::database();
    QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = FULL"));
    std::vector<QVariantList> rows;
    rows.reserve(kRows);
    for (int index = 0; index < kRows; ++index)
        rows.push_back(alarmRow(index));
    QElapsedTimer timer;
    timer.start();
    {
        QSqlQuery insert(db);
        insert.prepare(AlarmLogStore::shape().insertStatement());
        for (int first = 0; first < kRows; first += kBatchRows) {
            db.transaction();
            for (int index = first; index < std::min(kRows, first + kBatchRows); ++index) {
                for (int column = 0; column < 5; ++column)
                    insert.bindValue(column, rows[size_t(index)].at(column));
                if (!insert.exec()) {
                    std::fprintf(stderr, "%s\n", qPrintable(insert.lastError().text()));
                    return 1;
                }
            }
            if (!db.commit())
                return 1;
        }
    }
    std::printf("%.3f\n", timer.nsecsElapsed() / 1e9);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QLatin1String("--start"))
        return start(arguments.value(2));
    if (arguments.value(1) == QLatin1String("--bare"))
        return bareInsert();
    if (arguments.value(1) == QLatin1String("--exit"))
        return exitDuringReplay(arguments.value(2));

    const QString path = journal();
    if (path.isEmpty()) {
        std::fprintf(stderr, "cannot make the journal\n");
        return 1;
    }
    const QList<QByteArray> empty = runChild({QStringLiteral("--start"), QString()});
    const QList<QByteArray> replay = runChild({QStringLiteral("--start"), path});
    const QList<QByteArray> bare = runChild({QStringLiteral("--bare")});
    const QList<QByteArray> exit = runChild({QStringLiteral("--exit"), path});
    if (empty.size() != 3 || replay.size() != 3 || bare.size() != 1 || exit.size() != 2) {
        std::fprintf(stderr, "a start failed\n");
        return 1;
    }
    const double aboveEmptyMb = (replay.at(0).toDouble() - empty.at(0).toDouble()) / 1024;
    const double storedSeconds = replay.at(1).toDouble();
    const double bareSeconds = bare.at(0).toDouble();
    std::printf("journal of %d alarm rows (%.0f MB), stored in batches of %d\n", kRows,
                QFileInfo(path).size() / 1e6, kBatchRows);
    std::printf("bare batched insert of the same rows: %.2f s; start until every row is stored: %.2f s\n", bareSeconds,
                storedSeconds);
    std::printf("peak resident memory: empty start %.1f MB, start with the journal %.1f MB\n",
                empty.at(0).toDouble() / 1024, replay.at(0).toDouble() / 1024);
    std::printf("main thread's longest stall while they are stored (s, goal <= %.1f): %.3f\n", kStallGoal,
                replay.at(2).toDouble());
    std::printf("peak memory above an empty start (MB, goal <= %.0f): %.1f\n", kMemoryGoalMb, aboveEmptyMb);
    std::printf("seconds the window takes to go amid the replay, %lld rows stored (goal <= %.1f): %.3f\n",
                exit.at(1).toLongLong(), kExitGoal, exit.at(0).toDouble());
    std::printf("seconds until every row is stored as a multiple of the bare insert (goal <= %.0f): %.2f\n", kGoal,
                storedSeconds / bareSeconds);
    return 0;
}
