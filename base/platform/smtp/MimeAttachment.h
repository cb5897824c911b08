#pragma once

#include "base/platform/smtp/MimePart.h"

#include <QString>

class QFile;

// A file sent along with the message, read whole when the part is made. The file
// stays the caller's: it is opened for reading only when it is not open yet, and
// then closed again.
class MimeAttachment : public MimePart
{
public:
    explicit MimeAttachment(QFile *file);

    QString fileName() const { return m_fileName; }

protected:
    QByteArray headers() const override;
    QByteArray content() const override;

private:
    QString m_fileName;
    QString m_contentType;
    QByteArray m_content;
};
