#pragma once

#include <QString>
#include <QtGlobal>

// The journals beside the database file in which a log's rows wait until they are
// stored (PendingRows writes and replays them): where one lies and what it keeps,
// for whoever must name them while no database is open.
namespace RowJournals {

// The journal of `table` beside the database file `database`.
QString fileName(const QString &database, const QString &table);
// The rows a journal holds that are not marked stored (its lines that are not
// blank); 0 when there is no such file, -1 when it cannot be read.
qint64 keptRowCount(const QString &journal);

} // namespace RowJournals
