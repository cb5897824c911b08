#pragma once

#include "base/services/DatabaseFileWatch.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

// A thread with a read-only connection of its own to the application database (the
// file of the default connection when this object is made), for reads too long for
// the window's thread: jobs run there one after the other, in the order posted, each
// given the connection's name. The connection opens at the first job (again at a
// later one when it did not) and closes when this object goes; jobs not started by
// then are dropped, and a job under way is waited for (a long one asks isClosing()).
// A database file deleted or replaced since the station opened it is not opened: a
// file put in its place may lie beside the old file's write-ahead log.
class DatabaseReader
{
public:
    using Job = std::function<void(const QString &connection)>;

    // `name` tells the thread and its connection from others.
    explicit DatabaseReader(const QString &name);
    ~DatabaseReader();
    DatabaseReader(const DatabaseReader &) = delete;
    DatabaseReader &operator=(const DatabaseReader &) = delete;

    void post(Job job);
    // Whether this object is going: a long job may ask it, from any thread, to stop early.
    bool isClosing() const { return m_closing; }

private:
    // On the reader's thread: opens the connection unless it is open.
    void open();

    const QString m_connection;
    const QString m_databaseName;
    const QString m_connectOptions;
    // The file the station opened, when it watches it (DatabaseFileWatch).
    QString m_watchedPath;
    DatabaseFileWatch::Identity m_opened;
    QThread m_thread;
    QObject *m_host;
    std::atomic<bool> m_closing{false};
};
