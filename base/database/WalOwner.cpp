#include "base/database/WalOwner.h"

#include "base/database/DatabaseFileWatch.h"
#include "base/files/SafeSaveFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <QtDebug>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

// One row, written once: the id stays with the file through copies and moves.
const char identityTable[] = "CREATE TABLE IF NOT EXISTS databaseIdentity "
                             "(only INTEGER PRIMARY KEY CHECK (only = 1), id TEXT NOT NULL)";

QString translate(const char *text)
{
    return QCoreApplication::translate("AppDatabase", text);
}

QString ownerFile(const QString &path)
{
    return path + QStringLiteral("-wal.owner");
}

QByteArray identityText(const DatabaseFileWatch::Identity &identity)
{
    return QByteArray::number(quint64(identity.device)) + ' ' + QByteArray::number(quint64(identity.inode));
}

// Whether the log beside `path` was written for the database there, by what the owner
// file says: "<device> <inode> <id>", or "<device> <inode>" from an earlier version.
bool walBelongs(const QString &path, const QByteArray &owner)
{
    const QList<QByteArray> fields = owner.simplified().split(' ');
    if (fields.size() >= 3)
        return QString::fromLatin1(fields.at(2)) == WalOwner::idInFile(path);
    const DatabaseFileWatch::Identity current = DatabaseFileWatch::Identity::of(path);
    return !current.valid || owner.trimmed() == identityText(current);
}

} // namespace

QString WalOwner::idInFile(const QString &path)
{
    // Read through a connection that is told the file never changes: SQLite then
    // reads the file's own pages alone and makes no file beside it. A connection that
    // may write would read the log into the database at its close, before it is known
    // whose the log is; a read-only one would still take the id from the log's pages,
    // which name the database the log was written for, not the one here. record()
    // names an id only once the file's own pages hold it.
    const QString connection = QStringLiteral("wal owner ") + path;
    QString id;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        QUrl uri = QUrl::fromLocalFile(path);
        uri.setQuery(QStringLiteral("immutable=1"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
        db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT id FROM databaseIdentity")) && query.next())
                id = query.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return id;
}

QString WalOwner::setAsideForeign(const QString &path, bool &refused)
{
    refused = false;
    const QString wal = path + QStringLiteral("-wal");
    QFile owner(ownerFile(path));
    if (QFileInfo(wal).size() == 0 || !owner.open(QIODevice::ReadOnly))
        return QString();
    if (walBelongs(path, owner.read(256)))
        return QString();
    const QString aside =
        wal + QStringLiteral(".foreign-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    if (!QFile::rename(wal, aside)) {
        refused = true;
        return translate("The database %1 cannot be opened: its write-ahead log %2 was written for another database "
                         "file and cannot be set aside (%3). Move it away while no station runs.")
            .arg(path, wal, QString::fromLocal8Bit(std::strerror(errno)));
    }
    QFile::remove(path + QStringLiteral("-shm"));
    return translate("The write-ahead log beside %1 was written for another database file: it was set aside unread "
                     "as %2.")
        .arg(path, aside);
}

void WalOwner::record(const QSqlDatabase &db, const QString &path)
{
    // A folder the station may not write holds no log of this run either.
    if (::access(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), W_OK) != 0)
        return;
    const DatabaseFileWatch::Identity identity = DatabaseFileWatch::Identity::of(path);
    if (!identity.valid)
        return;
    QString id = idInFile(path);
    if (id.isEmpty() && ::access(QFile::encodeName(path).constData(), W_OK) == 0) {
        // A database of an earlier version, or one just installed. The id goes into
        // the file's own pages at once: a crash before the log is written back would
        // otherwise leave an owner file naming an id the file does not hold yet.
        QSqlQuery query(db);
        if (!query.exec(QLatin1String(identityTable))
            || !query.exec(QStringLiteral("INSERT OR IGNORE INTO databaseIdentity (only, id) VALUES (1, '%1')")
                               .arg(QUuid::createUuid().toString(QUuid::WithoutBraces)))
            || !query.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")))
            qWarning().noquote() << path << query.lastError().text();
        query.finish();
        id = idInFile(path);
    }
    QByteArray owner = identityText(identity);
    if (!id.isEmpty())
        owner += ' ' + id.toLatin1();
    SafeSaveFile file(ownerFile(path));
    if (const QString why = file.saveWhole(owner + '\n'); !why.isEmpty())
        qWarning().noquote() << file.path() << why;
}
