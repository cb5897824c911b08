#pragma once

#include <QString>

// One station per station folder: two stations on one folder would replay the same
// journal of pending rows into the same database and store its rows twice. The lock
// is the kernel's advisory lock on the folder itself, held for the life of the
// object; it needs no file of its own (a read-only folder still starts), and it
// vanishes with the process, so a station that crashed never blocks the next start.
class StationFolderLock
{
public:
    enum class Outcome { Locked, InUse, NotLockable };

    explicit StationFolderLock(const QString &folder);
    ~StationFolderLock();
    StationFolderLock(const StationFolderLock &) = delete;
    StationFolderLock &operator=(const StationFolderLock &) = delete;

    // Takes the lock without waiting. InUse: another station holds it. NotLockable:
    // the folder cannot be opened or its file system takes no lock; problem() says why.
    Outcome tryLock();
    QString problem() const { return m_problem; }

private:
    QString m_folder;
    int m_fd = -1;
    QString m_problem;
};
