#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

#include <sys/types.h>

// Every file the station saves (a PDF, a workspace and its migration, a mapping
// export, the settings) is written whole or not at all, and only into the folder
// that was chosen. The folder is opened once, at open(), and everything after goes
// through that descriptor: its checks (the identity it was chosen with, the station
// folder it may not write into), the new file made beside the name and the rename
// of it over the name. A folder exchanged for another or for a link after the
// check thus never receives the file, and one found exchanged at the commit ends
// the save as failed, nothing left behind.
//
// The new file is made owner-only and exclusively, never through a link; the
// commit gives it the mode of the file it replaces (group and others never gain a
// right), or a new file's usual mode. A name that is a link is refused; a link put
// in the name's place during the write is replaced by the rename, never followed.
// Any failure, cancel() and the destructor remove the new file; one left by a save
// of the same name that was killed half way is removed at the next save there.
//
// Use: open(QIODevice::WriteOnly), write (a QPdfWriter may draw into it), then
// commit().
class SafeSaveFile : public QIODevice
{
    Q_OBJECT

public:
    enum Existing {
        // A file of that name is replaced (when it passes requireStart()).
        ReplaceExisting,
        // A file of that name, whatever it is, is never replaced: the commit fails.
        KeepExisting,
    };
    // What the station folder (AppPaths) may receive from this save.
    enum StationFolder {
        // Anything: the station's own files (settings) are saved there.
        StationFolderAllowed,
        // A new file, never one in place of a file already there (databases,
        // settings, defaults, templates).
        NoStationFileReplaced,
        // Nothing at all (a PDF).
        StationFolderRefused,
    };
    // A file or folder as the kernel knows it, whatever path leads to it.
    struct Identity
    {
        dev_t device = 0;
        ino_t inode = 0;
        bool known = false;
    };

    explicit SafeSaveFile(const QString &path, Existing existing = ReplaceExisting, QObject *parent = nullptr);
    ~SafeSaveFile() override;

    // The folder that `path` lies in as it is now; unknown when it cannot be reached.
    static Identity folderOf(const QString &path);

    QString path() const { return m_path; }
    // The new file's descriptor while open (to set its owner); -1 otherwise.
    int handle() const { return m_fd; }
    // A file of that name is replaced only when its first bytes are these (e.g.
    // "%PDF-"): it was checked when it was chosen, and again at the commit.
    void requireStart(const QByteArray &start) { m_requiredStart = start; }
    void guardStationFolder(StationFolder rule) { m_stationFolder = rule; }
    // The folder as it was when the name was chosen: open() refuses another.
    void expectFolder(const Identity &chosen) { m_chosenFolder = chosen; }
    // The file the name must still be, owned by this account (or nothing, when
    // unknown): a file put in its place, or one of another account, is not replaced.
    void expectFile(const Identity &file) { m_expectedFile = file; m_fileExpected = true; }
    // After a commit: the file now under the name.
    Identity committed() const { return m_committed; }
    // Runs once the folder and name have passed open()'s checks, before anything is
    // written: what another program might do at that moment, for a test to do.
    void setAfterCheck(std::function<void()> hook) { m_afterCheck = std::move(hook); }
    // How the folder is synced after the rename (fsync(2) unless set): a folder
    // whose sync fails, for a test to make.
    void setFolderSync(std::function<int(int folder)> sync) { m_folderSync = std::move(sync); }

    // Only WriteOnly: makes the new file beside the name. False, errorString() saying
    // why, when the name is refused or the folder takes no file.
    bool open(OpenMode mode) override;
    // Syncs what was written and puts it in the name's place; false, the name left as
    // it was and errorString() saying why, on any failure. The folder is synced last:
    // when that fails the new file already bears the name, but a power cut may take
    // the name back, so the save is not reported as kept either.
    bool commit();
    // Drops what was written; the name stays as it was.
    void cancel();
    // open(), write and commit() of `bytes` at once: why it failed, or empty when saved.
    QString saveWhole(const QByteArray &bytes);

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    // Why the opened folder may not take this save; empty when it may.
    QString folderRefusal() const;
    // Why the name, as it is now, may not be replaced; empty when it may.
    QString nameRefusal() const;
    // Whether the folder's path still leads to the opened folder.
    bool folderStillChosen() const;
    bool makeTemporary();
    void removeLeftovers();
    // Gives the new file the replaced file's mode, never wider, or a new file's one.
    bool takeMode();
    // The commit's steps: the new file given its mode, synced and closed; then, the
    // name and folder checked once more, renamed over the name. Why not, or empty.
    QString finishNewFile();
    QString putInPlace();
    // Puts the new file in the name's place without replacing anything there.
    bool renameWithoutReplacing();
    bool fail(const QString &why);
    bool cancelAndFail(const QString &why);
    void dropTemporary();
    QByteArray temporaryPrefix() const;

    const QString m_path;
    const Existing m_existing;
    StationFolder m_stationFolder = StationFolderAllowed;
    Identity m_chosenFolder;
    Identity m_expectedFile;
    bool m_fileExpected = false;
    Identity m_committed;
    std::function<void()> m_afterCheck;
    std::function<int(int)> m_folderSync;
    QByteArray m_requiredStart;
    QByteArray m_name;
    QByteArray m_temporaryName;
    int m_folder = -1;
    int m_fd = -1;
    bool m_writeFailed = false;
};
