#include "base/database/WalTrial.h"

#include "base/database/CompanionFile.h"
#include "base/database/DatabasePages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

QString translate(const char *text)
{
    return QCoreApplication::translate("WalTrial", text);
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Copies `log` whole into a new file `copy`, in pieces.
bool copyLog(const CompanionFile &log, const QString &copy, QString &why)
{
    QFile out(copy);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        why = out.errorString();
        return false;
    }
    constexpr int piece = 1 << 20;
    for (qint64 offset = 0;; offset += piece) {
        const QByteArray bytes = log.readAt(offset, piece);
        if (!bytes.isEmpty() && out.write(bytes) != bytes.size()) {
            why = out.errorString();
            return false;
        }
        if (bytes.size() < piece)
            break;
    }
    return out.flush();
}

// The database file in the scratch folder: a link where the file system allows it,
// else a copy, read through SQLite (DatabasePages), whatever its size.
bool placeDatabase(const QString &path, const QString &placed, QString &why)
{
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(placed).constData()) == 0)
        return true;
    const QString linkError = systemError();
    QString copyError;
    if (DatabasePages(path).copyTo(placed, copyError))
        return true;
    why = translate("neither linked (%1) nor copied (%2)").arg(linkError, copyError);
    return false;
}

// quick_check's first answer and the id, read through the database and the log.
WalTrial::Outcome examine(const QString &placed, const QString &id, QString &why)
{
    const QString connection = QStringLiteral("wal trial ") + placed;
    WalTrial::Outcome outcome = WalTrial::NotMade;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        QUrl uri = QUrl::fromLocalFile(placed);
        uri.setQuery(QStringLiteral("mode=ro"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
        db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
        QSqlQuery query(db);
        if (!db.open()) {
            why = db.lastError().text();
        } else if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next()) {
            why = query.lastError().text();
            outcome = WalTrial::DoesNotFit;
        } else if (query.value(0).toString() != QLatin1String("ok")) {
            // The first of its findings, on one line: enough to tell damage.
            why = query.value(0).toString().simplified().left(200);
            outcome = WalTrial::DoesNotFit;
        } else {
            query.finish();
            QString found;
            if (query.exec(QStringLiteral("SELECT id FROM databaseIdentity")) && query.next())
                found = query.value(0).toString();
            outcome = found == id ? WalTrial::Fits : WalTrial::DoesNotFit;
            if (outcome == WalTrial::DoesNotFit)
                why = translate("the result carries the id \"%1\", the database \"%2\"").arg(found, id);
        }
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return outcome;
}

} // namespace

WalTrial::Outcome WalTrial::run(const QString &path, const CompanionFile &log, const QString &id, QString &why)
{
    // Beside the database, hidden, owner-only; removed with what it holds, and one
    // left by a start killed during its trial is removed at the next.
    const QFileInfo database(path);
    const QString prefix = QStringLiteral(".") + database.fileName() + QStringLiteral("-trial-");
    QDir folder = database.absoluteDir();
    for (const QString &left :
         folder.entryList({prefix + QStringLiteral("*")}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks))
        QDir(folder.filePath(left)).removeRecursively();
    QTemporaryDir scratch(folder.filePath(prefix + QStringLiteral("XXXXXX")));
    if (!scratch.isValid()) {
        why = scratch.errorString();
        return NotMade;
    }
    const QString placed = QDir(scratch.path()).filePath(database.fileName());
    if (!placeDatabase(path, placed, why) || !copyLog(log, placed + QStringLiteral("-wal"), why))
        return NotMade;
    return examine(placed, id, why);
}
