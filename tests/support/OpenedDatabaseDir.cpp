/*
 * Installs the database before opening it, and closes it in this destructor, which runs ahead of
 * the base class's own.
 */
#include "OpenedDatabaseDir.h"

#include "base/database/AppDatabase.h"

OpenedDatabaseDir::~OpenedDatabaseDir()
{
    AppDatabase::close();
}

QString OpenedDatabaseDir::open()
{
    if (!installDatabase())
        return QStringLiteral("the built database could not be installed in %1").arg(path());
    return AppDatabase::open(databaseFile());
}

Intervals OpenedDatabaseDir::quickLogRetries()
{
    Intervals quick;
    quick.logRetryMs = 20;
    return quick;
}
