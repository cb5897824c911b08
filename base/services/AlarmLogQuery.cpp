#include "base/services/AlarmLogQuery.h"

#include "base/services/LogStamp.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QtDebug>

namespace {

const QString selectRows = QStringLiteral("SELECT \"key\", datetime, site, source, reason, info FROM logAlarm");

// A stamp of the station's form, "dd.MM.yyyy hh:mm:ss" with blanks after it, that
// names a second of the calendar (through the day number, a 30 February comes back
// as 1 March, an hour 24 as the next day); year 0 is no year of Qt's calendar.
QString validStampSql(const QString &stamp)
{
    return QStringLiteral("(datetime GLOB '[0-9][0-9].[0-9][0-9].[0-9][0-9][0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]*' "
                          "AND trim(substr(datetime, 20), char(32, 9, 10, 11, 12, 13)) = '' "
                          "AND substr(datetime, 7, 4) <> '0000' AND datetime(julianday(%1)) IS %1)")
        .arg(stamp);
}

QString columnName(const AlarmLogOrder &order)
{
    switch (order.column) {
    case AlarmLogModel::SiteColumn:
        return QStringLiteral("site");
    case AlarmLogModel::SourceColumn:
        return QStringLiteral("source");
    case AlarmLogModel::ReasonColumn:
        return QStringLiteral("reason");
    case AlarmLogModel::InfoColumn:
        return QStringLiteral("info");
    default:
        return AlarmLogQuery::stampSql();
    }
}

QString contains(const QString &column, QLatin1String word)
{
    // The words are the station's own: letters only, nothing to quote.
    return QStringLiteral("instr(%1, '%2') > 0").arg(column, word);
}

} // namespace

AlarmLogQuery::AlarmLogQuery(const AlarmLogFilter &filter, const AlarmLogOrder &order, qint64 upToKey)
    : m_filter(filter)
    , m_order(order)
    , m_upToKey(upToKey)
{
    m_windowIndex = windowIndex();
}

QString AlarmLogQuery::stampSql()
{
    return LogStamp::yearFirstSql(LogStamp::DayFirst);
}

QString AlarmLogQuery::windowClause(WindowIndex use, QVariantList &values) const
{
    const QString stamp = stampSql();
    // A unary plus keeps SQLite from reading the window through the stamp's index.
    const QString bounded = use == ThroughStampIndex ? stamp : QLatin1Char('+') + stamp;
    const QString valid = validStampSql(stamp);
    // A stamp without a date counts as earlier than every date: it passes only a
    // window without a first day, and a window without a last day passes no date.
    QString window;
    if (m_filter.dateTo.isValid()) {
        window = QStringLiteral("%1 < ?").arg(bounded);
        values << m_filter.dateTo.addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
        if (m_filter.dateFrom.isValid()) {
            window += QStringLiteral(" AND %1 >= ?").arg(bounded);
            values << m_filter.dateFrom.toString(QStringLiteral("yyyy-MM-dd"));
        }
        window += QStringLiteral(" AND ") + valid;
    } else {
        window = QStringLiteral("0");
    }
    if (!m_filter.dateFrom.isValid())
        window = QStringLiteral("(NOT ifnull(%1, 0) OR (%2))").arg(valid, window);
    return window;
}

AlarmLogQuery::WindowIndex AlarmLogQuery::windowIndex() const
{
    if (m_order.byTime() || !m_filter.dateTo.isValid())
        return ThroughStampIndex;
    // Ordered by a text column: a window of few rows is read through the stamp's
    // index and sorted; a wide one in the order's own index, where the first page
    // comes after about a page of rows. Counted up to the bound only, in the index.
    QVariantList values;
    QSqlQuery query(QSqlDatabase::database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM logAlarm WHERE %1 LIMIT %2)")
                      .arg(windowClause(ThroughStampIndex, values))
                      .arg(sortedWindowRows + 1));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        return ThroughStampIndex;
    return query.value(0).toInt() > sortedWindowRows ? ThroughOrder : ThroughStampIndex;
}

QString AlarmLogQuery::whereClause(const AlarmLogRow *after, QVariantList &values) const
{
    QStringList terms;
    terms << windowClause(m_windowIndex, values);

    QStringList passes{contains(QStringLiteral("source"), QLatin1String("Timer")),
                       contains(QStringLiteral("reason"), QLatin1String("On")),
                       contains(QStringLiteral("reason"), QLatin1String("Off"))};
    QStringList links;
    for (QLatin1String reason : AlarmLogFilter::linkReasons)
        links << QStringLiteral("'%1'").arg(reason);
    passes << QStringLiteral("reason IN (%1)").arg(links.join(QStringLiteral(", ")));
    for (QLatin1String word : AlarmLogFilter::alwaysShown)
        passes << contains(QStringLiteral("info"), word);
    if (m_filter.showOk)
        passes << contains(QStringLiteral("info"), QLatin1String("OK"));
    if (m_filter.showWarning)
        passes << contains(QStringLiteral("info"), QLatin1String("Warning"));
    if (m_filter.showCritical)
        passes << contains(QStringLiteral("info"), QLatin1String("Critical"));
    terms << QLatin1Char('(') + passes.join(QStringLiteral(" OR ")) + QLatin1Char(')');

    if (m_upToKey > 0) {
        terms << QStringLiteral("\"key\" <= ?");
        values << m_upToKey;
    }
    if (after) {
        // Rows that tie on the column follow the key, in the same direction.
        const QString beyond = m_order.order == Qt::AscendingOrder ? QStringLiteral(">") : QStringLiteral("<");
        terms << QStringLiteral("(%1, \"key\") %2 (?, ?)").arg(columnName(m_order), beyond);
        values << m_order.orderText(*after) << after->key;
    }
    return QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
}

QString AlarmLogQuery::orderClause() const
{
    const QString direction = m_order.order == Qt::AscendingOrder ? QStringLiteral("ASC") : QStringLiteral("DESC");
    return QStringLiteral(" ORDER BY %1 %2, \"key\" %2").arg(columnName(m_order), direction);
}

QVector<AlarmLogRow> AlarmLogQuery::rows(const AlarmLogRow *after, int count) const
{
    QVariantList values;
    const QString statement = selectRows + whereClause(after, values) + orderClause() + QStringLiteral(" LIMIT ?");
    values << count;
    return select(statement, values);
}

QVector<AlarmLogRow> AlarmLogQuery::rowsAt(int offset, int count) const
{
    QVariantList values;
    const QString statement =
        selectRows + whereClause(nullptr, values) + orderClause() + QStringLiteral(" LIMIT ? OFFSET ?");
    values << count << offset;
    return select(statement, values);
}

int AlarmLogQuery::count() const
{
    QVariantList values;
    QSqlQuery query(QSqlDatabase::database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT count(*) FROM logAlarm") + whereClause(nullptr, values));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next()) {
        qWarning().noquote() << "Alarm log not counted:" << query.lastError().text();
        return -1;
    }
    return query.value(0).toInt();
}

qint64 AlarmLogQuery::newestKey()
{
    QSqlQuery query(QSqlDatabase::database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT max(\"key\") FROM logAlarm")) || !query.next())
        return 0;
    return query.value(0).toLongLong();
}

QVector<AlarmLogRow> AlarmLogQuery::select(const QString &statement, const QVariantList &values) const
{
    QVector<AlarmLogRow> rows;
    QSqlQuery query(QSqlDatabase::database());
    query.setForwardOnly(true);
    query.prepare(statement);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        qWarning().noquote() << "Alarm log not read:" << query.lastError().text();
        return rows;
    }
    while (query.next()) {
        rows.append({query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString(),
                     query.value(3).toString(), query.value(4).toString(), query.value(5).toString(), 0});
    }
    return rows;
}
