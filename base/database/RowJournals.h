#pragma once

#include <QString>
#include <QtGlobal>

// The journals beside the database file in which a log's rows wait until they are
// stored (PendingRows writes and replays them): where one lies and what it keeps,
// for whoever must name them while no database is open.
namespace RowJournals {

// The most bytes a line of a journal holds; a longer one is damaged, and never held
// whole.
constexpr int MaxLineBytes = 64 * 1024;

// Whether a line of a journal, whose first `size` bytes are at `begin` (newline
// excluded), is a row for the replay, stored or found damaged: one whose first
// `maxLine` + 1 bytes (all of them when it is shorter) are not all spaces. A row
// stored or moved aside is blanked with spaces (a line too long only at its start,
// past the bound), and no other line is passed by: a line of tabs or carriage
// returns is damaged, one with a space before its row is read.
bool isRow(const char *begin, qint64 size, int maxLine = MaxLineBytes);

// The rows of a journal's lines by isRow, fed a piece at a time: what a replay of
// the same bytes stores or finds damaged.
class RowCount
{
public:
    explicit RowCount(int maxLine = MaxLineBytes);

    void add(const char *begin, qint64 size);
    // The rows of the lines fed so far, the last one counted whether it ended or not.
    qint64 rows() const { return m_rows + (m_lineIsRow ? 1 : 0); }

private:
    const int m_maxLine;
    qint64 m_rows = 0;
    // Of the line under way: its bytes up to the bound, and whether one of them is
    // no space.
    qint64 m_length = 0;
    bool m_lineIsRow = false;
};

// The journal of `table` beside the database file `database`.
QString fileName(const QString &database, const QString &table);
// The rows a journal holds that are not marked stored (RowCount); 0 when there is
// no such file, -1 when it cannot be read.
qint64 keptRowCount(const QString &journal);

} // namespace RowJournals
