#pragma once

// Small tables added after the first stations were installed. A database kept from
// then gets them at its next opening that may write it (AppDatabase), or from their
// owner when it first needs one; install/velkor.sql holds the same statements.
namespace LaterTables {

// How far each journal of pending rows is stored (JournalProgress).
constexpr const char *JournalProgress = "CREATE TABLE IF NOT EXISTS journalProgress "
                                        "(journal TEXT PRIMARY KEY, done INTEGER NOT NULL, tail BLOB NOT NULL)";
// The lock's refused log-ins, which a restart goes on counting (UnlockBackOff).
constexpr const char *UnlockBackOff = "CREATE TABLE IF NOT EXISTS unlockBackOff "
                                      "(account TEXT PRIMARY KEY, failures INTEGER NOT NULL, "
                                      "lastRefused INTEGER NOT NULL)";
// The station's own count of its time and the marks of when it stored the rows of
// its logs (RetentionWitness).
constexpr const char *RetentionClock =
    "CREATE TABLE IF NOT EXISTS retentionClock (id INTEGER PRIMARY KEY CHECK (id = 1), bootId TEXT NOT NULL, "
    "bootMs INTEGER NOT NULL, counted INTEGER NOT NULL, monotonicMs INTEGER)";
constexpr const char *RetentionMarks =
    "CREATE TABLE IF NOT EXISTS retentionMarks (log TEXT NOT NULL, counted INTEGER NOT NULL, "
    "highestKey INTEGER NOT NULL, PRIMARY KEY (log, counted))";

} // namespace LaterTables
