#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class QImageReader;

// Decodes the pictures the station is given (a workspace file's background picture,
// a picture file the operator picks) only after their header has said how large they
// are: a small file may claim a huge picture, whose decoding would cost seconds and
// gigabytes. Pictures over MaxPixels are refused. Widget-free: Core and Gui only.
class PictureReader
{
public:
    // 64 megapixels: a 8192 x 8192 site plan, 256 MiB once decoded.
    static constexpr qint64 MaxPixels = qint64(64) * 1024 * 1024;

    // The picture in `data`, read in `format` (or what the data turns out to be); a null
    // image with the reason in `problem` when it is too large or cannot be decoded.
    static QImage read(const QByteArray &data, const QByteArray &format, QString *problem);
    // The same for a picture file.
    static QImage readFile(const QString &path, QString *problem);

private:
    static QImage decode(QImageReader &reader, QString *problem);
};
