#include "gui/map/ButtonShadow.h"

#include <QImage>
#include <QPainter>

#include <cmath>

#include <vector>

namespace {

// How far the shadow lies below and right of the button, and its colour.
constexpr qreal ShadowOffset = 8;
const QRgb ShadowColor = qRgba(63, 63, 63, 180);
// Three passes of a box this many pixels to each side soften an edge about as a
// blur of radius 5 does; the shadow reaches this far beyond its rectangle.
constexpr int BoxRadius = 2;
constexpr int BlurPasses = 3;
constexpr int Reach = BoxRadius * BlurPasses;

// One pass of a box blur over the alpha bytes of `image`, along its rows or its
// columns.
void boxBlur(QImage &image, bool alongRows)
{
    const int lines = alongRows ? image.height() : image.width();
    const int length = alongRows ? image.width() : image.height();
    const qsizetype lineStep = alongRows ? image.bytesPerLine() : 1;
    const qsizetype step = alongRows ? 1 : image.bytesPerLine();
    constexpr int window = 2 * BoxRadius + 1;
    std::vector<int> line(size_t(length), 0);
    for (int l = 0; l < lines; ++l) {
        uchar *at = image.bits() + l * lineStep;
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = at[i * step];
        int sum = 0;
        for (int i = 0; i <= BoxRadius && i < length; ++i)
            sum += line[size_t(i)];
        for (int i = 0; i < length; ++i) {
            at[i * step] = uchar(sum / window);
            if (i - BoxRadius >= 0)
                sum -= line[size_t(i - BoxRadius)];
            if (i + BoxRadius + 1 < length)
                sum += line[size_t(i + BoxRadius + 1)];
        }
    }
}

// A blurred square of the shadow's colour: its corners are the corners of any
// shadow, its middle row and column the edges, its centre the inside.
QImage blurredSquare()
{
    constexpr int side = 4 * Reach + 1;
    QImage mask(side, side, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.fillRect(Reach, Reach, 2 * Reach + 1, 2 * Reach + 1, Qt::black);
    }
    for (int pass = 0; pass < BlurPasses; ++pass) {
        boxBlur(mask, true);
        boxBlur(mask, false);
    }
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(QColor::fromRgba(ShadowColor));
    QPainter painter(&square);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, mask);
    return square;
}

} // namespace

ButtonShadow::ButtonShadow(QObject *parent)
    : QGraphicsEffect(parent)
{
}

void ButtonShadow::setShadowedRect(const QRectF &rect)
{
    if (rect == m_shadowed)
        return;
    m_shadowed = rect;
    updateBoundingRect();
}

QRectF ButtonShadow::shadowRect() const
{
    return m_shadowed.translated(ShadowOffset, ShadowOffset).adjusted(-Reach, -Reach, Reach, Reach);
}

QRectF ButtonShadow::boundingRectFor(const QRectF &sourceRect) const
{
    return m_shadowed.isEmpty() ? sourceRect : sourceRect.united(shadowRect());
}

// Offset and reach are lengths on the map: zoomed out, the shadow shrinks with the
// button and stays inside the area the item declares, which the view repaints.
void ButtonShadow::drawShadow(QPainter *painter) const
{
    // The same for every button, made once.
    static const QImage square = blurredSquare();
    const QTransform world = painter->worldTransform();
    const QRect outer = world.mapRect(shadowRect()).toRect();
    if (outer.isEmpty())
        return;
    // Pixels of the device per pixel of the square, as the map is zoomed.
    const qreal scale = std::sqrt(std::abs(world.determinant()));
    const int corner = qMax(1, qRound(2 * Reach * scale));
    // Corners as large as the square's, unless the button is smaller.
    const int cornerWidth = qMin(corner, outer.width() / 2);
    const int cornerHeight = qMin(corner, outer.height() / 2);
    const qreal side = square.width();
    const qreal fromWidth = qMin<qreal>(2 * Reach, cornerWidth / scale);
    const qreal fromHeight = qMin<qreal>(2 * Reach, cornerHeight / scale);
    const int columns[] = {outer.left(), outer.left() + cornerWidth, outer.right() + 1 - cornerWidth};
    const int rows[] = {outer.top(), outer.top() + cornerHeight, outer.bottom() + 1 - cornerHeight};
    const int widths[] = {cornerWidth, outer.width() - 2 * cornerWidth, cornerWidth};
    const int heights[] = {cornerHeight, outer.height() - 2 * cornerHeight, cornerHeight};
    const qreal fromX[] = {0, 2 * Reach, side - fromWidth};
    const qreal fromY[] = {0, 2 * Reach, side - fromHeight};
    const qreal fromWidths[] = {fromWidth, 1, fromWidth};
    const qreal fromHeights[] = {fromHeight, 1, fromHeight};
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (widths[column] <= 0 || heights[row] <= 0)
                continue;
            // The middle pieces stretch the square's one middle row or column.
            painter->drawImage(QRectF(columns[column], rows[row], widths[column], heights[row]), square,
                               QRectF(fromX[column], fromY[row], fromWidths[column], fromHeights[row]));
        }
    }
    painter->restore();
}

void ButtonShadow::draw(QPainter *painter)
{
    if (!m_shadowed.isEmpty())
        drawShadow(painter);
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    if (picture.isNull())
        return;
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(offset, picture);
    painter->restore();
}
