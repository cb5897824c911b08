#pragma once

#include "base/mail/SendEmail.h"

#include <QThread>

// The thread of one e-mail. Started through send() (an alert) or run() (any mail
// object with a send slot and a finished signal): the mail and the thread delete
// themselves when the mail is over. When the owner goes away first (the program
// ends, a dialog closes while its mail is still trying), the thread stops the
// mail's attempts and waits for it instead of being destroyed while it runs.
class MailThread : public QThread
{
    Q_OBJECT

public:
    // Sends one message with a copy of the account on a new thread owned by owner;
    // the caller never waits for it.
    static MailThread *send(const SmtpSettings &account, const SendEmail::MsgParts &parts, QObject *owner);

    // Moves `mail` (parentless) onto a new thread owned by owner and calls sendSlot
    // there; the thread ends when the mail emits finishedSignal.
    template <typename Mail, typename FinishedSignal>
    static MailThread *run(Mail *mail, void (Mail::*sendSlot)(), FinishedSignal finishedSignal, QObject *owner)
    {
        auto *thread = new MailThread(owner);
        mail->moveToThread(thread);
        connect(thread, &QThread::started, mail, sendSlot);
        connect(mail, finishedSignal, thread, &QThread::quit);
        connect(mail, finishedSignal, mail, &QObject::deleteLater);
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start(QThread::InheritPriority);
        return thread;
    }

    ~MailThread() override;

private:
    using QThread::QThread;
};
