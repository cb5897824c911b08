#include "gui/map/ButtonShadow.h"

#include <QImage>
#include <QPainter>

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

QRectF ButtonShadow::boundingRectFor(const QRectF &sourceRect) const
{
    const QRectF shadow = m_shadowed.translated(ShadowOffset, ShadowOffset).adjusted(-Reach, -Reach, Reach, Reach);
    return m_shadowed.isEmpty() ? sourceRect : sourceRect.united(shadow);
}

void ButtonShadow::draw(QPainter *painter)
{
    // The same for every button, made once.
    static const QImage square = blurredSquare();
    if (!m_shadowed.isEmpty()) {
        const QRect inner = painter->worldTransform().mapRect(m_shadowed).toAlignedRect().translated(
            int(ShadowOffset), int(ShadowOffset));
        const QRect outer = inner.adjusted(-Reach, -Reach, Reach, Reach);
        // Corners as large as the square's, unless the button is smaller.
        const int cornerWidth = qMin(2 * Reach, outer.width() / 2);
        const int cornerHeight = qMin(2 * Reach, outer.height() / 2);
        const int side = square.width();
        const int middleWidth = outer.width() - 2 * cornerWidth;
        const int middleHeight = outer.height() - 2 * cornerHeight;
        const int columns[] = {outer.left(), outer.left() + cornerWidth, outer.right() + 1 - cornerWidth};
        const int rows[] = {outer.top(), outer.top() + cornerHeight, outer.bottom() + 1 - cornerHeight};
        const int widths[] = {cornerWidth, middleWidth, cornerWidth};
        const int heights[] = {cornerHeight, middleHeight, cornerHeight};
        const int fromX[] = {0, 2 * Reach, side - cornerWidth};
        const int fromY[] = {0, 2 * Reach, side - cornerHeight};
        painter->save();
        painter->setWorldTransform(QTransform());
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                if (widths[column] <= 0 || heights[row] <= 0)
                    continue;
                // The middle pieces stretch the square's one middle row or column.
                const QRect from(fromX[column], fromY[row], column == 1 ? 1 : widths[column], row == 1 ? 1 : heights[row]);
                painter->drawImage(QRect(columns[column], rows[row], widths[column], heights[row]), square, from);
            }
        }
        painter->restore();
    }
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    if (picture.isNull())
        return;
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(offset, picture);
    painter->restore();
}
