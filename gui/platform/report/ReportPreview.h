#pragma once

#include <QList>
#include <QString>

class QPrinter;
class QWidget;
class ReportDocument;
class ReportEngine;

// Shows a report: the print preview window, or the printer at once. The only part
// of the report engine with a window. While a ReportPreview::Script is alive no
// window opens and nothing goes to a printer: each report is recorded and, when the
// script names a file, written there as PDF, so that tests see what would be printed.
//
// A report of any length: a report of more than `askAbovePages` pages, judged
// from its first pages, is shown only when the operator says so, told how many
// pages it has. The preview opens at once, not modal, so that the rest of the
// station answers; it counts the remaining pages in short pieces in the event loop,
// paints only the pages looked at (ReportPreviewDialog), and prints or saves a
// piece at a time. The document holds a few numbers per page, so its memory goes
// with the preview. exec() returns when the preview is closed.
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

    static constexpr int askAbovePages = 500;

    // Shows the engine's report: the print preview (maximised when asked), or
    // straight to the printer when `direct`; the default printer when `printerName`
    // is empty. Returns when the preview is closed.
    static void exec(ReportEngine &engine, bool maximum, bool direct, const QString &printerName);

private:
    // Says that a print did not reach the printer, the engine's owner's way.
    static void tellPrintFailed(const ReportEngine &engine, QWidget *parent, const QPrinter &printer);
    // Counts the document's first pages; false when they tell of more pages than
    // the operator wants.
    static bool wanted(ReportEngine &engine, ReportDocument &document, QWidget *over);
    // Shows the preview until it is closed, or its report or window goes.
    static void show(ReportEngine &engine, ReportDocument &document, QPrinter &printer, QWidget *over,
                     bool maximum);

    static Script *s_script;
};
