#pragma once

#include <QString>
#include <QStringList>

class QSqlDatabase;

// What a connection still holds of a database whose file has no name left (deleted
// under the running station): the history and the accounts live only in the file the
// station holds open and go at its close. They are copied, through SQLite's online
// backup from that very connection (its write-ahead log included), to a new file
// beside the old name, "<name>.rescued-<date>-<time>", which the operator renames back.
class DatabaseRescue
{
public:
    // Copies what `db` reads to a new file beside `path`: the file made, or empty with
    // `why` saying why none could be.
    static QString copy(const QSqlDatabase &db, const QString &path, QString &why);
    // The copies made beside `path`, newest first.
    static QStringList copiesBeside(const QString &path);
};
