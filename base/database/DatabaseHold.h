#pragma once

#include <QString>
#include <QThread>

#include <functional>

class QObject;
struct sqlite3;

// A connection of the station's own to the database file it opened, made at the
// start and kept on a thread of its own: whatever becomes of the file's name
// (deleted, renamed aside, replaced), this connection still holds the file and its
// write-ahead log, so that what the file holds can be written back, copied or
// checked from here while the window's thread goes on. Between jobs it holds no
// read, so it never keeps the log from being written back. Jobs run one after the
// other, in the order posted, each given the connection.
class DatabaseHold
{
public:
    using Job = std::function<void(sqlite3 *connection)>;

    // Opens `path` now, on the calling thread (at the start); isHeld() says whether it opened.
    explicit DatabaseHold(const QString &path);
    // As finish().
    ~DatabaseHold();
    DatabaseHold(const DatabaseHold &) = delete;
    DatabaseHold &operator=(const DatabaseHold &) = delete;

    bool isHeld() const { return m_connection != nullptr; }
    // The id the database held in its table databaseIdentity when it was opened; empty when none.
    QString id() const { return m_id; }
    // Why the connection did not open; empty when it did.
    QString failure() const { return m_failure; }

    void post(Job job);
    // Lets every job posted end, then closes the connection: before the station's own
    // connection closes, so that the station's stays the last one, as it was alone.
    void finish();

private:
    sqlite3 *m_connection = nullptr;
    QString m_id;
    QString m_failure;
    QThread m_thread;
    QObject *m_host;
};
