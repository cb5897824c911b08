#include "gui/printing/ReportPrint.h"

#include "base/files/AppPaths.h"
#include "gui/platform/report/ReportEngine.h"
#include "gui/platform/report/ReportPreview.h"
#include "gui/stationwindows/Prompt.h"

#include <QAbstractButton>
#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// Set on an answerer while its report is shown.
const char *const printingProperty = "reportPrinting";

// One print per answerer at a time: the station answers while a preview is open,
// so its print button could start another on top. The button, where the answerer
// has one of that name and left it enabled, waits disabled until the preview closes.
class OnePrint
{
public:
    explicit OnePrint(QObject *answerer)
        : m_answerer(answerer)
        , m_button(answerer->findChild<QAbstractButton *>(QStringLiteral("btnPrintPreview")))
    {
        answerer->setProperty(printingProperty, true);
        if (m_button && m_button->isEnabled())
            m_button->setEnabled(false);
        else
            m_button = nullptr;
    }
    ~OnePrint()
    {
        if (m_answerer)
            m_answerer->setProperty(printingProperty, QVariant());
        if (m_button)
            m_button->setEnabled(true);
    }
    OnePrint(const OnePrint &) = delete;
    OnePrint &operator=(const OnePrint &) = delete;

    static bool running(const QObject *answerer) { return answerer->property(printingProperty).toBool(); }

private:
    QPointer<QObject> m_answerer;
    QPointer<QAbstractButton> m_button;
};

} // namespace

void ReportPrint::run(const QString &templateName, QObject *answerer, QObject *reportParent,
                      const PdfSaves &pdfSaves)
{
    if (OnePrint::running(answerer))
        return;
    // The report goes with its parent, which may go while the preview is open.
    QPointer<ReportEngine> report = new ReportEngine(reportParent);
    if (!report->loadReport(AppPaths::appDir() + QLatin1Char('/') + templateName)) {
        qWarning("Report file not found");
        qDebug().noquote() << report->errorString();
        // An empty preview would read as a report with nothing to print.
        Prompt::warning(qobject_cast<QWidget *>(answerer), QObject::tr("Report"),
                        QObject::tr("The report cannot be printed: its template cannot be read.\n%1")
                            .arg(report->errorString()));
        delete report.data();
        return;
    }
    QObject::connect(report, SIGNAL(setValue(int, QString, QVariant &, int)), answerer,
                     SLOT(setValue(int, QString, QVariant &, int)));
    QObject::connect(report, SIGNAL(setDSInfo(DataSetInfo &)), answerer, SLOT(setDSInfo(DataSetInfo &)));
    // An answerer that reads its rows on a thread says which are at hand.
    if (answerer->metaObject()->indexOfSlot("setRecordAtHand(int,bool&,int)") >= 0)
        QObject::connect(report, SIGNAL(setRecordAtHand(int, bool &, int)), answerer,
                         SLOT(setRecordAtHand(int, bool &, int)));
    attachPrompts(*report, pdfSaves);
    {
        const OnePrint one(answerer);
        ReportPreview::exec(*report, true, false, QString());
    }
    delete report.data();
}

void ReportPrint::attachPrompts(ReportEngine &report, const PdfSaves &pdfSaves)
{
    report.setPdfSaver([&report, pdfSaves](QWidget *parent, const ReportEngine::PdfWrite &write,
                                           const std::function<void(bool)> &saved) {
        pdfSaves.save(parent, write, [&report] { return report.errorString(); }, saved);
    });
    report.setFailureNotice(&Prompt::warning);
    report.setQuestion([](QWidget *parent, const QString &title, const QString &text) {
        return Prompt::question(parent, title, text) == QMessageBox::Yes;
    });
}

void ReportPrint::runLater(const QString &templateName, QObject *answerer, const PdfSaves &pdfSaves)
{
    // The answerer owns the report and so its preview, which shows above the answerer's
    // window (a locked station's too) as a dialog of it.
    QTimer::singleShot(0, answerer,
                       [templateName, answerer, pdfSaves] { run(templateName, answerer, answerer, pdfSaves); });
}
