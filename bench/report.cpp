// How long printing a long alarm log takes: the installed alarm-log template over
// 5,000 rows, answered from a table model as the alarm log panel answers it, laid
// out and painted into a PDF file. The headline is the share of one second that
// every 100 rows cost (goal: at most 0.05).

#include "base/alarmlog/ReportTableFields.h"
#include "gui/platform/report/ReportEngine.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int rows = 5000;
constexpr int rounds = 5;

// fill() picks from these arrays with fixed moduli, 4 for sites and levels and 5 for reasons, so a
// changed array length needs its modulus changed too. Sites and levels share one modulus, so
// "North" rows are all "OK"; the full combination repeats every 20 rows.
const char *const sites[] = {"North", "South gate", "Depot", "Substation 4"};
const char *const reasons[] = {"Fence1 Alarm", "Fence2 Alarm", "Comms Fail", "Gate Alarm", "Mains present"};
const char *const levels[] = {"OK", "Warning", "Critical", "Failure"};

void fill(QStandardItemModel &model)
{
    model.setColumnCount(6);
    model.setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        // Counts down so that the newest row comes first: row 0 gets second 5000, stamped
        // 01:23:20, and the last row gets second 1, stamped 00:00:01.
        const int second = rows - row;
        model.setData(model.index(row, 0), second);
        model.setData(model.index(row, 1), QStringLiteral("14.12.2026 %1:%2:%3 ")
                                               .arg(second / 3600 % 24, 2, 10, QLatin1Char('0'))
                                               .arg(second / 60 % 60, 2, 10, QLatin1Char('0'))
                                               .arg(second % 60, 2, 10, QLatin1Char('0')));
        model.setData(model.index(row, 2), QString::fromLatin1(sites[row % 4]));
        model.setData(model.index(row, 3), QStringLiteral("Energ%1").arg(row % 32 + 1));
        model.setData(model.index(row, 4), QString::fromLatin1(reasons[row % 5]));
        model.setData(model.index(row, 5), QString::fromLatin1(levels[row % 4]));
    }
}

// The template beside the program, as the build lays it out (bench/ is one level down).
QString templatePath()
{
    // applicationDirPath() needs the application object, so main creates that before calling this.
    const QDir programDir(QCoreApplication::applicationDirPath());
    for (const QString &candidate : {programDir.filePath(QStringLiteral("AlarmLogReport.xml")),
                                     programDir.filePath(QStringLiteral("../AlarmLogReport.xml"))}) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return QString();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString path = templatePath();
    ReportEngine report;
    if (!report.loadReport(path)) {
        std::fprintf(stderr, "cannot read the alarm-log template: %s\n", qPrintable(report.errorString()));
        return 1;
    }
    QStandardItemModel model;
    fill(model);
    // Maps the template's field names to model columns. Column 0, the row's number, has no name
    // here.
    const ReportTableFields fields(&model, {{QStringLiteral("datetime"), 1}, {QStringLiteral("site"), 2},
                                            {QStringLiteral("source"), 3}, {QStringLiteral("reason"), 4},
                                            {QStringLiteral("info"), 5}});
    // Connected without a context object, both lambdas run directly inside the emit, so what they
    // write through the references is there when the engine goes on.
    QObject::connect(&report, &ReportEngine::setDSInfo, [&](DataSetInfo &info) { info.recordCount = rows; });
    QObject::connect(&report, &ReportEngine::setValue,
                     [&](int recNo, const QString &name, QVariant &value, int) { fields.answer(recNo, name, value); });

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("alarmlog.pdf"));
    int pages = report.printPDF(pdf); // warm up: fonts, glyph caches
    // Higher than a real round could take, so the first round replaces it.
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        pages = report.printPDF(pdf);
        // The fastest round counts, because other load on the machine can only add time.
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    // A negative page count from the last round is taken as a failed print.
    if (pages < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(pdf));
        return 1;
    }
    std::printf("alarm log of %d rows on %d pages, %lld bytes of PDF, best of %d rounds: %.3f s\n", rows, pages,
                QFileInfo(pdf).size(), rounds, best);
    std::printf("rows per second: %.0f\n", rows / best);
    // The division by rows is done in floating point: 2.5 s for 5000 rows gives 0.05, just meeting
    // the goal.
    std::printf("share of one second per 100 rows (goal at most 0.05): %.4f\n", best / rows * 100);
    return 0;
}
