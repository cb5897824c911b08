#pragma once

#include "base/database/DatabaseFileState.h"

#include <QString>

class QSqlDatabase;
struct sqlite3;
struct sqlite3_file;

// The database file's own pages, read through SQLite on a connection told that the
// file never changes: SQLite then reads the file alone, never a log beside it, makes
// no file beside it, and keeps the locks of the process's other connections to the
// file (a descriptor of it opened and closed outside SQLite would drop them all).
class DatabasePages
{
public:
    explicit DatabasePages(const QString &path);
    ~DatabasePages();
    DatabasePages(const DatabasePages &) = delete;
    DatabasePages &operator=(const DatabasePages &) = delete;

    bool isOpen() const { return m_file != nullptr; }
    // The id the pages hold (table databaseIdentity); empty when none.
    QString id() const;
    DatabaseFileState state() const;
    // Copies the file whole into the new file `target`.
    bool copyTo(const QString &target, QString &why) const;

    // The engine under a connection of Qt's driver; null when there is none.
    static sqlite3 *engine(const QSqlDatabase &db);
    // SQLite's file of the main database (SQLITE_FCNTL_FILE_POINTER) or of its log
    // (SQLITE_FCNTL_JOURNAL_POINTER) on `connection`; null when it has none open.
    static sqlite3_file *fileOf(sqlite3 *connection, int operation);

private:
    const QString m_connection;
    sqlite3_file *m_file = nullptr;
};
