// What a print of a large alarm-log window costs the station: a window of
// 200,000 alarm rows (or as many as the first argument says) stored in a copy of
// the installed database, printed as the alarm log panel prints it (the installed
// template, its rows read from the database in the panel's order) through the
// print preview and then "Save as PDF", as the operator does. A question the
// preview asks is answered yes.
//
// Prints the seconds until the preview's first page is painted, the seconds the
// PDF takes, the resident memory at its peak above the station before the print
// and once the preview has closed, the longest wait of an event posted to the
// window meanwhile, and last the headline: the seconds until the first page shows
// as a multiple of those of a 1,000-row window.

#include "PostedEventProbe.h"
#include "ProcStatus.h"
#include "StationFolder.h"

#include "base/model/AlarmLogModel.h"
#include "base/services/AlarmLogReportRows.h"
#include "base/services/AlarmLogStore.h"
#include "gui/common/Prompt.h"
#include "gui/common/ReportPrint.h"
#include "gui/platform/report/DataSetInfo.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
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
const QDate firstDay(2026, 2, 1);

// `count` rows over the two days from firstDay, oldest first, in one transaction.
bool fill(int count)
{
    QSqlDatabase db = QSqlDatabase::database();
    db.transaction();
    QSqlQuery insert;
    insert.prepare(AlarmLogStore::shape().insertStatement());
    for (int row = 0; row < count; ++row) {
        const QDateTime at(firstDay, QTime(0, 0));
        insert.addBindValue(at.addSecs(qint64(row) * 2 * 86400 / count).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss ")));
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

// Answers the alarm report as the panel does: the rows of the window, newest first.
class Answers : public QObject
{
    Q_OBJECT

public:
    Answers()
        : m_rows(std::make_unique<AlarmLogReportRows>(filter(), AlarmLogOrder{}))
    {
    }

    static AlarmLogFilter filter()
    {
        AlarmLogFilter window;
        window.dateFrom = firstDay;
        window.dateTo = firstDay.addDays(1);
        return window;
    }

public slots:
    void setDSInfo(DataSetInfo &info) { info.recordCount = m_rows->recordCount(); }
    void setValue(int recNo, QString paramName, QVariant &paramValue, int) { m_rows->answer(recNo, paramName, paramValue); }

private:
    std::unique_ptr<AlarmLogReportRows> m_rows;
};

struct Figures
{
    double firstPage = -1;
    double pdf = -1;
    bool pdfWritten = false;
    double peakMb = 0;
    double afterMb = 0;
    double longestWait = 0;
};

// Prints the window through the preview and saves it as PDF from there.
Figures print(const QString &pdf)
{
    Figures figures;
    malloc_trim(0);
    resetPeakResident();
    const qint64 before = statusKb("VmRSS:");
    Prompt::Script prompts;
    prompts.answer(QMessageBox::Yes); // a long report's question, where it is asked
    QElapsedTimer clock;
    // Watches for the preview: its first page painted, then "Save as PDF".
    struct Watcher : QObject
    {
        std::function<void(QDialog &)> shown;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            auto *dialog = qobject_cast<QDialog *>(watched);
            if (event->type() == QEvent::Show && dialog &&
                (dialog->inherits("QPrintPreviewDialog") || dialog->inherits("ReportPreviewDialog"))) {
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
        QElapsedTimer saving;
        saving.start();
        if (QAction *save = preview.findChild<QAction *>(QStringLiteral("savePdf")))
            save->trigger();
        figures.pdf = saving.nsecsElapsed() / 1e9;
        if (preview.isVisible())
            preview.reject();
    };
    qApp->installEventFilter(&watcher);
    {
        PostedEventProbe probe;
        Answers answers;
        clock.start();
        ReportPrint::run(QStringLiteral("AlarmLogReport.xml"), &answers);
        figures.longestWait = probe.longestWaitNs() / 1e9;
    }
    figures.peakMb = (statusKb("VmHWM:") - before) / 1024.0;
    figures.afterMb = (statusKb("VmRSS:") - before) / 1024.0;
    figures.pdfWritten = QFileInfo(pdf).size() > 0;
    QFile::remove(pdf);
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 200000;
    QTemporaryDir dir;
    if (rows <= 1000 || !LoadedStation::openBuiltDatabase(dir))
        return 1;
    if (!QFile::copy(LoadedStation::builtFile(QStringLiteral("AlarmLogReport.xml")),
                     dir.filePath(QStringLiteral("AlarmLogReport.xml")))) {
        std::fprintf(stderr, "cannot find AlarmLogReport.xml beside the benchmark\n");
        return 1;
    }
    // Outside the station's folder, where a PDF is never saved.
    QTemporaryDir outside;
    const QString pdf = outside.filePath(QStringLiteral("alarms.pdf"));
    // The small window first: fonts and caches warm, and the yardstick.
    if (!fill(1000))
        return 1;
    print(pdf);
    const Figures small = print(pdf);
    if (!fill(rows - 1000))
        return 1;
    const Figures large = print(pdf);
    const bool ok = small.firstPage > 0 && large.firstPage > 0 && large.pdfWritten;
    std::printf("window of %d rows: first preview page after %.2f s, Save as PDF %.2f s\n", rows, large.firstPage,
                large.pdf);
    std::printf("window of 1000 rows: first preview page after %.3f s, Save as PDF %.3f s\n", small.firstPage,
                small.pdf);
    std::printf("resident memory above the station: at its peak %.0f MB, after the preview closed %.0f MB\n",
                large.peakMb, large.afterMb);
    std::printf("longest wait of a posted event during the print: %.2f s\n", large.longestWait);
    std::printf("seconds until the first page of %d rows as a multiple of 1000 rows: %.1f\n", rows,
                large.firstPage / small.firstPage);
    if (!ok)
        std::fprintf(stderr, "the preview did not show or the PDF was not written\n");
    return ok ? 0 : 1;
}

#include "largeprint.moc"
