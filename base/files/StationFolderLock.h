#pragma once

#include <QString>

// One station per station folder: two stations on one folder would replay the same
// journal of pending rows into the same database and store its rows twice. The lock
// is the kernel's advisory lock on a file of the station's own in the folder,
// ".station.lock", made owner-only and opened never through a link: no other account
// can open it, so none can hold its lock and keep the station from starting. It is
// closed on exec (a program the station starts never keeps the folder locked once
// the station has ended) and vanishes with the process, so a station that crashed
// never blocks the next start.
class StationFolderLock
{
public:
    enum class Outcome { Locked, InUse, NotLockable };

    static constexpr const char *fileName = ".station.lock";

    explicit StationFolderLock(const QString &folder);
    ~StationFolderLock();
    StationFolderLock(const StationFolderLock &) = delete;
    StationFolderLock &operator=(const StationFolderLock &) = delete;

    // Takes the lock without waiting. InUse: another station holds it, or the lock
    // file is not the station's own. NotLockable: the file cannot be made or its file
    // system takes no lock; problem() says why.
    Outcome tryLock();
    // Lets the folder go: a station started after this call finds it free.
    void release();
    QString problem() const { return m_problem; }

private:
    Outcome refuse(Outcome outcome, const QString &problem);

    QString m_folder;
    int m_fd = -1;
    QString m_problem;
};
