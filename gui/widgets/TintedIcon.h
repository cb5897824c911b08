#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

// Icons of the widget set drawn in one colour of the palette: the image's shape is
// kept and every drawn pixel takes the colour, so icons follow light and dark themes.
namespace TintedIcon {
QPixmap tinted(const QString &imagePath, const QColor &color);
} // namespace TintedIcon
