// base/files: the files beside the program and how the station opens and saves them
// (never through a FIFO or a planted link, whole or not at all); XML read within bounds.
#pragma once

#include <QString>
#include <QStringList>

// Where the station finds the files that lie beside the program: settings, defaults,
// database, text log, report templates, help. Tests point it at a temporary folder.
class AppPaths
{
public:
    // What makeFolderPrivate() found and did.
    struct Privacy
    {
        // What was wider than the station's own account, with the mode it had
        // ("velkor.db (0644)"), now owner-only.
        QStringList tightened;
        // Files of other accounts that stood at the station's names, each with the
        // name it was put aside as ("Log.txt (user id 65534) as
        // Log.txt.of-account-65534-20261218-084500"); the station makes its own.
        QStringList putAside;
        // Why the folder is not private (another account owns it, its file system
        // keeps no modes); empty when it is.
        QString problem;
    };

    // The application directory, without a trailing slash.
    static QString appDir();
    // A file in the application directory; `name` may start with "/" as the
    // station's own names ("/Log.txt") do.
    static QString file(const QString &name);

    // Makes the station folder 0700 and the files the station keeps in it (its
    // databases and their companions, journals, settings, text log, lock, owner
    // files, auto-save) 0600, where they are wider. One of these of another account
    // is put aside beside its name, unused (a database with its companions).
    static Privacy makeFolderPrivate();

    // Tests only: an empty text returns to the program's own directory.
    static void setAppDir(const QString &dir);

private:
    static QString s_overrideDir;
};
