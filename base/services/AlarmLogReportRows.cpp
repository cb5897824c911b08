/*
 * Answers a report's requests for one field of one alarm log record at a time from a held piece of
 * consecutive rows, so that neighbouring fields and records need no query of their own. The count
 * taken at construction bounds the records that can be answered.
 */
#include "base/services/AlarmLogReportRows.h"

#include "base/model/AlarmLogModel.h"

AlarmLogReportRows::AlarmLogReportRows(const AlarmLogFilter &filter, const AlarmLogOrder &order)
    : m_query(filter, order, AlarmLogQuery::newestKey())
    , m_count(qMax(0, m_query.count()))
{
}

void AlarmLogReportRows::answer(int recNo, const QString &fieldName, QVariant &value)
{
    static const QHash<QString, int> columns = {
        {QStringLiteral("datetime"), AlarmLogModel::DateTimeColumn},
        {QStringLiteral("site"), AlarmLogModel::SiteColumn},
        {QStringLiteral("source"), AlarmLogModel::SourceColumn},
        {QStringLiteral("reason"), AlarmLogModel::ReasonColumn},
        {QStringLiteral("info"), AlarmLogModel::InfoColumn},
    };
    const auto column = columns.constFind(fieldName);
    // An unknown field leaves the value as the caller passed it, while a known field of a missing
    // record becomes an empty text.
    if (column == columns.constEnd())
        return;
    const AlarmLogRow *row = rowAt(recNo);
    if (!row) {
        value = QString();
        return;
    }
    switch (*column) {
    case AlarmLogModel::DateTimeColumn:
        value = row->datetime;
        break;
    case AlarmLogModel::SiteColumn:
        value = row->site;
        break;
    case AlarmLogModel::SourceColumn:
        value = row->source;
        break;
    case AlarmLogModel::ReasonColumn:
        value = row->reason;
        break;
    default:
        value = row->info;
        break;
    }
}

const AlarmLogRow *AlarmLogReportRows::rowAt(int recNo)
{
    if (recNo < 0 || recNo >= m_count)
        return nullptr;
    const int pieceEnd = m_pieceStart + m_piece.size();
    // With 200 rows held from 400, record 450 needs no query, 600 continues after the last row
    // held, and 650 is read by its place.
    if (recNo < m_pieceStart || recNo >= pieceEnd) {
        // The report asks in order: the next piece follows the last row read. Any
        // other record (a summary asking for the last one, a second layout) is
        // read from its place.
        if (recNo == pieceEnd && !m_piece.isEmpty()) {
            m_piece = m_query.rows(&m_piece.last(), pieceRows);
        } else {
            m_piece = m_query.rowsAt(recNo, pieceRows);
        }
        m_pieceStart = recNo;
    }
    const int index = recNo - m_pieceStart;
    // A read may bring fewer rows than the count promised. The pointer holds only until another
    // piece replaces this one.
    return index < m_piece.size() ? &m_piece.at(index) : nullptr;
}
