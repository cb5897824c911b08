#pragma once

#include "base/platform/smtp/EmailAddress.h"

#include <QByteArray>
#include <QList>
#include <QString>

class MimePart;

// A message: sender, recipients, subject and parts, turned into the bytes the SMTP
// DATA command carries. Parts are not owned and must outlive the message.
class MimeMessage
{
public:
    enum RecipientType { To = 0, Cc = 1, Bcc = 2 };

    // With automatic MIME content the parts go into a multipart/mixed body; without
    // it a message of one part is that part alone.
    explicit MimeMessage(bool autoMimeContent = true);

    void setSender(const EmailAddress &sender) { m_sender = sender; }
    EmailAddress sender() const { return m_sender; }
    void addRecipient(const EmailAddress &recipient, RecipientType type = To);
    QList<EmailAddress> recipients(RecipientType type) const;
    // Every recipient the server is given, To, Cc and Bcc alike.
    QList<EmailAddress> envelopeRecipients() const;
    void setSubject(const QString &subject) { m_subject = subject; }
    QString subject() const { return m_subject; }
    void addPart(MimePart *part) { m_parts.append(part); }

    // Headers and body, lines ending CRLF. Bcc recipients are not shown.
    QByteArray toByteArray() const;

private:
    struct Recipient
    {
        EmailAddress address;
        RecipientType type;
    };

    QByteArray addressHeader(const char *name, RecipientType type) const;

    bool m_autoMimeContent;
    EmailAddress m_sender;
    QList<Recipient> m_recipients;
    QString m_subject;
    QList<MimePart *> m_parts;
};
