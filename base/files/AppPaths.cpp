#include "base/files/AppPaths.h"

#include <QCoreApplication>
#include <QDir>

QString AppPaths::s_overrideDir;

QString AppPaths::appDir()
{
    if (!s_overrideDir.isEmpty())
        return s_overrideDir;
    return QCoreApplication::applicationDirPath();
}

QString AppPaths::file(const QString &name)
{
    QString relative = name;
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    return appDir() + QLatin1Char('/') + relative;
}

void AppPaths::setAppDir(const QString &dir)
{
    s_overrideDir = dir.isEmpty() ? QString() : QDir::cleanPath(dir);
}
