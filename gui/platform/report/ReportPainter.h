#pragma once

#include "gui/platform/report/ReportLayout.h"

class QPagedPaintDevice;
class QPainter;
class RptFieldObject;

// Paints laid-out sheets, one device page each, in page units scaled to the
// device's resolution (a PDF writer, a printer, the print preview).
class ReportPainter
{
public:
    // False when nothing could be painted on the device (an unwritable file). Each
    // sheet's texts go once it is painted, before the device finishes its pages.
    static bool paint(QVector<LaidSheet> sheets, QPagedPaintDevice &device);
    // Paints one sheet of `pageCount` on the painter's current page, scaled to its
    // device's resolution (a printer's page, a PDF page, an image of a page).
    static void paintSheet(QPainter &painter, const LaidSheet &sheet, int pageCount);

private:
    ReportPainter(QPainter &painter, qreal scale, int pageCount);
    void paint(const LaidSheet &sheet);
    void paintField(RptFieldObject &field, const QRectF &area, const LaidBand &laid, int index);
    void paintContent(RptFieldObject &field, const QRectF &box, const LaidBand &laid, int index);
    void paintBorders(const RptFieldObject &field, const QRectF &area);

    QPainter &m_painter;
    qreal m_scale; // device pixels per page unit
    QString m_pageCount;
};
