#pragma once

#include <QtGlobal>

class QSqlDatabase;

// Keeps the application database compact and its write-ahead log small without
// making the start wait on the size of the logs: only a file that is mostly free
// pages (after a large clean-up) is compacted, at the start when what it holds is
// small, else after the login off the window's thread (LogCompaction); the log is
// truncated after every checkpoint instead of keeping the largest size it ever reached.
namespace DatabaseUpkeep {

// Free pages past this share of the file make it due for compacting.
constexpr int CompactWhenFreeOneIn = 4;
// Compacting rewrites the pages in use: above this it would hold the start for
// seconds (about 20 s for six million alarm rows), and is left to LogCompaction.
constexpr qint64 CompactAtStartAtMostBytes = 32 * 1024 * 1024;
// The write-ahead log is cut back to this after a checkpoint.
constexpr int WalSizeLimitBytes = 4 * 1024 * 1024;

// Whether the free pages exceed a quarter of the file.
bool compactionDue(const QSqlDatabase &db);

// Run on a fresh connection before anything else uses the database. Compacts
// when compacting is due and the pages in use are at most `compactAtMostBytes`,
// then truncates the write-ahead log and limits it for the rest of the run. Gives
// whether it compacted; failures only cost space and go to the debug output.
bool tidyAtStart(const QSqlDatabase &db, qint64 compactAtMostBytes = CompactAtStartAtMostBytes);

// Truncates the write-ahead log and limits it for the rest of the connection's run.
void limitWriteAheadLog(const QSqlDatabase &db);

// Copies what the write-ahead log holds into the database and empties the log, for
// a connection off the window's thread that wrote much (an index build): the next
// commit of the station then finds no large log to copy on its own thread, nor
// does the close at Exit. The copy takes no lock that the station's writes wait
// for; the emptying waits for the readers of older rows for a moment only. Whether
// the log is empty now; when a reader held it, a later call empties it.
bool emptyWriteAheadLog(const QSqlDatabase &db);

} // namespace DatabaseUpkeep
