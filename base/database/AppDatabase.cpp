#include "base/database/AppDatabase.h"

#include "base/database/DatabaseFileWatch.h"
#include "base/database/DatabaseRescue.h"
#include "base/database/LaterTables.h"
#include "base/database/RowJournals.h"
#include "base/database/WalOwner.h"
#include "base/diagnostics/Diagnostics.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>
#include <QtDebug>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The tables the station reads and writes.
const char *const requiredTables[] = {"users", "rights", "logAlarm", "logUserAction", "logVoltage"};

// The later tables, each with the name of what it makes.
struct Addition
{
    const char *name;
    const char *statement;
};
const Addition laterAdditions[] = {
    {"journalProgress", LaterTables::JournalProgress},
    {"unlockBackOff", LaterTables::UnlockBackOff},
    {"retentionClock", LaterTables::RetentionClock},
    {"retentionMarks", LaterTables::RetentionMarks},
};

// Indexes of earlier versions that no longer serve: removing one rewrites its pages
// as free ones (about 2 s at ten million rows), so it is removed with the long
// indexes, after the login, before them.
const AppDatabase::LaterIndex laterRemovals[] = {
    // Ordered by the bare site before; logAlarm_bySite serves that now.
    {"logAlarm_site", "DROP INDEX IF EXISTS logAlarm_site",
     QT_TRANSLATE_NOOP("AppDatabase", "the alarm log's order by site")},
};

// Indexes added later that take long on a large table (tens of seconds at ten
// million rows): built after the login, off the window's thread (LogIndexBuilder);
// the logs are read without them meanwhile. Most needed first.
const AppDatabase::LaterIndex laterIndexes[] = {
    // The alarm panel's date window and time order, and the clean-up's stamp test.
    {"logAlarm_stamp",
     "CREATE INDEX IF NOT EXISTS logAlarm_stamp ON logAlarm ((substr(datetime, 7, 4) || '-' || substr(datetime, 4, 2) "
     "|| '-' || substr(datetime, 1, 2) || ' ' || substr(datetime, 12, 8)))",
     QT_TRANSLATE_NOOP("AppDatabase", "the alarm log's date window and time order")},
    // The alarm panel ordered by a text column over a wide window, an empty text
    // for none, so that its pages continue through the index.
    {"logAlarm_bySite", "CREATE INDEX IF NOT EXISTS logAlarm_bySite ON logAlarm (ifnull(site, ''))",
     QT_TRANSLATE_NOOP("AppDatabase", "the alarm log's order by site")},
    {"logAlarm_bySource", "CREATE INDEX IF NOT EXISTS logAlarm_bySource ON logAlarm (ifnull(source, ''))",
     QT_TRANSLATE_NOOP("AppDatabase", "the alarm log's order by source")},
    {"logAlarm_byReason", "CREATE INDEX IF NOT EXISTS logAlarm_byReason ON logAlarm (ifnull(reason, ''))",
     QT_TRANSLATE_NOOP("AppDatabase", "the alarm log's order by reason")},
    {"logAlarm_byInfo", "CREATE INDEX IF NOT EXISTS logAlarm_byInfo ON logAlarm (ifnull(info, ''))",
     QT_TRANSLATE_NOOP("AppDatabase", "the alarm log's order by info")},
    {"logVoltage_site_summary",
     "CREATE INDEX IF NOT EXISTS logVoltage_site_summary ON logVoltage (orn, sector, energizer_no, datetime, voltage)",
     QT_TRANSLATE_NOOP("AppDatabase", "the voltage log's summary per site")},
    // The user-action log's clean-up compares its stamp read year first.
    {"logUserAction_stamp",
     "CREATE INDEX IF NOT EXISTS logUserAction_stamp ON logUserAction ((substr(datetime, 7, 4) || '-' || "
     "substr(datetime, 4, 2) || '-' || substr(datetime, 1, 2) || ' ' || substr(datetime, 12, 8)))",
     QT_TRANSLATE_NOOP("AppDatabase", "the user-action log's date order")},
    // The user-action log ordered by a text column, an empty text for none, so that
    // its pages continue through the index.
    {"logUserAction_byUser", "CREATE INDEX IF NOT EXISTS logUserAction_byUser ON logUserAction (ifnull(\"user\", ''))",
     QT_TRANSLATE_NOOP("AppDatabase", "the user-action log's order by user")},
    {"logUserAction_bySubject",
     "CREATE INDEX IF NOT EXISTS logUserAction_bySubject ON logUserAction (ifnull(subject, ''))",
     QT_TRANSLATE_NOOP("AppDatabase", "the user-action log's order by subject")},
    {"logUserAction_byInfo", "CREATE INDEX IF NOT EXISTS logUserAction_byInfo ON logUserAction (ifnull(info, ''))",
     QT_TRANSLATE_NOOP("AppDatabase", "the user-action log's order by info")},
};

QStringList presentNames(const QString &connectionName)
{
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    query.setForwardOnly(true);
    QStringList present;
    if (query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'index')"))) {
        while (query.next())
            present << query.value(0).toString();
    }
    return present;
}

QString translate(const char *text)
{
    return QCoreApplication::translate("AppDatabase", text);
}

// The files SQLite keeps its write-ahead log in, beside the database.
QStringList walFiles(const QString &path)
{
    return {path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
}

// By the rights the station runs with, as SQLite meets them.
bool writable(const QString &path)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// SQLite makes the write-ahead log's files with the database's mode: a start that
// could not write the database leaves them read-only, and every later connection
// would refuse to write although the database takes writes again. Those the
// station owns get the database's mode back; those of another user stay as they are
// (writeProblem() names them). The mode is set on the file opened without following
// a link, so that a link put in its place is never followed to another file.
void mendWalFiles(const QString &path)
{
    struct stat database {};
    if (!writable(path) || ::stat(QFile::encodeName(path).constData(), &database) != 0)
        return;
    for (const QString &file : walFiles(path)) {
        if (writable(file))
            continue;
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat status {};
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid()
            && ::fchmod(fd, database.st_mode & 0777) != 0)
            qWarning().noquote() << file << systemError();
        ::close(fd);
    }
}

// The station's database is made in write-ahead-log mode, where a reading never
// holds a write. Another program (a backup tool, a database browser) can leave it in
// rollback mode, where every reading does: the count of millions of alarm rows then
// kept the log's rows from the disk for half a minute at each start. The mode is put
// back when the file may be written. An empty text when nothing was to be done, else
// what was done or why it could not be.
QString restoreWriteAheadLog(const QSqlDatabase &db, const QString &path)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("PRAGMA journal_mode")) || !query.next())
        return QString();
    const QString mode = query.value(0).toString();
    query.finish();
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0 || !writable(path))
        return QString();
    if (query.exec(QStringLiteral("PRAGMA journal_mode = WAL")) && query.next()
        && query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0) {
        return translate("The database %1 was in the journal mode \"%2\", set by another program: it is back in "
                         "write-ahead-log mode.")
            .arg(path, mode);
    }
    return translate("The database %1 is in the journal mode \"%2\", set by another program, and cannot be put back "
                     "in write-ahead-log mode (%3): while a log is read, its new rows wait to be stored.")
        .arg(path, mode, query.lastError().text());
}

// What a start without its database must not lose sight of: the rows kept for it.
QString journalRows(const QString &path)
{
    QStringList kept;
    for (const char *table : requiredTables) {
        const QString journal = RowJournals::fileName(path, QLatin1String(table));
        const qint64 rows = RowJournals::keptRowCount(journal);
        if (rows > 0)
            kept << translate("%1 (%2 rows)").arg(journal, QString::number(rows));
        else if (rows < 0)
            kept << translate("%1 (cannot be read)").arg(journal);
    }
    if (kept.isEmpty())
        return QString();
    return QLatin1Char(' ')
           + translate("Log rows kept for it wait in %1; they are stored in the database the station next starts "
                       "with. Do not remove them.")
                 .arg(kept.join(QStringLiteral(", ")));
}

// A start without its database names the copy the station made of it when it was
// deleted under it: the history and the accounts are there, not lost.
QString rescuedCopy(const QString &path)
{
    const QStringList copies = DatabaseRescue::copiesBeside(path);
    if (copies.isEmpty())
        return QString();
    return QLatin1Char(' ')
           + translate("What it held when it was deleted under the running station was copied to %1: to put it "
                       "back, rename that file to %2 while no station runs, then start the station again.")
                 .arg(copies.first(), path);
}

} // namespace

QString AppDatabase::open(const QString &path, const QString &connectionName)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    if (!QFileInfo(path).isFile())
        return translate("The database %1 does not exist.").arg(path) + rescuedCopy(path) + journalRows(path);
    bool walRefused = false;
    const QString walNotice = WalOwner::admitLog(path, walRefused);
    if (walRefused)
        return walNotice;
    if (!walNotice.isEmpty())
        reportWarning(QStringLiteral("Database"), walNotice);
    mendWalFiles(path);
    // "mode=rw" opens an existing file only; a plain name would create it. SQLite
    // opens a file it may not write read-only (writeProblem() says so).
    QUrl uri = QUrl::fromLocalFile(path);
    uri.setQuery(QStringLiteral("mode=rw"));
    // Writes run on the GUI thread, beside the controller links: while another
    // process holds the write lock, a write gives up after a short wait and its rows
    // wait on disk for a later attempt, instead of stalling the window and the polls
    // for the driver's default of 5 s.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
    if (!db.open()) {
        qWarning().noquote() << db.lastError().text();
        return translate("The database %1 cannot be opened: %2").arg(path, db.lastError().text());
    }
    // SQLite reads the file at the first statement: a file that is no database, or
    // that cannot be read, fails here.
    QSqlQuery probe(db);
    probe.setForwardOnly(true);
    if (!probe.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
        qWarning().noquote() << probe.lastError().text();
        // The database keeps its write-ahead log in files beside it, which a folder
        // that takes no new file refuses: the folder is what to mend, not the file.
        const QString folder = QFileInfo(path).absolutePath();
        if (::access(QFile::encodeName(folder).constData(), W_OK) != 0) {
            return translate("The database %1 cannot be opened: the station folder %2 does not let the station "
                             "write in it (%3).")
                .arg(path, folder, probe.lastError().text());
        }
        return translate("The database %1 cannot be read: %2").arg(path, probe.lastError().text());
    }
    QStringList tables;
    while (probe.next())
        tables.append(probe.value(0).toString());
    QStringList missing;
    for (const char *table : requiredTables) {
        if (!tables.contains(QLatin1String(table)))
            missing.append(QLatin1String(table));
    }
    if (!missing.isEmpty()) {
        return translate("The database %1 lacks the tables %2: it was not installed with this version of the station.")
            .arg(path, missing.join(QStringLiteral(", ")));
    }
    if (const QString journalMode = restoreWriteAheadLog(db, path); !journalMode.isEmpty())
        reportWarning(QStringLiteral("Database"), journalMode);
    // Reading depends on none of them: a database that cannot take one (open
    // read-only, or locked) still serves, slower, and a replay it refuses leaves its
    // rows on disk. Nothing records them as made: each opening makes what is missing,
    // but the long changes (laterChanges()), made after the login.
    for (const Addition &addition : laterAdditions) {
        QSqlQuery query(db);
        if (!query.exec(QLatin1String(addition.statement)))
            qWarning().noquote() << query.lastError().text();
    }
    // The file as SQLite has it open now, watched from here on.
    const DatabaseFileWatch::Identity identity = DatabaseFileWatch::Identity::of(path);
    WalOwner::record(db, path, walNotice);
    new DatabaseFileWatch(path, identity, connectionName, db.driver());
    return QString();
}

QStringList AppDatabase::missingAdditions(const QString &connectionName)
{
    const QStringList present = presentNames(connectionName);
    QStringList missing;
    for (const Addition &addition : laterAdditions) {
        if (!present.contains(QLatin1String(addition.name)))
            missing << QLatin1String(addition.name);
    }
    for (const LaterIndex &index : laterIndexes) {
        if (!present.contains(QLatin1String(index.name)))
            missing << QLatin1String(index.name);
    }
    return missing;
}

QVector<AppDatabase::LaterIndex> AppDatabase::missingIndexes(const QString &connectionName)
{
    const QStringList present = presentNames(connectionName);
    QVector<LaterIndex> missing;
    for (const LaterIndex &index : laterIndexes) {
        if (!present.contains(QLatin1String(index.name)))
            missing << index;
    }
    return missing;
}

QVector<AppDatabase::LaterIndex> AppDatabase::laterChanges(const QString &connectionName)
{
    const QStringList present = presentNames(connectionName);
    QVector<LaterIndex> changes;
    for (const LaterIndex &removal : laterRemovals) {
        if (present.contains(QLatin1String(removal.name)))
            changes << removal;
    }
    return changes + missingIndexes(connectionName);
}

QString AppDatabase::writeProblem(const QString &path)
{
    if (!writable(path)) {
        return translate("The database %1 is open read-only (%2): the station shows what it holds but stores "
                         "nothing in it; log rows wait in files beside it until a start that may write it.")
            .arg(path, systemError());
    }
    for (const QString &file : walFiles(path)) {
        if (QFileInfo::exists(file) && !writable(file)) {
            return translate("The file %1 beside the database cannot be written (%2): the database stores nothing "
                             "until that file is writable again, or removed while no station runs; log rows wait "
                             "in files beside it.")
                .arg(file, systemError());
        }
    }
    return QString();
}

void AppDatabase::close(const QString &connectionName)
{
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        // A copy of a database deleted under the station reads through this connection.
        if (DatabaseFileWatch *watch = DatabaseFileWatch::of(db))
            watch->finishBeforeClose();
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}
