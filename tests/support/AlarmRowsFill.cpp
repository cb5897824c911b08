/*
 * Fills logAlarm with a single INSERT fed by a recursive counter, so no row passes through the
 * program. For 3 rows the counter gives 1, 2 and 3, which number the sources; sites repeat after
 * 97.
 */
#include "AlarmRowsFill.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace AlarmRowsFill {

QString storeOneDay(int rows)
{
    QSqlDatabase db = QSqlDatabase::database();
    QSqlQuery query(db);
    db.transaction();
    if (!query.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                   "INSERT INTO logAlarm (datetime, site, source, reason, info) SELECT "
                                   "'03.03.2024 08:00:00 ', 'Site ' || (i % 97), 'Energizer ' || i, "
                                   "'Fence1 Alarm', 'Critical' FROM n")
                        .arg(rows))) {
        // Copied before the rollback, so the text returned is that of the failed insert.
        const QString error = query.lastError().text();
        db.rollback();
        return error;
    }
    return db.commit() ? QString() : db.lastError().text();
}

} // namespace AlarmRowsFill
