/*
 * Reads a file into memory and describes it in MIME headers, from which MimePart builds the
 * encoded part.
 */
#include "base/platform/smtp/MimeAttachment.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

namespace {

// Tells whether a name fits a quoted string unescaped; an empty name does not.
bool isPlainFileName(const QString &name)
{
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e || c == QLatin1Char('"') || c == QLatin1Char('\\'))
            return false;
    }
    return !name.isEmpty();
}

} // namespace

MimeAttachment::MimeAttachment(QFile *file)
{
    m_fileName = QFileInfo(file->fileName()).fileName();
    // The type comes from the extension alone; the content is not examined.
    m_contentType = QMimeDatabase().mimeTypeForFile(m_fileName, QMimeDatabase::MatchExtension).name();
    if (file->isOpen()) {
        // An open file may stand anywhere, so reading starts over from its beginning.
        file->seek(0);
        m_content = file->readAll();
    } else if (file->open(QIODevice::ReadOnly)) {
        m_content = file->readAll();
        file->close();
    }
}

QByteArray MimeAttachment::headers() const
{
    // RFC 2231 carries names that a quoted string cannot.
    const QByteArray fileNameParameter = isPlainFileName(m_fileName)
                                             ? "filename=\"" + m_fileName.toLatin1() + "\""
                                             : "filename*=UTF-8''" + QUrl::toPercentEncoding(m_fileName);
    // "a.pdf" gives filename="a.pdf", while "é.pdf" gives filename*=UTF-8''%C3%A9.pdf.
    return "Content-Type: " + m_contentType.toLatin1() + "\r\nContent-Disposition: attachment; "
           + fileNameParameter + "\r\n";
}

QByteArray MimeAttachment::content() const
{
    return m_content;
}
