#pragma once

class QSqlDatabase;

// Keeps the application database compact and its write-ahead log small without
// making the start wait on the size of the logs: the start compacts only a file
// that is mostly free pages (after a large clean-up), and the log is truncated
// after every checkpoint instead of keeping the largest size it ever reached.
namespace DatabaseUpkeep {

// Free pages past this share of the file make the start compact it.
constexpr int CompactWhenFreeOneIn = 4;
// The write-ahead log is cut back to this after a checkpoint.
constexpr int WalSizeLimitBytes = 4 * 1024 * 1024;

// Run on a fresh connection before anything else uses the database. Compacts
// when the free pages exceed a quarter of the file, then truncates the
// write-ahead log and limits it for the rest of the run. Gives whether it
// compacted; failures only cost space and go to the debug output.
bool tidyAtStart(const QSqlDatabase &db);

} // namespace DatabaseUpkeep
