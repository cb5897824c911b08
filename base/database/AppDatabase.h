#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

// Opening and closing the application database "velkor.db". The station creates no
// table and never creates the file: a missing database would otherwise come back
// as an empty file in which no login can succeed and every log row is lost.
class AppDatabase
{
public:
    // How long a statement waits for another connection's lock before it fails.
    static constexpr int busyTimeoutMs = 100;

    // Adds the connection `connectionName` (the default connection when empty) on the
    // database file `path` and opens it for reading and writing. Answers an empty
    // text when the file is an application database with every table the station
    // uses, otherwise a message saying what is wrong (the connection then stays
    // added, closed or open; close() removes it).
    static QString open(const QString &path,
                        const QString &connectionName = QLatin1String(QSqlDatabase::defaultConnection));

    // After a successful open(): what keeps the station from writing the database
    // `path`, for the operator to read (the database itself, opened read-only, or a
    // file of its write-ahead log beside it); empty when nothing does.
    static QString writeProblem(const QString &path);

    // After a successful open(): the tables and indexes of later versions that the
    // database lacks, as it could not take them (open read-only, or locked by another
    // program), and the long indexes not built yet (missingIndexes()); the next
    // open() that may write it makes the first ones.
    static QStringList missingAdditions(
        const QString &connectionName = QLatin1String(QSqlDatabase::defaultConnection));

    // A change of a later version that takes long on a large table: an index built,
    // or an index of an earlier version removed.
    struct LaterIndex
    {
        const char *name;
        const char *statement;
        // What it serves, for the operator (translated in the context "AppDatabase").
        const char *serves;
    };
    // Those the database lacks, most needed first: open() leaves them to a builder
    // off the window's thread (LogIndexBuilder), so that a start never waits for them.
    static QVector<LaterIndex> missingIndexes(
        const QString &connectionName = QLatin1String(QSqlDatabase::defaultConnection));
    // What a builder off the window's thread changes after the login, in its order:
    // the indexes of earlier versions still present, whose removal rewrites a large
    // index too, then missingIndexes().
    static QVector<LaterIndex> laterChanges(
        const QString &connectionName = QLatin1String(QSqlDatabase::defaultConnection));

    // Closes and removes the connection; no query on it may still exist.
    static void close(const QString &connectionName = QLatin1String(QSqlDatabase::defaultConnection));
};
