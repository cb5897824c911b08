#pragma once

#include <QByteArray>

// One part of a message: its own MIME headers and a content that travels Base64
// encoded, which keeps any bytes (UTF-8 text, binary files) intact through SMTP.
class MimePart
{
public:
    virtual ~MimePart();

    // Headers, a blank line and the encoded content; every line ends CRLF.
    QByteArray toByteArray() const;

protected:
    MimePart() = default;
    MimePart(const MimePart &) = default;
    MimePart &operator=(const MimePart &) = default;

    // The part's own header lines (content type, disposition), each ending CRLF.
    virtual QByteArray headers() const = 0;
    virtual QByteArray content() const = 0;
};
