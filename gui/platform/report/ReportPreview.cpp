#include "gui/platform/report/ReportPreview.h"

#include "gui/platform/report/ReportEngine.h"

#include "gui/platform/report/ReportDocument.h"
#include "gui/platform/report/ReportPreviewDialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPrinter>
#include <QtDebug>

namespace {

QString translated(const char *text)
{
    return QCoreApplication::translate("ReportPreview", text);
}

// A print that did not start, or stopped on the way.
bool printed(int sheets, const QPrinter &printer)
{
    return sheets >= 0 && printer.printerState() != QPrinter::Error;
}

bool askedForLongReport(const ReportEngine &engine, QWidget *over, int pages)
{
    const QString title = translated("Print preview");
    const QString text =
        translated("This report has about %1 pages. Laying them out, printing and saving them take a while; "
                   "each can be cancelled on the way.\nShow the report?")
            .arg(QLocale().toString(pages));
    if (engine.question())
        return engine.question()(over, title, text);
    return QMessageBox::question(over, title, text) == QMessageBox::Yes;
}

} // namespace

void ReportPreview::tellPrintFailed(const ReportEngine &engine, QWidget *parent, const QPrinter &printer)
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

bool ReportPreview::wanted(ReportEngine &engine, ReportDocument &document, QWidget *over)
{
    // The first sheets tell how long the report is before the operator waits for it.
    document.count(2);
    return document.expectedSheets() <= askAbovePages || askedForLongReport(engine, over, document.expectedSheets());
}

void ReportPreview::exec(ReportEngine &engine, bool maximum, bool direct, const QString &printerName)
{
    if (s_script) {
        const int pages = s_script->m_pdfFileName.isEmpty() ? 0 : engine.printPDF(s_script->m_pdfFileName);
        s_script->m_shown.append({maximum, direct, printerName, pages});
        return;
    }
    // A deferred print's report has no parent: its windows go over the window the
    // operator asked from.
    QWidget *over = qobject_cast<QWidget *>(engine.parent());
    if (!over)
        over = QApplication::activeWindow();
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
    ReportDocument document(engine);
    if (!wanted(engine, document, over))
        return;
    show(engine, document, printer, over, maximum);
}

void ReportPreview::show(ReportEngine &engine, ReportDocument &document, QPrinter &printer, QWidget *over,
                         bool maximum)
{
    // Not modal: the station answers while the preview is open and while its pages
    // are counted. The preview belongs to the window it shows above, so it goes
    // when that window goes; so does this loop when the report goes.
    QPointer<ReportPreviewDialog> dialog = new ReportPreviewDialog(engine, document, printer, over);
    QObject::connect(dialog, &ReportPreviewDialog::printFailed, dialog,
                     [&engine, &printer, shown = dialog.data()] { tellPrintFailed(engine, shown, printer); });
    QEventLoop loop;
    QObject::connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    QObject::connect(&engine, &QObject::destroyed, &loop, [&] {
        delete dialog.data();
        loop.quit();
    });
    // Opened at a size a page can be read at, the page fitted to it.
    dialog->fitToScreen();
    if (maximum)
        dialog->setWindowState(dialog->windowState() | Qt::WindowMaximized);
    dialog->show();
    loop.exec();
    delete dialog.data();
}
