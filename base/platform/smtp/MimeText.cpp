/*
 * Supplies a UTF-8 text body and the header that declares its charset.
 */
#include "base/platform/smtp/MimeText.h"

MimeText::MimeText(const QString &text) : m_text(text)
{
}

QByteArray MimeText::headers() const
{
    return "Content-Type: text/plain; charset=utf-8\r\n";
}

QByteArray MimeText::content() const
{
    return m_text.toUtf8();
}
