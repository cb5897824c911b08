/*
 * Reads the newest key while constructing, then posts one job that builds the query on the
 * reader's connection, counts it and hands the result back to this object's thread.
 */
#include "base/alarmlog/AlarmLogReportCount.h"

#include "base/alarmlog/AlarmLogQuery.h"
#include "base/diagnostics/ThreadHandOver.h"

AlarmLogReportCount::AlarmLogReportCount(const AlarmLogFilter &filter, const AlarmLogOrder &order, QObject *parent)
    : QObject(parent)
    , m_filter(filter)
    , m_order(order)
    , m_upToKey(AlarmLogQuery::newestKey())
    , m_reader(QStringLiteral("alarm print counter"))
{
    ConnectionThread *reader = &m_reader;
    m_reader.post([this, reader](const QString &connection) {
        const AlarmLogQuery query(m_filter, m_order, m_upToKey, connection);
        const int rows = query.count([reader] { return !reader->isClosing(); });
        // Dropped with this object when it goes before the answer is taken.
        postTo(this, [this, rows, query] {
            // Filled before counted() is emitted, so that a slot can already call query().
            m_query.emplace(query.through(QLatin1String(QSqlDatabase::defaultConnection)));
            emit counted(rows);
        });
    });
}
