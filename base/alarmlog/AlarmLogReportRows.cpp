#include "base/alarmlog/AlarmLogReportRows.h"

#include "base/model/AlarmLogModel.h"

AlarmLogReportRows::AlarmLogReportRows(const AlarmLogQuery &query, int count)
    : m_query(query)
    , m_count(qMax(0, count))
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
    const int piece = recNo / pieceRows;
    if (piece != m_pieceIndex) {
        m_piece = readPiece(piece);
        m_pieceIndex = piece;
        if (m_piece.size() == pieceRows)
            m_pieceEnds.insert(piece, m_piece.last());
    }
    const int index = recNo - piece * pieceRows;
    return index < m_piece.size() ? &m_piece.at(index) : nullptr;
}

QVector<AlarmLogRow> AlarmLogReportRows::readPiece(int piece) const
{
    if (piece == 0)
        return m_query.rows(nullptr, pieceRows);
    const auto before = m_pieceEnds.constFind(piece - 1);
    if (before != m_pieceEnds.constEnd())
        return m_query.rows(&*before, pieceRows);
    // Not reached in order yet (a summary asking for the last record first).
    return m_query.rowsAt(piece * pieceRows, pieceRows);
}
