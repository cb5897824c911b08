#pragma once

#include <QString>
#include <QStringList>

#include <functional>

struct sqlite3;

// What a connection still holds of a database whose file has no name left (deleted
// under the running station): the history and the accounts live only in the file the
// station holds open and go at its close. They are copied, through SQLite's online
// backup from a connection that holds that very file (its write-ahead log included),
// to a new file beside the old name, "<name>.rescued-<date>-<time>", which the
// operator renames back. The copy runs off the window's thread (DatabaseHold) in steps
// of a few megabytes, each step one state of the file: a write of another connection
// between two steps starts the copy again, so that the copy is always one state whole.
class DatabaseRescue
{
public:
    // Pages copied, of how many: after each step.
    using Progress = std::function<void(int copied, int total)>;

    // The name of a new copy beside `path`, made now.
    static QString copyPathBeside(const QString &path);
    // Copies what `source` reads to `target`, a file that must not exist yet: why not,
    // or empty when `target` holds the whole database. A copy that failed is removed.
    static QString copy(sqlite3 *source, const QString &target, const Progress &progress);
    // The copies made beside `path`, newest first.
    static QStringList copiesBeside(const QString &path);
};
