#include "services/MailThread.h"

MailThread *MailThread::send(const SmtpSettings &account, const SendEmail::MsgParts &parts, QObject *owner)
{
    auto *mail = new SendEmail;
    mail->setSmtpSettings(account);
    mail->setMsg(parts);

    auto *thread = new MailThread(owner);
    mail->moveToThread(thread);
    connect(thread, &QThread::started, mail, &SendEmail::sendMsg);
    connect(mail, &SendEmail::finished, thread, &QThread::quit);
    connect(mail, &SendEmail::finished, mail, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
    return thread;
}

MailThread::~MailThread()
{
    // Aborts a transfer in progress and ends a pause; the mail, already told to
    // delete itself, goes with the thread's end.
    requestInterruption();
    quit();
    wait();
}
