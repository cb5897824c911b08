/*
 * Loads a report template from the application's folder, connects the report to the object that
 * answers for its data, hands it the station's prompts and runs it. The connections and prompts
 * are in place before printExec, so the whole run has them. runLater does the same from the event
 * loop, after its caller has returned.
 */
#include "gui/common/ReportPrint.h"

#include "base/services/AppPaths.h"
#include "gui/common/Prompt.h"
#include "gui/platform/report/ReportEngine.h"

#include <QDebug>
#include <QTimer>
#include <QWidget>

#include <memory>

void ReportPrint::run(const QString &templateName, QObject *answerer, QObject *reportParent,
                      const PdfSaves &pdfSaves)
{
    // Owned here: the report ends with this call, on the early return too.
    auto report = std::make_unique<ReportEngine>(reportParent);
    if (!report->loadReport(AppPaths::appDir() + QLatin1Char('/') + templateName)) {
        qWarning("Report file not found");
        qDebug().noquote() << report->errorString();
        // An empty preview would read as a report with nothing to print.
        Prompt::warning(qobject_cast<QWidget *>(answerer), QObject::tr("Report"),
                        QObject::tr("The report cannot be printed: its template cannot be read.\n%1")
                            .arg(report->errorString()));
        return;
    }
    // Connected by name, so any QObject that declares these slots can answer; a signature that
    // does not match shows only as a warning at run time.
    QObject::connect(report.get(), SIGNAL(setValue(int, QString, QVariant &, int)), answerer,
                     SLOT(setValue(int, QString, QVariant &, int)));
    QObject::connect(report.get(), SIGNAL(setDSInfo(DataSetInfo &)), answerer, SLOT(setDSInfo(DataSetInfo &)));
    attachPrompts(*report, pdfSaves);
    report->printExec(true, false, QString());
}

void ReportPrint::attachPrompts(ReportEngine &report, const PdfSaves &pdfSaves)
{
    // `pdfSaves` is copied into the callback, while the report is held by reference and must
    // outlive it.
    report.setPdfSaver([&report, pdfSaves](QWidget *parent, const ReportEngine::PdfWrite &write) {
        return pdfSaves.save(parent, write, [&report] { return report.errorString(); });
    });
    report.setFailureNotice(&Prompt::warning);
    report.setQuestion([](QWidget *parent, const QString &title, const QString &text) {
        // Any answer but Yes counts as a no.
        return Prompt::question(parent, title, text) == QMessageBox::Yes;
    });
}

// The timer is bound to `answerer`: if that is destroyed first, the report is never run.
void ReportPrint::runLater(const QString &templateName, QObject *answerer, const PdfSaves &pdfSaves)
{
    // The answerer owns the report and so its preview, which shows above the answerer's
    // window (a locked station's too) as a dialog of it.
    QTimer::singleShot(0, answerer,
                       [templateName, answerer, pdfSaves] { run(templateName, answerer, answerer, pdfSaves); });
}
