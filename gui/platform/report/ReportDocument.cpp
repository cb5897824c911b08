#include "gui/platform/report/ReportDocument.h"

#include "base/diagnostics/Clock.h"
#include "gui/platform/report/ReportEngine.h"
#include "gui/platform/report/ReportPainter.h"
#include "gui/platform/report/RptPageObject.h"

#include <QPainter>

#include <cmath>

ReportDocument::ReportDocument(ReportEngine &engine)
    : m_metrics(&m_nowhere)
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

int ReportDocument::paint(QPagedPaintDevice &device, const Step &step)
{
    const int sheets = m_starts.size();
    if (sheets == 0)
        return 0;
    const bool kept = m_kept.size() == sheets;
    m_layout.seek(m_starts.first());
    const RptPageObject *layoutPage = nullptr;
    QPainter painter;
    // On the station's clock, so that a test can cut the pieces short however fast
    // the machine draws.
    qint64 pieceStart = Clock::monotonicMsecs();
    for (int i = 0; i < sheets; ++i) {
        const LaidSheet sheet = kept ? m_kept.at(i) : m_layout.nextSheet();
        if (sheet.page != layoutPage) {
            device.setPageLayout(sheet.page->pageLayout());
            layoutPage = sheet.page;
        }
        if (i == 0 ? !painter.begin(&device) : !device.newPage())
            return -1;
        ReportPainter::paintSheet(painter, sheet, sheets);
        if (i + 1 < sheets && Clock::monotonicMsecs() - pieceStart > pieceMs) {
            if (!step(i + 1)) {
                painter.end();
                return -1;
            }
            pieceStart = Clock::monotonicMsecs();
        }
    }
    return painter.end() ? sheets : -1;
}
