#include "base/services/SettingsFile.h"

#include "base/services/AppPaths.h"
#include "base/services/Diagnostics.h"
#include "base/services/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

#include <unistd.h>

namespace {

const QString logSource = QStringLiteral("Settings");

// A store on setting.ini reached through a symbolic link. Saving through QSettings
// would put a new file in the target's place, owned by whoever runs the station;
// this one works on a private copy and writes it back into the target in place.
class LinkedSettings : public QSettings
{
public:
    LinkedSettings(const QString &link, std::unique_ptr<QTemporaryFile> copy, const QByteArray &original)
        : QSettings(copy->fileName(), QSettings::IniFormat)
        , m_link(link)
        , m_copy(std::move(copy))
        , m_original(original)
    {
    }

    ~LinkedSettings() override
    {
        sync();
        QFile copy(m_copy->fileName());
        if (status() != QSettings::NoError || !copy.open(QIODevice::ReadOnly))
            return;
        const QByteArray bytes = copy.readAll();
        if (bytes == m_original)
            return;
        RegularFile target;
        if (!target.open(m_link, RegularFile::ReadWrite) || !target.truncate(0) || !target.writeAt(0, bytes.constData(), bytes.size())
            || !target.sync()) {
            reportWarning(logSource, QStringLiteral("The settings could not be written to %1: it %2")
                                         .arg(m_link, target.errorString()));
        }
    }

private:
    const QString m_link;
    const std::unique_ptr<QTemporaryFile> m_copy;
    const QByteArray m_original;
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

std::unique_ptr<QSettings> openLinked(const QString &path)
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

std::unique_ptr<QSettings> SettingsFile::open()
{
    const QString file = path();
    std::unique_ptr<QSettings> settings;
    if (!problem().isEmpty()) {
        // Below a device no file can exist: the store reads and writes nothing.
        settings = std::make_unique<QSettings>(QStringLiteral("/dev/null/setting.ini"), QSettings::IniFormat);
    } else if (QFileInfo(file).isSymLink()) {
        settings = openLinked(file);
    } else {
        // Reading writes too: the condition groups come back from the defaults.
        keepOwnerOnly(file);
    }
    if (!settings)
        settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    settings->setIniCodec("UTF-8");
    return settings;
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
    return QStringLiteral("The settings could not be written to %1").arg(file);
}
