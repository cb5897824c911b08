/*
 * Names the journal of a table's pending rows and counts the rows it holds. The file is read in
 * pieces, and RowCount carries the state of an unfinished line from one piece to the next, so a
 * line may span two.
 */
#include "base/database/RowJournals.h"

#include "base/files/RegularFile.h"

#include <QByteArray>

#include <algorithm>

namespace RowJournals {

bool isRow(const char *begin, qint64 size, int maxLine)
{
    // Only the first maxLine + 1 bytes decide: with maxLine 4, five spaces and then an x are no
    // row.
    const char *end = begin + std::min<qint64>(size, qint64(maxLine) + 1);
    return std::any_of(begin, end, [](char byte) { return byte != ' '; });
}

RowCount::RowCount(int maxLine)
    : m_maxLine(maxLine)
{
}

void RowCount::add(const char *begin, qint64 size)
{
    for (const char *byte = begin; byte < begin + size; ++byte) {
        if (*byte == '\n') {
            // A line counts only at its newline, so an unended last line is left out.
            m_rows += m_lineIsRow ? 1 : 0;
            m_length = 0;
            m_lineIsRow = false;
        } else if (m_length <= m_maxLine) {
            ++m_length;
            m_lineIsRow = m_lineIsRow || *byte != ' ';
        }
    }
}

QString fileName(const QString &database, const QString &table)
{
    return database + QLatin1Char('.') + table + QStringLiteral(".pending");
}

qint64 keptRowCount(const QString &journal)
{
    // No journal means no rows; -1 means one that could not be opened or read.
    if (!RegularFile::exists(journal))
        return 0;
    RegularFile file;
    if (!file.open(journal, RegularFile::Read, RegularFile::RefuseLinks))
        return -1;
    RowCount count;
    QByteArray piece(64 * 1024, Qt::Uninitialized);
    qint64 offset = 0;
    qint64 read = 0;
    for (; (read = file.readAt(offset, piece.data(), piece.size())) > 0; offset += read)
        count.add(piece.constData(), read);
    return read < 0 ? -1 : count.rows();
}

} // namespace RowJournals
