#pragma once

#include <QString>

class CompanionFile;

// A write-ahead log tried on the side before it is read into the database: in a
// scratch folder beside the database (the same file system), a link to the database
// file (a copy where the file system takes no link) and a copy of the log, opened
// read-only, so that nothing of either original changes whatever the log holds.
// The log fits when the result is whole (PRAGMA quick_check) and carries the
// database's own id: another database's log, or one written on top of another
// state of this file, leaves pages that do not fit. A structural check alone can
// pass on a copy one checkpoint older than the log: the owner record's states
// (WalOwnerRecord) settle that case before a trial is needed.
class WalTrial
{
public:
    enum Outcome {
        Fits,
        DoesNotFit,
        // The trial could not be made (no room for the scratch folder, ...).
        NotMade,
    };

    // Tries `log` (opened, a regular file of this account) on the database `path`,
    // whose own pages hold the id `id` (empty when it holds none).
    static Outcome run(const QString &path, const CompanionFile &log, const QString &id, QString &why);
};
