#pragma once

#include "base/mail/SmtpSettings.h"
#include "base/platform/smtp/MimeMessage.h"
#include "base/platform/smtp/MimeText.h"
#include "base/platform/smtp/SmtpClient.h"

#include <QString>
#include <QStringList>

// One outgoing mail of the station, built the same way for the alerts and for the
// settings dialog's test message: the account's sender and recipients, the subject
// and a plain-text body with CRLF line ends, and the client that talks to the
// account's server. The caller may add further parts (attachments) to message();
// they must outlive the draft.
class MailDraft
{
public:
    MailDraft(const SmtpSettings &account, const QString &subject, const QString &body);
    MailDraft(const MailDraft &) = delete;
    MailDraft &operator=(const MailDraft &) = delete;

    MimeMessage &message() { return m_message; }
    SmtpClient &client() { return m_client; }

    // Why `account` cannot send at all: a login without a password, which would
    // only hand the server an empty secret. Empty when it can.
    static QString accountProblem(const SmtpSettings &account);
    // The addresses of a recipient text: separated by ";" or ",", blanks around them
    // and empty pieces dropped.
    static QStringList recipientAddresses(const QString &recipients);

    // One attempt: connect, log in (unless the account makes no login), send; each
    // stage waits at most waitMs. An account with a problem fails at the login
    // stage before connecting. On false, failedStage() names the stage.
    bool deliver(int waitMs);
    SmtpClient::Stage failedStage() const;
    QString errorString() const;

private:
    SmtpSettings m_account;
    // Declared before the message, so the message goes first and its part after it.
    MimeText m_text;
    MimeMessage m_message;
    SmtpClient m_client;
    bool m_refused = false;
};
