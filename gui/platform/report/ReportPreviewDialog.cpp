#include "gui/platform/report/ReportPreviewDialog.h"

#include "gui/platform/report/ReportDocument.h"
#include "gui/platform/report/ReportEngine.h"
#include "gui/platform/report/ReportPageView.h"
#include "gui/platform/report/ReportPainter.h"
#include "gui/platform/report/ReportProgress.h"
#include "gui/platform/report/RptPageObject.h"

#include <QAction>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr qreal zoomStep = 1.25;

// A sheet painted into an image at `dotsPerInch`, white where nothing is drawn.
QImage pageImage(ReportDocument &document, int index, int pageCount, qreal dotsPerInch)
{
    const LaidSheet sheet = document.sheet(index);
    const QSizeF points = sheet.page->paperSize();
    const qreal scale = dotsPerInch / 72.0;
    QImage image((points * scale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    const int dotsPerMeter = int(dotsPerInch / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    ReportPainter::paintSheet(painter, sheet, pageCount);
    return image;
}

} // namespace

ReportPreviewDialog::ReportPreviewDialog(ReportEngine &engine, ReportDocument &document, QPrinter &printer,
                                         QWidget *parent)
    : QDialog(parent)
    , m_engine(engine)
    , m_document(document)
    , m_printer(printer)
    , m_view(new ReportPageView(this))
    , m_counting(new QTimer(this))
{
    setWindowTitle(tr("Print Preview"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    buildToolBar();
    layout->addWidget(m_view, 1);

    const QSizeF paper = document.countedSheets() > 0 ? document.sheet(0).page->paperSize() : QSizeF(595, 842);
    m_view->setPages(document.countedSheets(), paper, [this](int index, qreal dotsPerInch) {
        return pageImage(m_document, index, pageTotal(), dotsPerInch);
    });
    showPageCount();
    connect(m_view, &ReportPageView::currentPageChanged, this, &ReportPreviewDialog::followPage);
    connect(m_pageNumber, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this](int number) { m_view->showPage(number - 1); });
    // A zero timer: the rest of the station's events run between two pieces.
    m_counting->setInterval(0);
    connect(m_counting, &QTimer::timeout, this, &ReportPreviewDialog::countPiece);
    if (!document.counted())
        m_counting->start();
}

int ReportPreviewDialog::pageCount() const
{
    return m_view->pageCount();
}

bool ReportPreviewDialog::pagesCounted() const
{
    return m_document.counted();
}

int ReportPreviewDialog::pageTotal() const
{
    return m_document.expectedSheets();
}

void ReportPreviewDialog::countPiece()
{
    QElapsedTimer piece;
    piece.start();
    while (!m_document.count(1) && !piece.hasExpired(ReportDocument::pieceMs)) {
    }
    showPageCount();
}

void ReportPreviewDialog::showPageCount()
{
    const int counted = m_document.countedSheets();
    m_view->setPageCount(counted);
    {
        const QSignalBlocker quiet(m_pageNumber);
        m_pageNumber->setRange(counted > 0 ? 1 : 0, counted);
    }
    if (!m_document.counted()) {
        m_pageTotal->setText(tr(" of about %1 ").arg(QLocale().toString(pageTotal())));
        return;
    }
    m_counting->stop();
    m_pageTotal->setText(tr(" of %1 ").arg(QLocale().toString(counted)));
    // The pages shown so far named the total expected then.
    m_view->repaintPages();
}

bool ReportPreviewDialog::finishCounting(ReportProgress &progress)
{
    m_counting->stop();
    QElapsedTimer piece;
    piece.start();
    while (!m_document.count(1)) {
        if (!piece.hasExpired(ReportDocument::pieceMs))
            continue;
        const QString text = tr("Laying out page %1 of about %2")
                                 .arg(QLocale().toString(m_document.countedSheets() + 1),
                                      QLocale().toString(m_document.expectedSheets()));
        if (!progress.step(text, m_document.countedSheets(), m_document.expectedSheets())) {
            // What was counted stays; the rest is counted on in the background.
            showPageCount();
            m_counting->start();
            return false;
        }
        piece.start();
    }
    showPageCount();
    return true;
}

void ReportPreviewDialog::buildToolBar()
{
    auto *bar = m_toolBar = new QToolBar(this);
    layout()->addWidget(bar);
    auto add = [this, bar](const char *name, const QString &text, const QKeySequence &keys, auto slot) {
        QAction *action = bar->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add("print", tr("Print"), QKeySequence::Print, [this] { print(); });
    if (m_engine.pdfSaver())
        add("savePdf", tr("Save as PDF"), QKeySequence::Save, [this] { savePdf(); });
    bar->addSeparator();
    add("zoomOut", tr("Zoom out"), QKeySequence::ZoomOut, [this] { m_view->zoomBy(1 / zoomStep); });
    add("zoomIn", tr("Zoom in"), QKeySequence::ZoomIn, [this] { m_view->zoomBy(zoomStep); });
    add("fitWidth", tr("Fit width"), QKeySequence(), [this] { m_view->fitWidth(); });
    bar->addSeparator();
    add("firstPage", tr("First page"), QKeySequence(Qt::CTRL + Qt::Key_Home), [this] { m_view->showPage(0); });
    add("previousPage", tr("Previous page"), QKeySequence(),
        [this] { m_view->showPage(m_view->currentPage() - 1); });
    m_pageNumber = new QSpinBox(bar);
    m_pageNumber->setObjectName(QStringLiteral("pageNumber"));
    m_pageNumber->setKeyboardTracking(false);
    bar->addWidget(m_pageNumber);
    m_pageTotal = new QLabel(bar);
    m_pageTotal->setObjectName(QStringLiteral("pageTotal"));
    bar->addWidget(m_pageTotal);
    add("nextPage", tr("Next page"), QKeySequence(), [this] { m_view->showPage(m_view->currentPage() + 1); });
    add("lastPage", tr("Last page"), QKeySequence(Qt::CTRL + Qt::Key_End),
        [this] { m_view->showPage(m_view->pageCount() - 1); });
    bar->addSeparator();
    add("closePreview", tr("Close"), QKeySequence(), [this] { reject(); });
}

void ReportPreviewDialog::followPage(int index)
{
    const QSignalBlocker quiet(m_pageNumber);
    m_pageNumber->setValue(index + 1);
}

void ReportPreviewDialog::fitToScreen()
{
    const QWidget *over = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen *screen = over ? over->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    resize(std::max(640, room.width() * 2 / 3), std::max(480, room.height() * 9 / 10));
    m_view->fitWidth();
}

void ReportPreviewDialog::print()
{
    QPrintDialog printDialog(&m_printer, this);
    printDialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    if (printDialog.exec() != QDialog::Accepted)
        return;
    ReportProgress progress(this, tr("Printing"));
    setWorking(&progress);
    int printed = -1;
    if (finishCounting(progress)) {
        const int pages = m_document.countedSheets();
        printed = m_document.paint(m_printer, [&](int done) {
            return progress.step(
                tr("Printing page %1 of %2").arg(QLocale().toString(done + 1), QLocale().toString(pages)), done, pages);
        });
    }
    setWorking(nullptr);
    if (progress.cancelled()) {
        // What went to the printer so far is withdrawn where the printer can.
        m_printer.abort();
        return;
    }
    if (printed < 0 || m_printer.printerState() == QPrinter::Error) {
        // Nothing is lost: the operator may try again or save the PDF.
        emit printFailed();
        return;
    }
    accept();
}

int ReportPreviewDialog::writePdf(QIODevice &out)
{
    ReportProgress progress(this, tr("Saving as PDF"));
    setWorking(&progress);
    int pages = ReportEngine::cancelled;
    if (finishCounting(progress)) {
        const int total = m_document.countedSheets();
        const auto paint = [this](QPagedPaintDevice &device, const ReportEngine::Step &step) {
            return m_document.paint(device, step);
        };
        pages = m_engine.writePdf(paint, out, [&](int done) {
            return progress.step(tr("Writing page %1 of %2").arg(QLocale().toString(done + 1), QLocale().toString(total)),
                                 done, total);
        });
    }
    setWorking(nullptr);
    return pages;
}

void ReportPreviewDialog::setWorking(ReportProgress *progress)
{
    m_working = progress;
    // Actions, not only their buttons: a shortcut would start another print.
    for (QAction *action : m_toolBar->actions())
        action->setEnabled(!progress);
    m_pageNumber->setEnabled(!progress);
    m_view->setEnabled(!progress);
}

void ReportPreviewDialog::reject()
{
    if (m_working)
        m_working->cancel();
    QDialog::reject();
}

void ReportPreviewDialog::savePdf()
{
    const ReportEngine::PdfWrite write = [this](QIODevice &out) { return writePdf(out); };
    if (m_engine.pdfSaver()(this, write))
        accept();
}
