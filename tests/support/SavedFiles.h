#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// What a save left on disk, for the tests of the station's saves: files read back
// whole, folders listed without following links, the new files a save left behind.
namespace SavedFiles {
bool write(const QString &path, const QByteArray &content);
// Empty when the file cannot be read.
QByteArray contentOf(const QString &path);
// Every entry of the folders, links not followed: a file's bytes, a link's text, or
// its kind.
QMap<QString, QByteArray> layout(const QStringList &folders);
// The permission bits of `path` itself (a link's own); 0 when it is missing.
mode_t modeOf(const QString &path);
// The new files of a save in `folder` (".NAME.<random>.part").
QStringList partsIn(const QString &folder);
}
