#pragma once

// Our report engine: page templates of bands and fields, read from XML templates of
// our own format (ReportTemplateReader) or built in code, filled by asking the
// program through signals while the pages are laid out, painted with QPainter onto
// a printer, the print preview or a PDF file. It offers the calls the station's
// printing code makes; it has no designer, no script engine and no data sources of
// its own: every value comes from the program's answers. It has no window either:
// ReportPreview shows it, and reads from it how its owner wants to be asked.

#include "gui/platform/report/DataSetInfo.h"
#include "gui/platform/report/ReportLayout.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QIODevice;
class QImage;
class QPagedPaintDevice;
class QPdfWriter;
class QWidget;
class RptFieldObject;
class RptPageObject;

namespace QtCharts {
class QChart;
}

class ReportEngine : public QObject, private ReportAnswers
{
    Q_OBJECT

public:
    // Fine enough for type and rules; PDF output is vector graphics either way.
    static constexpr int pdfResolution = 600;

    explicit ReportEngine(QObject *parent = nullptr);
    ~ReportEngine() override;

    // Replaces the pages with those of the template; false, with the pages left as
    // they were and errorString() saying why, when the file cannot be read.
    bool loadReport(const QString &fileName);
    QString errorString() const { return m_error; }

    // The report takes ownership.
    void addPage(RptPageObject *page);
    const QList<RptPageObject *> &pageList() const { return m_pages; }

    // Lays the report out and paints it, one device page per sheet; the number of
    // sheets, or -1 when the device could not be painted on.
    int render(QPagedPaintDevice &device);
    // The same into a PDF file, written whole or not at all; -1 on failure.
    int printPDF(const QString &fileName);

    // Paints laid sheets, one device page each; the number of sheets, or -1 when
    // the device could not be painted on.
    static int paint(QVector<LaidSheet> sheets, QPagedPaintDevice &device);

    // A PDF writer into `out`, open for writing, set as every PDF of the engine is.
    static std::unique_ptr<QPdfWriter> pdfWriter(QIODevice &out);
    // The pages of a PDF that was not written: `cancelled` when the operator stopped
    // it, or -1; errorString() says why, `out` naming the failure it knows.
    static constexpr int cancelled = -2;
    int pdfNotWritten(const QIODevice &out, bool wasCancelled);

    // Called once a preview's PDF is written with its pages, `cancelled`, or -1 with
    // errorString() saying why.
    using PdfWritten = std::function<void(int pages)>;
    // Writes the report a preview shows as PDF into `out` (open for writing; the
    // caller commits it) a piece at a time in the event loop, and calls `written`
    // once done; `out` is written until then.
    using PdfWrite = std::function<void(QIODevice &out, const PdfWritten &written)>;
    // Saves the report shown as PDF from the preview (over `parent`): asks for the
    // file the owner's way, opens it, writes it through `write` and then calls
    // `saved` with true when written (at once when no file was chosen). Unset, the
    // preview offers no PDF.
    using PdfSaver = std::function<void(QWidget *parent, const PdfWrite &write, const std::function<void(bool)> &saved)>;
    void setPdfSaver(PdfSaver saver) { m_pdfSaver = std::move(saver); }
    const PdfSaver &pdfSaver() const { return m_pdfSaver; }
    // Tells the operator the owner's way that a print did not reach the printer.
    // Unset, the preview says it in a message box of its own.
    using Notice = std::function<void(QWidget *parent, const QString &title, const QString &text)>;
    void setFailureNotice(Notice notice) { m_failureNotice = std::move(notice); }
    const Notice &failureNotice() const { return m_failureNotice; }
    // Asks the operator the owner's way; true for yes. Unset, a message box asks.
    using Question = std::function<bool(QWidget *parent, const QString &title, const QString &text)>;
    void setQuestion(Question question) { m_question = std::move(question); }
    const Question &question() const { return m_question; }

signals:
    // Asked once per page template with a data band, before its records.
    void setDSInfo(DataSetInfo &dsInfo);
    // Asked once per record and program field ("[name]" in a field's text); the value
    // holds the template's text, which an unanswered name keeps.
    void setValue(const int recNo, const QString paramName, QVariant &paramValue, const int reportPage);
    // Asked for each image field, by the field's name.
    void setValueImage(const int recNo, const QString paramName, QImage &paramValue, const int reportPage);
    // Asked for each diagram field with the field's own chart.
    void setChart(RptFieldObject &fieldObject, QtCharts::QChart &chart);
    // Asked before records are laid out: `atHand` (true unless answered) says
    // whether their values come without waiting for a read, else the layout comes
    // back for them a little later.
    void setRecordAtHand(const int recNo, bool &atHand, const int reportPage);

private:
    // Lays the report out through the answers.
    friend class ReportDocument;

    int recordCount(int reportPage) override;
    void fieldValue(int recNo, const QString &name, QVariant &value, int reportPage) override;
    void fieldImage(int recNo, const QString &name, QImage &image, int reportPage) override;
    void fieldChart(RptFieldObject &field) override;
    bool recordAtHand(int recNo, int reportPage) override;

    // Writes a PDF file whole or not at all with what `paintOn` paints into it.
    int writePdfFile(const QString &fileName, const std::function<int(QPagedPaintDevice &)> &paintOn);
    // Writes what `paintOn` paints as PDF into `out`; -1 with m_error set on failure.
    int writePdfInto(QIODevice &out, const std::function<int(QPagedPaintDevice &)> &paintOn);

    QList<RptPageObject *> m_pages;
    QString m_error;
    PdfSaver m_pdfSaver;
    Notice m_failureNotice;
    Question m_question;
};
