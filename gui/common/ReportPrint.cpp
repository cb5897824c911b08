#include "gui/common/ReportPrint.h"

#include "base/services/AppPaths.h"
#include "gui/common/Prompt.h"
#include "gui/platform/report/ReportEngine.h"

#include <QDebug>
#include <QTimer>
#include <QWidget>

#include <memory>

void ReportPrint::run(const QString &templateName, QObject *answerer, QObject *reportParent)
{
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
    QObject::connect(report.get(), SIGNAL(setValue(int, QString, QVariant &, int)), answerer,
                     SLOT(setValue(int, QString, QVariant &, int)));
    QObject::connect(report.get(), SIGNAL(setDSInfo(DataSetInfo &)), answerer, SLOT(setDSInfo(DataSetInfo &)));
    attachPrompts(*report);
    report->printExec(true, false, QString());
}

void ReportPrint::attachPrompts(ReportEngine &report)
{
    report.setPdfSaver([&report](QWidget *parent, const ReportEngine::PdfWrite &write) {
        const QString title = QObject::tr("Save as PDF");
        const QString path = Prompt::savePdfFileName(parent, title);
        if (path.isEmpty())
            return false;
        const int pages = write(path);
        if (pages >= 0)
            return true;
        if (pages == ReportEngine::cancelled)
            return false;
        Prompt::critical(parent, title, QObject::tr("%1 could not be written:\n%2").arg(path, report.errorString()));
        return false;
    });
    report.setFailureNotice(&Prompt::warning);
    report.setQuestion([](QWidget *parent, const QString &title, const QString &text) {
        return Prompt::question(parent, title, text) == QMessageBox::Yes;
    });
}

void ReportPrint::runLater(const QString &templateName, QObject *answerer)
{
    // The answerer owns the report and so its preview, which shows above the answerer's
    // window (a locked station's too) as a dialog of it.
    QTimer::singleShot(0, answerer, [templateName, answerer] { run(templateName, answerer, answerer); });
}
