#pragma once

#include "gui/platform/report/ReportLayout.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QVector>

#include <functional>

class QPagedPaintDevice;
class ReportEngine;

// A report of any length, laid out a sheet at a time: counting the sheets notes
// where each starts and drops it, so that a sheet is laid out again when it is
// shown or written and the report holds a few numbers per sheet, never its pages.
// Measured as its PDF is (on a PDF writer that never writes), so that the screen,
// a printer and the file show the same sheets. The engine's program must answer
// the same way each time it is asked (the alarm log reads the rows of the moment
// the print was asked for). A short report keeps its sheets as counted, so that
// it is asked for its values once and shows what it was when counted.
class ReportDocument
{
public:
    explicit ReportDocument(ReportEngine &engine);

    // Counts up to `sheets` more sheets; true once every sheet is counted.
    bool count(int sheets);
    bool counted() const { return m_layout.atEnd(); }
    int countedSheets() const { return m_starts.size(); }
    // The sheets the report will have, judged from those counted so far and the
    // records left; the number itself once counted.
    int expectedSheets() const;

    // Sheet `index` of those counted, laid out again.
    LaidSheet sheet(int index);

    // Called between pieces with the sheets done so far; false stops the work.
    using Step = std::function<bool(int done)>;
    // Paints every sheet of the counted report on the device, one page each, laid
    // out again as it goes; the number of sheets, or -1 when the device failed or
    // `step` stopped it.
    int paint(QPagedPaintDevice &device, const Step &step);

    // Up to this many sheets are kept as counted.
    static constexpr int keptSheets = 100;
    // The longest stretch of work between two steps, milliseconds.
    static constexpr int pieceMs = 30;

private:
    QBuffer m_nowhere;
    QPdfWriter m_metrics;
    ReportLayout m_layout;
    // Where each counted sheet starts.
    QVector<ReportLayout::Position> m_starts;
    // Every sheet as counted, while the report is short.
    QVector<LaidSheet> m_kept;
};
