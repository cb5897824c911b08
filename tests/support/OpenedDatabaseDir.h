#pragma once

#include "TestSupport.h"

#include <QString>

// A temporary application directory holding the application database the build
// made, opened on the default connection as the station opens it, and closed before
// the directory goes: the real file that log writers and journals work on.
class OpenedDatabaseDir : public TempAppDir
{
public:
    OpenedDatabaseDir() = default;
    ~OpenedDatabaseDir();

    // Installs and opens the database; empty when done, else why not.
    QString open();
    QString databaseFile() const { return file(QStringLiteral("velkor.db")); }

    // The default intervals with refused log rows offered again after 20 ms.
    static Intervals quickLogRetries();
};
