#pragma once

#include "base/alarmlog/AlarmLogQuery.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

// The answers of the printed alarm log: every row the panel's filter passes, in the
// panel's order, as the table held them when the print was asked for (the rows up
// to the key the count was held to: rows stored later are not printed, so that the
// count and the rows agree). Rows are read from the database a piece at a time as
// the report asks for them, so that a print of a million rows holds one piece, not
// the log. Each piece continues from the last row of the piece before it, kept once
// read (a row per piece), so that a page laid out again anywhere in the report (the
// preview, the print, the PDF) costs one piece.
class AlarmLogReportRows
{
public:
    static constexpr int pieceRows = 500;

    // The rows of `query`, `count` of them (AlarmLogReportCount counts them and
    // chooses how to read them, off the window's thread); a count of -1 prints none.
    AlarmLogReportRows(const AlarmLogQuery &query, int count);

    int recordCount() const { return m_count; }
    // Field names are those of the alarm report ("datetime", "site", "source",
    // "reason", "info"); a name not listed leaves the value as it is, and a record
    // past the rows (removed meanwhile by the clean-up) prints empty.
    void answer(int recNo, const QString &fieldName, QVariant &value);

private:
    const AlarmLogRow *rowAt(int recNo);
    QVector<AlarmLogRow> readPiece(int piece) const;

    AlarmLogQuery m_query;
    int m_count = 0;
    QVector<AlarmLogRow> m_piece;
    int m_pieceIndex = -1;
    // The last row of each whole piece read, by piece.
    QHash<int, AlarmLogRow> m_pieceEnds;
};
