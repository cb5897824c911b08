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
// until its commit was answered. Last the headline: the worst of the three as a
// share of its goal.

#include "PostedEventProbe.h"
#include "StationFolder.h"

#include "base/admin/UserActionLog.h"
#include "base/alarmlog/AlarmLogModel.h"
#include "base/diagnostics/Clock.h"
#include "gui/logs/UserActionLogDlg.h"
#include "gui/session/RightsGate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

bool fill(int rows)
{
    QSqlQuery query;
    if (!query.exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO logUserAction (datetime, \"user\", subject, info) SELECT "
            "printf('%02d.%02d.%04d %02d:%02d:%02d ', 1 + i / 86400 % 28, 1 + i / 2419200 % 12, 2020 + i / 29030400, "
            "i / 3600 % 24, i / 60 % 60, i % 60), 'Operator' || (i % 5), 'Subject' || (i % 9), "
            "'Energizer ' || (i % 400) || ' switched on by the schedule' FROM n")
                        .arg(rows - 1))) {
        std::fprintf(stderr, "cannot fill the table: %s\n", qPrintable(query.lastError().text()));
        return false;
    }
    return true;
}

// Runs the event loop until the log has read and counted, as the window does
// meanwhile.
void settle(const AlarmLogModel &model)
{
    while (model.isReading() || model.isCounting() || model.isFetching())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    QTemporaryDir dir;
    if (rows < 1 || !LoadedStation::openBuiltDatabase(dir) || !fill(rows))
        return 1;
    QSqlQuery(QStringLiteral("PRAGMA synchronous = FULL"));

    const RightsGate rights;
    QElapsedTimer step;
    double built = 0, firstRow = 0, builtWait = 0, opened = 0, openedWait = 0, slowestRow = 0, storedWait = 0;
    int shown = 0;
    {
        PostedEventProbe probe;
        step.start();
        UserActionLogDlg dialog(rights);
        dialog.setUserName(QStringLiteral("Installer"));
        built = step.nsecsElapsed() / 1e9;
        step.restart();
        // The main window's first audit line, right after building the log.
        dialog.addRecord(QStringLiteral("Application"), QStringLiteral("Application start"));
        firstRow = step.nsecsElapsed() / 1e9;
        settle(*dialog.log()->model());
        builtWait = probe.longestWaitNs() / 1e9;

        probe.reset();
        step.restart();
        dialog.showLog();
        dialog.findChild<QTableView *>(QStringLiteral("tableLog"))->viewport()->repaint();
        opened = step.nsecsElapsed() / 1e9;
        settle(*dialog.log()->model());
        openedWait = probe.longestWaitNs() / 1e9;

        // Each row handed to the writer as an operator's action hands it: the window
        // goes on at once, and takes the commit's answer when it comes.
        probe.reset();
        for (int action = 0; action < 100; ++action) {
            step.restart();
            dialog.addRecord(QStringLiteral("Energizer"), QStringLiteral("Energizer %1 set to On").arg(action));
            QApplication::processEvents();
            slowestRow = std::max(slowestRow, step.nsecsElapsed() / 1e9);
            while (dialog.log()->pendingCount() > 0)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        storedWait = probe.longestWaitNs() / 1e9;
        shown = dialog.log()->model()->rowCount();
    }
    const bool ok = shown == rows + 101;
    std::printf("user-action log of %d rows, built as after the login: %.3f s on the window's thread and %.3f s "
                "for its first audit row, longest posted-event wait until read and counted %.3f s (goal at most "
                "0.25 s)\n",
                rows, built, firstRow, builtWait);
    std::printf("opened: %.3f s on the window's thread, longest posted-event wait until read %.3f s (goal at most "
                "0.25 s)\n",
                opened, openedWait);
    const double slowestStored = std::max(slowestRow, storedWait);
    std::printf("one audit row stored and shown, the slowest of 100: %.4f s on the window's thread (goal at most "
                "0.01 s): %.4f s handing it over and showing it, longest posted-event wait until its commit was "
                "answered %.4f s\n",
                slowestStored, slowestRow, storedWait);
    const double worst = std::max({std::max(built + firstRow, builtWait) / 0.25, std::max(opened, openedWait) / 0.25,
                                   slowestStored / 0.01});
    if (!ok)
        std::fprintf(stderr, "%d rows shown, %d expected\n", shown, rows + 101);
    std::printf("worst window's-thread step of the user-action log as a share of its goal (goal at most 1): %.2f\n",
                worst);
    return ok ? 0 : 1;
}
