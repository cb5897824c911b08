/*
 * Opens the database file read-only through Qt's SQLite driver and keeps SQLite's own file object
 * for it in m_file, which stays null when the open fails. The id is read by a query on that
 * connection, while the state and the copy go straight to the file object. That object belongs to
 * the connection, so it is good only until the destructor closes it.
 */
#include "base/database/DatabasePages.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#include <sqlite3.h>

DatabasePages::DatabasePages(const QString &path)
    : m_connection(QStringLiteral("database pages ") + path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    QUrl uri = QUrl::fromLocalFile(path);
    uri.setQuery(QStringLiteral("immutable=1"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
    // Full encoding keeps a '#' or '?' in the path from ending it: "a#b.db" becomes "a%23b.db".
    db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
    if (db.open())
        m_file = fileOf(engine(db), SQLITE_FCNTL_FILE_POINTER);
}

DatabasePages::~DatabasePages()
{
    // The false keeps a connection that is not open from being opened here. The temporary handle
    // is gone before removeDatabase, which warns of a connection still in use.
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

QString DatabasePages::id() const
{
    if (!m_file)
        return QString();
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (query.exec(QStringLiteral("SELECT id FROM databaseIdentity")) && query.next())
        return query.value(0).toString();
    return QString();
}

DatabaseFileState DatabasePages::state() const
{
    return DatabaseFileState::ofOpenFile(m_file);
}

bool DatabasePages::copyTo(const QString &target, QString &why) const
{
    sqlite3_int64 size = 0;
    if (!m_file || m_file->pMethods->xFileSize(m_file, &size) != SQLITE_OK) {
        why = QStringLiteral("the database file cannot be read");
        return false;
    }
    QFile out(target);
    // NewOnly fails when the target exists, so no file is overwritten.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        why = out.errorString();
        return false;
    }
    constexpr int piece = 1 << 20;
    QByteArray bytes(piece, Qt::Uninitialized);
    for (sqlite3_int64 offset = 0; offset < size; offset += piece) {
        // The last piece is cut to what is left: 2,500,000 bytes go as 1,048,576 twice, then
        // 402,848.
        const int length = int(qMin<sqlite3_int64>(piece, size - offset));
        if (m_file->pMethods->xRead(m_file, bytes.data(), length, offset) != SQLITE_OK
            || out.write(bytes.constData(), length) != length) {
            why = out.errorString();
            return false;
        }
    }
    return out.flush();
}

sqlite3 *DatabasePages::engine(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The cast below is valid only for this very type; another driver's handle gives null.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.data());
}

sqlite3_file *DatabasePages::fileOf(sqlite3 *connection, int operation)
{
    sqlite3_file *file = nullptr;
    if (!connection || sqlite3_file_control(connection, "main", operation, &file) != SQLITE_OK)
        return nullptr;
    // SQLite marks a file object that is not open by null pMethods.
    return file && file->pMethods ? file : nullptr;
}
