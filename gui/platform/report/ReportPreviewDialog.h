#pragma once

#include <QDialog>

class QLabel;
class QPrinter;
class QSpinBox;
class ReportDocument;
class ReportEngine;
class ReportPageView;

// The print preview of a counted report: its pages, painted as they come into
// sight, with Print (a print dialog without "Print to File": a report goes to a
// file only through "Save as PDF", which asks for the file the engine's owner's
// way), zoom and page steps. Printing and saving go a piece at a time with
// progress and Cancel; a print that fails or is cancelled, and a save that did not
// happen, leave the preview open for another try.
class ReportPreviewDialog : public QDialog
{
    Q_OBJECT

public:
    ReportPreviewDialog(ReportEngine &engine, ReportDocument &document, QPrinter &printer, QWidget *parent);

    int pageCount() const;
    // Sized to most of its screen, a page's width filling it.
    void fitToScreen();

private:
    void buildToolBar();
    void print();
    void savePdf();
    void followPage(int index);

    ReportEngine &m_engine;
    ReportDocument &m_document;
    QPrinter &m_printer;
    ReportPageView *m_view;
    QSpinBox *m_pageNumber = nullptr;
    QLabel *m_pageTotal = nullptr;
};
