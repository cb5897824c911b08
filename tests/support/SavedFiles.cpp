/*
 * Reads and describes files for comparison before and after a save. layout() maps each path to a
 * short description or the file's bytes, so two states of a folder can be compared as two maps.
 */
#include "SavedFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

bool SavedFiles::write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray SavedFiles::contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QMap<QString, QByteArray> SavedFiles::layout(const QStringList &folders)
{
    QMap<QString, QByteArray> entries;
    for (const QString &folder : folders) {
        // Hidden entries are included because the new files of a save have names starting with a
        // dot.
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo entry = it.fileInfo();
            // Links must be tested first: isFile() and isDir() look at a link's target and would
            // describe that instead.
            if (entry.isSymLink())
                entries[path] = "link to " + QFile::encodeName(entry.symLinkTarget());
            else if (entry.isFile())
                entries[path] = contentOf(path);
            else
                entries[path] = entry.isDir() ? "folder" : "other";
        }
    }
    return entries;
}

mode_t SavedFiles::modeOf(const QString &path)
{
    struct stat status {};
    // The mask removes the file type and keeps the permission, set-id and sticky bits: 0100644
    // becomes 0644.
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : mode_t(0);
}

QStringList SavedFiles::partsIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden | QDir::System);
}
