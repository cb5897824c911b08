/*
 * Sends a report to a preview dialog or straight to a printer. While a Script exists, exec() opens
 * neither: it records the call's arguments and page count in the script and returns, after writing
 * a PDF if a file name was given.
 */
#include "platform/report/ReportPreview.h"

#include "platform/report/ReportEngine.h"

#include <QPrintPreviewDialog>
#include <QPrinter>

ReportPreview::Script *ReportPreview::s_script = nullptr;

ReportPreview::Script::Script(const QString &pdfFileName)
    : m_pdfFileName(pdfFileName)
{
    s_script = this;
}

ReportPreview::Script::~Script()
{
    // A newer script may have taken over; destroying the older one must not unregister it.
    if (s_script == this)
        s_script = nullptr;
}

void ReportPreview::exec(ReportEngine &engine, bool maximum, bool direct, const QString &printerName)
{
    if (s_script) {
        const int pages = s_script->m_pdfFileName.isEmpty() ? 0 : engine.printPDF(s_script->m_pdfFileName);
        s_script->m_shown.append({maximum, direct, printerName, pages});
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    // The report draws its own margins.
    printer.setFullPage(true);
    if (!printerName.isEmpty())
        printer.setPrinterName(printerName);
    if (direct) {
        engine.render(printer);
        return;
    }
    QPrintPreviewDialog dialog(&printer, qobject_cast<QWidget *>(engine.parent()));
    // The dialog can ask for its pages more than once, and each request renders the report anew.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &engine,
                     [&engine](QPrinter *target) { engine.render(*target); });
    if (maximum)
        dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    dialog.exec();
}
