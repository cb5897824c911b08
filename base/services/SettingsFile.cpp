#include "base/services/SettingsFile.h"

#include "base/services/AppPaths.h"
#include "base/services/Diagnostics.h"
#include "base/services/RegularFile.h"
#include "base/services/SafeSaveFile.h"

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

// Puts `bytes` in the place of the file `target`, whole or not at all: a new file
// beside it, with its mode and owner, is written and synced, then renamed over it.
// A full disk or a read-only target thus leaves the old content as it was; a link
// put in the target's place meanwhile is refused or replaced, never written through.
bool replaceWhole(const QString &target, const QByteArray &bytes, QString *error)
{
    const QByteArray name = QFile::encodeName(target);
    struct stat old {};
    if (::lstat(name.constData(), &old) != 0 || ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    SafeSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    const bool sameOwner = old.st_uid == ::geteuid() && old.st_gid == ::getegid();
    if ((!sameOwner && ::fchown(file.handle(), old.st_uid, old.st_gid) != 0)
        || ::fchmod(file.handle(), old.st_mode & 07777) != 0) {
        *error = QStringLiteral("its owner and mode cannot be kept: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

// A store on setting.ini reached through a symbolic link. Saving through QSettings
// would put a new file in the link's place, owned by whoever runs the station; this
// one works on a private copy and puts it whole in the place of the link's target,
// with the target's mode and owner.
class LinkedSettings : public SettingsStore
{
public:
    LinkedSettings(const QString &link, std::unique_ptr<QTemporaryFile> copy, const QByteArray &original)
        : SettingsStore(copy->fileName(), QSettings::IniFormat)
        , m_link(link)
        , m_copy(std::move(copy))
        , m_original(original)
    {
    }

    ~LinkedSettings() override { LinkedSettings::save(); }

    // What was changed goes to the link's target.
    bool save() override
    {
        sync();
        if (status() == QSettings::AccessError)
            return failed(QStringLiteral("the working copy %1 could not be written").arg(m_copy->fileName()));
        QFile copy(m_copy->fileName());
        if (!copy.open(QIODevice::ReadOnly))
            return failed(copy.errorString());
        const QByteArray bytes = copy.readAll();
        if (bytes == m_original)
            return true;
        // Said once: closing the store after a failed save tries again, quietly.
        if (bytes == m_refused)
            return false;
        QString error;
        const QString target = realTarget(m_link, &error);
        if (target.isEmpty() || !replaceWhole(target, bytes, &error)) {
            m_refused = bytes;
            return failed(error);
        }
        m_original = bytes;
        return true;
    }

private:
    bool failed(const QString &cause)
    {
        const QString target = realTarget(m_link);
        reportWarning(logSource, QStringLiteral("The settings could not be written to %1 (through the link %2): %3")
                                     .arg(target.isEmpty() ? QFileInfo(m_link).symLinkTarget() : target, m_link,
                                          cause));
        return false;
    }

    const QString m_link;
    const std::unique_ptr<QTemporaryFile> m_copy;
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

std::unique_ptr<SettingsStore> openLinked(const QString &path)
{
    QFile original(path);
    auto copy = std::make_unique<QTemporaryFile>();
    if (!original.open(QIODevice::ReadOnly) || !copy->open())
        return nullptr;
    const QByteArray bytes = original.readAll();
    if (copy->write(bytes) != bytes.size() || !copy->flush())
        return nullptr;
    copy->close();
    return std::make_unique<LinkedSettings>(path, std::move(copy), bytes);
}

} // namespace

QString SettingsFile::path()
{
    return AppPaths::file(QStringLiteral("/setting.ini"));
}

QString SettingsFile::problem()
{
    const QString file = path();
    const QString refusal = RegularFile::refusal(file);
    if (!refusal.isEmpty())
        return QStringLiteral("The settings file %1 %2").arg(file, refusal);
    RegularFile readable;
    if (QFileInfo::exists(file) && !readable.open(file, RegularFile::Read))
        return QStringLiteral("The settings file %1 cannot be read: %2").arg(file, readable.errorString());
    return QString();
}

std::unique_ptr<SettingsStore> SettingsFile::open()
{
    const QString file = path();
    std::unique_ptr<SettingsStore> settings;
    if (!problem().isEmpty()) {
        // Below a device no file can exist: the store reads and writes nothing.
        settings = std::make_unique<SettingsStore>(QStringLiteral("/dev/null/setting.ini"), QSettings::IniFormat);
    } else if (QFileInfo(file).isSymLink()) {
        settings = openLinked(file);
    } else {
        // Reading writes too: the condition groups come back from the defaults.
        keepOwnerOnly(file);
    }
    if (!settings)
        settings = std::make_unique<SettingsStore>(file, QSettings::IniFormat);
    settings->setIniCodec("UTF-8");
    return settings;
}

bool SettingsStore::save()
{
    // QSettings writes a new file beside the old one and renames it over it.
    sync();
    if (status() != QSettings::AccessError)
        return true;
    reportWarning(logSource, SettingsFile::writeProblem());
    return false;
}

QString SettingsFile::writeProblem()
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
