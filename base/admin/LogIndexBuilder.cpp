#include "base/admin/LogIndexBuilder.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtDebug>

namespace {

// A write of the station holds the lock for a moment: the build tries again.
constexpr int busyRetryMs = 200;

} // namespace

LogIndexBuilder::LogIndexBuilder(QObject *parent)
    : QObject(parent)
    , m_indexes(AppDatabase::missingIndexes())
    , m_builder(QStringLiteral("index builder"), DatabaseReader::Access::Writes)
{
    for (const AppDatabase::LaterIndex &index : qAsConst(m_indexes))
        m_pending << QLatin1String(index.name);
    // Started from the event loop, so that whoever made this object hears every step.
    QMetaObject::invokeMethod(this, &LogIndexBuilder::buildNext, Qt::QueuedConnection);
}

void LogIndexBuilder::buildNext()
{
    if (m_next >= m_indexes.size()) {
        emit finished();
        return;
    }
    const AppDatabase::LaterIndex index = m_indexes.at(m_next++);
    emit building(m_next, m_indexes.size(), QCoreApplication::translate("AppDatabase", index.serves));
    DatabaseReader *builder = &m_builder;
    m_builder.post([this, builder, index](const QString &connection) {
        QSqlQuery query(QSqlDatabase::database(connection, false));
        bool done = query.exec(QLatin1String(index.statement));
        while (!done && DatabaseReader::isBusy(query.lastError()) && !builder->isClosing()) {
            QThread::msleep(busyRetryMs);
            done = query.exec(QLatin1String(index.statement));
        }
        if (!done && !builder->isClosing())
            qWarning().noquote() << "Index" << index.name << "not built:" << query.lastError().text();
        // A build that failed (a database that takes no write) leaves the rest unbuilt too.
        QMetaObject::invokeMethod(this, [this, done, index] {
            if (!done) {
                emit finished();
                return;
            }
            m_pending.removeAll(QLatin1String(index.name));
            emit built(QLatin1String(index.name));
            buildNext();
        });
    });
}
