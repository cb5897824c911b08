/*
 * Collects a mail's addresses, subject and parts and writes them out as one block of headers and
 * body. Recipients share one list tagged by type: the headers pick out To and Cc, while the
 * envelope takes the whole list. The parts encode themselves; the code here only frames them.
 */
#include "base/platform/smtp/MimeMessage.h"

#include "base/platform/smtp/MimeEncoding.h"
#include "base/platform/smtp/MimePart.h"

#include <QDateTime>
#include <QLocale>
#include <QUuid>

namespace {

// RFC 5322 date, in English whatever the locale.
QByteArray dateHeaderText(const QDateTime &now)
{
    // The sign is written apart from the digits, hence qAbs: -210 minutes gives "-", "03" and
    // "30", so "-0330".
    const int offsetMinutes = now.offsetFromUtc() / 60;
    const QString offset = QStringLiteral("%1%2%3")
                               .arg(offsetMinutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                               .arg(qAbs(offsetMinutes) / 60, 2, 10, QLatin1Char('0'))
                               .arg(qAbs(offsetMinutes) % 60, 2, 10, QLatin1Char('0'));
    return (QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")) + offset).toLatin1();
}

QByteArray uniqueToken()
{
    return QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

} // namespace

MimeMessage::MimeMessage(bool autoMimeContent) : m_autoMimeContent(autoMimeContent)
{
}

void MimeMessage::addRecipient(const EmailAddress &recipient, RecipientType type)
{
    m_recipients.append({recipient, type});
}

QList<EmailAddress> MimeMessage::recipients(RecipientType type) const
{
    QList<EmailAddress> result;
    for (const Recipient &recipient : m_recipients) {
        if (recipient.type == type)
            result.append(recipient.address);
    }
    return result;
}

// Keeps the order of adding and any duplicates.
QList<EmailAddress> MimeMessage::envelopeRecipients() const
{
    QList<EmailAddress> result;
    result.reserve(m_recipients.size());
    for (const Recipient &recipient : m_recipients)
        result.append(recipient.address);
    return result;
}

QByteArray MimeMessage::addressHeader(const char *name, RecipientType type) const
{
    QByteArray header;
    // Each further address goes on a continuation line, whose leading blank keeps it in the same
    // header. Without addresses no header is written.
    for (const EmailAddress &address : recipients(type))
        header += (header.isEmpty() ? QByteArray(name) + ": " : QByteArray(",\r\n ")) + address.toHeaderText();
    return header.isEmpty() ? header : header + "\r\n";
}

QByteArray MimeMessage::toByteArray() const
{
    const QString senderAddress = m_sender.address();
    const int at = senderAddress.lastIndexOf(QLatin1Char('@'));
    const QByteArray domain = at >= 0 ? senderAddress.mid(at + 1).toUtf8() : QByteArray("localhost");

    QByteArray data = "From: " + m_sender.toHeaderText() + "\r\n";
    data += addressHeader("To", To);
    data += addressHeader("Cc", Cc);
    data += "Subject: " + MimeEncoding::headerText(m_subject) + "\r\n";
    data += "Date: " + dateHeaderText(QDateTime::currentDateTime()) + "\r\n";
    data += "Message-ID: <" + uniqueToken() + "@" + domain + ">\r\n";
    data += "MIME-Version: 1.0\r\n";

    // No blank line has been written yet, so the part's own headers carry on the message's header
    // block.
    if (!m_autoMimeContent && m_parts.size() == 1)
        return data + m_parts.first()->toByteArray();

    // Base64 has no "_", so the boundary cannot turn up inside an encoded part.
    const QByteArray boundary = "=_" + uniqueToken();
    data += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    for (const MimePart *part : m_parts)
        data += "--" + boundary + "\r\n" + part->toByteArray() + "\r\n";
    return data + "--" + boundary + "--\r\n";
}
