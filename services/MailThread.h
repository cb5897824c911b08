#pragma once

#include "services/SendEmail.h"

#include <QThread>

// The thread of one alert e-mail. Started through send(): the mail and the thread
// delete themselves when the mail is over. When the owner goes away first (the
// program ends while a mail is still trying), the thread stops the mail's attempts
// and waits for it instead of being destroyed while it runs.
class MailThread : public QThread
{
    Q_OBJECT

public:
    // Sends one message with a copy of the account on a new thread owned by owner;
    // the caller never waits for it.
    static MailThread *send(const SmtpSettings &account, const SendEmail::MsgParts &parts, QObject *owner);

    ~MailThread() override;

private:
    using QThread::QThread;
};
