#include "base/mail/SendEmail.h"

#include "base/diagnostics/Logger.h"
#include "base/mail/MailDraft.h"
#include "base/platform/smtp/MimeAttachment.h"

#include <QDebug>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>
#include <vector>

namespace {

constexpr int MaxAttempts = 5;
constexpr int PauseCompleted = 1;

bool stopRequested()
{
    return QThread::currentThread()->isInterruptionRequested();
}

} // namespace

SendEmail::SendEmail(QObject *parent, const Intervals &intervals) : QObject(parent), intervals(intervals)
{
    qRegisterMetaType<SendEmail::MsgParts>("SendEmail::MsgParts");
}

void SendEmail::setMsg(const SendEmail::MsgParts &msgParts)
{
    subject = msgParts.subject;
    body = msgParts.body;
}

void SendEmail::sendMsg()
{
    // Declared before the draft, so the message goes first and its parts after it.
    std::vector<std::unique_ptr<MimeAttachment>> attachmentParts;
    attachmentParts.reserve(size_t(attachments.size()));
    MailDraft draft(account, subject, body);
    for (QFile *file : qAsConst(attachments)) {
        attachmentParts.push_back(std::make_unique<MimeAttachment>(file));
        draft.message().addPart(attachmentParts.back().get());
    }

    int attempts = 0;
    // An account that cannot send is not tried five times.
    const QString accountProblem = MailDraft::accountProblem(account);
    QString failure = accountProblem;
    try {
        while (accountProblem.isEmpty() && attempts < MaxAttempts && !stopRequested()) {
            ++attempts;
            if (draft.deliver(intervals.mailWaitMs)) {
                qDebug() << "MAIL: Sent";
                failure.clear();
                break;
            }
            failure = tr("%1 failed: %2").arg(SmtpClient::stageName(draft.failedStage()), draft.errorString());
            if (!pauseBeforeNextAttempt())
                break;
        }
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    if (!failure.isEmpty())
        reportFailure(attempts, failure);

    draft.client().quit();
    emit finished();
}

// Waits with the mail thread's event loop running; false when the thread was told
// to stop (QThread::quit ends this loop at once).
bool SendEmail::pauseBeforeNextAttempt()
{
    QEventLoop pause;
    QTimer::singleShot(intervals.mailRetryPauseMs, &pause, [&pause] { pause.exit(PauseCompleted); });
    return pause.exec() == PauseCompleted && !stopRequested();
}

void SendEmail::reportFailure(int attempts, const QString &reason)
{
    Logger *log = theLogger;
    if (!log)
        return;
    const QString line = tr("MAIL: Not sent to %1 through %2:%3 after %4 attempts; %5")
                             .arg(account.recipients, account.host, QString::number(account.port), QString::number(attempts),
                                  reason);
    // The log belongs to the GUI thread; this runs on the mail thread.
    QMetaObject::invokeMethod(log, [log, line] { log->write(Logger::SystemError, QStringLiteral("Palisor"), line); });
}
