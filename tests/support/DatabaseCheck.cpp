/*
 * Opens the file on a separate, named connection, runs SQLite's quick_check and reads the alarm
 * sources on request. The connection is removed again before returning.
 */
#include "DatabaseCheck.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace DatabaseCheck {

QString quickCheck(const QString &path, QStringList *sources)
{
    const QString name = QStringLiteral("check ") + path;
    QString result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QSqlQuery query(db);
        result = db.open() && query.exec(QStringLiteral("PRAGMA quick_check")) && query.next()
                     ? query.value(0).toString()
                     : db.lastError().text() + query.lastError().text();
        if (sources && query.exec(QStringLiteral("SELECT source FROM logAlarm ORDER BY \"key\""))) {
            while (query.next())
                *sources << query.value(0).toString();
        }
    }
    // Qt wants no database or query object left on a connection when it is removed, hence the
    // inner block above.
    QSqlDatabase::removeDatabase(name);
    return result;
}

} // namespace DatabaseCheck
