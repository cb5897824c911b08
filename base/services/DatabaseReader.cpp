/*
 * Runs database jobs one by one on a thread of their own, over a read-only connection modelled on
 * the default one. The constructor copies the settings and starts the thread; post() queues each
 * job to an object living there, and open() runs before each job, so a failed opening is tried
 * again at the next. The destructor queues the closing behind the jobs still waiting.
 */
#include "base/services/DatabaseReader.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <QtDebug>

namespace {

// The default connection's options (its busy timeout among them), read-only.
QString readOnlyOptions(const QString &options)
{
    // "QSQLITE_BUSY_TIMEOUT=5000" becomes "QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_READONLY"; an
    // option already there is not added twice.
    QStringList kept = options.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (!kept.contains(QStringLiteral("QSQLITE_OPEN_READONLY")))
        kept << QStringLiteral("QSQLITE_OPEN_READONLY");
    return kept.join(QLatin1Char(';'));
}

// The default connection's file, read-only when it is named by a URI, which must
// not ask for more than the flags allow.
QString readOnlyName(const QString &name)
{
    if (!name.startsWith(QLatin1String("file:")))
        return name;
    QUrl uri(name);
    QUrlQuery query(uri);
    // "file:log.db?mode=rwc&cache=shared" becomes "file:log.db?cache=shared&mode=ro".
    query.removeAllQueryItems(QStringLiteral("mode"));
    query.addQueryItem(QStringLiteral("mode"), QStringLiteral("ro"));
    uri.setQuery(query);
    return uri.toString(QUrl::FullyEncoded);
}

} // namespace

// The address in the connection's name keeps two readers of the same name apart. The default
// connection is asked for its settings here because Qt lets a connection be used only on the
// thread that made it.
DatabaseReader::DatabaseReader(const QString &name)
    : m_connection(QStringLiteral("%1 %2").arg(name).arg(quintptr(this)))
    , m_databaseName(
          readOnlyName(QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false).databaseName()))
    , m_connectOptions(
          readOnlyOptions(QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false).connectOptions()))
    , m_host(new QObject)
{
    if (const DatabaseFileWatch *watch =
            DatabaseFileWatch::of(QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false))) {
        m_watchedPath = watch->path();
        m_opened = watch->opened();
    }
    m_thread.setObjectName(name);
    m_host->moveToThread(&m_thread);
    m_thread.start();
}

DatabaseReader::~DatabaseReader()
{
    // Set before the closing is queued, so that the waiting jobs ahead of it do nothing when their
    // turn comes.
    m_closing = true;
    QMetaObject::invokeMethod(m_host, [this] {
        if (QSqlDatabase::contains(m_connection)) {
            // Closed through a temporary handle, as removeDatabase() wants no handle to the
            // connection left.
            QSqlDatabase::database(m_connection, false).close();
            QSqlDatabase::removeDatabase(m_connection);
        }
        m_thread.quit();
    });
    m_thread.wait();
    delete m_host;
}

void DatabaseReader::post(Job job)
{
    QMetaObject::invokeMethod(m_host, [this, job = std::move(job)] {
        // A connection that does not open fails the job's queries: it answers as
        // over a table it cannot read.
        if (!m_closing) {
            open();
            job(m_connection);
        }
    });
}

void DatabaseReader::open()
{
    // The false keeps Qt from opening the connection by itself, ahead of the file check below.
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (db.isOpen())
        return;
    if (m_opened.valid && DatabaseFileWatch::Identity::of(m_watchedPath) != m_opened) {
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
    }
}
