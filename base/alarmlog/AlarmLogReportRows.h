#pragma once

#include "base/alarmlog/AlarmLogQuery.h"
#include "base/database/ConnectionThread.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <future>
#include <optional>

// The answers of a printed log: every row a query gives, in its order, as the
// table held them when the print was asked for (the rows up to the key the count
// was held to: rows stored later are not printed, so that the count and the rows
// agree). Rows are read a piece at a time as the report asks for them, so that a
// print of a million rows holds a piece or two, not the log. The pieces are read
// on a reader thread of the print's own, never on the window's thread: each piece
// continues from the last row of the piece before it (a range of an index, kept
// once read, a row per piece), and the next piece is read while the report lays
// out the current one, so that the report seldom waits for a piece. Only a record
// asked for out of order (a summary asking for the last record first) waits for
// its piece to be counted off from the start.
class AlarmLogReportRows
{
public:
    static constexpr int pieceRows = 500;
    // Reads, through `connection`, at most `count` rows after `after`, or from the
    // `first`th on when `after` is null.
    using ReadPiece =
        std::function<QVector<AlarmLogRow>(const QString &connection, const AlarmLogRow *after, int first, int count)>;

    // The rows of `query`, `count` of them (AlarmLogReportCount counts them and
    // chooses how to read them, off the window's thread); a count of -1 prints none.
    AlarmLogReportRows(const AlarmLogQuery &query, int count);
    // The rows `read` gives, `count` of them.
    AlarmLogReportRows(ReadPiece read, int count);

    int recordCount() const { return m_count; }
    // Field names are those of the alarm report ("datetime", "site", "source",
    // "reason", "info"); a name not listed leaves the value as it is, and a record
    // past the rows (removed meanwhile by the clean-up) prints empty.
    void answer(int recNo, const QString &fieldName, QVariant &value);
    // The row of record `recNo`; null past the rows.
    const AlarmLogRow *rowAt(int recNo);
    // Whether rowAt(recNo) answers without waiting for the reader; when not, its
    // piece is being read. Records asked for in order (each piece's first and last
    // before the next one's) are read ahead.
    bool isAtHand(int recNo);

private:
    struct Piece
    {
        int number = -1;
        std::shared_future<QVector<AlarmLogRow>> rows;
    };
    // Asks the reader for piece `number`.
    Piece ask(int number);
    // Makes piece `number` the current one, waiting for it where it is not read
    // yet, and asks for the next one.
    void take(int number);

    ReadPiece m_read;
    int m_count = 0;
    QVector<AlarmLogRow> m_piece;
    int m_pieceIndex = -1;
    // The piece read ahead, while it is read.
    std::optional<Piece> m_ahead;
    // The last row of each whole piece read, by piece.
    QHash<int, AlarmLogRow> m_pieceEnds;
    // Last, so that it goes first: its job may still be filling a piece.
    ConnectionThread m_reader;
};
