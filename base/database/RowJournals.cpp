#include "base/database/RowJournals.h"

#include "base/files/RegularFile.h"

#include <QByteArray>

namespace RowJournals {

QString fileName(const QString &database, const QString &table)
{
    return database + QLatin1Char('.') + table + QStringLiteral(".pending");
}

qint64 keptRowCount(const QString &journal)
{
    if (!RegularFile::exists(journal))
        return 0;
    RegularFile file;
    if (!file.open(journal, RegularFile::Read, RegularFile::RefuseLinks))
        return -1;
    qint64 rows = 0;
    bool lineHasText = false;
    QByteArray piece(64 * 1024, Qt::Uninitialized);
    qint64 offset = 0;
    for (qint64 read; (read = file.readAt(offset, piece.data(), piece.size())) > 0; offset += read) {
        for (qint64 index = 0; index < read; ++index) {
            const char c = piece.at(int(index));
            if (c == '\n') {
                rows += lineHasText ? 1 : 0;
                lineHasText = false;
            } else if (c != ' ' && c != '\r' && c != '\t') {
                lineHasText = true;
            }
        }
    }
    return rows + (lineHasText ? 1 : 0);
}

} // namespace RowJournals
