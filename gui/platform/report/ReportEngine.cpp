/*
 * Holds the page templates of a report and takes them from a template file to painted sheets.
 * render lays out every sheet on the device and only then paints; printPDF runs the same render on
 * a PDF writer over a file that is committed last. While laying out, the layout calls back into
 * the engine, which emits a signal for each question and hands on what the slots wrote into its
 * arguments.
 */
#include "gui/platform/report/ReportEngine.h"

#include "base/files/SafeSaveFile.h"
#include "gui/platform/report/ReportPainter.h"
#include "gui/platform/report/ReportTemplateReader.h"
#include "gui/platform/report/RptFieldObject.h"
#include "gui/platform/report/RptPageObject.h"

#include <QPdfWriter>

ReportEngine::ReportEngine(QObject *parent)
    : QObject(parent)
{
}

ReportEngine::~ReportEngine()
{
    qDeleteAll(m_pages);
}

bool ReportEngine::loadReport(const QString &fileName)
{
    ReportTemplateReader reader;
    if (!reader.read(fileName)) {
        m_error = reader.errorString();
        return false;
    }
    m_error.clear();
    // The old templates go only after the read succeeded. A ReportLayout or LaidSheet made before
    // still points at the deleted pages, so neither may be used after a load.
    qDeleteAll(m_pages);
    m_pages.clear();
    for (auto &page : reader.takePages())
        m_pages.append(page.release());
    return true;
}

void ReportEngine::addPage(RptPageObject *page)
{
    m_pages.append(page);
}

int ReportEngine::render(QPagedPaintDevice &device)
{
    QVector<LaidSheet> sheets;
    {
        // What the layout parsed of the templates goes before the painting.
        ReportLayout layout(*this, device, m_pages);
        while (!layout.atEnd())
            sheets.append(layout.nextSheet());
    }
    return paint(std::move(sheets), device);
}

int ReportEngine::paint(QVector<LaidSheet> sheets, QPagedPaintDevice &device)
{
    // Taken before the move, which may leave the list empty.
    const int count = sheets.size();
    return ReportPainter::paint(std::move(sheets), device) ? count : -1;
}

int ReportEngine::printPDF(const QString &fileName)
{
    return writePdfFile(fileName, [this](QPagedPaintDevice &writer) { return render(writer); });
}

std::unique_ptr<QPdfWriter> ReportEngine::pdfWriter(QIODevice &out)
{
    auto writer = std::make_unique<QPdfWriter>(&out);
    writer->setResolution(pdfResolution);
    writer->setCreator(QStringLiteral("Velkor Palisor"));
    return writer;
}

int ReportEngine::pdfNotWritten(const QIODevice &out, bool wasCancelled)
{
    if (wasCancelled) {
        m_error = tr("The PDF was not written: it was cancelled.");
        return cancelled;
    }
    m_error = out.errorString().isEmpty() ? tr("the pages could not be drawn") : out.errorString();
    return -1;
}

int ReportEngine::writePdfFile(const QString &fileName, const std::function<int(QPagedPaintDevice &)> &paintOn)
{
    SafeSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = file.errorString();
        return -1;
    }
    const int sheets = writePdfInto(file, paintOn);
    if (sheets < 0)
        return -1;
    if (!file.commit()) {
        m_error = file.errorString();
        return -1;
    }
    return sheets;
}

int ReportEngine::writePdfInto(QIODevice &out, const std::function<int(QPagedPaintDevice &)> &paintOn)
{
    // The writer ends with the block below, so nothing of it can write to `out` once the error
    // text is read or the caller commits.
    int sheets = -1;
    {
        const std::unique_ptr<QPdfWriter> writer = pdfWriter(out);
        sheets = paintOn(*writer);
    }
    return sheets < 0 ? pdfNotWritten(out, false) : sheets;
}

int ReportEngine::recordCount(int reportPage)
{
    DataSetInfo info;
    info.reportPage = reportPage;
    // Slots write into `info` by reference and it is read as soon as emit returns, so they must be
    // connected directly. The same holds for the other questions; with several slots, the last
    // write stands.
    emit setDSInfo(info);
    return info.recordCount;
}

void ReportEngine::fieldValue(int recNo, const QString &name, QVariant &value, int reportPage)
{
    emit setValue(recNo, name, value, reportPage);
}

void ReportEngine::fieldImage(int recNo, const QString &name, QImage &image, int reportPage)
{
    emit setValueImage(recNo, name, image, reportPage);
}

bool ReportEngine::recordAtHand(int recNo, int reportPage)
{
    bool atHand = true;
    emit setRecordAtHand(recNo, atHand, reportPage);
    return atHand;
}

void ReportEngine::fieldChart(RptFieldObject &field)
{
    emit setChart(field, *field.chart());
}
