/*
 * Runs the preview window: a tool bar over a page view, and two timers that do the long work in
 * short pieces on the window's own thread. m_counting counts further sheets in the background;
 * startWork() stops it and lets m_working drive a print or save, which counts what is left and
 * then paints. The state of that job lives in m_work, and a non-null m_work means that one is
 * running. Whether it is done, failed or cancelled, a job ends through endWork(), which destroys
 * the state before it calls the job's callback and, if sheets are still uncounted, starts the
 * background count again.
 */
#include "gui/platform/report/ReportPreviewDialog.h"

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
// The pause before another look at records being read: short beside the read,
// long enough to leave the cores to the reader meanwhile.
constexpr int readWaitMs = 5;

// A sheet painted into an image at `dotsPerInch`, white where nothing is drawn.
QImage pageImage(ReportDocument &document, int index, int pageCount, qreal dotsPerInch)
{
    const LaidSheet sheet = document.sheet(index);
    const QSizeF points = sheet.page->paperSize();
    const qreal scale = dotsPerInch / 72.0;
    // A page of 595 by 842 points at 96 dots per inch gives 793 by 1123 pixels. The lower bound of
    // one pixel keeps the image from being null, which no painter could begin on.
    QImage image((points * scale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    // paintSheet() takes its scale from the image's resolution, not from `scale` above, so this
    // must be set before the painter begins. For 96 dots per inch it is 3779, which the image
    // reports back as 96.
    const int dotsPerMeter = int(dotsPerInch / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    // A new QImage holds uninitialised pixels.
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
    , m_working(new QTimer(this))
{
    setWindowTitle(tr("Print Preview"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Creates the page number box and the total's label, which showPageCount() and the connections
    // below use. It also puts the bar into the layout ahead of the view.
    buildToolBar();
    layout->addWidget(m_view, 1);

    // The first sheet's paper sets the size every page is shown at; with no sheet counted yet a
    // fixed size stands in.
    const QSizeF paper = document.countedSheets() > 0 ? document.sheet(0).page->paperSize() : QSizeF(595, 842);
    // The total is read when a page is painted, not when this is set, so a page painted during the
    // count carries the total expected at that moment.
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
    // Each piece of a print or a save is started by the last, after the station's
    // events that came meanwhile.
    m_working->setSingleShot(true);
    connect(m_working, &QTimer::timeout, this, &ReportPreviewDialog::workPiece);
    if (!document.counted())
        m_counting->start();
}

ReportPreviewDialog::~ReportPreviewDialog()
{
    // Done here, while the members still exist, because the job's callback uses them and may abort
    // the print. The printer must therefore outlive the dialog.
    if (m_work)
        endWork(ReportEngine::cancelled);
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

bool ReportPreviewDialog::countPiece()
{
    QElapsedTimer piece;
    piece.start();
    bool atHand = true;
    // The order of the tests matters: a sheet is counted only when it is at hand, and the clock is
    // looked at last, so a piece that finds a sheet at hand counts at least one. `atHand` ends
    // false only when the next sheet was not there; running out of time or reaching the end leaves
    // it true.
    while ((atHand = m_document.nextSheetAtHand()) && !m_document.count(1)
           && !piece.hasExpired(ReportDocument::pieceMs)) {
    }
    m_counting->setInterval(atHand ? 0 : readWaitMs);
    showPageCount();
    return atHand;
}

void ReportPreviewDialog::showPageCount()
{
    const int counted = m_document.countedSheets();
    m_view->setPageCount(counted);
    {
        // A new range can change the box's value, and the signal for that would scroll the view.
        // The range ends at the sheets counted so far, so a page not yet counted cannot be asked
        // for; with none it is 0 to 0.
        const QSignalBlocker quiet(m_pageNumber);
        m_pageNumber->setRange(counted > 0 ? 1 : 0, counted);
    }
    if (!m_document.counted()) {
        m_pageTotal->setText(tr(" of about %1 ").arg(QLocale().toString(pageTotal())));
        return;
    }
    // Reached from the constructor as well as from countPiece(), so the timer is stopped here for
    // both.
    m_counting->stop();
    m_pageTotal->setText(tr(" of %1 ").arg(QLocale().toString(counted)));
    // The pages shown so far named the total expected then.
    m_view->repaintPages();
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
    // Without a saver the action does not exist, which is why savePdf() can call the saver
    // unchecked.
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
    // Typing 120 goes to page 120 once the entry is finished, instead of to pages 1, 12 and 120 in
    // turn.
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
    // Unblocked, the new value would come back through showPage() and move the view while it is
    // being scrolled.
    const QSignalBlocker quiet(m_pageNumber);
    m_pageNumber->setValue(index + 1);
}

void ReportPreviewDialog::fitToScreen()
{
    const QWidget *over = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen *screen = over ? over->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // A free area of 1920 by 1040 gives a window of 1280 by 936. The minimum of 640 by 480 holds
    // even on a smaller screen.
    resize(std::max(640, room.width() * 2 / 3), std::max(480, room.height() * 9 / 10));
    m_view->fitWidth();
}

void ReportPreviewDialog::print()
{
    // The dialog changes m_printer itself, so the operator's choices are still there for a second
    // try.
    QPrintDialog printDialog(&m_printer, this);
    printDialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    if (printDialog.exec() != QDialog::Accepted)
        return;
    startWork(tr("Printing"), m_printer, tr("Printing page %1 of %2"), [this](int sheets) {
        // Tested before the failures: `cancelled` is below zero too and would otherwise be
        // announced as a failed print.
        if (sheets == ReportEngine::cancelled) {
            // What went to the printer so far is withdrawn where the printer can.
            m_printer.abort();
            return;
        }
        if (sheets < 0 || m_printer.printerState() == QPrinter::Error) {
            // Nothing is lost: the operator may try again or save the PDF.
            emit printFailed();
            return;
        }
        accept();
    });
}

// Returns before any page is painted, so `out` must stay alive until `written` has been called.
void ReportPreviewDialog::writePdf(QIODevice &out, const ReportEngine::PdfWritten &written)
{
    std::unique_ptr<QPdfWriter> pdf = ReportEngine::pdfWriter(out);
    startWork(tr("Saving as PDF"), *pdf, tr("Writing page %1 of %2"), [this, &out, written](int sheets) {
        written(sheets < 0 ? m_engine.pdfNotWritten(out, sheets == ReportEngine::cancelled) : sheets);
    });
    // startWork() creates m_work, so the writer can be handed over only afterwards. That is in
    // time, as startWork() merely posts the first piece and nothing has used the device yet.
    m_work->pdf = std::move(pdf);
}

void ReportPreviewDialog::startWork(const QString &title, QPagedPaintDevice &device, const QString &pageText,
                                    std::function<void(int sheets)> ended)
{
    // From here workPiece() does the counting, and the background timer must not count beside it.
    m_counting->stop();
    m_work = std::make_unique<Work>();
    m_work->progress = std::make_unique<ReportProgress>(this, title);
    m_work->device = &device;
    m_work->pageText = pageText;
    m_work->ended = std::move(ended);
    setWorking(true);
    postWorkPiece(true);
}

void ReportPreviewDialog::postWorkPiece(bool atHand)
{
    m_working->start(atHand ? 0 : readWaitMs);
}

void ReportPreviewDialog::workPiece()
{
    if (!m_work)
        return;
    // Looked at once per piece, so a cancel takes effect when the next piece starts.
    if (m_work->progress->cancelled()) {
        endWork(ReportEngine::cancelled);
        return;
    }
    if (!m_document.counted()) {
        // This also sets the interval of the background timer, which does not start a stopped
        // timer.
        const bool atHand = countPiece();
        const QString text = tr("Laying out page %1 of about %2")
                                 .arg(QLocale().toString(m_document.countedSheets() + 1),
                                      QLocale().toString(m_document.expectedSheets()));
        m_work->progress->show(text, m_document.countedSheets(), m_document.expectedSheets());
        postWorkPiece(atHand);
        return;
    }
    // When paintPiece() returns false, endWork() has already destroyed m_work, so it must not be
    // touched after that.
    if (paintPiece())
        postWorkPiece(!m_work->painting->waitsForRecords());
}

bool ReportPreviewDialog::paintPiece()
{
    Work &work = *m_work;
    // Made at the first painting piece, when the count is complete and a save's writer is in its
    // place.
    if (!work.painting)
        work.painting = std::make_unique<ReportDocument::Painting>(m_document, *work.device);
    ReportDocument::Painting &painting = *work.painting;
    if (!painting.paintPiece()) {
        // endWork() destroys what `work` and `painting` refer to, so both branches that call it
        // return at once.
        endWork(-1);
        return false;
    }
    if (painting.done()) {
        endWork(painting.finish());
        return false;
    }
    const int done = painting.paintedSheets();
    const int total = painting.sheets();
    work.progress->show(work.pageText.arg(QLocale().toString(done + 1), QLocale().toString(total)), done, total);
    return true;
}

void ReportPreviewDialog::endWork(int sheets)
{
    // The painter ends, then the file's writer, then the progress, before the end
    // is told: a save's file is whole by then, and an end that closes the preview
    // finds no work under way.
    const std::function<void(int)> ended = std::move(m_work->ended);
    // The callback was moved out above because it would be destroyed here with the rest of the
    // job.
    m_work.reset();
    m_working->stop();
    setWorking(false);
    // What was counted stays; the rest is counted on in the background.
    if (!m_document.counted())
        m_counting->start();
    // The callback may close the preview or start a new try, since the job is gone and the
    // controls work again. It must not delete the dialog, which still emits a signal afterwards.
    ended(sheets);
    emit workEnded();
}

void ReportPreviewDialog::setWorking(bool working)
{
    // Actions, not only their buttons: a shortcut would start another print.
    for (QAction *action : m_toolBar->actions())
        action->setEnabled(!working);
    m_pageNumber->setEnabled(!working);
    m_view->setEnabled(!working);
}

// QDialog sends Esc and the window's close button here as well, so those ways of closing also end
// a running job first.
void ReportPreviewDialog::reject()
{
    if (m_work)
        endWork(ReportEngine::cancelled);
    QDialog::reject();
}

void ReportPreviewDialog::savePdf()
{
    const ReportEngine::PdfWrite write = [this](QIODevice &out, const ReportEngine::PdfWritten &written) {
        writePdf(out, written);
    };
    // The saver is given `write` to call with the device it has chosen. A save that did not happen
    // leaves the preview open.
    m_engine.pdfSaver()(this, write, [this](bool saved) {
        if (saved)
            accept();
    });
}
