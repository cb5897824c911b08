#pragma once

#include <QSettings>
#include <QString>

#include <memory>

class SafeSaveFile;
class SettingsStore;
struct SettingsTarget;

// setting.ini beside the program, as every part of the station opens it: anew for
// each use, INI format, UTF-8.
//
// The file names the mail account and server, so only its owner may read it: a new
// file is made owner-only before anything is written into it, an older one is
// tightened. One reached through a symbolic link is read and written, but its
// target keeps its mode and owner: the store works on a private copy that takes the
// target's place whole. Either way a save writes a new file beside the real one and
// renames it over it, so that a full disk or a read-only file leaves the old
// settings as they were. A file that is not a regular one (a FIFO would hang the
// start, a device or socket holds no settings) or that cannot be read is refused:
// neither read nor written, the store then holds only what is set in it.
//
// Where a save may write is resolved when the object is made, at the station's
// start: the start makes one and hands it (or copies of it, which share what was
// resolved) to every part that opens the settings.
class SettingsFile
{
public:
    // setting.ini of the application directory (AppPaths).
    SettingsFile();
    explicit SettingsFile(const QString &path);

    QString path() const;
    // Why the file is refused, naming it and the cause; empty when it is not (a
    // missing file is not: it is made at the first save).
    QString problem() const;
    std::unique_ptr<SettingsStore> open() const;
    // The writer a store's save puts the settings through, not open yet: it writes
    // only the file and folder resolved at the start.
    std::unique_ptr<SafeSaveFile> saveFile() const;

private:
    friend class SettingsStore;

    // After a sync of a store open() gave that did not reach the file: why, naming
    // the folder when it is the folder that takes no new file.
    QString writeProblem() const;

    std::shared_ptr<SettingsTarget> m_target;
};

// A store on setting.ini as SettingsFile::open() gives it: what it holds is written
// to the file by save(), which knows which file that is and how it takes a new
// content.
class SettingsStore : public QSettings
{
public:
    SettingsStore(const QString &fileName, const SettingsFile &file);

    // Writes what the store holds to the file, whole or not at all; false, with a
    // warning naming the file, when the file keeps its old content.
    virtual bool save();
    // Why the last save() left the file as it was, naming it; empty after one that wrote.
    QString problem() const { return m_problem; }

protected:
    QString m_problem;

private:
    const SettingsFile m_file;
};
