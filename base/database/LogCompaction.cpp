#include "base/database/LogCompaction.h"

#include "base/database/DatabaseUpkeep.h"
#include "base/diagnostics/ThreadHandOver.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtDebug>

namespace {

// A write of the station holds the lock for a moment: the compaction tries again.
constexpr int busyRetryMs = 200;

} // namespace

LogCompaction::LogCompaction(QObject *parent)
    : QObject(parent)
    , m_compactor(QStringLiteral("compaction"), ConnectionThread::Access::Writes)
{
    // Started from the event loop, so that whoever made this object hears its end.
    QMetaObject::invokeMethod(this, &LogCompaction::compact, Qt::QueuedConnection);
}

void LogCompaction::compact()
{
    ConnectionThread *compactor = &m_compactor;
    m_compactor.post([this, compactor](const QString &connection) {
        const QSqlDatabase db = QSqlDatabase::database(connection, false);
        bool compacted = false;
        if (db.isOpen() && DatabaseUpkeep::compactionDue(db)) {
            QSqlQuery query(db);
            compacted = query.exec(QStringLiteral("VACUUM"));
            while (!compacted && ConnectionThread::isBusy(query.lastError()) && !compactor->isClosing()) {
                QThread::msleep(busyRetryMs);
                compacted = query.exec(QStringLiteral("VACUUM"));
            }
            if (compacted)
                DatabaseUpkeep::limitWriteAheadLog(db);
            else if (!compactor->isClosing())
                qWarning().noquote() << "Database not compacted:" << query.lastError().text();
        }
        postTo(this, [this, compacted] { emit finished(compacted); });
    });
}
