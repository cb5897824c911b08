#include "base/useractionlog/UserActionQuery.h"

#include "base/alarmlog/AlarmLogQuery.h"
#include "base/database/ConnectionThread.h"
#include "base/logtables/LogStamp.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>


namespace {

// The texts at AlarmLogRow's places, the last one empty.
const QString selectRows =
    QStringLiteral("SELECT \"key\", datetime, \"user\", subject, info, NULL FROM logUserAction");

} // namespace

UserActionQuery::UserActionQuery(const AlarmLogOrder &order, qint64 upToKey, const QString &connection)
    : m_order(order)
    , m_upToKey(upToKey)
    , m_connection(connection)
{
}

UserActionQuery UserActionQuery::through(const QString &connection) const
{
    UserActionQuery query(*this);
    query.m_connection = connection;
    return query;
}

QString UserActionQuery::orderValue() const
{
    // The stamp's own expression, so that the stamp's index serves the time order.
    // The station stamps every row it writes: a row without a stamp (written by
    // another program) lies below every stamp, as AlarmLogOrder has it.
    if (m_order.byTime())
        return LogStamp::yearFirstSql(LogStamp::DayFirst);
    switch (m_order.column) {
    case AlarmLogColumns::SiteColumn:
        return QStringLiteral("ifnull(\"user\", '')");
    case AlarmLogColumns::SourceColumn:
        return QStringLiteral("ifnull(subject, '')");
    default:
        return QStringLiteral("ifnull(info, '')");
    }
}

QStringList UserActionQuery::heldTerms(QVariantList &values) const
{
    if (m_upToKey < 0)
        return {QStringLiteral("1")};
    values << m_upToKey;
    return {QStringLiteral("\"key\" <= ?")};
}

QVector<AlarmLogRow> UserActionQuery::page(Direction direction, const AlarmLogRow *from, int count,
                                           int offset) const
{
    const QString dir = ascending(direction) ? QStringLiteral("ASC") : QStringLiteral("DESC");
    const QString value = orderValue();
    QVariantList values;
    QStringList terms = heldTerms(values);
    if (from) {
        // A range of the order from the row's value and key (a row value compared
        // as a whole, which SQLite ranges its index by).
        const QString text = m_order.orderText(*from);
        terms << QStringLiteral("(%1, \"key\") %2 (?, ?)").arg(value, ascending(direction) ? QStringLiteral(">")
                                                                                           : QStringLiteral("<"));
        values << (text.isNull() ? QStringLiteral("") : text) << from->key;
    }
    values << count << offset;
    return select(QStringLiteral("%1 WHERE %2 ORDER BY %3 %4, \"key\" %4 LIMIT ? OFFSET ?")
                      .arg(selectRows, terms.join(QStringLiteral(" AND ")), value, dir),
                  values);
}

int UserActionQuery::count() const
{
    QVariantList values;
    const QStringList terms = heldTerms(values);
    return counted(QStringLiteral("SELECT count(*) FROM logUserAction WHERE ") + terms.join(QStringLiteral(" AND ")),
                   values);
}

int UserActionQuery::countPreceding(const AlarmLogRow &row) const
{
    // Newer than every row here: the rows of its value precede it when the order
    // ascends, and follow it when it descends.
    QVariantList values;
    QStringList terms = heldTerms(values);
    const QString value = orderValue();
    const QString text = m_order.orderText(row);
    if (m_order.order == Qt::AscendingOrder)
        terms << QStringLiteral("(%1 <= ? OR %1 IS NULL)").arg(value);
    else
        terms << value + QStringLiteral(" > ?");
    values << (text.isNull() ? QStringLiteral("") : text);
    return counted(QStringLiteral("SELECT count(*) FROM logUserAction WHERE ") + terms.join(QStringLiteral(" AND ")),
                   values);
}

qint64 UserActionQuery::newestKey(const QString &connection)
{
    return AlarmLogQuery::newestKey(connection, QStringLiteral("logUserAction"));
}

QVector<AlarmLogRow> UserActionQuery::select(const QString &statement, const QVariantList &values) const
{
    return AlarmLogQuery::readRows(m_connection, statement, values, "User action log not read:");
}

int UserActionQuery::counted(const QString &statement, const QVariantList &values) const
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (query.exec() && query.next())
        return query.value(0).toInt();
    // A count given up (its reading was overtaken, or the station goes) is no fault.
    if (!ConnectionThread::wasInterrupted(query.lastError().nativeErrorCode()))
        qWarning().noquote() << "User action log not counted:" << query.lastError().text();
    return -1;
}
