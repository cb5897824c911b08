#include "base/alarmlog/AlarmLogReportRows.h"

#include "base/alarmlog/AlarmLogModel.h"

#include <chrono>
#include <memory>

AlarmLogReportRows::AlarmLogReportRows(const AlarmLogQuery &query, int count)
    : AlarmLogReportRows(
          [query](const QString &connection, const AlarmLogRow *after, int first, int rows) {
              const AlarmLogQuery through = query.through(connection);
              return after ? through.rows(after, rows) : through.rowsAt(first, rows);
          },
          count)
{
}

AlarmLogReportRows::AlarmLogReportRows(ReadPiece read, int count)
    : m_read(std::move(read))
    , m_count(qMax(0, count))
    , m_reader(QStringLiteral("log print reader"))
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
    if (piece != m_pieceIndex)
        take(piece);
    const int index = recNo - piece * pieceRows;
    return index < m_piece.size() ? &m_piece.at(index) : nullptr;
}

bool AlarmLogReportRows::isAtHand(int recNo)
{
    if (recNo < 0 || recNo >= m_count)
        return true;
    const int piece = recNo / pieceRows;
    if (piece == m_pieceIndex)
        return true;
    const auto read = [this] { return m_ahead->rows.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    // The piece after the one read ahead: the one read ahead, once in, is the
    // current one and this one is read ahead.
    if (m_ahead && m_ahead->number + 1 == piece && read())
        take(m_ahead->number);
    if (piece == m_pieceIndex)
        return true;
    if (!m_ahead || m_ahead->number != piece)
        m_ahead = ask(piece);
    return read();
}

void AlarmLogReportRows::take(int number)
{
    const bool readAhead = m_ahead && m_ahead->number == number;
    // Waits only for what the reader has not finished yet.
    m_piece = (readAhead ? *m_ahead : ask(number)).rows.get();
    m_pieceIndex = number;
    m_ahead.reset();
    if (m_piece.size() == pieceRows)
        m_pieceEnds.insert(number, m_piece.last());
    // The report lays out its records in order: the next piece is read meanwhile.
    if ((number + 1) * pieceRows < m_count && m_pieceEnds.contains(number))
        m_ahead = ask(number + 1);
}

AlarmLogReportRows::Piece AlarmLogReportRows::ask(int number)
{
    // From the end of the piece before it, a range of an index; a piece not
    // reached in order yet is counted off from the first row.
    const auto before = m_pieceEnds.constFind(number - 1);
    const std::optional<AlarmLogRow> after =
        before != m_pieceEnds.constEnd() ? std::optional<AlarmLogRow>(*before) : std::nullopt;
    auto promise = std::make_shared<std::promise<QVector<AlarmLogRow>>>();
    Piece piece{number, promise->get_future().share()};
    m_reader.post([promise, read = m_read, after, first = number * pieceRows](const QString &connection) {
        promise->set_value(read(connection, after ? &*after : nullptr, first, pieceRows));
    });
    return piece;
}
