#pragma once

#include <QList>
#include <QString>

class QPrintPreviewDialog;
class ReportEngine;

// Shows a report: the print preview window, or the printer at once. The only part
// of the report engine with a window. While a ReportPreview::Script is alive no
// window opens and nothing goes to a printer: each report is recorded and, when the
// script names a file, written there as PDF, so that tests see what would be printed.
//
// The preview lays the report out once and paints that layout on the screen, the
// printer and the PDF file, so that what is printed or saved is the document shown,
// page for page, even when the program's data has moved on since.
//
// The preview's Print opens a print dialog without "Print to File": Qt's own offers
// it with a file chooser that can delete, rename and make folders wherever the user
// may. A report goes to a file only through "Save as PDF", which asks for the file
// the engine's owner's way (ReportEngine::setPdfSaver). A print that cannot start or
// fails says so (ReportEngine::setFailureNotice), and the preview stays open.
class ReportPreview
{
public:
    struct Shown
    {
        bool maximum;
        bool direct;
        QString printerName;
        int pages; // -1 when the PDF could not be written
    };

    class Script
    {
    public:
        explicit Script(const QString &pdfFileName = QString());
        ~Script();
        Script(const Script &) = delete;
        Script &operator=(const Script &) = delete;

        const QList<Shown> &shown() const { return m_shown; }

    private:
        friend class ReportPreview;
        QString m_pdfFileName;
        QList<Shown> m_shown;
    };

    static void exec(ReportEngine &engine, bool maximum, bool direct, const QString &printerName);
    // Sizes the preview to most of its screen and fits the whole page in it.
    static void fitPreview(QPrintPreviewDialog &dialog);

private:
    static Script *s_script;
};
