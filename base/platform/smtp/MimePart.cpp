/*
 * Joins a part's own headers, its transfer encoding and its Base64 content.
 */
#include "base/platform/smtp/MimePart.h"

#include "base/platform/smtp/MimeEncoding.h"

MimePart::~MimePart() = default;

QByteArray MimePart::toByteArray() const
{
    return headers() + "Content-Transfer-Encoding: base64\r\n\r\n" + MimeEncoding::base64Lines(content());
}
