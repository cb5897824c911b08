#include "DeliveryDepthApplication.h"
#include "DialogSteps.h"
#include "PdfTools.h"
#include "TestSupport.h"
#include "base/diagnostics/Clock.h"
#include "gui/platform/report/DataSetInfo.h"
#include "gui/platform/report/ReportPreviewDialog.h"
#include "gui/printing/ReportPrint.h"
#include "gui/stationwindows/Prompt.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <numeric>

namespace {

// A report of a few tall rows a page, so that a report of many pages has few
// records: a title, a header above the rows on every page, and page numbers.
const QByteArray tallRows = R"(<Report version="1"><Page>
  <Band type="ReportTitle" height="30"><Field x="0" width="400" value="Long report"/></Band>
  <Band type="MasterHeader" height="20"><Field x="0" width="400" value="Subject"/></Band>
  <Band type="MasterData" height="140">
    <Field x="0" width="200" value="[subject]"/><Field x="200" width="200" value="[info]"/>
  </Band>
  <Band type="PageFooter" height="20"><Field x="0" width="400" value="Page {page} of {pages}"/></Band>
</Page></Report>)";
const QString tallRowsName = QStringLiteral("TallRows.xml");

// A long log, answered from the record number alone:
// record n is "Subject<n>", so that each row is found on paper. Notes the
// records it is asked for. A widget, as the station's logs are, with a print button.
class LongLog : public QWidget
{
    Q_OBJECT

public:
    explicit LongLog(int records)
        : m_records(records)
    {
        (new QToolButton(this))->setObjectName(QStringLiteral("btnPrintPreview"));
    }

    // The records asked for since the last call.
    QVector<int> takeAsked() { return std::exchange(m_asked, {}); }

public slots:
    void setDSInfo(DataSetInfo &info) { info.recordCount = m_records; }
    void setValue(int recNo, QString paramName, QVariant &paramValue, int)
    {
        if (m_asked.isEmpty() || m_asked.last() != recNo)
            m_asked << recNo;
        if (paramName == QLatin1String("subject"))
            paramValue = QStringLiteral("Subject%1").arg(recNo, 6, 10, QLatin1Char('0'));
        else if (paramName == QLatin1String("datetime"))
            paramValue = QStringLiteral("14.12.2026 08:00:01 ");
        else if (paramName == QLatin1String("user"))
            paramValue = QStringLiteral("Installer");
        else if (paramName == QLatin1String("info"))
            paramValue = QStringLiteral("printed");
    }

private:
    int m_records;
    QVector<int> m_asked;
};

// The subjects' numbers on paper, in their order.
QVector<int> subjectNumbers(const QString &text)
{
    QVector<int> numbers;
    QRegularExpressionMatchIterator found = QRegularExpression(QStringLiteral("Subject(\\d{6})")).globalMatch(text);
    while (found.hasNext())
        numbers << found.next().captured(1).toInt();
    return numbers;
}

} // namespace

// The print preview of a report of any length: asked for first when it is long,
// painted a page at a time as the pages come into sight, and written as PDF a
// piece at a time, whole or, when cancelled, not at all.
class TestReportPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void longReportIsAskedForFirst_data();
    void longReportIsAskedForFirst();
    void pdfIsWrittenInPieces_data();
    void pdfIsWrittenInPieces();
    void reportIsWorkedWithoutANestedLoop_data();
    void reportIsWorkedWithoutANestedLoop();
    void previewLeavesTheStationAnswering();
    void previewGoesWithItsWindow();

private:
    std::unique_ptr<TempAppDir> m_station;
};

void TestReportPreview::initTestCase()
{
    m_station = std::make_unique<TempAppDir>();
    QFile report(m_station->file(tallRowsName));
    QVERIFY(report.open(QIODevice::WriteOnly) && report.write(tallRows) == tallRows.size());
}

void TestReportPreview::longReportIsAskedForFirst_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("declined") << false;
    QTest::newRow("shown") << true;
}

// A report past 500 pages is laid out only when the operator wants it, told how
// many pages it has; its preview then asks the program only for the records of
// the pages in sight.
void TestReportPreview::longReportIsAskedForFirst()
{
    QFETCH(bool, shown);
    const int records = 3000;
    LongLog log(records);
    Prompt::Script prompts;
    prompts.answer(shown ? QMessageBox::Yes : QMessageBox::No);
    int pages = -1;
    QVector<int> atTheTop, atTheEnd;
    // Declined, no preview opens to take the step.
    if (shown) {
        DialogSteps::whenShown("ReportPreviewDialog", [&](QDialog &preview) {
            auto &shownPreview = static_cast<ReportPreviewDialog &>(preview);
            QTRY_VERIFY_WITH_TIMEOUT(shownPreview.pagesCounted(), 60000);
            pages = shownPreview.pageCount();
            log.takeAsked();
            preview.grab();
            atTheTop = log.takeAsked();
            preview.findChild<QAction *>(QStringLiteral("lastPage"))->trigger();
            preview.grab();
            atTheEnd = log.takeAsked();
        });
    }
    ReportPrint::run(tallRowsName, &log);

    QCOMPARE(prompts.shown().size(), 1);
    QCOMPARE(prompts.shown().first().kind, Prompt::Kind::Question);
    const QString question = prompts.shown().first().text;
    const QRegularExpressionMatch count =
        QRegularExpression(QStringLiteral("about ([\\d,.\\s]+) pages")).match(question);
    QVERIFY2(count.hasMatch(), qPrintable(question));
    const int named = QLocale().toInt(count.captured(1).trimmed());
    QVERIFY2(named > 500, qPrintable(question));
    if (!shown) {
        QCOMPARE(pages, -1);
        // Only the first sheets were laid out, to tell their number.
        const QVector<int> asked = log.takeAsked();
        QVERIFY(!asked.isEmpty());
        QVERIFY(std::all_of(asked.begin(), asked.end(), [&](int record) { return record < records / 50; }));
        return;
    }
    QCOMPARE(named, pages);
    // A page holds about records / pages rows; a screen shows a few pages. The
    // first pages may be held as counted and ask nothing.
    const int fewPages = 4 * records / pages;
    QVERIFY(std::all_of(atTheTop.begin(), atTheTop.end(), [&](int record) { return record < fewPages; }));
    QVERIFY(!atTheEnd.isEmpty());
    QVERIFY(std::all_of(atTheEnd.begin(), atTheEnd.end(), [&](int record) { return record >= records - fewPages; }));
    QCOMPARE(atTheEnd.last(), records - 1);
}

namespace {
enum class SaveEnd { Written, Cancelled, PreviewClosed, StationExit };
}
Q_DECLARE_METATYPE(SaveEnd)

void TestReportPreview::pdfIsWrittenInPieces_data()
{
    QTest::addColumn<SaveEnd>("end");
    QTest::newRow("written whole") << SaveEnd::Written;
    QTest::newRow("cancelled half way") << SaveEnd::Cancelled;
    QTest::newRow("preview closed half way") << SaveEnd::PreviewClosed;
    QTest::newRow("station's Exit half way, over an older PDF") << SaveEnd::StationExit;
}

// "Save as PDF" of a report longer than the preview keeps in memory writes
// every row once, a piece at a time with the event loop running and no window of
// the station blocked, the preview's own controls waiting; cancelled on the way,
// or the preview closed, it leaves no file and tells no failure, and a cancelled
// save leaves the preview open. The station's Exit, which takes every window off
// the screen at once, stops it too: the name chosen keeps the file it held.
void TestReportPreview::pdfIsWrittenInPieces()
{
    QFETCH(SaveEnd, end);
    // Each reading of the station's clock comes a hundredth of a second after the
    // last: the save reaches its pieces after a few pages, however fast the machine
    // draws them.
    qint64 clockMs = 0;
    Clock::setMonotonicSource([&clockMs] { return clockMs += 10; });
    const auto systemClock = qScopeGuard([] { Clock::setMonotonicSource({}); });
    const int records = 600;
    LongLog log(records);
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("long.pdf"));
    const QByteArray olderPdf("%PDF-1.4\nan older report\n");
    if (end == SaveEnd::StationExit) {
        QFile older(target);
        QVERIFY(older.open(QIODevice::WriteOnly) && older.write(olderPdf) == olderPdf.size());
    }
    Prompt::Script prompts;
    prompts.answer(target);
    int pages = -1;
    bool stayed = false;
    bool answeredWhileWriting = false;
    QWidget *blocking = nullptr;
    bool saveWaited = false;
    DialogSteps::whenShown("ReportPreviewDialog", [&](QDialog &preview) {
        auto &shownPreview = static_cast<ReportPreviewDialog &>(preview);
        QAction *save = preview.findChild<QAction *>(QStringLiteral("savePdf"));
        // Saved at once, the pages the preview has not counted yet are counted
        // first; cut short, the pages are all counted before the save.
        if (end != SaveEnd::Written)
            QTRY_VERIFY_WITH_TIMEOUT(shownPreview.pagesCounted(), 60000);
        // Due at once: it runs while the file is being written when the window's
        // events run between the pieces.
        QTimer::singleShot(0, &preview, [&] {
            // The name still holds what it held before the save.
            answeredWhileWriting = end == SaveEnd::StationExit ? QFileInfo(target).size() == olderPdf.size()
                                                               : !QFile::exists(target);
            blocking = QApplication::activeModalWidget();
            saveWaited = !save->isEnabled();
        });
        if (end == SaveEnd::Cancelled) {
            DialogSteps::whenShown("QProgressDialog",
                                   [](QDialog &progress) { static_cast<QProgressDialog &>(progress).cancel(); });
        } else if (end == SaveEnd::PreviewClosed) {
            DialogSteps::whenShown("QProgressDialog", [&preview](QDialog &) { preview.reject(); });
        } else if (end == SaveEnd::StationExit) {
            // The station's shutdown hides every window before it ends the event
            // loop; the progress is the one that stops the save.
            DialogSteps::whenShown("QProgressDialog", [](QDialog &progress) { progress.hide(); });
        }
        QVERIFY(DialogSteps::runPreviewAction(preview, "savePdf"));
        stayed = preview.isVisible();
        pages = shownPreview.pageCount();
    });
    ReportPrint::run(tallRowsName, &log);

    QVERIFY(pages > 100);
    QVERIFY(answeredWhileWriting);
    QCOMPARE(blocking, nullptr);
    QVERIFY(saveWaited);
    QCOMPARE(prompts.shown().size(), 1);
    QCOMPARE(prompts.shown().first().kind, Prompt::Kind::SaveFile);
    QCOMPARE(stayed, end == SaveEnd::Cancelled || end == SaveEnd::StationExit);
    if (end == SaveEnd::StationExit) {
        QFile older(target);
        QVERIFY(older.open(QIODevice::ReadOnly));
        QCOMPARE(older.readAll(), olderPdf);
        QCOMPARE(QDir(outside.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"long.pdf"}));
        return;
    }
    if (end != SaveEnd::Written) {
        QVERIFY(!QFile::exists(target));
        QCOMPARE(QDir(outside.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        return;
    }
    QCOMPARE(PdfTools::pageCount(target), pages);
    QVector<int> expected(records);
    std::iota(expected.begin(), expected.end(), 0);
    QCOMPARE(subjectNumbers(PdfTools::pageTexts(target).join(QLatin1Char('\n'))), expected);
}

void TestReportPreview::reportIsWorkedWithoutANestedLoop_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("saved whole") << false;
    QTest::newRow("cancelled half way") << true;
}

// A save's pieces are posted to the event loop one after the other: what the
// station's threads post meanwhile (a link's event, a pop-up line) is served
// straight from the loop between two pieces, never from inside one, and Cancel
// stops the work before another row is laid out.
void TestReportPreview::reportIsWorkedWithoutANestedLoop()
{
    QFETCH(bool, cancelled);
    // Pieces of a few pages however fast the machine draws (see pdfIsWrittenInPieces).
    qint64 clockMs = 0;
    Clock::setMonotonicSource([&clockMs] { return clockMs += 10; });
    const auto systemClock = qScopeGuard([] { Clock::setMonotonicSource({}); });
    LongLog log(600);
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("long.pdf"));
    Prompt::Script prompts;
    prompts.answer(target);

    int servedWhileWorking = 0;
    int nested = 0;
    bool cancelAsked = false;
    QVector<int> askedAfterCancel;
    bool stayed = false;
    QObject receiver;
    QPointer<ReportPreviewDialog> preview;
    // What a link's thread does, without one: an event posted again each time it
    // is served, queued among the save's pieces while the save goes on.
    std::function<void()> linkEvent = [&] {
        if (!preview || !preview->isWorking())
            return;
        nested += DeliveryDepthApplication::depth() != 1 || QThread::currentThread()->loopLevel() != 1 ? 1 : 0;
        ++servedWhileWorking;
        auto *progress = preview->findChild<QProgressDialog *>();
        const bool halfWritten = progress && progress->labelText().startsWith(QLatin1String("Writing"))
                                 && progress->value() >= progress->maximum() / 2;
        if (cancelled && !cancelAsked && halfWritten) {
            progress->cancel();
            cancelAsked = true;
            log.takeAsked();
        }
        QMetaObject::invokeMethod(&receiver, linkEvent, Qt::QueuedConnection);
    };
    // Not DialogSteps: its step returns only once the work is over, and the
    // preview would be closed after it.
    struct PreviewWatch : QObject
    {
        std::function<void(ReportPreviewDialog &)> shown;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            auto *dialog = qobject_cast<ReportPreviewDialog *>(watched);
            if (event->type() == QEvent::Show && dialog) {
                qApp->removeEventFilter(this);
                QTimer::singleShot(0, dialog, [this, dialog] { shown(*dialog); });
            }
            return false;
        }
    } watch;
    watch.shown = [&](ReportPreviewDialog &dialog) {
        preview = &dialog;
        connect(&dialog, &ReportPreviewDialog::workEnded, &dialog, [&] {
            askedAfterCancel = log.takeAsked();
            stayed = dialog.isVisible();
            dialog.reject();
        });
        dialog.findChild<QAction *>(QStringLiteral("savePdf"))->trigger();
        QVERIFY(dialog.isWorking());
        QMetaObject::invokeMethod(&receiver, linkEvent, Qt::QueuedConnection);
    };
    qApp->installEventFilter(&watch);
    ReportPrint::run(tallRowsName, &log);
    qApp->removeEventFilter(&watch);
    QCoreApplication::removePostedEvents(&receiver);

    QCOMPARE(nested, 0);
    // Served between several pieces, not only before or after the save.
    QVERIFY2(servedWhileWorking > 10, qPrintable(QString::number(servedWhileWorking)));
    // A save that is done closes the preview; a cancelled one leaves it open.
    QCOMPARE(stayed, cancelled);
    if (!cancelled) {
        QVERIFY(QFile::exists(target));
        QCOMPARE(subjectNumbers(PdfTools::pageTexts(target).join(QLatin1Char('\n'))).size(), 600);
        return;
    }
    QVERIFY(cancelAsked);
    QCOMPARE(askedAfterCancel, QVector<int>());
    QCOMPARE(QDir(outside.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A long report shows its first page at once, its page total filling in as the
// pages are counted, and blocks no other window: the station's menus and the
// alarm pop-up answer. Its own print button waits, and a second print of the same
// log does not start on top of it.
void TestReportPreview::previewLeavesTheStationAnswering()
{
    LongLog log(3000);
    const QToolButton *printButton = log.findChild<QToolButton *>(QStringLiteral("btnPrintPreview"));
    Prompt::Script prompts;
    prompts.answer(QMessageBox::Yes);
    bool modal = true;
    QWidget *blocking = nullptr;
    bool buttonEnabled = true;
    int previews = 0;
    int firstPages = 0, pages = 0;
    QString total;
    DialogSteps::whenShown("ReportPreviewDialog", [&](QDialog &preview) {
        auto &shown = static_cast<ReportPreviewDialog &>(preview);
        firstPages = shown.pageCount();
        modal = shown.isModal();
        blocking = QApplication::activeModalWidget();
        buttonEnabled = printButton->isEnabled();
        ReportPrint::run(tallRowsName, &log);
        for (QWidget *window : QApplication::topLevelWidgets())
            previews += window->inherits("ReportPreviewDialog") && window->isVisible();
        QTRY_VERIFY_WITH_TIMEOUT(shown.pagesCounted(), 60000);
        pages = shown.pageCount();
        total = preview.findChild<QLabel *>(QStringLiteral("pageTotal"))->text();
    });
    ReportPrint::run(tallRowsName, &log);

    QVERIFY(firstPages >= 1);
    QVERIFY(!modal);
    QCOMPARE(blocking, nullptr);
    QVERIFY(!buttonEnabled);
    QCOMPARE(previews, 1);
    // One question: the second print asked nothing.
    QCOMPARE(prompts.shown().size(), 1);
    QVERIFY(pages > 500);
    QCOMPARE(total.trimmed(), QStringLiteral("of %1").arg(QLocale().toString(pages)));
    QVERIFY(printButton->isEnabled());
}

// The window a preview shows above may go while the preview is open (its report
// with it): the preview closes and the print returns, touching nothing gone.
void TestReportPreview::previewGoesWithItsWindow()
{
    auto *owner = new QWidget;
    QPointer<QWidget> ownerAlive(owner);
    LongLog log(600);
    QPointer<QDialog> shownPreview;
    DialogSteps::whenShown("ReportPreviewDialog", [&](QDialog &preview) {
        shownPreview = &preview;
        delete owner;
    });
    ReportPrint::run(tallRowsName, &log, owner);

    QVERIFY(!ownerAlive);
    QVERIFY(!shownPreview);
    QVERIFY(!log.takeAsked().isEmpty());
}

int main(int argc, char *argv[])
{
    DeliveryDepthApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestReportPreview test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_reportpreview.moc"
