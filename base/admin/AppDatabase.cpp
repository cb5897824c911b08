#include "base/admin/AppDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>
#include <QtDebug>

#include <unistd.h>

namespace {

// The tables the station reads and writes.
const char *const requiredTables[] = {"users", "rights", "logAlarm", "logUserAction", "logVoltage"};

// Indexes added after the first stations were installed; a database kept from then
// gets them at its next opening. The same statements stand in install/velkor.sql.
const char *const addedIndexes[] = {
    "CREATE INDEX IF NOT EXISTS logVoltage_site_summary ON logVoltage (orn, sector, energizer_no, datetime, voltage)",
    // The alarm panel's date window and time order, and the clean-up's stamp test.
    "CREATE INDEX IF NOT EXISTS logAlarm_stamp ON logAlarm ((substr(datetime, 7, 4) || '-' || substr(datetime, 4, 2) "
    "|| '-' || substr(datetime, 1, 2) || ' ' || substr(datetime, 12, 8)))",
    // The alarm panel ordered by site over a wide window.
    "CREATE INDEX IF NOT EXISTS logAlarm_site ON logAlarm (site)",
};

QString translate(const char *text)
{
    return QCoreApplication::translate("AppDatabase", text);
}

} // namespace

QString AppDatabase::open(const QString &path, const QString &connectionName)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    if (!QFileInfo(path).isFile())
        return translate("The database %1 does not exist.").arg(path);
    // "mode=rw" opens an existing file only; a plain name would create it.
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
    // Only speed depends on them: a database that cannot take one still serves.
    for (const char *statement : addedIndexes) {
        QSqlQuery index(db);
        if (!index.exec(QLatin1String(statement)))
            qWarning().noquote() << index.lastError().text();
    }
    return QString();
}

void AppDatabase::close(const QString &connectionName)
{
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}
