/*
 * Checks a mailbox for use in SMTP commands and writes it as message header text.
 */
#include "base/platform/smtp/EmailAddress.h"

#include "base/platform/smtp/MimeEncoding.h"

EmailAddress::EmailAddress(const QString &address, const QString &name) : m_address(address), m_name(name)
{
}

bool EmailAddress::isValid() const
{
    if (m_address.isEmpty())
        return false;
    for (const QChar c : m_address) {
        // Anything up to 0x20 is refused, so a blank, tab, CR or LF cannot split a command line.
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f || c == QLatin1Char('<') || c == QLatin1Char('>'))
            return false;
    }
    return true;
}

QByteArray EmailAddress::toHeaderText() const
{
    const QByteArray address = m_address.toUtf8();
    if (m_name.isEmpty())
        return address;
    return MimeEncoding::headerText(m_name) + " <" + address + ">";
}
