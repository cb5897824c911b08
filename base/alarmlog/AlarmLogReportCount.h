#pragma once

#include "base/alarmlog/AlarmLogFilter.h"
#include "base/alarmlog/AlarmLogQuery.h"
#include "base/database/ConnectionThread.h"

#include <QObject>
#include <QSqlDatabase>

#include <optional>

// Counts the rows a print of the alarm log will hold, on a thread of its own, so
// that the window answers while millions of rows are counted: the rows of a filter
// stored up to the newest key at the moment this object is made (rows stored later
// are not printed, so that the count and the printed rows agree). counted() comes
// once, in this object's thread; deleting this object gives the count up at once
// and never answers.
class AlarmLogReportCount : public QObject
{
    Q_OBJECT

public:
    AlarmLogReportCount(const AlarmLogFilter &filter, const AlarmLogOrder &order, QObject *parent = nullptr);

    const AlarmLogFilter &filter() const { return m_filter; }
    const AlarmLogOrder &order() const { return m_order; }
    // The newest key stored when the count was asked for.
    qint64 upToKey() const { return m_upToKey; }
    // Once counted: the query of the rows counted, through the default connection,
    // its way of reading chosen off the window's thread.
    const AlarmLogQuery &query() const { return *m_query; }

signals:
    // How many rows pass up to upToKey(); -1 when the table cannot be read.
    void counted(int rows);

private:
    const AlarmLogFilter m_filter;
    const AlarmLogOrder m_order;
    const qint64 m_upToKey;
    std::optional<AlarmLogQuery> m_query;
    // Last, so that it goes first: its job may still answer this object.
    ConnectionThread m_reader;
};
