/*
 * Draws laid-out sheets with a QPainter, turning page units of 72 to the inch into device pixels.
 * paint() walks the sheets of a whole job and opens a device page for each one after the first; it
 * hands each sheet to paintSheet(), which also serves a caller that has a single sheet. From there
 * a sheet goes band by band and field by field: a field's area is placed on the page, scaled,
 * filled with its background, given its content and last its borders. A field's text, fit and
 * image are found by its position in the band's field list, so these lists must keep the same
 * order.
 */
#include "gui/platform/report/ReportPainter.h"

#include "gui/platform/report/RptBandObject.h"
#include "gui/platform/report/RptFieldObject.h"
#include "gui/platform/report/RptPageObject.h"

#include <QChart>
#include <QGraphicsScene>
#include <QPagedPaintDevice>
#include <QPainter>

namespace {

qreal rotationDegrees(int rotate)
{
    switch (rotate) {
    case RptFieldObject::Rotate90: return 90;
    case RptFieldObject::Rotate180: return 180;
    // QPainter turns clockwise for positive angles, so -90 ends where 270 would.
    case RptFieldObject::Rotate270: return -90;
    default: return 0;
    }
}

} // namespace

// The sheets come by value: a caller that moves them in lets the bands be freed as the pages are
// painted, while one that keeps a copy keeps their memory too. An empty list skips the layout and
// the loop, and the result is then that of begin() and end() alone.
bool ReportPainter::paint(QVector<LaidSheet> sheets, QPagedPaintDevice &device)
{
    // Set before begin(), which opens the first page with the layout the device has by then.
    if (!sheets.isEmpty())
        device.setPageLayout(sheets.first().page->pageLayout());
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    for (int i = 0; i < sheets.size(); ++i) {
        if (i > 0) {
            // Consecutive sheets of one page object share its layout, so it is set only on a
            // change, and before newPage() so that the new page has it.
            if (sheets.at(i).page != sheets.at(i - 1).page)
                device.setPageLayout(sheets.at(i).page->pageLayout());
            if (!device.newPage())
                return false;
        }
        paintSheet(painter, sheets.at(i), sheets.size());
        // Painted into the device's page: the device keeps what it needs.
        sheets[i].bands = QVector<LaidBand>();
    }
    return painter.end();
}

ReportPainter::ReportPainter(QPainter &painter, qreal scale, int pageCount)
    : m_painter(painter)
    , m_scale(scale)
    , m_pageCount(QString::number(pageCount))
{
}

void ReportPainter::paintSheet(QPainter &painter, const LaidSheet &sheet, int pageCount)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // At 144 dots per inch the scale is 2, so a field 36 units wide takes 72 pixels. The
    // horizontal resolution serves both directions.
    ReportPainter(painter, painter.device()->logicalDpiX() / 72.0, pageCount).paint(sheet);
}

void ReportPainter::paint(const LaidSheet &sheet)
{
    const QMarginsF margins = sheet.page->margins;
    for (const LaidBand &laid : sheet.bands) {
        const QPointF origin(margins.left(), margins.top() + laid.top);
        // A band designed 20 high and laid out 32 high has grown by 12. A field in it from 5 to 20
        // reaches the foot and becomes 27 high; one that ends at 15 does not stretch.
        const qreal growth = laid.height - laid.band->height;
        const QList<RptFieldObject *> &fields = laid.band->fieldList();
        // Pictures and charts first: a text that overlaps one stays readable.
        for (const bool texts : {false, true}) {
            for (int i = 0; i < fields.size(); ++i) {
                RptFieldObject &field = *fields.at(i);
                if ((field.fieldType == RptFieldObject::Text) != texts)
                    continue;
                QRectF area(origin + field.rect.topLeft(), QSizeF(field.rect.width(), field.rect.height()));
                // Cells that reach the foot of a grown row grow with it, so that a
                // table's rules stay aligned; any other field takes what its text needs.
                if (growth > 0 && field.rect.top() + field.rect.height() >= laid.band->height)
                    area.setHeight(area.height() + growth);
                // The text's height can only enlarge the area. A turned field is left out, as its
                // lines do not run down the page.
                if (field.rotate == RptFieldObject::NoRotation)
                    area.setHeight(std::max(area.height(), laid.fits.value(i).height));
                const QRectF deviceArea(area.topLeft() * m_scale, area.size() * m_scale);
                paintField(field, deviceArea, laid, i);
            }
        }
    }
}

void ReportPainter::paintField(RptFieldObject &field, const QRectF &area, const LaidBand &laid, int index)
{
    if (field.backgroundColor.isValid())
        m_painter.fillRect(area, field.backgroundColor);
    if (field.rotate == RptFieldObject::NoRotation) {
        paintContent(field, area, laid, index);
    } else {
        m_painter.save();
        // With the origin at the area's centre, the content is laid in a box centred on that
        // origin. A quarter turn swaps the sides: an area of 40 by 100 gets a box of 100 by 40,
        // which covers the area again once turned.
        m_painter.translate(area.center());
        m_painter.rotate(rotationDegrees(field.rotate));
        const bool quarter = field.rotate == RptFieldObject::Rotate90 || field.rotate == RptFieldObject::Rotate270;
        const QSizeF size = quarter ? area.size().transposed() : area.size();
        paintContent(field, QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), laid, index);
        m_painter.restore();
    }
    // Drawn after restore(), so the borders stay unturned: the top border is at the top of the
    // page area whatever the rotation.
    paintBorders(field, area);
}

void ReportPainter::paintContent(RptFieldObject &field, const QRectF &box, const LaidBand &laid, int index)
{
    switch (field.fieldType) {
    case RptFieldObject::Text: {
        QString text = laid.texts.value(index);
        if (text.isEmpty())
            return;
        if (text.contains(ReportLayout::pageCountMark))
            text.replace(ReportLayout::pageCountMark, m_pageCount);
        ReportText::draw(m_painter, field, text, laid.fits.value(index), box);
        return;
    }
    case RptFieldObject::Image: {
        const QImage image = laid.images.value(index);
        if (image.isNull())
            return;
        // Small pictures are enlarged as well as large ones reduced. A picture of 200 by 100 in a
        // box of 100 by 100 becomes 100 by 50, with 25 left free above and below.
        const QSizeF size = image.size().scaled(box.size().toSize(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), size);
        target.moveCenter(box.center());
        m_painter.drawImage(target, image);
        return;
    }
    case RptFieldObject::Diagram: {
        QtCharts::QChart *chart = field.chart();
        // A chart without a size gets the box in page units, and the scene's render then scales it
        // up to device pixels. One that has a size keeps it.
        if (chart->size().isEmpty())
            chart->resize(box.size() / m_scale);
        // The chart is drawn through a scene of its own for this paint only; the
        // field keeps the chart.
        QGraphicsScene scene;
        scene.addItem(chart);
        scene.render(&m_painter, box, QRectF(chart->pos(), chart->size()));
        // A scene deletes the items it still holds when it is destroyed, so the chart must be
        // taken out before this block ends.
        scene.removeItem(chart);
        return;
    }
    }
}

void ReportPainter::paintBorders(const RptFieldObject &field, const QRectF &area)
{
    auto line = [&](const QColor &color, const QPointF &from, const QPointF &to) {
        if (!color.isValid() || color.alpha() == 0)
            return;
        // The pen is centred on the edge, so half of the border's width falls outside the area.
        m_painter.setPen(QPen(color, field.borderWidth * m_scale, Qt::SolidLine, Qt::FlatCap));
        m_painter.drawLine(from, to);
    };
    line(field.borderTop, area.topLeft(), area.topRight());
    line(field.borderBottom, area.bottomLeft(), area.bottomRight());
    line(field.borderLeft, area.topLeft(), area.bottomLeft());
    line(field.borderRight, area.topRight(), area.bottomRight());
}
