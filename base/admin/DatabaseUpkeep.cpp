#include "base/admin/DatabaseUpkeep.h"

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

bool DatabaseUpkeep::tidyAtStart(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const qint64 pages = pragmaNumber(query, "page_count");
    const qint64 freePages = pragmaNumber(query, "freelist_count");
    // VACUUM rewrites the whole file, through the write-ahead log: seconds for
    // logs of a few million rows, for a few per cent of space.
    const bool compact = pages > 0 && freePages * CompactWhenFreeOneIn > pages;
    if (compact)
        run(query, QStringLiteral("VACUUM"));
    run(query, QStringLiteral("PRAGMA journal_size_limit = %1").arg(WalSizeLimitBytes));
    run(query, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    return compact;
}
