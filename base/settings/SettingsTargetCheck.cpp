#include "base/settings/SettingsTargetCheck.h"

#include "base/files/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>

#include <algorithm>

#include <sys/stat.h>

namespace {

// Far above any settings file; a file larger is not one.
constexpr qint64 largestSettings = 4 * 1024 * 1024;

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool statOf(const QString &path, struct stat &status)
{
    return ::stat(QFile::encodeName(path).constData(), &status) == 0;
}

// Only another settings file of the folder (named *.ini) may take the settings; every
// other file there is the station's own: databases and their companions, journals,
// lock, text log, workspaces, templates, the program.
bool isStationsOwnName(const QString &name)
{
    return !name.endsWith(QLatin1String(".ini"));
}

// `target` is one of the station's own files: by its place in the station folder, or
// (a hard link, the program elsewhere) as the same file.
bool isStationsOwn(const QString &target)
{
    const QString folder = QFileInfo(AppPaths::appDir()).canonicalFilePath();
    const QFileInfo targetInfo(target);
    if (QFileInfo(targetInfo.absolutePath()).canonicalFilePath() == folder && isStationsOwnName(targetInfo.fileName()))
        return true;
    struct stat targetStatus {};
    if (!statOf(target, targetStatus))
        return false;
    struct stat own {};
    if (statOf(QCoreApplication::applicationFilePath(), own) && sameFile(own, targetStatus))
        return true;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (isStationsOwnName(name) && statOf(folder + QLatin1Char('/') + name, own) && sameFile(own, targetStatus))
            return true;
    }
    return false;
}

bool isSectionLine(const QByteArray &text)
{
    // A journal's JSON array starts and ends alike, but quotes and separates its columns.
    return text.size() > 2 && text.startsWith('[') && text.endsWith(']') && text.count('[') == 1
           && text.count(']') == 1 && !text.contains('"') && !text.contains(',');
}

// The station's own setting.ini, by its place (a link there is not followed): empty,
// it is one the station made and has not written yet.
bool isStationsSettings(const QString &target)
{
    const QString folder = QFileInfo(AppPaths::appDir()).canonicalFilePath();
    return !folder.isEmpty() && QFileInfo(target).absoluteFilePath() == folder + QStringLiteral("/setting.ini");
}

bool isSettingsLine(const QByteArray &line)
{
    const QByteArray text = line.trimmed();
    if (text.isEmpty() || text.startsWith(';') || text.startsWith('#'))
        return true;
    if (text.startsWith('[') && text.endsWith(']'))
        return isSectionLine(text);
    const int equals = text.indexOf('=');
    if (equals <= 0)
        return false;
    const QByteArray key = text.left(equals);
    for (const char refused : {'<', '>', '"', '{', '}', '[', ']'}) {
        if (key.contains(refused))
            return false;
    }
    return true;
}

} // namespace

bool SettingsTargetCheck::isSettingsText(const QByteArray &bytes)
{
    if (bytes.contains('\0'))
        return false;
    // A sequence cut at the end is no invalid character to the decoder: it waits for
    // the rest, which never comes.
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars != 0 || state.remainingChars != 0)
        return false;
    const QList<QByteArray> lines = bytes.split('\n');
    return std::all_of(lines.cbegin(), lines.cend(), isSettingsLine)
           && std::any_of(lines.cbegin(), lines.cend(),
                          [](const QByteArray &line) { return isSectionLine(line.trimmed()); });
}

QString SettingsTargetCheck::refusal(const QString &target)
{
    if (isStationsOwn(target))
        return QCoreApplication::translate("SettingsFile", "its target %1 is one of the station's own files").arg(target);
    // Not made yet, or not a regular file (a FIFO is never opened here): the settings
    // file's own checks say so.
    if (!QFileInfo(target).isFile())
        return QString();
    QFile file(target);
    if (file.size() == 0) {
        if (isStationsSettings(target))
            return QString();
        return QCoreApplication::translate("SettingsFile", "its target %1 is empty, and holds no settings text")
            .arg(target);
    }
    if (file.size() > largestSettings || !file.open(QIODevice::ReadOnly) || !isSettingsText(file.readAll()))
        return QCoreApplication::translate("SettingsFile", "its target %1 holds no settings text").arg(target);
    return QString();
}
