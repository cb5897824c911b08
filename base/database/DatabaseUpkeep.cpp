#include "base/database/DatabaseUpkeep.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QtDebug>

namespace {

qint64 pragmaNumber(QSqlQuery &query, const char *pragma)
{
    if (!query.exec(QStringLiteral("PRAGMA %1").arg(QLatin1String(pragma))) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

void run(QSqlQuery &query, const QString &statement)
{
    if (!query.exec(statement))
        qWarning().noquote() << statement << query.lastError().text();
}

} // namespace

bool DatabaseUpkeep::compactionDue(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const qint64 pages = pragmaNumber(query, "page_count");
    return pages > 0 && pragmaNumber(query, "freelist_count") * CompactWhenFreeOneIn > pages;
}

bool DatabaseUpkeep::tidyAtStart(const QSqlDatabase &db, qint64 compactAtMostBytes)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const qint64 inUse = (pragmaNumber(query, "page_count") - pragmaNumber(query, "freelist_count"))
                         * pragmaNumber(query, "page_size");
    // VACUUM rewrites the pages in use, through the write-ahead log.
    const bool compact = compactionDue(db) && inUse <= compactAtMostBytes;
    if (compact)
        run(query, QStringLiteral("VACUUM"));
    limitWriteAheadLog(db);
    return compact;
}

void DatabaseUpkeep::limitWriteAheadLog(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    run(query, QStringLiteral("PRAGMA journal_size_limit = %1").arg(WalSizeLimitBytes));
    run(query, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

bool DatabaseUpkeep::emptyWriteAheadLog(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // A truncating checkpoint holds the write lock while it copies: the copy is made
    // first without it.
    run(query, QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    // Its row: whether it was kept from finishing, the log's frames, those copied.
    if (!query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) || !query.next())
        return false;
    return query.value(0).toInt() == 0 && query.value(1).toInt() <= 0;
}
