/*
 * Copies the database behind an open SQLite connection into a time-stamped file beside its path,
 * and finds such copies again by their name. The copy goes through the connection's native handle,
 * and the folder is synced before the new path is returned. Between the steps an empty reason
 * means success.
 */
#include "base/logtables/DatabaseRescue.h"

#include "base/diagnostics/Clock.h"
#include "base/files/RegularFile.h"
#include "base/logtables/DatabaseReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QUrl>

#include <sqlite3.h>

namespace {

const QLatin1String rescuedInfix(".rescued-");

QString engineError(sqlite3 *engine)
{
    return QString::fromUtf8(sqlite3_errmsg(engine));
}

// The whole database in one backup step: the source is read in one transaction, so
// the copy is one consistent state of it, page for page (a log of the old file read
// into it later changes nothing).
QString backUp(sqlite3 *source, const QString &target)
{
    sqlite3 *copy = nullptr;
    // Percent-encoded, so that a "?" or "#" in the path is not read as the end of the file name.
    const QByteArray uri = QUrl::fromLocalFile(target).toString(QUrl::FullyEncoded).toUtf8() + "?mode=rwc";
    if (sqlite3_open_v2(uri.constData(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI,
                        nullptr)
        != SQLITE_OK) {
        // A failed open may still leave a handle, which holds the message and must be closed after
        // it is read.
        const QString why = copy ? engineError(copy) : QStringLiteral("out of memory");
        sqlite3_close(copy);
        return why;
    }
    QString why;
    sqlite3_backup *backup = sqlite3_backup_init(copy, "main", source, "main");
    if (!backup) {
        why = engineError(copy);
    } else {
        const int stepped = sqlite3_backup_step(backup, -1);
        // Finish reports no error for a step that met a lock, so the step itself must have said
        // done.
        if (sqlite3_backup_finish(backup) != SQLITE_OK || stepped != SQLITE_DONE)
            why = engineError(copy);
    }
    sqlite3_close(copy);
    return why;
}

} // namespace

QString DatabaseRescue::copy(const QSqlDatabase &db, const QString &path, QString &why)
{
    sqlite3 *source = DatabaseReader::engine(db);
    if (!source) {
        why = QStringLiteral("the connection is not SQLite's");
        return QString();
    }
    const QString target =
        path + rescuedInfix + Clock::now().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    // Two copies within one second share a name: the earlier is kept, and the removal below never
    // reaches it.
    if (QFileInfo::exists(target)) {
        why = QStringLiteral("%1 exists").arg(target);
        return QString();
    }
    why = backUp(source, target);
    if (why.isEmpty() && !RegularFile::syncFolderOf(target))
        why = QStringLiteral("its folder cannot be synced");
    if (why.isEmpty())
        return target;
    // A partial copy would otherwise be listed by copiesBeside.
    QFile::remove(target);
    return QString();
}

QStringList DatabaseRescue::copiesBeside(const QString &path)
{
    const QFileInfo database(path);
    QStringList copies;
    // The stamp runs from year to second at fixed width, so reversed name order puts
    // 20240102-000000 before 20240101-235959.
    const QFileInfoList found = database.dir().entryInfoList({database.fileName() + rescuedInfix + QLatin1Char('*')},
                                                             QDir::Files, QDir::Name | QDir::Reversed);
    for (const QFileInfo &file : found)
        copies << file.absoluteFilePath();
    return copies;
}
