/*
 * Opens a SQLite connection on the caller's thread, reads the database's id through it, then
 * starts a thread for the jobs. Each job is posted to m_host, which lives on that thread, and gets
 * the connection there. The close is posted the same way, behind the jobs already waiting.
 */
#include "base/database/DatabaseHold.h"

#include "base/database/AppDatabase.h"
#include "base/diagnostics/ThreadHandOver.h"

#include <QFile>
#include <QObject>

#include <sqlite3.h>

DatabaseHold::DatabaseHold(const QString &path)
    : m_host(new QObject)
{
    // The file only, never made: a file missing now is no database to hold.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_connection, SQLITE_OPEN_READWRITE, nullptr)
        != SQLITE_OK) {
        // A failed open still leaves a handle, unless memory ran out; its message must be read
        // before the close frees it.
        m_failure = m_connection ? QString::fromUtf8(sqlite3_errmsg(m_connection)) : QStringLiteral("out of memory");
        sqlite3_close(m_connection);
        m_connection = nullptr;
    } else {
        sqlite3_busy_timeout(m_connection, AppDatabase::busyTimeoutMs);
        // A first read opens the write-ahead log too, which from now on this
        // connection holds whatever becomes of its name.
        sqlite3_stmt *statement = nullptr;
        // With no identity table or no row in it the id stays empty, and the count tells such a
        // database from a file SQLite cannot read.
        if (sqlite3_prepare_v2(m_connection, "SELECT id FROM databaseIdentity", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            m_id = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        else if (sqlite3_exec(m_connection, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr)
                 != SQLITE_OK)
            m_failure = QString::fromUtf8(sqlite3_errmsg(m_connection));
        sqlite3_finalize(statement);
    }
    m_thread.setObjectName(QStringLiteral("database hold"));
    announceEndAtFinish(&m_thread);
    m_host->moveToThread(&m_thread);
    m_thread.start();
}

DatabaseHold::~DatabaseHold()
{
    finish();
    delete m_host;
}

void DatabaseHold::post(Job job)
{
    // The connection is read when the job runs, and is null if the file did not open.
    postTo(m_host, [this, job = std::move(job)] { job(m_connection); });
}

void DatabaseHold::finish()
{
    if (m_thread.isFinished())
        return;
    postTo(m_host, [this] {
        // Closing null does nothing, so a hold that never opened ends the same way.
        sqlite3_close_v2(m_connection);
        m_connection = nullptr;
        QThread::currentThread()->quit();
    });
    waitForEnd(&m_thread);
}
