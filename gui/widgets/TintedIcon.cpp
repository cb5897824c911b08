/*
 * Loads an image and fills it with one colour, giving a null pixmap when it cannot be loaded.
 */
#include "gui/widgets/TintedIcon.h"

#include <QPainter>

namespace TintedIcon {

QPixmap tinted(const QString &imagePath, const QColor &color)
{
    QPixmap pixmap(imagePath);
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    // The fill is weighted by the alpha already there, so transparent pixels stay clear and soft
    // edges stay soft.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return pixmap;
}

} // namespace TintedIcon
