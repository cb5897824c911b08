#pragma once

// A database of many alarm rows for the benchmarks, made once under the build folder
// by the database itself and kept between runs: inserting ten million rows through
// the driver would take minutes at each run. Header-only, as every bench/*.cpp is a
// program of its own.

#include "StationFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <cstdio>

namespace KeptAlarmRows {

// `rows` alarm rows spread evenly over `spanSecs` seconds from `first`, with the
// installed indexes, in `folderName`/velkor.db beside the build folder's bench/ (made
// there when missing). Empty on failure.
inline QString database(const QString &folderName, qint64 rows, const QDateTime &first, qint64 spanSecs)
{
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../") + folderName);
    const QString database = QDir(folder).filePath(QStringLiteral("velkor.db"));
    if (QFileInfo::exists(database))
        return database;
    QDir().mkpath(folder);
    const QString building = database + QStringLiteral(".new");
    QFile::remove(building);
    std::fprintf(stderr, "making a database of %lld alarm rows (once)\n", rows);
    if (!QFile::copy(LoadedStation::builtFile(QStringLiteral("velkor.db")), building))
        return QString();
    QFile::setPermissions(building, QFile::ReadOwner | QFile::WriteOwner);
    bool made = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(building);
        made = db.open();
        QSqlQuery query(db);
        // The indexes are dropped while the rows go in and made after them, each in
        // one sorted pass: kept, each row would be placed in each of them at random.
        QStringList statements{
            QStringLiteral("PRAGMA journal_mode = OFF"), QStringLiteral("PRAGMA synchronous = OFF"),
            QStringLiteral("PRAGMA cache_size = -262144")};
        QStringList indexes;
        if (made && query.exec(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' "
                                              "AND sql IS NOT NULL AND tbl_name = 'logAlarm'"))) {
            while (query.next()) {
                statements << QStringLiteral("DROP INDEX \"%1\"").arg(query.value(0).toString());
                indexes << query.value(1).toString();
            }
        }
        statements <<
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO logAlarm (datetime, site, source, reason, info) SELECT "
                           "strftime('%d.%m.%Y %H:%M:%S ', %2 + i * %3 / %4, 'unixepoch', 'localtime'), "
                           "'Site ' || (i % 100 + 1), 'Energ' || (i / 100 % 32 + 1), 'Fence alarm', "
                           "CASE i % 3 WHEN 0 THEN 'Critical' WHEN 1 THEN 'Warning' ELSE 'OK' END FROM n")
                .arg(rows - 1)
                .arg(first.toSecsSinceEpoch())
                .arg(spanSecs)
                .arg(rows);
        statements << indexes << QStringLiteral("PRAGMA journal_mode = WAL");
        for (const QString &statement : statements) {
            if (made && !query.exec(statement)) {
                std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
                made = false;
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return made && QFile::rename(building, database) ? database : QString();
}

} // namespace KeptAlarmRows
