#pragma once

#include "base/platform/smtp/MimePart.h"

#include <QString>

// A plain-text part in UTF-8. The text is sent as given: lines meant for the
// reader end with CRLF.
class MimeText : public MimePart
{
public:
    explicit MimeText(const QString &text = QString());

    void setText(const QString &text) { m_text = text; }
    QString text() const { return m_text; }

protected:
    QByteArray headers() const override;
    QByteArray content() const override;

private:
    QString m_text;
};
