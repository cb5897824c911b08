#include "base/diagnostics/Diagnostics.h"

#include "base/diagnostics/Logger.h"
#include "base/diagnostics/ThreadHandOver.h"

#include <QtDebug>

void reportWarning(const QString &source, const QString &message)
{
    qWarning().noquote() << source + QStringLiteral(": ") + message;
    Logger *log = theLogger;
    if (!log)
        return;
    // The log is written on its own thread; a warning of another thread (the
    // settings' writer) reaches it queued.
    postTo(log, [log, source, message] { log->write(Logger::SystemError, source, message); });
}
