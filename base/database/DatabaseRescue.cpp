#include "base/database/DatabaseRescue.h"

#include "base/diagnostics/Clock.h"
#include "base/files/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

namespace {

const QLatin1String rescuedInfix(".rescued-");

// Pages copied at each step: some 8 MB at the usual page size, a few hundredths of a
// second, after which a write of the station's own connection may take its turn.
constexpr int pagesPerStep = 2048;
// A step refused for a lock is tried again after a pause, for some ten seconds.
constexpr int pauseMs = 10;
constexpr int patienceSteps = 1000;

// Opens the new file `target` and the backup into it from `source`; why not, or empty.
QString open(sqlite3 *source, const QString &target, sqlite3 *&copy, sqlite3_backup *&backup)
{
    if (!source)
        return QStringLiteral("the station holds no connection of its own on it");
    if (QFileInfo::exists(target))
        return QStringLiteral("%1 exists").arg(target);
    const QByteArray uri = QUrl::fromLocalFile(target).toString(QUrl::FullyEncoded).toUtf8() + "?mode=rwc";
    if (sqlite3_open_v2(uri.constData(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr)
        == SQLITE_OK)
        backup = sqlite3_backup_init(copy, "main", source, "main");
    if (backup)
        return QString();
    return copy ? QString::fromUtf8(sqlite3_errmsg(copy)) : QStringLiteral("out of memory");
}

} // namespace

QString DatabaseRescue::copyPathBeside(const QString &path)
{
    return path + rescuedInfix + Clock::now().toString(QStringLiteral("yyyyMMdd-hhmmss"));
}

QString DatabaseRescue::copy(sqlite3 *source, const QString &target, const Progress &progress)
{
    sqlite3 *copy = nullptr;
    sqlite3_backup *backup = nullptr;
    QString failure = open(source, target, copy, backup);
    const bool made = copy != nullptr;
    if (backup) {
        int stepped = SQLITE_OK;
        int refusals = 0;
        while (stepped == SQLITE_OK || (refusals < patienceSteps && (stepped == SQLITE_BUSY || stepped == SQLITE_LOCKED))) {
            stepped = sqlite3_backup_step(backup, pagesPerStep);
            const int total = sqlite3_backup_pagecount(backup);
            if (progress)
                progress(total - sqlite3_backup_remaining(backup), total);
            // A write lock of the station's own connection lasts a moment.
            refusals = stepped == SQLITE_OK ? 0 : refusals + 1;
            if (stepped == SQLITE_BUSY || stepped == SQLITE_LOCKED)
                sqlite3_sleep(pauseMs);
        }
        if (sqlite3_backup_finish(backup) != SQLITE_OK || stepped != SQLITE_DONE)
            failure = refusals >= patienceSteps ? QStringLiteral("the database stayed locked")
                                                : QString::fromUtf8(sqlite3_errmsg(copy));
    }
    if (copy && sqlite3_close(copy) != SQLITE_OK && failure.isEmpty())
        failure = QStringLiteral("the copy cannot be closed");
    if (failure.isEmpty() && !RegularFile::syncFolderOf(target))
        failure = QStringLiteral("its folder cannot be synced");
    if (!failure.isEmpty() && made)
        QFile::remove(target);
    return failure;
}

QStringList DatabaseRescue::copiesBeside(const QString &path)
{
    const QFileInfo database(path);
    QStringList copies;
    const QFileInfoList found = database.dir().entryInfoList({database.fileName() + rescuedInfix + QLatin1Char('*')},
                                                             QDir::Files, QDir::Name | QDir::Reversed);
    for (const QFileInfo &file : found)
        copies << file.absoluteFilePath();
    return copies;
}
