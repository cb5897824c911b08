// What a database deleted under the running station costs the window's thread: a
// large database (1 GB by default; the size in megabytes as the first argument) is
// deleted under the station and what it held copied beside it from the station's own
// hold on the file. Printed: the database's size and rows; for an Exit right after
// the loss, the seconds until the event loop ends, how often the copy's progress was
// said, and the longest posted-event wait meanwhile; the longest wait with the
// station idle as long, for comparison (what the machine's load alone costs); then
// the seconds of a copy left to run while the station goes on and, last, the longest
// posted-event wait of the window's thread during that copy (goal at most 0.1 s).
// Each copy must be whole (quick_check, every row). The database is made once under
// the build folder (bench-rescue-<megabytes>mb/) by the database itself, and copied
// for each run.

#include "base/database/AppDatabase.h"
#include "base/database/DatabaseFileWatch.h"
#include "base/database/DatabaseRescue.h"
#include "base/files/AppPaths.h"
#include "gui/app/StationShutdown.h"

#include "KeptAlarmRows.h"
#include "PostedEventProbe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// About what a row of the alarm log takes with the installed indexes.
constexpr qint64 bytesPerRow = 160;
const QDateTime firstRow(QDate(2026, 1, 1), QTime(0, 0));

struct Lost
{
    double seconds = 0;
    qint64 longestWaitNs = 0;
    int progressSaid = 0;
    QString copy;
};

// Fails with what it saw: the benchmark stops there.
bool fail(const char *check, const QString &seen)
{
    std::fprintf(stderr, "failed: %s (%s)\n", check, qPrintable(seen));
    return false;
}

bool openCopy(const QString &kept, const QTemporaryDir &dir)
{
    const QString database = dir.filePath(QStringLiteral("velkor.db"));
    if (!QFile::copy(kept, database))
        return fail("the database copied for the run", database);
    QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    AppPaths::setAppDir(dir.path());
    if (const QString problem = AppDatabase::open(database); !problem.isEmpty())
        return fail("the database opened", problem);
    return true;
}

// The database deleted, then `begin` (an Exit, or only the watch's check); the event
// loop runs until `over`.
bool loseDatabase(const QTemporaryDir &dir, const std::function<void(DatabaseFileWatch *)> &begin,
                  const std::function<bool(DatabaseFileWatch *)> &over, Lost &lost)
{
    DatabaseFileWatch *watch = DatabaseFileWatch::of(QSqlDatabase::database());
    if (!watch)
        return fail("the database watched", QStringLiteral("no watch"));
    QObject::connect(watch, &DatabaseFileWatch::rescueProgress, [&lost] { ++lost.progressSaid; });
    if (!QFile::remove(dir.filePath(QStringLiteral("velkor.db"))))
        return fail("the database deleted", dir.filePath(QStringLiteral("velkor.db")));
    PostedEventProbe probe;
    QElapsedTimer took;
    took.start();
    begin(watch);
    if (!watch->isRescuing())
        return fail("the copy begun at the loss", watch->problem());
    lost.copy = watch->copyPath();
    while (!over(watch))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    lost.seconds = took.nsecsElapsed() / 1e9;
    lost.longestWaitNs = probe.longestWaitNs();
    if (!watch->problem().contains(QStringLiteral("was copied to %1").arg(lost.copy)))
        return fail("the copy said whole", watch->problem());
    return true;
}

bool copyWhole(const QString &copy, qint64 rows)
{
    QString check;
    qint64 counted = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(copy);
        if (db.open()) {
            QSqlQuery query(db);
            check = query.exec(QStringLiteral("PRAGMA quick_check")) && query.next() ? query.value(0).toString()
                                                                                  : query.lastError().text();
            if (query.exec(QStringLiteral("SELECT count(*) FROM logAlarm")) && query.next())
                counted = query.value(0).toLongLong();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    if (check != QLatin1String("ok"))
        return fail("the copy sound (quick_check)", check);
    if (counted != rows)
        return fail("every row in the copy", QStringLiteral("%1 of %2").arg(counted).arg(rows));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 1024;
    if (megabytes <= 0) {
        fail("a size in megabytes", QString::fromLocal8Bit(argv[1]));
        return 1;
    }
    const qint64 rows = megabytes * 1024 * 1024 / bytesPerRow;
    const QString kept = KeptAlarmRows::database(QStringLiteral("bench-rescue-%1mb").arg(megabytes), rows, firstRow,
                                                 qint64(365) * 24 * 3600);
    if (kept.isEmpty()) {
        fail("a database of the size asked", QString::number(rows));
        return 1;
    }
    std::printf("database: %.0f MB, %lld alarm rows\n", QFileInfo(kept).size() / 1048576.0, rows);

    // Exit right after the loss: it ends once the copy is whole, saying how far it is.
    Lost atExit;
    {
        QTemporaryDir dir;
        if (!openCopy(kept, dir))
            return 1;
        QWidget window;
        window.show();
        bool ended = false;
        StationShutdown shutdown(&window, {}, [&ended](int) { ended = true; },
                                 DatabaseFileWatch::of(QSqlDatabase::database()));
        if (!loseDatabase(dir, [&shutdown](DatabaseFileWatch *) { shutdown.begin(0); },
                          [&ended](DatabaseFileWatch *) { return ended; }, atExit))
            return 1;
        AppDatabase::close();
        if (atExit.progressSaid < 2) {
            fail("the copy's progress said as it went", QString::number(atExit.progressSaid));
            return 1;
        }
        if (!copyWhole(atExit.copy, rows))
            return 1;
    }
    // The station going on while the copy runs; first as long with nothing to do,
    // for comparison: what the machine alone costs the window.
    Lost running;
    qint64 idleWaitNs = 0;
    {
        QTemporaryDir dir;
        if (!openCopy(kept, dir))
            return 1;
        {
            PostedEventProbe probe;
            QElapsedTimer idle;
            idle.start();
            while (idle.elapsed() < qint64(atExit.seconds * 1000))
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
            idleWaitNs = probe.longestWaitNs();
        }
        if (!loseDatabase(dir, [](DatabaseFileWatch *watch) { watch->check(); },
                          [](DatabaseFileWatch *watch) { return !watch->isRescuing(); }, running))
            return 1;
        AppDatabase::close();
        if (!copyWhole(running.copy, rows))
            return 1;
    }
    std::printf("Exit right after the loss: seconds until it ended: %.2f, progress said %d times, the copy whole\n",
                atExit.seconds, atExit.progressSaid);
    std::printf("longest posted-event wait during that Exit, seconds: %.3f\n", atExit.longestWaitNs / 1e9);
    std::printf("longest posted-event wait with the station idle as long, seconds: %.3f\n", idleWaitNs / 1e9);
    std::printf("seconds of the copy while the station goes on: %.2f, the copy whole\n", running.seconds);
    std::printf("longest posted-event wait during the copy, seconds (goal at most 0.1): %.3f\n",
                running.longestWaitNs / 1e9);
    return 0;
}
