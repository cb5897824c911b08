#pragma once

#include <QDialog>

class QIODevice;
class QLabel;
class QPrinter;
class QSpinBox;
class QTimer;
class QToolBar;
class ReportDocument;
class ReportEngine;
class ReportPageView;
class ReportProgress;

// The print preview of a report: its pages, painted as they come into sight,
// shown from the first page on while the rest are counted a short piece at a time
// in the window's event loop, the page total filling in as they are. With Print (a
// print dialog without "Print to File": a report goes to a file only through "Save
// as PDF", which asks for the file the engine's owner's way), zoom and page steps.
// Printing and saving go a piece at a time with progress and Cancel (the pages not
// counted yet first); a print that fails or is cancelled, and a save that did not
// happen, leave the preview open for another try; a print that fails is announced
// (printFailed) for the preview's owner to tell the operator its way.
class ReportPreviewDialog : public QDialog
{
    Q_OBJECT

public:
    ReportPreviewDialog(ReportEngine &engine, ReportDocument &document, QPrinter &printer, QWidget *parent);

    // The pages counted so far; every page once pagesCounted().
    int pageCount() const;
    bool pagesCounted() const;
    // Sized to most of its screen, a page's width filling it.
    void fitToScreen();

signals:
    // The printer did not start or did not take the report; the preview stays open.
    void printFailed();

public slots:
    // Closing the preview while it prints or saves cancels that first.
    void reject() override;

private:
    void buildToolBar();
    void print();
    void savePdf();
    // Writes the report as PDF into `out` with progress and Cancel: its pages,
    // ReportEngine::cancelled, or -1.
    int writePdf(QIODevice &out);
    void followPage(int index);
    // Counts pages for a short piece of time, then shows how many there are.
    void countPiece();
    void showPageCount();
    // Counts the pages left with progress and Cancel; false when cancelled.
    bool finishCounting(ReportProgress &progress);
    // The report's page total as the pages show it: the expected one while counting.
    int pageTotal() const;
    // While `progress` runs (null when done) the preview's own controls wait.
    void setWorking(ReportProgress *progress);

    ReportEngine &m_engine;
    ReportDocument &m_document;
    QPrinter &m_printer;
    ReportPageView *m_view;
    QSpinBox *m_pageNumber = nullptr;
    QLabel *m_pageTotal = nullptr;
    QTimer *m_counting;
    QToolBar *m_toolBar = nullptr;
    ReportProgress *m_working = nullptr;
};
