#include "base/database/ConnectionThread.h"

#include "base/diagnostics/ThreadHandOver.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <QtDebug>

#include <sqlite3.h>

namespace {

// Engine steps between two looks at the flags: a few microseconds of work.
constexpr int stepsBetweenLooks = 1000;

// The default connection's options (its busy timeout among them), read-only unless
// the connection writes.
QString connectOptions(const QString &options, ConnectionThread::Access access)
{
    QStringList kept = options.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    kept.removeAll(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (access == ConnectionThread::Access::ReadOnly)
        kept << QStringLiteral("QSQLITE_OPEN_READONLY");
    return kept.join(QLatin1Char(';'));
}

// The default connection's file, read-only when it is named by a URI and the
// connection only reads, so that the URI does not ask for more than the flags allow.
QString databaseName(const QString &name, ConnectionThread::Access access)
{
    if (!name.startsWith(QLatin1String("file:")) || access == ConnectionThread::Access::Writes)
        return name;
    QUrl uri(name);
    QUrlQuery query(uri);
    query.removeAllQueryItems(QStringLiteral("mode"));
    query.addQueryItem(QStringLiteral("mode"), QStringLiteral("ro"));
    uri.setQuery(query);
    return uri.toString(QUrl::FullyEncoded);
}

QSqlDatabase defaultDatabase()
{
    return QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
}

} // namespace

ConnectionThread::ConnectionThread(const QString &name, Access access)
    : m_connection(QStringLiteral("%1 %2").arg(name, QString::number(quintptr(this))))
    , m_databaseName(databaseName(defaultDatabase().databaseName(), access))
    , m_connectOptions(connectOptions(defaultDatabase().connectOptions(), access))
    , m_host(new QObject)
{
    if (const DatabaseFileWatch *watch =
            DatabaseFileWatch::of(QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false))) {
        m_watchedPath = watch->path();
        m_opened = watch->opened();
        m_fileLost = watch->lostFlag();
        QObject::connect(watch, &DatabaseFileWatch::releasing, m_host,
                         [this](const DatabaseFileWatch::ReleaseTurn &turn) { release(turn); }, Qt::DirectConnection);
    }
    m_thread.setObjectName(name);
    announceEndAtFinish(&m_thread);
    m_host->moveToThread(&m_thread);
    m_thread.start();
}

ConnectionThread::~ConnectionThread()
{
    // Stops the statement under way; the jobs still queued see it and do nothing.
    m_closing = true;
    postTo(m_host, [this] {
        closeConnection();
        m_thread.quit();
    });
    waitForEnd(&m_thread);
    delete m_host;
}

void ConnectionThread::post(Job job, Abandon abandon)
{
    postTo(m_host, [this, job = std::move(job), abandon = std::move(abandon)] {
        // A connection that does not open fails the job's queries: it answers as
        // over a table it cannot read.
        if (m_closing || (abandon && *abandon))
            return;
        open();
        m_running = abandon.get();
        job(m_connection);
        m_running = nullptr;
    });
}

void ConnectionThread::answer(const QPointer<QObject> &context, std::function<void()> answer)
{
    // The application outlives every asker: the call is queued to it, and the
    // guard is looked at once the call runs, on that thread.
    postTo(QCoreApplication::instance(), [context, answer = std::move(answer)] {
        if (context)
            answer();
    });
}

bool ConnectionThread::wasInterrupted(const QString &nativeErrorCode)
{
    return nativeErrorCode.toInt() == SQLITE_INTERRUPT;
}

bool ConnectionThread::isBusy(const QSqlError &error)
{
    // With or without their extended codes.
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

void ConnectionThread::release(const DatabaseFileWatch::ReleaseTurn &turn)
{
    m_releasing = true;
    {
        // A statement between two looks at the flags, or a copy of the write-ahead
        // log, which has none, stops at once.
        const std::lock_guard<std::mutex> lock(m_engineLock);
        if (m_engine)
            sqlite3_interrupt(m_engine);
    }
    // Queued behind the job under way and those posted before, which see the flag
    // and stop at once; `turn` goes with the close.
    postTo(m_host, [this, turn] {
        closeConnection();
        m_releasing = false;
    });
}

int ConnectionThread::progress(void *reader)
{
    const auto *self = static_cast<const ConnectionThread *>(reader);
    return self->m_closing || self->m_releasing || (self->m_running && *self->m_running) ? 1 : 0;
}

void ConnectionThread::open()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (db.isOpen())
        return;
    if (isFileLost() || (m_opened.valid && DatabaseFileWatch::Identity::of(m_watchedPath) != m_opened)) {
        qWarning().noquote() << "Database: the" << m_thread.objectName() << "does not open" << m_watchedPath
                             << "which is no longer the file the station opened";
        return;
    }
    if (!db.isValid()) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setConnectOptions(m_connectOptions);
        db.setDatabaseName(m_databaseName);
    }
    if (!db.open()) {
        qWarning().noquote() << "Database: the" << m_thread.objectName()
                             << "cannot read the database:" << db.lastError().text();
        return;
    }
    if (sqlite3 *connection = engine(db)) {
        sqlite3_progress_handler(connection, stepsBetweenLooks, &ConnectionThread::progress, this);
        const std::lock_guard<std::mutex> lock(m_engineLock);
        m_engine = connection;
    }
}

void ConnectionThread::closeConnection()
{
    {
        const std::lock_guard<std::mutex> lock(m_engineLock);
        m_engine = nullptr;
    }
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

sqlite3 *ConnectionThread::engine(const QSqlDatabase &database)
{
    const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.data());
}
