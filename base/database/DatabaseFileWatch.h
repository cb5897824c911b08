#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <sys/types.h>

class DatabaseRescue;
class QSqlDatabase;

// Whether the application database's file is still the one the station opened: the
// file at its path is compared, by device and inode, with the file as it was opened,
// at each write batch (check()) and on a timer of a few seconds. A database deleted or
// replaced under the running station is told once, in the text log and on changed();
// the writers then keep their rows in their journals instead of writing into a file
// nobody will read again. A file that comes back is told too.
//
// At that moment the old file is let go whole. The other connections to it (the
// readers' threads, ConnectionThread) are closed first, since a reader's snapshot keeps
// the write-ahead log from being written back; then the log is written back into the
// file the station opened (SQLite no longer does so at the close of a file that moved)
// and the checkpoint's answer checked, tried again on the timer while it is not
// complete, so that a file renamed aside keeps every row stored in it and no log of it
// is left beside the file put in its place. Once a retry completes, the problem stops
// saying that rows wait in the log. A file with no name left (deleted, or
// replaced by a rename over it) is first copied, from the connection that still holds
// it, to a file beside the old name (DatabaseRescue): the problem says where, and is
// told again on changed() once the copy has ended.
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

    // Watches the file at `path`, opened as `opened` on the connection `connection`;
    // the timer runs from now.
    DatabaseFileWatch(const QString &path, const Identity &opened, const QString &connection,
                      QObject *parent = nullptr);

    // The watch hanging on `db`'s connection; null when it has none.
    static DatabaseFileWatch *of(const QSqlDatabase &db);

    QString path() const { return m_path; }
    Identity opened() const { return m_opened; }
    // Checks the file now: true while it is the one opened.
    bool check();
    bool isLost() const { return m_lost; }
    // Ends at once the copy of a file with no name left: before its connection closes.
    void completeRescue();
    // What happened to the file and what the station does about it; empty while it is the one opened.
    QString problem() const { return m_problem; }

signals:
    // isLost() changed; `problem` as problem().
    void changed(bool lost, const QString &problem);
    // The file is let go: every other connection to it closes before this returns
    // (ConnectionThread connects to it across threads, blocking).
    void releasing();
    // problem() changed while isLost() did not: the rows a read kept in the old file's
    // log are written back into it at last, or what keeps them there changed.
    void problemChanged(const QString &problem);

private:
    // Writes the log back into the file opened: empty when it is whole, else why not
    // (kept as m_notWritten).
    QString writeBack();
    // A write-back that a read delayed, tried again while the file stays lost.
    void retryWriteBack();
    // For a file with no name left: a copy of what the connection holds, in steps.
    void startRescue();
    void rescued(const QString &copy, const QString &why);
    QString beingCopied() const;

    const QString m_path;
    const Identity m_opened;
    const QString m_connection;
    bool m_lost = false;
    // What problem() says of the rows not yet written back; empty once they are.
    QString m_notWritten;
    DatabaseRescue *m_rescue = nullptr;
    QString m_problem;
    QTimer m_timer;
};
