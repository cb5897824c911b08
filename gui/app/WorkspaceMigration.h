#pragma once

#include "base/files/SafeSaveFile.h"

#include <QDomDocument>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

// Brings a workspace file written by an older version of the station up to date.
// Older files refer to map elements by name; the current one refers to labels and
// fence lines by uuid and names an action button's target by site uuid, device
// address and command key. The conversion keeps a backup of the file as read,
// writes a log of what it changed beside the file and saves the converted document
// over the file. It asks first, through Prompt; it never opens a workspace itself.
class WorkspaceMigration
{
public:
    enum class Outcome {
        // The file is of this version or newer (or differs by patch number only).
        Current,
        // The user declined; nothing is written and the document is as read.
        Declined,
        // The backup could not be written: nothing else is written, the document
        // is as read, and the user has been told.
        BackupFailed,
        // The document is converted; whether the log and the file could be
        // written is in logWritten and fileWritten (failures have been reported).
        Converted
    };

    struct Result
    {
        Outcome outcome = Outcome::Current;
        bool logWritten = false;
        bool fileWritten = false;
        QStringList log;
    };

    // Beside the file, named after its base name: "north.xml" gives "north_old.xml".
    // Only a final ".xml" (any case) is dropped; folder names are never changed.
    static QString backupPathFor(const QString &fileName);
    // The writer of the backup and the converted file: into the folder the migrated
    // file was found in (`folder`, as it was when the migration began), or nowhere.
    static std::unique_ptr<SafeSaveFile> savedFile(const QString &path, const SafeSaveFile::Identity &folder);
    // "north.xml" gives "north_conversion_log.txt", never the file's own name.
    static QString logPathFor(const QString &fileName);

    // Whether a file of `fileVersion` is converted: older than `applicationVersion` by
    // major or minor number.
    static bool isOutdated(const QString &fileVersion, const QString &applicationVersion);
    // Converts `document`, just read from `fileName`, when its version is older than
    // `applicationVersion` by major or minor number and the user agrees. Questions
    // and messages are parented to `parent`.
    static Result adaptXML_version(QDomDocument &document, const QString &fileName,
                                   const QString &applicationVersion, QWidget *parent = nullptr);

private:
    static void convertWorkplace(QDomElement &workplace, QStringList &log);
};
