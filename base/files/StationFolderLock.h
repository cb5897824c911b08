#pragma once

#include <QObject>
#include <QString>

#include <chrono>

#include <sys/types.h>

class QTimer;

// One station per station folder: two stations on one folder would replay the same
// journal of pending rows into the same database and store its rows twice. The lock
// is the kernel's write lock on ".station.lock" in the folder, a file of the
// station's own account, owner-only (0600), opened never through a link and closed
// on exec (a program the station starts never keeps the folder locked once the
// station has ended); it vanishes with the process, so a station that crashed never
// blocks the next start.
//
// Only the station's account can take that lock: it is a write lock on the open file
// (F_OFD_SETLK), which needs a descriptor opened for writing, and the file is never
// writable by another account. Another account that kept a descriptor from a time the
// file was readable to it can hold no more than a read lock, which no station takes:
// a start that finds the file read-locked puts a new file of its own in its place and
// locks that one, so an open descriptor of another account never blocks a start.
// (On the lock file, the whole-file lock of flock() is left aside: any descriptor,
// even a read-only one, can hold it, and it never conflicts with the write lock.)
//
// Whatever else stands at the name (a link, a directory, a FIFO, a file of another
// account, which may be the lock of that account's station) refuses the start with
// the cause; only a file system that takes no lock at all lets the station start,
// saying that a second station could start beside it. While the station runs, watch()
// checks that the name still names the file it holds and takes the name back when it
// was removed or replaced.
//
// A name can be removed or replaced, and until the watch takes it back a second start
// would find it free. So the station also holds the whole-file lock (flock()) of the
// folder itself, through the descriptor it opened the folder with once at the start;
// no name leads to that lock but the folder's own. Any account that could ever open
// the folder can take that lock too, so a start that finds it taken asks the kernel
// who holds it: a process of the station's own account (or one it cannot see) is
// taken for a station and refuses the start; another account's lock is let be, the
// station then holding a shared lock beside it, which a second start sees all the
// same, or, when that account holds it exclusively, the lock file alone, which the
// start says.
class StationFolderLock : public QObject
{
    Q_OBJECT

public:
    enum class Outcome { Locked, Refused, NotLockable };

    static constexpr const char *fileName = ".station.lock";

    explicit StationFolderLock(const QString &folder, QObject *parent = nullptr);
    ~StationFolderLock() override;
    StationFolderLock(const StationFolderLock &) = delete;
    StationFolderLock &operator=(const StationFolderLock &) = delete;

    // Takes the lock without waiting. Refused: another station holds it, or something
    // not the station's lock file stands at its name, or it cannot be made; problem()
    // names the cause. NotLockable: the folder's file system takes no lock.
    Outcome tryLock();
    // Lets the folder go: a station started after this call finds it free.
    void release();
    QString problem() const { return m_problem; }

    // Checks every `interval` that the lock's name still names the held file.
    void watch(std::chrono::milliseconds interval);
    // True when the name names the held file, after taking it back when it did not.
    bool checkName();

signals:
    // The name no longer named the held file; a new lock file now holds the folder.
    void takenBack(const QString &message);
    // The name could not be taken back: a second station could start meanwhile.
    void notTakenBack(const QString &problem);

private:
    struct Identity
    {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const Identity &other) const
        {
            return device == other.device && inode == other.inode;
        }
    };
    // One try at the lock: on a refusal `problem` names the cause alone, which the
    // start and the watch each say with what follows from it.
    struct Attempt
    {
        Outcome outcome = Outcome::Refused;
        int fd = -1;
        QString problem;
        bool retry = false;
        // Refused because a station holds the lock.
        bool heldByStation = false;
    };

    Attempt acquire(bool takingBack) const;
    Attempt acquireOnce(bool takingBack) const;
    Attempt createAndLock() const;
    Attempt lockOpened(int fd, const Identity &named) const;
    Attempt replaceName(const Identity &expected) const;
    bool namesIdentity(const Identity &identity) const;
    QString lockFile() const;
    Attempt refused(const QString &problem, int fdToClose = -1) const;
    // Takes the folder's own lock; false when a station holds it, m_problem then
    // naming the holder. A lock this station cannot take for another cause leaves a
    // note in m_problem and the start goes on with the lock file alone.
    bool lockFolder();

    QString m_folder;
    int m_folderFd = -1;
    int m_fd = -1;
    QString m_problem;
    QString m_watchProblem;
    QTimer *m_watch = nullptr;
};
