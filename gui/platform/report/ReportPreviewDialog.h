#pragma once

#include "gui/platform/report/ReportDocument.h"
#include "gui/platform/report/ReportEngine.h"

#include <QDialog>

#include <memory>

class QIODevice;
class QLabel;
class QPrinter;
class QSpinBox;
class QTimer;
class QToolBar;
class ReportPageView;
class ReportProgress;

// The print preview of a report: its pages, painted as they come into sight,
// shown from the first page on while the rest are counted a short piece at a time
// in the window's event loop, the page total filling in as they are. With Print (a
// print dialog without "Print to File": a report goes to a file only through "Save
// as PDF", which asks for the file the engine's owner's way), zoom and page steps.
// Printing and saving go a piece at a time with progress and Cancel (the pages not
// counted yet first), each piece posted to the event loop after the one before, so
// that the station's own events run between two; a print that fails or is
// cancelled, and a save that did not
// happen, leave the preview open for another try; a print that fails is announced
// (printFailed) for the preview's owner to tell the operator its way.
class ReportPreviewDialog : public QDialog
{
    Q_OBJECT

public:
    ReportPreviewDialog(ReportEngine &engine, ReportDocument &document, QPrinter &printer, QWidget *parent);
    // A print or save under way ends as cancelled.
    ~ReportPreviewDialog() override;

    // The pages counted so far; every page once pagesCounted().
    int pageCount() const;
    bool pagesCounted() const;
    // Sized to most of its screen, a page's width filling it.
    void fitToScreen();
    // A print or a save is under way.
    bool isWorking() const { return m_work != nullptr; }

signals:
    // The printer did not start or did not take the report; the preview stays open.
    void printFailed();
    // A print or a save ended: done, failed or cancelled.
    void workEnded();

public slots:
    // Closing the preview while it prints or saves cancels that first.
    void reject() override;

private:
    // A print or a save under way: its progress, the device it paints on and what
    // comes once it ends (the sheets painted, ReportEngine::cancelled, or -1).
    struct Work
    {
        std::unique_ptr<ReportProgress> progress;
        QPagedPaintDevice *device = nullptr;
        // The file's writer of a save, ended before the work's end is told.
        std::unique_ptr<QPdfWriter> pdf;
        // Destroyed first, ending its painter on the device.
        std::unique_ptr<ReportDocument::Painting> painting;
        // Names a page being painted: "... page %1 of %2".
        QString pageText;
        std::function<void(int sheets)> ended;
    };

    void buildToolBar();
    void print();
    void savePdf();
    // Writes the report as PDF into `out` with progress and Cancel, then tells
    // `written` its pages, ReportEngine::cancelled, or -1.
    void writePdf(QIODevice &out, const ReportEngine::PdfWritten &written);
    void followPage(int index);
    // Counts pages for a short piece of time, then shows how many there are; false
    // when it stopped at records being read.
    bool countPiece();
    void showPageCount();
    // The report's page total as the pages show it: the expected one while counting.
    int pageTotal() const;
    // Starts a print or save on `device`: the pages left are counted, then every
    // page is painted, each piece posted after the last.
    void startWork(const QString &title, QPagedPaintDevice &device, const QString &pageText,
                   std::function<void(int sheets)> ended);
    // The next piece of the work: at once, or after a short pause when it waits
    // for records being read.
    void postWorkPiece(bool atHand);
    void workPiece();
    // One piece of the work's painting; false once it has ended.
    bool paintPiece();
    void endWork(int sheets);
    // While a print or save runs the preview's own controls wait.
    void setWorking(bool working);

    ReportEngine &m_engine;
    ReportDocument &m_document;
    QPrinter &m_printer;
    ReportPageView *m_view;
    QSpinBox *m_pageNumber = nullptr;
    QLabel *m_pageTotal = nullptr;
    QTimer *m_counting;
    QTimer *m_working;
    QToolBar *m_toolBar = nullptr;
    std::unique_ptr<Work> m_work;
};
