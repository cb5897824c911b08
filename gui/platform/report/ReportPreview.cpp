#include "gui/platform/report/ReportPreview.h"

#include "gui/platform/report/ReportEngine.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QToolBar>
#include <QtDebug>

#include <algorithm>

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
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &engine,
                     [&engine](QPrinter *target) { engine.render(*target); });
    takeOverPrinting(dialog, engine);
    // Opened at a size a page can be read at, the page fitted to it; the dialog's own
    // size would be its tool bar's and show the page at a few per cent.
    fitPreview(dialog);
    if (maximum)
        dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    dialog.exec();
}

void ReportPreview::takeOverPrinting(QPrintPreviewDialog &dialog, ReportEngine &engine)
{
    // The dialog's own Print action, known by its text (the dialog names none of its
    // actions); it leads to Qt's print dialog, which offers printing to a file.
    const QString printText = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    QAction *print = nullptr;
    for (QAction *action : dialog.findChildren<QAction *>()) {
        if (action->text() == printText)
            print = action;
    }
    auto *bar = dialog.findChild<QToolBar *>();
    if (!print) {
        // Never Qt's print dialog: without its action known, the tool bar goes.
        qWarning("The print preview's Print action was not found: its tool bar is off");
        if (bar)
            bar->setEnabled(false);
        return;
    }
    print->disconnect(&dialog);
    QObject::connect(print, &QAction::triggered, &dialog, [&dialog] { printToPrinterOnly(dialog); });
    if (!engine.pdfSaver() || !bar)
        return;
    QAction *pdf = bar->addAction(QCoreApplication::translate("ReportPreview", "Save as PDF"));
    pdf->setObjectName(QStringLiteral("savePdf"));
    pdf->setShortcut(QKeySequence::Save);
    QObject::connect(pdf, &QAction::triggered, &dialog, [&dialog, &engine] {
        if (engine.pdfSaver()(&dialog))
            dialog.accept();
    });
}

void ReportPreview::printToPrinterOnly(QPrintPreviewDialog &dialog)
{
    QPrintDialog printDialog(dialog.printer(), &dialog);
    printDialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    if (printDialog.exec() != QDialog::Accepted)
        return;
    if (auto *view = dialog.findChild<QPrintPreviewWidget *>())
        view->print();
    dialog.accept();
}
