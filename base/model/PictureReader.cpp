/*
 * Sets up a QImageReader over memory or a path, then hands it to one shared decoder that checks
 * the reported size before decoding pixels.
 */
#include "base/model/PictureReader.h"

#include <QBuffer>
#include <QImageReader>

QImage PictureReader::read(const QByteArray &data, const QByteArray &format, QString *problem)
{
    QBuffer buffer;
    // Must precede open(): QBuffer ignores setData while open.
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    return decode(reader, problem);
}

QImage PictureReader::readFile(const QString &path, QString *problem)
{
    QImageReader reader(path);
    return decode(reader, problem);
}

QImage PictureReader::decode(QImageReader &reader, QString *problem)
{
    const QSize size = reader.size();
    QString reason;
    QImage picture;
    // An unknown size is refused too. The 64-bit product matters: 65536 x 65536 would overflow
    // int.
    if (!size.isValid())
        reason = QStringLiteral("cannot be decoded (%1)").arg(reader.errorString());
    else if (qint64(size.width()) * size.height() > MaxPixels)
        reason = QStringLiteral("is %1 x %2 pixels, more than the %3 megapixels a picture may have")
                     .arg(size.width())
                     .arg(size.height())
                     .arg(MaxPixels / (1024 * 1024));
    else if (!reader.read(&picture))
        reason = QStringLiteral("cannot be decoded (%1)").arg(reader.errorString());
    // Success writes an empty string, clearing any earlier reason.
    if (problem)
        *problem = reason;
    return reason.isEmpty() ? picture : QImage();
}
