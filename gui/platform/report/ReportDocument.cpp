#include "gui/platform/report/ReportDocument.h"

#include "base/diagnostics/Clock.h"
#include "gui/platform/report/ReportEngine.h"
#include "gui/platform/report/ReportPainter.h"
#include "gui/platform/report/RptPageObject.h"

#include <cmath>

ReportDocument::ReportDocument(ReportEngine &engine)
    : m_engine(engine)
    , m_metrics(&m_nowhere)
    , m_layout(engine, m_metrics, engine.pageList())
{
    m_nowhere.open(QIODevice::WriteOnly);
    m_metrics.setResolution(ReportEngine::pdfResolution);
}

bool ReportDocument::count(int sheets)
{
    for (int i = 0; i < sheets && !m_layout.atEnd(); ++i) {
        m_starts.append(m_layout.position());
        LaidSheet sheet = m_layout.nextSheet();
        if (m_starts.size() <= keptSheets)
            m_kept.append(std::move(sheet));
        else
            m_kept = QVector<LaidSheet>();
    }
    return m_layout.atEnd();
}

bool ReportDocument::recordsAtHand(const ReportLayout::Position &from, int last)
{
    // Records not counted yet are asked for as the sheet starts.
    if (from.records <= 0 || from.record >= from.records)
        return true;
    last = std::min(last, from.records - 1);
    return m_engine.recordAtHand(from.record, from.page)
           && (last <= from.record || m_engine.recordAtHand(last, from.page));
}

bool ReportDocument::nextSheetAtHand()
{
    if (m_layout.atEnd())
        return true;
    const ReportLayout::Position &next = m_layout.position();
    const bool samePage = !m_starts.isEmpty() && m_starts.last().page == next.page;
    return recordsAtHand(next, samePage ? 2 * next.record - m_starts.last().record : next.record);
}

bool ReportDocument::sheetAtHand(int index)
{
    const ReportLayout::Position &from = m_starts.at(index);
    const bool followed = index + 1 < m_starts.size() && m_starts.at(index + 1).page == from.page;
    return recordsAtHand(from, followed ? m_starts.at(index + 1).record : from.records - 1);
}

int ReportDocument::expectedSheets() const
{
    const int counted = m_starts.size();
    if (m_layout.atEnd())
        return counted;
    // The records of the page template under way flow on at the pace of the
    // last sheet counted; what follows them takes at least one sheet more.
    const ReportLayout::Position &next = m_layout.position();
    int rest = 1;
    if (counted > 0 && next.records > next.record) {
        const ReportLayout::Position &last = m_starts.last();
        const int perSheet = last.page == next.page ? next.record - last.record : 0;
        if (perSheet > 0)
            rest = int(std::ceil(double(next.records - next.record) / perSheet));
    }
    return counted + rest;
}

LaidSheet ReportDocument::sheet(int index)
{
    if (index < m_kept.size())
        return m_kept.at(index);
    // Counting goes on from where it stopped.
    const ReportLayout::Position counting = m_layout.position();
    m_layout.seek(m_starts.at(index));
    LaidSheet laid = m_layout.nextSheet();
    m_layout.seek(counting);
    return laid;
}

ReportDocument::Painting::Painting(ReportDocument &document, QPagedPaintDevice &device)
    : m_document(document)
    , m_device(device)
    , m_sheets(document.m_starts.size())
    , m_kept(document.m_kept.size() == m_sheets)
{
}

bool ReportDocument::Painting::paintPiece()
{
    ReportLayout &layout = m_document.m_layout;
    // The preview may lay out a sheet it shows between two pieces: each piece
    // goes on from its own sheet's start and leaves the layout where counting left it.
    const ReportLayout::Position counting = layout.position();
    if (!m_kept && !done())
        layout.seek(m_document.m_starts.at(m_painted));
    // On the station's clock, so that a test can cut the pieces short however fast
    // the machine draws.
    const qint64 pieceStart = Clock::monotonicMsecs();
    bool painted = true;
    m_waiting = false;
    while (!done()) {
        if (!m_kept && !m_document.sheetAtHand(m_painted)) {
            m_waiting = true;
            break;
        }
        if (!(painted = paintNext()) || Clock::monotonicMsecs() - pieceStart > pieceMs)
            break;
    }
    layout.seek(counting);
    return painted;
}

bool ReportDocument::Painting::paintNext()
{
    const LaidSheet sheet = m_kept ? m_document.m_kept.at(m_painted) : m_document.m_layout.nextSheet();
    if (sheet.page != m_layoutPage) {
        m_device.setPageLayout(sheet.page->pageLayout());
        m_layoutPage = sheet.page;
    }
    if (m_painted == 0 ? !m_painter.begin(&m_device) : !m_device.newPage())
        return false;
    ReportPainter::paintSheet(m_painter, sheet, m_sheets);
    ++m_painted;
    return true;
}

int ReportDocument::Painting::finish()
{
    if (!m_painter.isActive())
        return m_sheets == 0 ? 0 : -1;
    return m_painter.end() && done() ? m_sheets : -1;
}
