#include "gui/platform/report/ReportPreview.h"

#include "gui/platform/report/ReportEngine.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QToolBar>
#include <QtDebug>

#include <algorithm>

namespace {

QString translated(const char *text)
{
    return QCoreApplication::translate("ReportPreview", text);
}

// Says that a print did not reach the printer, the engine's owner's way.
void tellPrintFailed(const ReportEngine &engine, QWidget *parent, const QPrinter &printer)
{
    const QString title = translated("Print");
    const QString name = printer.printerName();
    const QString text =
        name.isEmpty()
            ? translated("The report was not printed: no printer could be started.\n"
                         "Set up a printer and print again.")
            : translated("The report was not printed: the printer \"%1\" could not be started or did not "
                         "take it.\nCheck the printer and print again.")
                  .arg(name);
    qWarning().noquote() << text;
    if (engine.failureNotice())
        engine.failureNotice()(parent, title, text);
    else
        QMessageBox::warning(parent, title, text);
}

// A print that did not start, or stopped on the way.
bool printed(int sheets, const QPrinter &printer)
{
    return sheets >= 0 && printer.printerState() != QPrinter::Error;
}

// One preview's document: the report laid out once when the preview opens, then
// painted from that layout on the screen, the printer and a PDF file.
class PreviewedReport
{
public:
    PreviewedReport(ReportEngine &engine, QPrintPreviewDialog &dialog)
        : m_engine(engine)
        , m_dialog(dialog)
        , m_sheets(engine.layOut())
    {
    }

    void paintOn(QPrinter &printer) const { ReportEngine::paint(m_sheets, printer); }
    // Replaces the preview's Print by one whose print dialog offers printers only,
    // and adds "Save as PDF" when the engine has a saver.
    void takeOverPrinting();

private:
    void printToPrinterOnly();
    void savePdf();

    ReportEngine &m_engine;
    QPrintPreviewDialog &m_dialog;
    const QVector<LaidSheet> m_sheets;
};

void PreviewedReport::takeOverPrinting()
{
    // The dialog's own Print action, known by its text (the dialog names none of its
    // actions); it leads to Qt's print dialog, which offers printing to a file.
    const QString printText = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    QAction *print = nullptr;
    for (QAction *action : m_dialog.findChildren<QAction *>()) {
        if (action->text() == printText)
            print = action;
    }
    auto *bar = m_dialog.findChild<QToolBar *>();
    if (!print) {
        // Never Qt's print dialog: without its action known, the tool bar goes.
        qWarning("The print preview's Print action was not found: its tool bar is off");
        if (bar)
            bar->setEnabled(false);
        return;
    }
    print->disconnect(&m_dialog);
    QObject::connect(print, &QAction::triggered, &m_dialog, [this] { printToPrinterOnly(); });
    if (!m_engine.pdfSaver() || !bar)
        return;
    QAction *pdf = bar->addAction(translated("Save as PDF"));
    pdf->setObjectName(QStringLiteral("savePdf"));
    pdf->setShortcut(QKeySequence::Save);
    QObject::connect(pdf, &QAction::triggered, &m_dialog, [this] { savePdf(); });
}

void PreviewedReport::printToPrinterOnly()
{
    QPrinter &printer = *m_dialog.printer();
    QPrintDialog printDialog(&printer, &m_dialog);
    printDialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    if (printDialog.exec() != QDialog::Accepted)
        return;
    // The pages shown; the preview widget's own print would lay them out anew.
    if (!printed(ReportEngine::paint(m_sheets, printer), printer)) {
        // Nothing is lost: the operator may try again or save the PDF.
        tellPrintFailed(m_engine, &m_dialog, printer);
        return;
    }
    m_dialog.accept();
}

void PreviewedReport::savePdf()
{
    const ReportEngine::PdfWrite write = [this](QIODevice &out) { return m_engine.writePdf(m_sheets, out); };
    if (m_engine.pdfSaver()(&m_dialog, write))
        m_dialog.accept();
}

} // namespace

ReportPreview::Script *ReportPreview::s_script = nullptr;

ReportPreview::Script::Script(const QString &pdfFileName)
    : m_pdfFileName(pdfFileName)
{
    s_script = this;
}

ReportPreview::Script::~Script()
{
    if (s_script == this)
        s_script = nullptr;
}

void ReportPreview::fitPreview(QPrintPreviewDialog &dialog)
{
    const QWidget *over = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    const QScreen *screen = over ? over->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    dialog.resize(std::max(640, room.width() * 2 / 3), std::max(480, room.height() * 9 / 10));
    if (auto *view = dialog.findChild<QPrintPreviewWidget *>())
        view->fitInView();
}

void ReportPreview::exec(ReportEngine &engine, bool maximum, bool direct, const QString &printerName)
{
    if (s_script) {
        const int pages = s_script->m_pdfFileName.isEmpty() ? 0 : engine.printPDF(s_script->m_pdfFileName);
        s_script->m_shown.append({maximum, direct, printerName, pages});
        return;
    }
    auto *over = qobject_cast<QWidget *>(engine.parent());
    QPrinter printer(QPrinter::HighResolution);
    // The report draws its own margins.
    printer.setFullPage(true);
    if (!printerName.isEmpty())
        printer.setPrinterName(printerName);
    if (direct) {
        if (!printed(engine.render(printer), printer))
            tellPrintFailed(engine, over, printer);
        return;
    }
    QPrintPreviewDialog dialog(&printer, over);
    PreviewedReport report(engine, dialog);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&report](QPrinter *target) { report.paintOn(*target); });
    report.takeOverPrinting();
    // Opened at a size a page can be read at, the page fitted to it; the dialog's own
    // size would be its tool bar's and show the page at a few per cent.
    fitPreview(dialog);
    if (maximum)
        dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    dialog.exec();
}
