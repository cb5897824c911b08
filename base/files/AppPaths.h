// base/files: the files beside the program and how the station opens and saves them
// (never through a FIFO or a planted link, whole or not at all); XML read within bounds.
#pragma once

#include <QString>

// Where the station finds the files that lie beside the program: settings, defaults,
// database, text log, report templates, help. Tests point it at a temporary folder.
class AppPaths
{
public:
    // The application directory, without a trailing slash.
    static QString appDir();
    // A file in the application directory; `name` may start with "/" as the
    // station's own names ("/Log.txt") do.
    static QString file(const QString &name);

    // Tests only: an empty text returns to the program's own directory.
    static void setAppDir(const QString &dir);

private:
    static QString s_overrideDir;
};
