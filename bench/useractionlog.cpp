// What the user-action log costs the window's thread over a table of 1,000,000
// audit rows (or as many as the first argument says), a copy of the installed
// database filled by the database itself. The log is built as the main window
// builds it after the login (its dialog, which reads the table), then opened as the
// operator opens it; for each, the seconds the window's thread spends in the step
// and the longest wait of an event posted to it until the log's first page and
// count are in (goal at most 0.25 s each). Then 100 audit rows are stored one at a
// time, each as one operator action is, and shown in the open dialog: the seconds
// the slowest of them held the window's thread (goal at most 0.01 s), the larger of
// handing it to the writer with its showing and the longest wait of a posted event
// until its commit was answered. Sorted by User (read afresh each run, so that
// nothing of it is in memory): a drag of the scroll bar to the middle of the log,
// until the rows where it lands show (goal at most 0.5 s), and the longest wait of
// an event posted meanwhile (goal at most 0.1 s); then the print preview of the log
// so sorted until its first page is painted, and the longest posted-event wait
// meanwhile (goal at most 0.1 s). Last the headline: the worst of these as a share
// of its goal. The benchmark stops at the first check that fails, naming it and
// what it saw.

#include "Check.h"
#include "PostedEventProbe.h"
#include "StationFolder.h"

#include "base/alarmlog/AlarmLogModel.h"
#include "base/diagnostics/Clock.h"
#include "base/model/ViewportModel.h"
#include "base/useractionlog/UserActionLog.h"
#include "gui/logs/UserActionLogDlg.h"
#include "gui/session/RightsGate.h"
#include "gui/stationwindows/Prompt.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int runs = 3;

void fill(int rows)
{
    QSqlQuery query;
    const bool filled = query.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO logUserAction (datetime, \"user\", subject, info) SELECT "
        "printf('%02d.%02d.%04d %02d:%02d:%02d ', 1 + i / 86400 % 28, 1 + i / 2419200 % 12, 2020 + i / 29030400, "
        "i / 3600 % 24, i / 60 % 60, i % 60), 'Operator' || (i % 5), 'Subject' || (i % 9), "
        "'Energizer ' || (i % 400) || ' switched on by the schedule' FROM n")
                                       .arg(rows - 1));
    require(filled, "the table is filled", query.lastError().text());
}

// Runs the event loop until the log has read and counted, as the window does
// meanwhile.
void settle(const AlarmLogModel &model)
{
    while (model.isReading() || model.isCounting() || model.isFetching())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// What the open dialog is measured by.
struct Measured
{
    double built = 0, firstRow = 0, builtWait = 0, opened = 0, openedWait = 0, slowestRow = 0, storedWait = 0;
    std::vector<double> dragShown;
    double dragWait = 0;
    double previewShown = 0, previewWait = 0;
};

// The drag of the scroll bar to the middle of the log sorted by User, read afresh:
// seconds until the rows where it lands show, and the longest posted-event wait.
void measureDrag(UserActionLogDlg &dialog, Measured &measured)
{
    auto *table = dialog.findChild<QTableView *>(QStringLiteral("tableLog"));
    auto *bar = dialog.findChild<QScrollBar *>(QStringLiteral("scrollLog"));
    const auto *viewport = qobject_cast<const ViewportModel *>(table->model());
    const AlarmLogModel &model = *dialog.log()->model();
    const auto landed = [&] {
        const int top = table->rowAt(0);
        const int bottom = table->rowAt(table->viewport()->height() - 1);
        // The rows where it lands, not those it left, shown meanwhile.
        return viewport->top() == viewport->wantedTop() && table->model()->index(top, 0).data().isValid()
               && table->model()->index(bottom, 0).data().isValid();
    };
    for (int run = 0; run < runs; ++run) {
        table->sortByColumn(UserActionLog::SubjectColumn, Qt::AscendingOrder);
        settle(model);
        table->sortByColumn(UserActionLog::UserColumn, Qt::AscendingOrder);
        settle(model);
        const int middle = model.rowCount() / 2;
        PostedEventProbe probe;
        QElapsedTimer timer;
        timer.start();
        bar->setSliderDown(true);
        bar->setSliderPosition(middle);
        bar->setSliderDown(false);
        table->viewport()->repaint();
        while (!landed()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            table->viewport()->repaint();
        }
        measured.dragShown.push_back(timer.nsecsElapsed() / 1e9);
        measured.dragWait = std::max(measured.dragWait, probe.longestWaitNs() / 1e9);
        require(viewport->top() == middle, "the drag lands in the middle",
              QStringLiteral("row %1 at the top, %2 asked").arg(viewport->top()).arg(middle));
        const QString user = table->model()->index(0, UserActionLog::UserColumn).data().toString();
        require(user == QStringLiteral("Operator2"), "the middle of the log sorted by User is Operator2's",
              QStringLiteral("\"%1\" at the top").arg(user));
    }
}

// The print preview of the log as sorted: seconds until its first page is painted,
// and the longest posted-event wait meanwhile. The preview is closed then.
void measurePreview(UserActionLogDlg &dialog, Measured &measured)
{
    Prompt::Script prompts;
    prompts.answer(QMessageBox::Yes); // the question of a report of many pages
    QElapsedTimer clock;
    bool painted = false;
    // Watches for the preview; its first page is painted by a grab.
    struct Watcher : QObject
    {
        std::function<void(QDialog &)> shown;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            auto *preview = qobject_cast<QDialog *>(watched);
            if (event->type() == QEvent::Show && preview && preview->inherits("ReportPreviewDialog")) {
                qApp->removeEventFilter(this);
                QTimer::singleShot(0, preview, [this, preview] { shown(*preview); });
            }
            return false;
        }
    } watcher;
    PostedEventProbe probe;
    watcher.shown = [&](QDialog &preview) {
        preview.grab();
        measured.previewShown = clock.nsecsElapsed() / 1e9;
        measured.previewWait = probe.longestWaitNs() / 1e9;
        painted = true;
        preview.reject();
    };
    qApp->installEventFilter(&watcher);
    auto *print = dialog.findChild<QToolButton *>(QStringLiteral("btnPrintPreview"));
    clock.start();
    probe.reset();
    print->click();
    // The count and the first piece come off the window's thread; the preview runs
    // in a loop of its own until the watcher closes it.
    while (!painted && clock.nsecsElapsed() < qint64(120) * 1000000000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    qApp->removeEventFilter(&watcher);
    require(painted, "the print preview shows its first page", QStringLiteral("no preview within 120 s"));
    while (!print->isEnabled())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void measure(int rows, Measured &measured)
{
    const RightsGate rights;
    QElapsedTimer step;
    PostedEventProbe probe;
    step.start();
    UserActionLogDlg dialog(rights);
    dialog.setUserName(QStringLiteral("Installer"));
    measured.built = step.nsecsElapsed() / 1e9;
    step.restart();
    // The main window's first audit line, right after building the log.
    dialog.addRecord(QStringLiteral("Application"), QStringLiteral("Application start"));
    measured.firstRow = step.nsecsElapsed() / 1e9;
    settle(*dialog.log()->model());
    measured.builtWait = probe.longestWaitNs() / 1e9;

    probe.reset();
    step.restart();
    dialog.showLog();
    dialog.findChild<QTableView *>(QStringLiteral("tableLog"))->viewport()->repaint();
    measured.opened = step.nsecsElapsed() / 1e9;
    settle(*dialog.log()->model());
    measured.openedWait = probe.longestWaitNs() / 1e9;

    // Each row handed to the writer as an operator's action hands it: the window
    // goes on at once, and takes the commit's answer when it comes.
    probe.reset();
    for (int action = 0; action < 100; ++action) {
        step.restart();
        dialog.addRecord(QStringLiteral("Energizer"), QStringLiteral("Energizer %1 set to On").arg(action));
        QApplication::processEvents();
        measured.slowestRow = std::max(measured.slowestRow, step.nsecsElapsed() / 1e9);
        while (dialog.log()->pendingCount() > 0)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    measured.storedWait = probe.longestWaitNs() / 1e9;
    const int shown = dialog.log()->model()->rowCount();
    require(shown == rows + 101, "every row stored is shown", QStringLiteral("%1 rows of %2").arg(shown).arg(rows + 101));

    measureDrag(dialog, measured);
    measurePreview(dialog, measured);
}

int run(int rows)
{
    QTemporaryDir dir;
    require(rows >= 1, "the rows asked for", QString::number(rows));
    require(LoadedStation::openBuiltDatabase(dir), "the built database opens", QStringLiteral("see above"));
    const QString report = LoadedStation::builtFile(QStringLiteral("UserActionLogReport.xml"));
    require(!report.isEmpty() && QFile::copy(report, dir.filePath(QStringLiteral("UserActionLogReport.xml"))),
          "the report's template is beside the benchmark", report);
    fill(rows);
    QSqlQuery(QStringLiteral("PRAGMA synchronous = FULL"));

    Measured m;
    measure(rows, m);
    std::printf("user-action log of %d rows, built as after the login: %.3f s on the window's thread and %.3f s "
                "for its first audit row, longest posted-event wait until read and counted %.3f s (goal at most "
                "0.25 s)\n",
                rows, m.built, m.firstRow, m.builtWait);
    std::printf("opened: %.3f s on the window's thread, longest posted-event wait until read %.3f s (goal at most "
                "0.25 s)\n",
                m.opened, m.openedWait);
    const double slowestStored = std::max(m.slowestRow, m.storedWait);
    std::printf("one audit row stored and shown, the slowest of 100: %.4f s on the window's thread (goal at most "
                "0.01 s): %.4f s handing it over and showing it, longest posted-event wait until its commit was "
                "answered %.4f s\n",
                slowestStored, m.slowestRow, m.storedWait);
    const double drag = median(m.dragShown);
    std::printf("drag to the middle of %d rows by User: seconds until its rows show, median (goal at most 0.5): "
                "%.3f\n",
                rows, drag);
    std::printf("drag to the middle by User: longest posted-event wait (goal at most 0.1 s): %.3f\n", m.dragWait);
    std::printf("print preview by User: seconds until its first page is painted %.3f, longest posted-event wait "
                "(goal at most 0.1 s): %.3f\n",
                m.previewShown, m.previewWait);
    const double worst = std::max({std::max(m.built + m.firstRow, m.builtWait) / 0.25,
                                   std::max(m.opened, m.openedWait) / 0.25, slowestStored / 0.01, drag / 0.5,
                                   m.dragWait / 0.1, m.previewWait / 0.1});
    std::printf("worst window's-thread step of the user-action log as a share of its goal (goal at most 1): %.2f\n",
                worst);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    return runChecked([&] { return run(rows); });
}
