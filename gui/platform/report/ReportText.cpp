#include "gui/platform/report/ReportText.h"

#include "gui/platform/report/RptFieldObject.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

// Line breaks of the stored text are breaks for the text layout, which takes only
// its own separator.
QString withLineSeparators(QString text)
{
    return text.replace(QLatin1Char('\n'), QChar::LineSeparator);
}

qreal devicePixelsPerPoint(const QPaintDevice &device)
{
    return device.logicalDpiX() / 72.0;
}

// Lays `text` out in lines `width` device pixels wide, aligned within them; the
// height taken.
qreal layOut(QTextLayout &layout, qreal width, Qt::Alignment alignment = Qt::AlignLeft)
{
    QTextOption option(alignment & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

} // namespace

ReportText::Fit ReportText::fit(const RptFieldObject &field, const QString &text, QPaintDevice &device)
{
    Fit fit;
    fit.font = field.font;
    const qreal scale = devicePixelsPerPoint(device);
    const qreal toPoints = 72.0 / device.logicalDpiY();
    // A text turned a quarter is set along the field's height.
    const bool quarterTurn = field.rotate == RptFieldObject::Rotate90 || field.rotate == RptFieldObject::Rotate270;
    const int length = quarterTurn ? field.rect.height() : field.rect.width();
    const qreal width = std::max<qreal>(1, (length - 2 * Inset) * scale);
    const bool oneLine = !text.contains(QLatin1Char('\n'));
    const QFontMetricsF metrics(fit.font, &device);
    const qreal advance = metrics.horizontalAdvance(text);
    if (oneLine && advance <= width) {
        fit.height = metrics.height() * toPoints + 2 * Inset;
        return fit;
    }
    if (oneLine && !field.textWrap) {
        // Steps of a quarter point, from the size the width leaves downwards.
        qreal size = std::floor(fit.font.pointSizeF() * width / advance * 4) / 4;
        for (; size >= MinimumPointSize; size -= 0.25) {
            QFont smaller = field.font;
            smaller.setPointSizeF(size);
            const QFontMetricsF smallerMetrics(smaller, &device);
            if (smallerMetrics.horizontalAdvance(text) <= width) {
                fit.font = smaller;
                fit.height = smallerMetrics.height() * toPoints + 2 * Inset;
                return fit;
            }
        }
    }
    fit.wrapped = true;
    QTextLayout layout(withLineSeparators(text), fit.font, &device);
    fit.height = layOut(layout, width) * toPoints + 2 * Inset;
    return fit;
}

void ReportText::draw(QPainter &painter, const RptFieldObject &field, const QString &text, const Fit &fit,
                      const QRectF &box)
{
    const qreal inset = Inset * devicePixelsPerPoint(*painter.device());
    // Text set at the top or bottom keeps off the rules; centred text is centred in
    // the whole field.
    const qreal top = field.alignment & Qt::AlignTop ? inset : 0;
    const qreal bottom = field.alignment & Qt::AlignBottom ? inset : 0;
    const QRectF inner = box.adjusted(inset, top, -inset, -bottom);
    painter.setFont(fit.font);
    painter.setPen(field.fontColor);
    if (!fit.wrapped) {
        painter.drawText(inner, int(field.alignment) | Qt::TextSingleLine | Qt::TextDontClip, text);
        return;
    }
    QTextLayout layout(withLineSeparators(text), fit.font, painter.device());
    const qreal height = layOut(layout, inner.width(), field.alignment);
    qreal y = inner.top();
    if (field.alignment & Qt::AlignBottom)
        y = inner.bottom() - height;
    else if (field.alignment & Qt::AlignVCenter)
        y = inner.top() + (inner.height() - height) / 2;
    layout.draw(&painter, QPointF(inner.left(), y));
}
