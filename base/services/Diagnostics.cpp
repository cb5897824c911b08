/*
 * Sends a warning to Qt's message output and, when theLogger is set, to it too.
 */
#include "base/services/Diagnostics.h"

#include "base/services/Logger.h"

#include <QtDebug>

void reportWarning(const QString &source, const QString &message)
{
    qWarning().noquote() << source + QStringLiteral(": ") + message;
    if (theLogger)
        theLogger->write(Logger::SystemError, source, message);
}
