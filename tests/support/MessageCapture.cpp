/*
 * Puts a Qt message handler in place that appends to one list for the whole process, because a
 * handler is a plain function without an object.
 */
#include "MessageCapture.h"

namespace {

QStringList capturedMessages;

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedMessages << message;
}

} // namespace

MessageCapture::MessageCapture()
{
    // Drops what an earlier capture left.
    capturedMessages.clear();
    m_previous = qInstallMessageHandler(captureMessage);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(m_previous);
}

QStringList MessageCapture::messages() const
{
    return capturedMessages;
}
