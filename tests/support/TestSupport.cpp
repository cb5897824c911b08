/*
 * Gives tests a throwaway application directory, paths taken from the environment and a temporary
 * change of user. The install methods of the directory all end in one copy helper, which replaces
 * a file of the same name. Both classes change the state of the whole process in their constructor
 * and undo it in their destructor, so their lifetime bounds the change.
 */
#include "TestSupport.h"

#include "base/files/AppPaths.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

TempAppDir::TempAppDir()
{
    if (m_dir.isValid())
        AppPaths::setAppDir(m_dir.path());
}

TempAppDir::~TempAppDir()
{
    // Sets an empty path, not the one in force before, so two of these objects must not overlap.
    AppPaths::setAppDir(QString());
}

QString TempAppDir::file(const QString &name) const
{
    return m_dir.filePath(name);
}

bool TempAppDir::installFromSource(const QString &sourceRelativePath) const
{
    return installCopy(QDir(TestSupport::sourceDir()).filePath(sourceRelativePath));
}

bool TempAppDir::installDatabase() const
{
    // The build lays velkor.db beside the test programs.
    return installCopy(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velkor.db")));
}

bool TempAppDir::installLogDatabase() const
{
    return installCopy(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("AppLog.db")));
}

bool TempAppDir::installCopy(const QString &source) const
{
    const QString target = file(QFileInfo(source).fileName());
    // QFile::copy never overwrites, so an earlier copy has to go first; an existing file that
    // cannot be removed then shows as a failed copy.
    QFile::remove(target);
    // A copy takes over the permissions of its source, so a read-only source would otherwise leave
    // a file the test cannot write.
    return QFile::copy(source, target) && QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
}

namespace TestSupport {

QString sourceDir()
{
    const QByteArray dir = qgetenv("VELKOR_SOURCE_DIR");
    return dir.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(dir);
}

QString toolPath(const QString &name)
{
    return QDir(QString::fromLocal8Bit(qgetenv("VELKOR_TOOLS_DIR"))).filePath(name);
}

QString programPath(const QString &name)
{
    return QDir(QString::fromLocal8Bit(qgetenv("VELKOR_PROGRAM_DIR"))).filePath(name);
}

Intervals quickLinkIntervals()
{
    Intervals intervals;
    intervals.heartbeatCheckMs = 50;
    intervals.reconnectMs = 300;
    intervals.pollStartMs = 30;
    return intervals;
}

QDomElement parseElement(QDomDocument &document, const QString &xml)
{
    document.setContent(xml);
    return document.documentElement();
}

bool lockLoginKeyring()
{
    // With --print-reply dbus-send waits for the answer, so exit code 0 means one came; a program
    // that cannot start or crashes gives a negative code and counts as false too.
    return QProcess::execute(QStringLiteral("dbus-send"),
                             {QStringLiteral("--session"), QStringLiteral("--dest=org.freedesktop.secrets"),
                              QStringLiteral("--print-reply"), QStringLiteral("/org/freedesktop/secrets"),
                              QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                              QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")})
           == 0;
}

} // namespace TestSupport

ActingUser::ActingUser(const QString &folder, unsigned uid)
{
    if (::geteuid() != 0)
        return;
    // lchown changes a symbolic link itself, so a link in the folder does not hand over a target
    // outside it.
    const auto handOver = [uid](const QString &path) {
        return ::lchown(QFile::encodeName(path).constData(), uid, uid) == 0;
    };
    bool handed = handOver(folder);
    QDirIterator files(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        handed = handOver(files.next()) && handed;
    // The group changes first: once the effective user is no longer root, the process may not set
    // it.
    m_acting = handed && ::setegid(uid) == 0 && ::seteuid(uid) == 0;
    // Ends the program, because checks of file modes made as root would prove nothing.
    if (!m_acting)
        qFatal("Cannot act as user %u", uid);
}

ActingUser::~ActingUser()
{
    // The reverse order of the constructor: root has to be regained before the group can be set
    // back.
    if (m_acting && (::seteuid(0) != 0 || ::setegid(0) != 0))
        qFatal("Cannot act as root again");
}
