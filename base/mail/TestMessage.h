#pragma once

#include "base/diagnostics/Clock.h"
#include "base/mail/SendEmail.h"
#include "base/mail/SmtpSettings.h"
#include "base/platform/smtp/SmtpClient.h"

#include <QObject>

// The settings dialog's test message: one attempt with the account as typed, on the
// thread the object lives in (a MailThread), so the dialog stays responsive for the
// up to three waits. Unlike an alert it makes no further attempts and writes no log
// line; it only tells the dialog which stage failed.
class TestMessage : public QObject
{
    Q_OBJECT

public:
    TestMessage(const SmtpSettings &account, const SendEmail::MsgParts &parts);

public slots:
    void send();

signals:
    // Stage::None once the server accepted the mail; otherwise the stage that failed
    // (connect, login or send), after a time-out or an abort included.
    void finished(SmtpClient::Stage failedStage);

private:
    SmtpSettings m_account;
    SendEmail::MsgParts m_parts;
    // Taken on the creating thread, so the mail thread never reads the shared seam.
    int m_waitMs;
};
