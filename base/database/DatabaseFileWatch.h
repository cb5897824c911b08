#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <memory>

#include <sys/types.h>

class DatabaseHold;
class QSqlDatabase;

// Whether the application database's file is still the one the station opened: the
// file at its path is compared, by device and inode, with the file as it was opened,
// at each write batch (check()) and on a timer of a few seconds; on the timer, what
// the file holds is read back too, off the window's thread, so that a file copied
// over it in place (the same inode, another content) is told as a replaced one. A
// database deleted, replaced or overwritten under the running station is told once,
// in the text log and on changed(); the writers then keep their rows in their
// journals instead of writing into a file nobody will read again. A file that comes
// back at its name is told too.
//
// At that moment the old file is let go whole, and no step of it waits on the
// window's thread. Every other connection to it (the readers', the writers' and the
// index builder's threads, ConnectionThread) is told at once, before anything waits:
// each stops what it runs, closes its connection in its own turn and says so, since
// a reader's snapshot keeps the write-ahead log from being written back. Then, on a
// connection of the watch's own made at the start (DatabaseHold), the log is written
// back into the file the station opened (SQLite no longer does so at the close of a
// file that moved) and the checkpoint's answer checked, tried again on the timer
// while it is not complete, so that a file renamed aside keeps every row stored in
// it and no log of it is left beside the file put in its place. Once a retry
// completes, the problem stops saying that rows wait in the log. A file with no name
// left (deleted, or replaced by a rename over it) is first copied from there to a
// file beside the old name (DatabaseRescue): the problem says where, the copy's
// progress is told on rescueProgress(), and the end on changed(). A file overwritten
// in place holds another content now: the old log is never written into it, not
// even at the close.
//
// One watch hangs on each connection AppDatabase opened (a child of its driver), so
// that every writer of that connection finds it there.
class DatabaseFileWatch : public QObject
{
    Q_OBJECT

public:
    // The identity of the file at `path` (device and inode); invalid when it cannot be read.
    struct Identity
    {
        dev_t device = 0;
        ino_t inode = 0;
        bool valid = false;

        static Identity of(const QString &path);
        bool operator==(const Identity &other) const
        {
            return valid && other.valid && device == other.device && inode == other.inode;
        }
        bool operator!=(const Identity &other) const { return !(*this == other); }
    };

    // Held by each connection thread while it lets the file go; once every one has
    // dropped it, the watch goes on, on its own thread.
    using ReleaseTurn = std::shared_ptr<void>;

    // Watches the file at `path`, opened as `opened` on the connection `connection`;
    // the timer runs from now.
    DatabaseFileWatch(const QString &path, const Identity &opened, const QString &connection,
                      QObject *parent = nullptr);
    ~DatabaseFileWatch() override;

    // The watch hanging on `db`'s connection; null when it has none.
    static DatabaseFileWatch *of(const QSqlDatabase &db);

    QString path() const { return m_path; }
    Identity opened() const { return m_opened; }
    // Set while the file is not the one opened, read from any thread.
    std::shared_ptr<const std::atomic<bool>> lostFlag() const { return m_lostFlag; }
    // Checks the file's name now: true while it is the one opened.
    bool check();
    bool isLost() const { return m_lost; }
    // Whether a copy of the lost file is being made; copyPath() names it.
    bool isRescuing() const { return m_rescuing; }
    QString copyPath() const { return m_copyPath; }
    // Before the connection closes: waits for the copy under way, when one is, and
    // closes the watch's own connection, so that the station's is the last to close.
    void finishBeforeClose();
    // What happened to the file and what the station does about it; empty while it is the one opened.
    QString problem() const { return m_problem; }

signals:
    // isLost() changed, or the copy of a lost file ended; `problem` as problem().
    void changed(bool lost, const QString &problem);
    // The file is let go: every other connection to it stops what it runs and
    // closes, holding `turn` until it has (ConnectionThread connects to it directly).
    void releasing(const DatabaseFileWatch::ReleaseTurn &turn);
    // problem() changed while isLost() did not: the rows a read kept in the old file's
    // log are written back into it at last, or what keeps them there changed.
    void problemChanged(const QString &problem);
    // The copy of a lost file has `copied` of `total` pages.
    void rescueProgress(int copied, int total);
    // A read-back of the file at the path found the database opened there.
    void contentConfirmed();

private:
    enum class Loss { Deleted, Replaced, Overwritten };

    // The file is lost as `loss` says: tells it and lets it go.
    void lose(Loss loss);
    // The file is back at its name.
    void cameBack();
    // Every other connection has let the file go.
    void released();
    // Reads back what the file at the path holds, off this thread.
    void checkContent();
    void contentChecked(const QString &replacedBy);
    // Copies the lost file beside its name, off this thread; rescued() answers.
    void rescue();
    // Writes the log back into the file opened, off this thread; writtenBack() answers.
    void writeBack();
    void writtenBack(const QString &why);
    void rescued(const QString &why);
    QString beingCopied() const;
    QString notWrittenText(const QString &why) const;

    const QString m_path;
    const Identity m_opened;
    const QString m_connection;
    const std::shared_ptr<std::atomic<bool>> m_lostFlag = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<DatabaseHold> m_hold;
    bool m_lost = false;
    // Another content at the same inode: lost for good. What holds it now, for the operator.
    bool m_overwritten = false;
    QString m_overwrittenBy;
    // A copy is made of the file once the others let it go.
    bool m_rescueDue = false;
    bool m_rescuing = false;
    QString m_copyPath;
    // A job of the hold's under way: the next check waits for its answer.
    bool m_checking = false;
    bool m_writingBack = false;
    // What problem() says of the rows not yet written back; empty once they are.
    QString m_notWritten;
    QString m_problem;
    QTimer m_timer;
};
