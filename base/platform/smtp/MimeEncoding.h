#pragma once

#include <QByteArray>
#include <QString>

// Encodings the MIME parts and headers share.
namespace MimeEncoding {

// Base64 in lines of 76 characters, each ending CRLF.
QByteArray base64Lines(const QByteArray &data);

// A header text as it may stand in a header line: printable ASCII as it is,
// anything else as RFC 2047 encoded words (UTF-8, Base64) folded onto continuation
// lines. Line breaks inside the text become blanks, so no text can add a header.
QByteArray headerText(const QString &text);

} // namespace MimeEncoding
