#pragma once

#include <QByteArray>
#include <QString>

// Whether the file a settings link resolves to may take the settings. A link whose
// target was swapped while the station was stopped (into a folder another account
// can write) is followed at the next start: written over the station's database,
// the settings text left it unreadable. So the target is never one of the station's
// own files, by name in its folder or by identity anywhere (a hard link), and never
// a file whose content is not settings text.
class SettingsTargetCheck
{
public:
    // Why the settings must not be written to `target` (a path as the system resolves
    // it), or an empty text when they may. An empty file is refused too (another
    // folder's lock or log may be empty), unless it is the station's own setting.ini.
    static QString refusal(const QString &target);
    // INI text as the settings are written, which the station reads back whole: lines
    // that are blank, comments, [section] headers or key=value, at least one of them a
    // section header (every key the station writes stands in one; a shell profile's
    // lines of name=value have none), in whole UTF-8 sequences without NUL bytes.
    static bool isSettingsText(const QByteArray &bytes);
};
