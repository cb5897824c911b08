#include "base/settings/SettingsFile.h"

#include "base/diagnostics/Diagnostics.h"
#include "base/files/AppPaths.h"
#include "base/files/RegularFile.h"
#include "base/files/SafeSaveFile.h"
#include "base/settings/IniText.h"
#include "base/settings/SettingsTargetCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Where the settings are saved, as resolved when the station made its
// SettingsFile at the start: setting.ini itself or the real file behind it when it is a link,
// and its folder. A save writes only there, through the folder opened and checked
// anew. A link's target lies where another account may write its folder: it could
// swap the target or the folder for a link (to the database, say), so the target
// must also stay the very file it was at the start, of the station's own account,
// and the save refuses rather than follow anything else. setting.ini itself lies in
// the station's own folder, where only the station's account (or its administrator
// with an editor) changes it.
struct SettingsTarget
{
    QString settingsPath;
    QString target;
    SafeSaveFile::Identity folder;
    bool linked = false;
    SafeSaveFile::Identity file;
    QString problem;
    // Why the target takes no settings at all: neither read nor written.
    QString refusal;
};

namespace {

const QString logSource = QStringLiteral("Settings");

// Where the system's own resolution of `path` ends, every link and ".." taken as it
// takes them (a link's text is read from the folder the link really lies in, not
// from the path that named it); empty with `error` set when it leads nowhere.
QString realTarget(const QString &path, QString *error = nullptr)
{
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(QFile::encodeName(path).constData(), nullptr),
                                                               &std::free);
    if (!resolved) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return QString();
    }
    return QFile::decodeName(resolved.get());
}

// A link to a file not made yet: the file that the first save makes, in the folder
// the link leads to as the system resolves it; empty when that folder does not exist.
QString targetToMake(const QString &link, QString *error)
{
    const QFileInfo target(QFileInfo(link).symLinkTarget());
    const QString folder = realTarget(target.absolutePath(), error);
    if (folder.isEmpty())
        return QString();
    error->clear();
    return folder + QLatin1Char('/') + target.fileName();
}

SettingsTarget resolveTarget(const QString &settingsPath)
{
    SettingsTarget resolved{settingsPath, settingsPath, {}, QFileInfo(settingsPath).isSymLink(), {}, {}, {}};
    if (resolved.linked) {
        resolved.target = realTarget(settingsPath, &resolved.problem);
        if (resolved.target.isEmpty())
            resolved.target = targetToMake(settingsPath, &resolved.problem);
        if (resolved.target.isEmpty())
            return resolved;
        resolved.refusal = SettingsTargetCheck::refusal(resolved.target);
    }
    resolved.folder = SafeSaveFile::folderOf(resolved.target);
    struct stat status {};
    if (resolved.linked && ::lstat(QFile::encodeName(resolved.target).constData(), &status) == 0
        && S_ISREG(status.st_mode)) {
        if (status.st_uid == ::geteuid())
            resolved.file = SafeSaveFile::Identity{status.st_dev, status.st_ino, true};
        else
            resolved.problem = QStringLiteral("it belongs to another account");
    }
    return resolved;
}

std::unique_ptr<SafeSaveFile> targetFile(const SettingsTarget &pinned)
{
    auto file = std::make_unique<SafeSaveFile>(pinned.target);
    file->expectFolder(pinned.folder);
    if (pinned.linked)
        file->expectFile(pinned.file);
    return file;
}

// Puts `bytes` in the place of the settings' target, whole or not at all, through
// the one safe save: a full disk or a read-only target leaves the old content as it
// was, and a target or folder changed since the start is refused.
bool replaceWhole(SettingsTarget &pinned, const QByteArray &bytes, QString *error)
{
    if (!pinned.problem.isEmpty()) {
        *error = pinned.problem;
        return false;
    }
    // Looked at again: the target may have been written by another hand since the start.
    if (pinned.linked) {
        if (const QString refusal = SettingsTargetCheck::refusal(pinned.target); !refusal.isEmpty()) {
            *error = refusal;
            return false;
        }
    }
    const std::unique_ptr<SafeSaveFile> file = targetFile(pinned);
    if (!file->open(QIODevice::WriteOnly) || file->write(bytes) != bytes.size() || !file->commit()) {
        *error = file->errorString();
        return false;
    }
    pinned.file = file->committed();
    return true;
}

// A store on setting.ini that works on a private copy and puts it whole in the
// place of the settings' target (the file itself, or a link's target), with the
// target's mode: QSettings would write beside a link a new file in its place, and
// follow a folder swapped after the start. The copy is the file's escaped form
// (IniText), read and written without a codec, so that every character of every
// value comes back as it was set; the file itself gets its UTF-8 form.
class SavedSettings : public SettingsStore
{
public:
    SavedSettings(std::unique_ptr<QTemporaryFile> copy, const QByteArray &original, const SettingsFile &file,
                  std::shared_ptr<SettingsTarget> target)
        : SettingsStore(copy->fileName(), file)
        , m_copy(std::move(copy))
        , m_target(std::move(target))
        , m_original(original)
    {
    }

    ~SavedSettings() override { SavedSettings::save(); }

    bool save() override
    {
        sync();
        if (status() == QSettings::AccessError)
            return failed(QStringLiteral("the working copy %1 could not be written").arg(m_copy->fileName()));
        QFile copy(m_copy->fileName());
        if (!copy.open(QIODevice::ReadOnly))
            return failed(copy.errorString());
        const QByteArray bytes = copy.readAll();
        // Unchanged, the file is left as it was, in whatever form it had.
        if (bytes == m_original) {
            m_problem.clear();
            return true;
        }
        // Said once: closing the store after a failed save tries again, quietly.
        if (bytes == m_refused)
            return false;
        QString error;
        if (!replaceWhole(*m_target, IniText::utf8(bytes), &error)) {
            m_refused = bytes;
            return failed(error);
        }
        m_original = bytes;
        m_problem.clear();
        return true;
    }

private:
    bool failed(const QString &cause)
    {
        const QString link = m_target->settingsPath;
        const QString target = m_target->target;
        const QString through = target == link ? QString() : QStringLiteral(" (through the link %1)").arg(link);
        m_problem = QStringLiteral("The settings could not be written to %1%2: %3. They are kept while the station "
                                   "runs and written at the next save.")
                        .arg(target, through, cause);
        reportWarning(logSource, m_problem);
        return false;
    }

    const std::unique_ptr<QTemporaryFile> m_copy;
    const std::shared_ptr<SettingsTarget> m_target;
    QByteArray m_original;
    QByteArray m_refused;
};

// Made owner-only before anything is written into it, or tightened; never through
// a link, whose target is someone else's to set.
void keepOwnerOnly(const QString &path)
{
    if (!RegularFile::exists(path)) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }
    const QFileInfo info(path);
    if (info.isFile() && !info.isSymLink())
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

std::unique_ptr<SettingsStore> openCopy(const SettingsFile &file, std::shared_ptr<SettingsTarget> target)
{
    QFile original(target->settingsPath);
    auto copy = std::make_unique<QTemporaryFile>();
    if (!copy->open())
        return nullptr;
    // A file not made yet is made at the first save.
    const QByteArray bytes =
        IniText::escaped(original.open(QIODevice::ReadOnly) ? original.readAll() : QByteArray());
    if (copy->write(bytes) != bytes.size() || !copy->flush())
        return nullptr;
    copy->close();
    return std::make_unique<SavedSettings>(std::move(copy), bytes, file, std::move(target));
}

} // namespace

SettingsFile::SettingsFile()
    : SettingsFile(AppPaths::file(QStringLiteral("/setting.ini")))
{
}

SettingsFile::SettingsFile(const QString &path)
    : m_target(std::make_shared<SettingsTarget>(resolveTarget(path)))
{
}

QString SettingsFile::path() const
{
    return m_target->settingsPath;
}

QString SettingsFile::problem() const
{
    const QString file = path();
    const QString refusal = RegularFile::refusal(file);
    if (!refusal.isEmpty())
        return QStringLiteral("The settings file %1 %2").arg(file, refusal);
    if (!m_target->refusal.isEmpty())
        return QStringLiteral("The settings file %1 is a link, and %2: the settings are neither read nor written there")
            .arg(file, m_target->refusal);
    RegularFile readable;
    if (QFileInfo::exists(file) && !readable.open(file, RegularFile::Read))
        return QStringLiteral("The settings file %1 cannot be read: %2").arg(file, readable.errorString());
    return QString();
}

std::unique_ptr<SettingsStore> SettingsFile::open() const
{
    const QString file = path();
    std::unique_ptr<SettingsStore> settings;
    if (!problem().isEmpty()) {
        // Below a device no file can exist: the store reads and writes nothing.
        settings = std::make_unique<SettingsStore>(QStringLiteral("/dev/null/setting.ini"), *this);
    } else {
        // Reading writes too: the condition groups come back from the defaults.
        if (!QFileInfo(file).isSymLink())
            keepOwnerOnly(file);
        settings = openCopy(*this, m_target);
    }
    // Only a store on the file itself reads it with its codec: the copy is escaped.
    if (!settings) {
        settings = std::make_unique<SettingsStore>(file, *this);
        settings->setIniCodec("UTF-8");
    }
    return settings;
}

std::unique_ptr<SafeSaveFile> SettingsFile::saveFile() const
{
    return targetFile(*m_target);
}

SettingsStore::SettingsStore(const QString &fileName, const SettingsFile &file)
    : QSettings(fileName, QSettings::IniFormat)
    , m_file(file)
{
}

bool SettingsStore::save()
{
    // QSettings writes a new file beside the old one and renames it over it.
    sync();
    if (status() != QSettings::AccessError) {
        m_problem.clear();
        return true;
    }
    m_problem = m_file.writeProblem();
    reportWarning(logSource, m_problem);
    return false;
}

QString SettingsFile::writeProblem() const
{
    const QString file = path();
    if (const QString refused = problem(); !refused.isEmpty())
        return refused + QStringLiteral(": the settings are not written");
    const QString folder = QFileInfo(file).absolutePath();
    // Settings are saved through a new file beside the old, which then takes its place.
    if (!QFileInfo(file).isSymLink() && ::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        return QStringLiteral("The settings could not be written to %1: the station folder %2 takes no new file")
            .arg(file, folder);
    if (QFileInfo(file).isSymLink()) {
        const QString target = realTarget(file);
        return QStringLiteral("The settings could not be written to %1 (through the link %2)")
            .arg(target.isEmpty() ? QFileInfo(file).symLinkTarget() : target, file);
    }
    return QStringLiteral("The settings could not be written to %1").arg(file);
}
