// How much a burst of alarm events costs the station: bursts of 1,000 events through
// the alarm log panel as the control units deliver them (addRecord, one after the
// other in one turn of the event loop), stored in the application database with
// synchronous commits and shown in the panel's view, over a table that already holds
// a month of alarms. Timed from the first event to the view painted with the new
// rows. The headline is the share of one second that storing and showing 100 events
// cost (goal: at most 0.05).

#include "base/admin/AppDatabase.h"
#include "base/model/AlarmLogModel.h"
#include "base/services/Clock.h"
#include "gui/logs/AlarmLogWidget.h"

#include "StationFolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int burstSize = 1000;
constexpr int bursts = 10;
constexpr int rowsBefore = 30000; // a month of a busy installation

const char *const sites[] = {"North", "South gate", "Depot", "Substation 4"};
const char *const reasons[] = {"Fence1 Alarm", "Fence2 Alarm", "Comms Fail", "Gate Alarm", "Mains present"};
const char *const levels[] = {"OK", "Warning", "Critical", "Failure"};

bool prefill(const QDateTime &now)
{
    QSqlDatabase db = QSqlDatabase::database();
    db.transaction();
    QSqlQuery insert;
    insert.prepare(QStringLiteral("INSERT INTO logAlarm (datetime, site, source, reason, info) VALUES (?, ?, ?, ?, ?)"));
    for (int row = 0; row < rowsBefore; ++row) {
        const QDateTime at = now.addSecs(-qint64(rowsBefore - row) * 86);
        insert.addBindValue(at.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss ")));
        insert.addBindValue(QString::fromLatin1(sites[row % 4]));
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

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!LoadedStation::openBuiltDatabase(dir))
        return 1;
    QSqlQuery(QStringLiteral("PRAGMA synchronous = FULL"));
    const QDateTime now = QDateTime::currentDateTime();
    Clock::setSource([now] { return now; });
    if (!prefill(now))
        return 1;

    std::vector<double> seconds;
    int shown = 0;
    {
        AlarmLogWidget widget;
        widget.resize(1200, 400);
        widget.show();
        auto *view = widget.findChild<QTableView *>(QStringLiteral("tableLog"));
        QApplication::processEvents();

        for (int burst = 0; burst <= bursts; ++burst) {
            QElapsedTimer timer;
            timer.start();
            for (int event = 0; event < burstSize; ++event) {
                const int n = burst * burstSize + event;
                widget.addRecord(QString::fromLatin1(sites[n % 4]), QStringLiteral("Energ%1").arg(n % 32 + 1),
                                 QString::fromLatin1(reasons[n % 5]), QString::fromLatin1(levels[n % 4]));
            }
            // The end of the turn stores the burst; the view then paints it.
            QApplication::processEvents();
            view->viewport()->repaint();
            // The first burst warms the caches up.
            if (burst > 0)
                seconds.push_back(timer.nsecsElapsed() / 1e9);
        }
        shown = view->model()->rowCount();
    }
    QSqlQuery count(QStringLiteral("SELECT COUNT(*) FROM logAlarm"));
    const int stored = count.next() ? count.value(0).toInt() : -1;
    count.finish();
    AppDatabase::close();
    if (stored != rowsBefore + (bursts + 1) * burstSize) {
        std::fprintf(stderr, "%d rows stored, %d expected\n", stored, rowsBefore + (bursts + 1) * burstSize);
        return 1;
    }

    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    std::printf("%d bursts of %d alarm events over a table of %d rows (%d rows at the end, %d shown)\n", bursts,
                burstSize, rowsBefore, stored, shown);
    std::printf("burst stored and shown: median %.1f ms, slowest %.1f ms\n", median * 1e3, seconds.back() * 1e3);
    std::printf("share of one second per 100 events (goal at most 0.05): %.4f\n", median / burstSize * 100);
    return 0;
}
