#include "base/mail/MailThread.h"

MailThread *MailThread::send(const SmtpSettings &account, const SendEmail::MsgParts &parts, QObject *owner)
{
    auto *mail = new SendEmail;
    mail->setSmtpSettings(account);
    mail->setMsg(parts);
    return run(mail, &SendEmail::sendMsg, &SendEmail::finished, owner);
}

MailThread::~MailThread()
{
    // Aborts a transfer in progress and ends a pause; the mail, already told to
    // delete itself, goes with the thread's end.
    requestInterruption();
    quit();
    wait();
}
