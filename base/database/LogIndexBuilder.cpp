#include "base/database/LogIndexBuilder.h"

#include "base/database/DatabaseUpkeep.h"
#include "base/diagnostics/ThreadHandOver.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtDebug>

#include <sqlite3.h>

namespace {

// A write of the station holds the lock for a moment, a reader the write-ahead log:
// the build tries again.
constexpr int busyRetryMs = 200;

} // namespace

LogIndexBuilder::LogIndexBuilder(QObject *parent)
    : QObject(parent)
    , m_changes(AppDatabase::laterChanges())
    , m_builder(QStringLiteral("index builder"), ConnectionThread::Access::Writes)
{
    for (const AppDatabase::LaterIndex &change : qAsConst(m_changes))
        m_pending << QLatin1String(change.name);
    // Started from the event loop, so that whoever made this object hears every step.
    QMetaObject::invokeMethod(this, &LogIndexBuilder::buildNext, Qt::QueuedConnection);
}

LogIndexBuilder::~LogIndexBuilder()
{
    // The statements stop at the builder's closing; a copy of the log is no statement.
    if (sqlite3 *copying = m_copying.load())
        sqlite3_interrupt(copying);
}

void LogIndexBuilder::buildNext()
{
    if (m_next >= m_changes.size()) {
        if (m_changes.isEmpty()) {
            emit finished();
            return;
        }
        m_builder.post([this](const QString &connection) {
            emptyWriteAheadLog(connection);
            postTo(this, [this] { emit finished(); });
        });
        return;
    }
    const AppDatabase::LaterIndex change = m_changes.at(m_next++);
    emit building(m_next, m_changes.size(), QCoreApplication::translate("AppDatabase", change.serves));
    ConnectionThread *builder = &m_builder;
    m_builder.post([this, builder, change](const QString &connection) {
        const QSqlDatabase db = QSqlDatabase::database(connection, false);
        QSqlQuery query(db);
        // SQLite as the system builds it overwrites every page it frees: an index
        // removed was written whole through the write-ahead log, about 2 s at ten
        // million rows in one step that no interruption stops, holding Exit. What
        // an index holds, its table holds too.
        query.exec(QStringLiteral("PRAGMA secure_delete = FAST"));
        bool done = query.exec(QLatin1String(change.statement));
        while (!done && ConnectionThread::isBusy(query.lastError()) && !builder->isStopping()) {
            QThread::msleep(busyRetryMs);
            done = query.exec(QLatin1String(change.statement));
        }
        if (!done && !builder->isStopping())
            qWarning().noquote() << "Index" << change.name << "not changed:" << query.lastError().text();
        // The log then holds one change at most; a reader of older rows may keep it
        // for later.
        if (done && !builder->isStopping()) {
            m_copying = ConnectionThread::engine(db);
            DatabaseUpkeep::emptyWriteAheadLog(db);
            m_copying = nullptr;
        }
        // A change that failed (a database that takes no write) leaves the rest unmade too.
        postTo(this, [this, done, change] {
            if (!done) {
                emit finished();
                return;
            }
            m_pending.removeAll(QLatin1String(change.name));
            emit built(QLatin1String(change.name));
            buildNext();
        });
    });
}

void LogIndexBuilder::emptyWriteAheadLog(const QString &connection)
{
    const QSqlDatabase db = QSqlDatabase::database(connection, false);
    m_copying = ConnectionThread::engine(db);
    // Told to stop between two tries, it does not start another copy of the log.
    while (!m_builder.isStopping() && !DatabaseUpkeep::emptyWriteAheadLog(db))
        QThread::msleep(busyRetryMs);
    m_copying = nullptr;
}
