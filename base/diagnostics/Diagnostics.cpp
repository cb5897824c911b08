#include "base/diagnostics/Diagnostics.h"

#include "base/diagnostics/Logger.h"

#include <QtDebug>

void reportWarning(const QString &source, const QString &message)
{
    qWarning().noquote() << source + QStringLiteral(": ") + message;
    if (theLogger)
        theLogger->write(Logger::SystemError, source, message);
}
