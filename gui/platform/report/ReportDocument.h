#pragma once

#include "gui/platform/report/ReportLayout.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QVector>

class QPagedPaintDevice;
class ReportEngine;
class RptPageObject;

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

    // The records of the next sheet to count are at hand: counting it waits for no
    // read of the program's. Judged from the sheet counted last.
    bool nextSheetAtHand();

    // Paints every sheet of the counted report on a device, one page each, laid out
    // again as it goes, a piece at a time, so that the station's events run between
    // two pieces. A painting given up before its end leaves on the device what it
    // painted so far, for the caller to withdraw.
    class Painting
    {
    public:
        Painting(ReportDocument &document, QPagedPaintDevice &device);

        // Paints sheets for up to pieceMs of the station's clock, one at least
        // unless its records are not at hand; false when the device failed.
        bool paintPiece();
        // The last piece stopped at a sheet whose records are being read.
        bool waitsForRecords() const { return m_waiting; }
        bool done() const { return m_painted == m_sheets; }
        int paintedSheets() const { return m_painted; }
        int sheets() const { return m_sheets; }
        // Ends a painting that is done: the number of sheets, or -1 when the device
        // failed.
        int finish();

    private:
        bool paintNext();

        ReportDocument &m_document;
        QPagedPaintDevice &m_device;
        QPainter m_painter;
        const int m_sheets;
        // Every sheet is kept as counted: none is laid out again.
        const bool m_kept;
        int m_painted = 0;
        bool m_waiting = false;
        const RptPageObject *m_layoutPage = nullptr;
    };

    // Up to this many sheets are kept as counted.
    static constexpr int keptSheets = 100;
    // The longest stretch of work between two steps, milliseconds.
    static constexpr int pieceMs = 30;

private:
    // Records from `from` up to `last` of its page template are at hand.
    bool recordsAtHand(const ReportLayout::Position &from, int last);
    bool sheetAtHand(int index);

    ReportEngine &m_engine;
    QBuffer m_nowhere;
    QPdfWriter m_metrics;
    ReportLayout m_layout;
    // Where each counted sheet starts.
    QVector<ReportLayout::Position> m_starts;
    // Every sheet as counted, while the report is short.
    QVector<LaidSheet> m_kept;
};
