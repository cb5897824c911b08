// gui/printing: the station's reports run in the print preview, and saved as PDF.
#pragma once

#include "gui/printing/PdfSaves.h"

#include <QString>

class QObject;
class ReportEngine;

// Runs one of the station's reports: the template of that name from the application
// directory, answered by `answerer`'s slots setDSInfo(DataSetInfo&) and
// setValue(int,QString,QVariant&,int), and setRecordAtHand(int,bool&,int) where it has
// it (ReportEngine::setRecordAtHand), shown in the print preview, maximised, on
// the default printer. A template that cannot be read is reported as "Report file
// not found" in the debug output and to the operator, and no preview opens.
class ReportPrint
{
public:
    // Now, in the caller's turn of the event loop; returns when the preview closes.
    // The station answers meanwhile; a second print of the same answerer is not
    // started while one is shown, and its button "btnPrintPreview", where it has
    // one, is disabled until then.
    // The report object is a child of `reportParent` while it lives.
    // Its "Save as PDF" goes through `pdfSaves`.
    static void run(const QString &templateName, QObject *answerer, QObject *reportParent = nullptr,
                    const PdfSaves &pdfSaves = PdfSaves());
    // On a later turn of the GUI event loop, so that the caller's slot returns at
    // once; nothing runs if `answerer` is gone by then. The report is a child of
    // `answerer`.
    static void runLater(const QString &templateName, QObject *answerer, const PdfSaves &pdfSaves = PdfSaves());
    // The preview speaks through the station's prompts: its "Save as PDF" is
    // `pdfSaves`'s (the station's PDF chooser, a write that never follows a link, a
    // user-action line) and reports a failed write; a print that did not reach the
    // printer is told in a warning; a long report is asked for first.
    static void attachPrompts(ReportEngine &report, const PdfSaves &pdfSaves = PdfSaves());
};
