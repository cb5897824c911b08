// What a print of a large alarm-log window costs the station: a database of
// 1,000,000 alarm rows (or as many as the first argument says) over the four days
// from 01.02.2026, as bench_startup leaves it, and the window of its first two
// days (half the rows) printed as the alarm log panel prints it (the installed
// template, its rows read from the database in the panel's order) through the
// print preview and then "Save as PDF", as the operator does. A question the
// preview asks is answered yes, and the same window is printed once more sorted by
// Site. The yardstick is a window of 100 rows of an earlier day in the same database.
//
// Prints the seconds until the preview's first page is painted, the seconds the
// PDF takes, the resident memory at its peak above the station before the print
// and once the preview has closed, the longest wait of an event posted to the
// window while the window's rows are counted and while the report is laid out,
// shown and written (also for the print by Site), and last the headline: the seconds from asking for the print
// to the PDF written, per 100 rows, as a multiple of those of the 100-row window.

#include "PostedEventProbe.h"
#include "ProcStatus.h"
#include "StationFolder.h"

#include "base/alarmlog/AlarmLogModel.h"
#include "base/alarmlog/AlarmLogReportCount.h"
#include "base/alarmlog/AlarmLogReportRows.h"
#include "base/alarmlog/AlarmLogStore.h"
#include "base/logtables/LogStamp.h"
#include "gui/platform/report/DataSetInfo.h"
#include "gui/platform/report/ReportPreviewDialog.h"
#include "gui/printing/ReportPrint.h"
#include "gui/stationwindows/Prompt.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <malloc.h>
#include <memory>

namespace {

const char *const sites[] = {"North", "South gate", "Depot", "Substation 4"};
const char *const reasons[] = {"Fence1 Alarm", "Fence2 Alarm", "Comms Fail", "Gate Alarm", "Mains present"};
const char *const levels[] = {"OK", "Warning", "Critical", "Failure"};
// The large log's four days, and the window of its first two.
const QDate firstDay(2026, 2, 1);
constexpr int logDays = 4;
constexpr int windowDays = 2;
// The yardstick's day, before the large log.
const QDate smallDay(2026, 1, 20);
constexpr int smallRows = 100;

// `count` rows spread evenly over `days` days from `from`, oldest first, in one
// transaction.
bool fill(const QDate &from, int days, int count)
{
    QSqlDatabase db = QSqlDatabase::database();
    db.transaction();
    QSqlQuery insert;
    insert.prepare(AlarmLogStore::shape().insertStatement());
    const QDateTime start(from, QTime(0, 0));
    for (int row = 0; row < count; ++row) {
        insert.addBindValue(LogStamp::dayFirst(start.addSecs(qint64(row) * days * 86400 / count)));
        insert.addBindValue(QString::fromLatin1(sites[(row * 7) % 4]) + QString::number(row % 97));
        insert.addBindValue(QStringLiteral("Energ%1").arg(row % 32 + 1));
        insert.addBindValue(QString::fromLatin1(reasons[row % 5]));
        insert.addBindValue(QString::fromLatin1(levels[row % 4]));
        if (!insert.exec()) {
            std::fprintf(stderr, "cannot fill the table: %s\n", qPrintable(insert.lastError().text()));
            return false;
        }
    }
    return db.commit();
}

// Answers the alarm report as the panel does: the rows of the window, newest first,
// counted off the window's thread while its event loop runs.
class Answers : public QObject
{
    Q_OBJECT

public:
    Answers(const QDate &from, int days, const AlarmLogOrder &order)
    {
        AlarmLogReportCount count(filter(from, days), order);
        QEventLoop waiting;
        int rows = -1;
        connect(&count, &AlarmLogReportCount::counted, &waiting, [&](int counted) {
            rows = counted;
            waiting.quit();
        });
        waiting.exec();
        m_rows = std::make_unique<AlarmLogReportRows>(count.query(), rows);
    }

    static AlarmLogFilter filter(const QDate &from, int days)
    {
        AlarmLogFilter window;
        window.dateFrom = from;
        window.dateTo = from.addDays(days - 1);
        return window;
    }

    int rows() const { return m_rows->recordCount(); }

public slots:
    void setDSInfo(DataSetInfo &info) { info.recordCount = m_rows->recordCount(); }
    void setValue(int recNo, QString paramName, QVariant &paramValue, int) { m_rows->answer(recNo, paramName, paramValue); }
    void setRecordAtHand(int recNo, bool &atHand, int) { atHand = m_rows->isAtHand(recNo); }

private:
    std::unique_ptr<AlarmLogReportRows> m_rows;
};

struct Figures
{
    int rows = 0;
    double firstPage = -1;
    double total = -1; // from asking for the print to the PDF written
    double pdf = -1;
    bool pdfWritten = false;
    double peakMb = 0;
    double afterMb = 0;
    double countWait = 0;   // while the window's rows are counted
    double longestWait = 0; // while the report is laid out, shown and written
};

// Prints the window through the preview and saves it as PDF from there.
Figures print(const QString &pdf, const QDate &from, int days, const AlarmLogOrder &order = {})
{
    Figures figures;
    malloc_trim(0);
    resetPeakResident();
    const qint64 before = statusKb("VmRSS:");
    Prompt::Script prompts;
    prompts.answer(QMessageBox::Yes); // a long report's question, where it is asked
    QElapsedTimer clock;
    QElapsedTimer saving;
    // Watches for the preview: its first page painted, then "Save as PDF".
    struct Watcher : QObject
    {
        std::function<void(QDialog &)> shown;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            auto *dialog = qobject_cast<QDialog *>(watched);
            if (event->type() == QEvent::Show && dialog &&
                dialog->inherits("ReportPreviewDialog")) {
                qApp->removeEventFilter(this);
                QTimer::singleShot(0, dialog, [this, dialog] { shown(*dialog); });
            }
            return false;
        }
    } watcher;
    watcher.shown = [&](QDialog &preview) {
        preview.grab();
        figures.firstPage = clock.nsecsElapsed() / 1e9;
        // The file's name is the next answer, whether a question came first or not.
        Prompt::Script naming;
        naming.answer(pdf);
        saving.start();
        // The save goes on in pieces in the event loop once the action returns.
        QObject::connect(qobject_cast<ReportPreviewDialog *>(&preview), &ReportPreviewDialog::workEnded, &preview,
                         [&] {
                             figures.pdf = saving.nsecsElapsed() / 1e9;
                             figures.total = clock.nsecsElapsed() / 1e9;
                             if (preview.isVisible())
                                 preview.reject();
                         });
        if (QAction *save = preview.findChild<QAction *>(QStringLiteral("savePdf")))
            save->trigger();
    };
    qApp->installEventFilter(&watcher);
    {
        PostedEventProbe probe;
        clock.start();
        // The panel counts the window's rows when the print is asked for.
        Answers answers(from, days, order);
        figures.rows = answers.rows();
        // The probes that waited for the count, apart from those of the report's work.
        QCoreApplication::processEvents();
        figures.countWait = probe.longestWaitNs() / 1e9;
        probe.reset();
        ReportPrint::run(QStringLiteral("AlarmLogReport.xml"), &answers);
        figures.longestWait = probe.longestWaitNs() / 1e9;
    }
    figures.peakMb = (statusKb("VmHWM:") - before) / 1024.0;
    figures.afterMb = (statusKb("VmRSS:") - before) / 1024.0;
    figures.pdfWritten = QFileInfo(pdf).size() > 0;
    QFile::remove(pdf);
    return figures;
}

// Whether the print of `what` showed its preview and wrote its PDF with `rows`
// rows (any when negative); says what it saw when not.
bool printedWhole(const char *what, const Figures &figures, int rows = -1)
{
    if (figures.firstPage >= 0 && figures.total > 0 && figures.pdfWritten && figures.rows > 0
        && (rows < 0 || figures.rows == rows))
        return true;
    std::printf("check failed: the print of %s: %d rows counted%s, preview %s, PDF %s\n", what, figures.rows,
                rows < 0 ? "" : qPrintable(QStringLiteral(" (%1 asked)").arg(rows)),
                figures.firstPage >= 0 ? "shown" : "never shown", figures.pdfWritten ? "written" : "not written");
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int logRows = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    QTemporaryDir dir;
    if (logRows < 1000 || !LoadedStation::openBuiltDatabase(dir))
        return 1;
    if (!QFile::copy(LoadedStation::builtFile(QStringLiteral("AlarmLogReport.xml")),
                     dir.filePath(QStringLiteral("AlarmLogReport.xml")))) {
        std::fprintf(stderr, "cannot find AlarmLogReport.xml beside the benchmark\n");
        return 1;
    }
    // Outside the station's folder, where a PDF is never saved.
    QTemporaryDir outside;
    const QString pdf = outside.filePath(QStringLiteral("alarms.pdf"));
    if (!fill(smallDay, 1, smallRows) || !fill(firstDay, logDays, logRows))
        return 1;
    // The small window twice: fonts and caches warm, then the yardstick.
    print(pdf, smallDay, 1);
    const Figures small = print(pdf, smallDay, 1);
    if (!printedWhole("the small window", small, smallRows))
        return 1;
    const Figures large = print(pdf, firstDay, windowDays);
    if (!printedWhole("the large window", large))
        return 1;
    const Figures bySite = print(pdf, firstDay, windowDays, AlarmLogOrder{AlarmLogModel::SiteColumn, Qt::AscendingOrder});
    if (!printedWhole("the large window sorted by Site", bySite, large.rows))
        return 1;
    std::printf("log of %d rows; window of %d rows: first preview page after %.2f s, Save as PDF %.2f s, "
                "print to PDF in all %.2f s\n",
                logRows, large.rows, large.firstPage, large.pdf, large.total);
    std::printf("window of %d rows: first preview page after %.3f s, Save as PDF %.3f s, print to PDF in all %.3f s\n",
                small.rows, small.firstPage, small.pdf, small.total);
    std::printf("resident memory above the station (goal at most 150 MB): at its peak %.0f MB, after the preview "
                "closed %.0f MB\n",
                large.peakMb, large.afterMb);
    std::printf("longest wait of a posted event during the print (goal at most 0.25 s): %.2f s while the window's "
                "rows are counted, %.2f s while the report is laid out, shown and written\n",
                large.countWait, large.longestWait);
    std::printf("the window of %d rows sorted by Site: print to PDF in all %.2f s, longest wait of a posted event "
                "while the report is laid out, shown and written (goal at most 0.1 s): %.3f s\n",
                bySite.rows, bySite.total, bySite.longestWait);
    const double perHundred = large.total / (large.rows / 100.0);
    std::printf("seconds per 100 rows printed to PDF as a multiple of a %d-row print (goal at most 1.5): %.2f\n",
                smallRows, perHundred / (small.total / (small.rows / 100.0)));
    return 0;
}

#include "largeprint.moc"
