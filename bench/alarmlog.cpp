// How the alarm log panel copes with its table. First, how much a burst of alarm
// events costs the station: bursts of 1,000 events through the panel as the control
// units deliver them (addRecord, one after the other in one turn of the event loop),
// stored in the application database with synchronous commits and shown in the
// panel's view, over a table that already holds a month of alarms; timed from the
// first event to the view painted with the new rows. Then, over a table of 1,000,000
// alarm rows: the first page of a date window that holds only the oldest tenth of
// them (goal at most 0.25 s), a header sort of the whole log by Site until its first
// page shows (goal at most 0.5 s), and printing 10,000 matching rows to PDF, in
// seconds per 100 rows as a multiple of a 100-row print (goal at most 1.5) and in
// peak memory above the panel (goal at most 100 MB). Over a window of about half
// the log (about 500,000 rows): End until the last rows show (goal at most 0.25 s),
// a sort by Info until its first page shows and End after it (once the window's
// rows are counted, off the window's thread) until its last page shows (goal at
// most 0.5 s each), the time until that count, and the cost of a page read from
// the row before it at the end of the window and as the 200th page, as multiples
// of the first page's (goal at most 2), in the time order and by Info. Sorted by
// Site over that window: a drag of the scroll bar to its middle and a click in the
// trough after it, each until the rows where it lands show (goal at most 0.5 s) and
// the longest wait of an event posted meanwhile (goal at most 0.1 s); and windows of
// one to twelve days (around the size where a text order turns from the window
// sorted to the order's own index, between five and six days here): the worst first
// page (goal at most 0.5 s) and the longest posted-event wait (goal at most 0.1 s).
// With the argument --drag-and-sizes, only the drag and the window sizes run, over
// a table kept under the build folder between runs. Over a database of ten million
// rows (made once by the database itself under the build folder, then kept): the
// longest posted-event wait while the count of a window of all of them arrives
// (goal at most 0.1 s), and the seconds until it is counted in time order and by
// Site (alone with the argument --ten-million-count). Burst lines
// follow: the share of one second that storing and showing 100 events cost (goal:
// at most 0.05). The headline, last, is the cost of a page at the end of the window as a
// multiple of the first page's, the worse of the two orders.

#include "base/alarmlog/AlarmLogModel.h"
#include "base/alarmlog/AlarmLogQuery.h"
#include "base/alarmlog/AlarmLogStore.h"
#include "base/database/AppDatabase.h"
#include "base/diagnostics/Clock.h"
#include "base/model/ViewportModel.h"
#include "gui/logs/AlarmLogWidget.h"
#include "gui/platform/report/ReportPreview.h"

#include "Check.h"
#include "KeptAlarmRows.h"
#include "PostedEventProbe.h"
#include "ProcStatus.h"
#include "StationFolder.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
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
    insert.prepare(AlarmLogStore::shape().insertStatement());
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

constexpr int bigTable = 1000000;
constexpr int days = 100;
constexpr int firstDayRows = 100;  // the oldest day, for the short print
constexpr int secondDayRows = 10000; // the next day, for the long print
constexpr int runs = 5;

// A hundred days of alarms in one transaction, the last day today: 100 on the
// oldest day, 10,000 on the next one and about 10,100 on each later day.
bool fillBigTable(const QDate &today)
{
    QSqlDatabase db = QSqlDatabase::database();
    db.transaction();
    QSqlQuery insert;
    insert.prepare(AlarmLogStore::shape().insertStatement());
    const QDate first = today.addDays(-(days - 1));
    constexpr int laterRows = bigTable - firstDayRows - secondDayRows;
    for (int row = 0; row < bigTable; ++row) {
        // The day of the row and its place in that day, from 0 to 1.
        int day = 0;
        double place = 0;
        if (row < firstDayRows) {
            place = double(row) / firstDayRows;
        } else if (row < firstDayRows + secondDayRows) {
            day = 1;
            place = double(row - firstDayRows) / secondDayRows;
        } else {
            const double later = double(row - firstDayRows - secondDayRows) / laterRows * (days - 2);
            day = 2 + int(later);
            place = later - int(later);
        }
        const QDateTime at(first.addDays(day), QTime(0, 0).addSecs(int(place * 86400)));
        insert.addBindValue(at.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss ")));
        insert.addBindValue(QString::fromLatin1(sites[(row * 7) % 4]) + QString::number(row % 97));
        insert.addBindValue(QStringLiteral("Energ%1").arg(row % 32 + 1));
        // Every tenth row switches a zone, which stores no info.
        const bool zone = row % 10 == 7;
        insert.addBindValue(zone ? QStringLiteral("Zone On") : QString::fromLatin1(reasons[row % 5]));
        insert.addBindValue(zone ? QVariant(QVariant::String) : QVariant(QString::fromLatin1(levels[row % 4])));
        if (!insert.exec()) {
            std::fprintf(stderr, "cannot fill the table: %s\n", qPrintable(insert.lastError().text()));
            return false;
        }
    }
    return db.commit();
}

// Rows of the days from `from` to `to`, counted by a plain scan of the table.
int rowsOfDays(const QDate &from, const QDate &to)
{
    QSqlQuery count;
    count.prepare(QStringLiteral("SELECT count(*) FROM logAlarm WHERE substr(datetime, 7, 4) || substr(datetime, 4, 2) "
                                 "|| substr(datetime, 1, 2) BETWEEN ? AND ?"));
    count.addBindValue(from.toString(QStringLiteral("yyyyMMdd")));
    count.addBindValue(to.toString(QStringLiteral("yyyyMMdd")));
    return count.exec() && count.next() ? count.value(0).toInt() : -1;
}

double seconds(const std::function<void()> &operation)
{
    QElapsedTimer timer;
    timer.start();
    operation();
    return timer.nsecsElapsed() / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The panel over the big table, driven as the operator drives it.
class BigLog
{
public:
    BigLog()
    {
        m_widget.resize(1200, 400);
        m_widget.show();
        m_view = m_widget.findChild<QTableView *>(QStringLiteral("tableLog"));
        m_bar = m_widget.findChild<QScrollBar *>(QStringLiteral("scrollLog"));
        m_viewport = qobject_cast<const ViewportModel *>(m_view->model());
        m_from = m_widget.findChild<QDateEdit *>(QStringLiteral("dtpFrom"));
        m_to = m_widget.findChild<QDateEdit *>(QStringLiteral("dtpTo"));
        m_model = m_widget.tableModel();
        firstPageShown();
        counted();
    }

    // A window chosen: shown once its first page is, and counted.
    void showDays(const QDate &from, const QDate &to)
    {
        m_from->setDate(from);
        m_to->setDate(to);
        firstPageShown();
        counted();
    }
    // Each of these returns when the first page shows; the count may come later.
    void setLastDay(const QDate &to)
    {
        m_to->setDate(to);
        firstPageShown();
    }
    void sortBy(int column)
    {
        sortBy(column, Qt::AscendingOrder);
    }
    void sortBy(int column, Qt::SortOrder order)
    {
        m_view->sortByColumn(column, order);
        firstPageShown();
    }
    // Until the window's rows are counted (the first page shown first).
    void counted()
    {
        while (m_model->isCounting())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        painted();
    }
    // A key pressed in the table, as the operator presses it, until the rows where
    // it lands show: their pages are read off the window's thread, and the rows it
    // leaves are shown meanwhile.
    void press(Qt::Key key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(m_view, &event);
        painted();
        untilLanded();
    }
    // Moves the scroll bar as `move` does and waits until the rows where it lands
    // show: seconds, and the longest wait of an event posted meanwhile.
    QPair<double, double> landed(const std::function<void(QScrollBar &)> &move)
    {
        QScrollBar &bar = *m_bar;
        PostedEventProbe probe;
        QElapsedTimer timer;
        timer.start();
        move(bar);
        painted();
        untilLanded();
        return {timer.nsecsElapsed() / 1e9, probe.longestWaitNs() / 1e9};
    }
    // Sorts by `column` and waits for the first page: seconds, and the longest wait
    // of an event posted meanwhile.
    QPair<double, double> sortedFirstPage(int column)
    {
        PostedEventProbe probe;
        QElapsedTimer timer;
        timer.start();
        sortBy(column);
        return {timer.nsecsElapsed() / 1e9, probe.longestWaitNs() / 1e9};
    }
    // The row shown last, which End must make the window's last one.
    int lastShown() const { return m_viewport->top() + m_view->rowAt(m_view->viewport()->height() - 1); }
    // The window's rows, which the panel's scroll bar spans (the table holds those in view).
    int shownRows() const { return m_model->rowCount(); }
    QString firstShown(int column) const { return m_model->index(0, column).data().toString(); }

    // Prints what the panel shows into `pdf`; the number of pages, -1 on failure.
    int print(const QString &pdf)
    {
        ReportPreview::Script script(pdf);
        m_widget.findChild<QToolButton *>(QStringLiteral("btnPrintPreview"))->click();
        while (script.shown().isEmpty())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return script.shown().first().pages;
    }

private:
    // Until the rows where a move landed show, not those it left, shown meanwhile.
    void untilLanded()
    {
        const auto shown = [this] {
            const QAbstractItemModel *shownRows = m_view->model();
            const int top = m_view->rowAt(0);
            const int bottom = m_view->rowAt(m_view->viewport()->height() - 1);
            return m_viewport->top() == m_viewport->wantedTop() && shownRows->index(top, 0).data().isValid()
                   && shownRows->index(bottom, 0).data().isValid();
        };
        while (!shown()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            painted();
        }
    }
    void firstPageShown()
    {
        while (m_model->isReading())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        painted();
    }
    void painted()
    {
        QApplication::processEvents();
        m_view->viewport()->repaint();
    }

    AlarmLogWidget m_widget;
    QTableView *m_view = nullptr;
    QScrollBar *m_bar = nullptr;
    const ViewportModel *m_viewport = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    AlarmLogModel *m_model = nullptr;
};

// The cost of a page of `query`: the first one, the one read from the row a page
// before the end, and the 200th, read from the last row of the 199th (medians).
struct PageCosts
{
    double first = 0;
    double atEnd = 0;
    double twoHundredth = 0;
};

PageCosts pageCosts(const AlarmLogQuery &query, const char *name)
{
    constexpr int pageRows = AlarmLogStore::pageRows;
    const auto checkPage = [name](const QVector<AlarmLogRow> &page, int rows, const char *which) {
        require(page.size() == rows, which, QStringLiteral("%1 rows %2").arg(page.size()).arg(QLatin1String(name)));
    };
    const QVector<AlarmLogRow> nearEnd = query.rowsFromEnd(pageRows, 1);
    checkPage(nearEnd, 1, "the row a page before the end is read");
    QVector<AlarmLogRow> page = query.rows(nullptr, pageRows);
    for (int number = 2; number < 200 && !page.isEmpty(); ++number)
        page = query.rows(&page.last(), pageRows);
    checkPage(page, pageRows, "the 199th page is whole");
    const AlarmLogRow before200 = page.last();
    std::vector<double> first, atEnd, later;
    for (int run = 0; run < 2 * runs; ++run) {
        first.push_back(seconds([&] { page = query.rows(nullptr, pageRows); }));
        checkPage(page, pageRows, "the first page is whole");
        atEnd.push_back(seconds([&] { page = query.rows(&nearEnd.first(), pageRows); }));
        checkPage(page, pageRows, "the page at the end is whole");
        later.push_back(seconds([&] { page = query.rows(&before200, pageRows); }));
        checkPage(page, pageRows, "the 200th page is whole");
    }
    return {median(first), median(atEnd), median(later)};
}

// Sorted by Site over the window of about half the log (from `from`; read again
// each run, so that nothing of it is in memory and its anchors are not noted yet):
// a drag to its middle right after the count, then a click in the trough below the
// handle.
void measureDrag(BigLog &log, const QDate &first, const QDate &from, const QDate &today)
{
    log.showDays(from, today);
    const int rows = log.shownRows();
    // Sorted by Site: a drag to the middle, then a click in the trough below the handle.
    std::vector<double> dragShown, dragWait, troughShown, troughWait;
    for (int run = 0; run < runs; ++run) {
        log.showDays(first, today);
        log.showDays(from, today);
        log.sortBy(AlarmLogModel::SiteColumn);
        log.counted();
        const auto [dragSeconds, dragLongest] = log.landed([rows](QScrollBar &bar) {
            bar.setSliderDown(true);
            bar.setSliderPosition(rows / 2);
            bar.setSliderDown(false);
        });
        dragShown.push_back(dragSeconds);
        dragWait.push_back(dragLongest);
        const auto [troughSeconds, troughLongest] =
            log.landed([](QScrollBar &bar) { bar.triggerAction(QAbstractSlider::SliderPageStepAdd); });
        troughShown.push_back(troughSeconds);
        troughWait.push_back(troughLongest);
    }
    log.sortBy(0);
    log.counted();
    std::printf("drag to the middle of %d rows by Site: longest posted-event wait (goal at most 0.1 s): %.3f\n", rows,
                *std::max_element(dragWait.begin(), dragWait.end()));
    std::printf("drag to the middle of %d rows by Site: seconds until its rows show (goal at most 0.5): %.3f\n", rows,
                median(dragShown));
    std::printf("trough click by Site: longest posted-event wait (goal at most 0.1 s): %.3f\n",
                *std::max_element(troughWait.begin(), troughWait.end()));
    std::printf("trough click by Site: seconds until its rows show (goal at most 0.5): %.3f\n", median(troughShown));
}

// A window of about half the log through the panel (End, a sort by Info and End
// after it) and through its query (a page at the top, at the end, the 200th).
// Returns the worse ratio of a page at the end to the first page.
double measureHalfWindow(BigLog &log, const QDate &first, const QDate &today)
{
    const auto checkTheEnd = [&log](const char *name) {
        require(log.lastShown() == log.shownRows() - 1, name,
              QStringLiteral("row %1 of %2 shown last").arg(log.lastShown() + 1).arg(log.shownRows()));
    };
    const QDate from = today.addDays(-49);
    std::vector<double> end, infoFirst, infoCounted, infoEnd;
    for (int run = 0; run < runs; ++run) {
        log.showDays(first, today);
        log.showDays(from, today); // read again: nothing of the window in memory
        end.push_back(seconds([&] { log.press(Qt::Key_End); }));
        checkTheEnd("End over the window just shown shows its last row");
        log.sortBy(0);
        log.counted();
        QElapsedTimer sorted;
        sorted.start();
        log.sortBy(AlarmLogModel::InfoColumn, Qt::AscendingOrder);
        infoFirst.push_back(sorted.nsecsElapsed() / 1e9);
        require(log.firstShown(AlarmLogModel::InfoColumn).isEmpty(), "a row without info sorts first by Info",
              QStringLiteral("\"%1\" first").arg(log.firstShown(AlarmLogModel::InfoColumn)));
        log.counted();
        infoCounted.push_back(sorted.nsecsElapsed() / 1e9);
        infoEnd.push_back(seconds([&] { log.press(Qt::Key_End); }));
        checkTheEnd("End after the sort by Info shows the window's last row");
        log.sortBy(0);
        log.counted();
    }
    const int rows = log.shownRows();
    std::printf("window of %d rows: End until its last rows show: median %.3f s\n", rows, median(end));
    std::printf("window of %d rows by Info: first page %.3f s, counted %.3f s after the click, End after the "
                "count %.3f s (medians)\n",
                rows, median(infoFirst), median(infoCounted), median(infoEnd));

    const AlarmLogFilter filter{from, today};
    double worst = 0;
    const QList<QPair<const char *, AlarmLogOrder>> orders{
        {"newest first", AlarmLogOrder()}, {"by Info", AlarmLogOrder{AlarmLogModel::InfoColumn, Qt::AscendingOrder}}};
    for (const auto &[name, order] : orders) {
        const AlarmLogQuery query(filter, order);
        const PageCosts costs = pageCosts(query, name);
        const double atEnd = costs.atEnd / costs.first;
        std::printf("page of %d rows %s: first %.2f ms, at the end %.2f ms (x%.2f), 200th %.2f ms (x%.2f)\n",
                    AlarmLogStore::pageRows, name, costs.first * 1e3, costs.atEnd * 1e3, atEnd,
                    costs.twoHundredth * 1e3, costs.twoHundredth / costs.first);
        worst = std::max({worst, atEnd, costs.twoHundredth / costs.first});
    }
    std::printf("End over the window, seconds (goal at most 0.25): %.3f\n", median(end));
    std::printf("sort by Info until the first page, seconds (goal at most 0.5): %.3f\n", median(infoFirst));
    std::printf("End after the sort by Info until the last page, seconds (goal at most 0.5): %.3f\n",
                median(infoEnd));
    std::printf("sort by Info until the scroll bar spans the window (counted off the window's thread), "
                "seconds: %.3f\n",
                median(infoCounted));
    return worst;
}

// Windows of one to twelve days before today (about 10,000 rows a day, across the
// size where a text order turns from the window sorted to the order's own index),
// sorted by Site: the worst first page and the longest posted-event wait.
void measureWindowSizes(BigLog &log, const QDate &today)
{
    double worstPage = 0;
    double worstWait = 0;
    int worstRows = 0;
    for (int days = 1; days <= 12; ++days) {
        log.showDays(today.addDays(-(days - 1)), today);
        std::vector<double> pages;
        double longest = 0;
        for (int run = 0; run < runs; ++run) {
            log.sortBy(0);
            log.counted();
            const auto [seconds, wait] = log.sortedFirstPage(AlarmLogModel::SiteColumn);
            pages.push_back(seconds);
            longest = std::max(longest, wait);
            log.counted();
        }
        std::printf("window of %d days (%d rows) by Site: first page median %.3f s, longest posted-event wait "
                    "%.3f s\n",
                    days, log.shownRows(), median(pages), longest);
        if (median(pages) > worstPage) {
            worstPage = median(pages);
            worstRows = log.shownRows();
        }
        worstWait = std::max(worstWait, longest);
    }
    log.sortBy(0);
    log.counted();
    std::printf("worst window size by Site (%d rows): first page seconds (goal at most 0.5): %.3f\n", worstRows,
                worstPage);
    std::printf("windows around the index switch by Site: longest posted-event wait (goal at most 0.1 s): %.3f\n",
                worstWait);
}

// The big table of `today` in the database open in `dir`: filled once and kept
// under the build folder (bench-alarmlog-1m/), then copied from there, so that a
// focused run does not wait for a million inserts. False on failure.
bool keptBigTable(const QTemporaryDir &dir, const QDate &today)
{
    const QString folder =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bench-alarmlog-1m"));
    const QString kept = QDir(folder).filePath(today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".db"));
    const QString database = dir.filePath(QStringLiteral("velkor.db"));
    if (!QFileInfo::exists(kept)) {
        if (!fillBigTable(today))
            return false;
        QSqlQuery(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        QDir(folder).removeRecursively(); // a table of another day
        QDir().mkpath(folder);
        return QFile::copy(database, kept);
    }
    AppDatabase::close();
    QFile::remove(database);
    if (!QFile::copy(kept, database))
        return false;
    QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    return AppDatabase::open(database).isEmpty();
}

// The rows of the big table: the window, the sort and the print; `headline` gets
// the half window's page ratio. Only the drag and the window sizes when `focused`.
// False on failure.
bool measureBigTable(const QDate &today, bool focused, double &headline)
{
    QTemporaryDir dir;
    if (!LoadedStation::openBuiltDatabase(dir))
        return false;
    const QString reportTemplate = LoadedStation::builtFile(QStringLiteral("AlarmLogReport.xml"));
    if (reportTemplate.isEmpty() || !QFile::copy(reportTemplate, dir.filePath(QStringLiteral("AlarmLogReport.xml")))) {
        std::fprintf(stderr, "cannot find AlarmLogReport.xml beside the benchmark\n");
        return false;
    }
    if (!(focused ? keptBigTable(dir, today) : fillBigTable(today)))
        return false;
    const QDate first = today.addDays(-(days - 1));
    if (focused) {
        BigLog log;
        measureWindowSizes(log, today);
        measureDrag(log, first, today.addDays(-49), today);
    } else {
        BigLog log;
        const QDate tenthEnd = first.addDays(days / 10);
        std::vector<double> window;
        std::vector<double> sort;
        for (int run = 0; run < runs; ++run) {
            log.showDays(first, today);
            window.push_back(seconds([&] { log.setLastDay(tenthEnd); }));
            require(log.firstShown(1).startsWith(tenthEnd.toString(QStringLiteral("dd.MM.yyyy"))),
                  "the window of the oldest tenth shows its last day first",
                  QStringLiteral("\"%1\" first").arg(log.firstShown(1)));
            log.counted();
        }
        log.showDays(first, today);
        for (int run = 0; run < runs; ++run) {
            log.sortBy(0);
            log.counted();
            sort.push_back(seconds([&] { log.sortBy(2); }));
            require(log.firstShown(2) == QStringLiteral("Depot0"), "the log sorted by Site shows Depot0 first",
                  QStringLiteral("\"%1\" first").arg(log.firstShown(2)));
            log.counted();
        }
        log.sortBy(0);
        log.counted();
        measureWindowSizes(log, today);
        measureDrag(log, first, today.addDays(-49), today);
        headline = measureHalfWindow(log, first, today);
        std::printf("first page of a window of %d of %d rows (the oldest): median %.3f s\n",
                    rowsOfDays(first, tenthEnd), bigTable, median(window));
        std::printf("sort of the whole log by Site until its first page shows: median %.3f s\n", median(sort));

        const QString pdf = dir.filePath(QStringLiteral("alarms.pdf"));
        log.showDays(first, first); // the 100 rows of the oldest day
        log.print(pdf);             // warm up: fonts, glyph caches
        std::vector<double> small;
        for (int run = 0; run < runs; ++run) {
            int pages = 0;
            small.push_back(seconds([&] { pages = log.print(pdf); }));
            require(pages > 0, "the print of the oldest day's rows", QStringLiteral("%1 pages").arg(pages));
        }
        log.showDays(first.addDays(1), first.addDays(1)); // 10,000 rows
        malloc_trim(0);
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5"); // resets the peak to the current size
        clear.close();
        const qint64 before = statusKb("VmRSS:");
        int pages = 0;
        const double large = seconds([&] { pages = log.print(pdf); });
        const double growth = (statusKb("VmHWM:") - before) / 1024.0;
        require(pages > 0, "the print of the second day's rows", QStringLiteral("%1 pages").arg(pages));
        const double ratio = (large / (secondDayRows / 100)) / median(small);
        std::printf("print of %d rows: %.2f s on %d pages; print of %d rows: median %.3f s\n", secondDayRows, large,
                    pages, firstDayRows, median(small));
        std::printf("peak memory of the %d-row print above the panel (goal at most 100 MB): %.1f MB\n", secondDayRows,
                    growth);
        std::printf("seconds per 100 rows printed as a multiple of a 100-row print (goal at most 1.5): %.2f\n", ratio);
        std::printf("sort of the whole log by Site, seconds (goal at most 0.5): %.3f\n", median(sort));
        std::printf("first page of a window of the oldest tenth, seconds (goal at most 0.25): %.3f\n", median(window));
    }
    AppDatabase::close();
    return true;
}

constexpr qint64 tenMillion = 10'000'000;
const QDate tenMillionFirst(2026, 2, 1);
const QDate tenMillionLast(2026, 3, 2);

// A database of ten million alarm rows over the thirty days from tenMillionFirst,
// with its indexes, kept under the build folder (bench-alarmlog-10m/), as nothing
// here changes it. Empty on failure.
QString tenMillionDatabase()
{
    return KeptAlarmRows::database(QStringLiteral("bench-alarmlog-10m"), tenMillion,
                                   QDateTime(tenMillionFirst, QTime(0, 0)), 2592000);
}

// The count of a window of ten million rows arriving in the panel, in time order
// and by Site: the longest wait of an event posted from its first page shown until
// it is counted, and the median seconds from the window (or the sort) asked for to
// its count.
struct TenMillionCount
{
    double longestWait = 0;
    double timeOrderSeconds = 0;
    double siteOrderSeconds = 0;
};

TenMillionCount tenMillionCount()
{
    const QString database = tenMillionDatabase();
    require(!database.isEmpty(), "the database of ten million rows is made", QStringLiteral("no database"));
    const QString refused = AppDatabase::open(database);
    require(refused.isEmpty(), "the database of ten million rows opens", refused);
    const auto checkCounted = [](const BigLog &log, const char *name) {
        require(log.shownRows() == tenMillion, name, QStringLiteral("%1 rows counted").arg(log.shownRows()));
    };
    double longest = 0;
    std::vector<double> byTime, bySite;
    {
        BigLog log;
        log.showDays(tenMillionFirst, tenMillionFirst);
        for (int run = 0; run < 3; ++run) {
            log.setLastDay(tenMillionFirst.addDays(run % 2));
            log.counted();
            QElapsedTimer timer;
            timer.start();
            log.setLastDay(tenMillionLast);
            PostedEventProbe probe;
            log.counted();
            byTime.push_back(timer.nsecsElapsed() / 1e9);
            longest = std::max(longest, probe.longestWaitNs() / 1e9);
            checkCounted(log, "the window of ten million rows is counted in time order");
            timer.restart();
            log.sortBy(AlarmLogModel::SiteColumn);
            log.counted();
            bySite.push_back(timer.nsecsElapsed() / 1e9);
            checkCounted(log, "the window of ten million rows is counted by Site");
            log.sortBy(0);
        }
    }
    AppDatabase::close();
    return {longest, median(byTime), median(bySite)};
}

// The count of ten million rows arriving, printed.
void printTenMillionCount()
{
    const TenMillionCount count = tenMillionCount();
    std::printf("count of a window of %lld rows by Site: median seconds (was about 42 s): %.1f\n",
                tenMillion, count.siteOrderSeconds);
    std::printf("count of a window of %lld rows in time order: median seconds (about 20 s at 0803b10): %.1f\n",
                tenMillion, count.timeOrderSeconds);
    std::printf("count of a window of %lld rows arriving: longest posted-event wait (goal at most 0.1 s): %.3f\n",
                tenMillion, count.longestWait);
}

} // namespace

// The whole benchmark, or the part its arguments name.
static int run(QApplication &app)
{
    // Only the drag and the window sizes, over a table kept between runs; or only
    // the count of ten million rows.
    if (app.arguments().contains(QStringLiteral("--ten-million-count"))) {
        QTemporaryDir dir;
        AppPaths::setAppDir(dir.path());
        printTenMillionCount();
        return 0;
    }
    if (app.arguments().contains(QStringLiteral("--drag-and-sizes"))) {
        Clock::setSource([now = QDateTime::currentDateTime()] { return now; });
        double unused = 0;
        return measureBigTable(QDate::currentDate(), true, unused) ? 0 : 1;
    }
    QTemporaryDir dir;
    if (!LoadedStation::openBuiltDatabase(dir))
        return 1;
    QSqlQuery(QStringLiteral("PRAGMA synchronous = FULL"));
    const QDateTime now = QDateTime::currentDateTime();
    Clock::setSource([now] { return now; });
    if (!prefill(now))
        return 1;

    std::vector<double> burstSeconds;
    int shown = 0;
    {
        AlarmLogWidget widget;
        widget.resize(1200, 400);
        widget.show();
        auto *view = widget.findChild<QTableView *>(QStringLiteral("tableLog"));
        while (widget.tableModel()->isReading() || widget.tableModel()->isCounting())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);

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
                burstSeconds.push_back(timer.nsecsElapsed() / 1e9);
        }
        shown = widget.tableModel()->rowCount();
    }
    QSqlQuery count(QStringLiteral("SELECT COUNT(*) FROM logAlarm"));
    const int stored = count.next() ? count.value(0).toInt() : -1;
    count.finish();
    AppDatabase::close();
    require(stored == rowsBefore + (bursts + 1) * burstSize, "every event of the bursts is stored",
          QStringLiteral("%1 rows stored of %2").arg(stored).arg(rowsBefore + (bursts + 1) * burstSize));

    double pageRatio = 0;
    if (!measureBigTable(now.date(), false, pageRatio))
        return 1;
    printTenMillionCount();

    std::sort(burstSeconds.begin(), burstSeconds.end());
    const double burstMedian = burstSeconds[burstSeconds.size() / 2];
    std::printf("%d bursts of %d alarm events over a table of %d rows (%d rows at the end, %d shown)\n", bursts,
                burstSize, rowsBefore, stored, shown);
    std::printf("burst stored and shown: median %.1f ms, slowest %.1f ms\n", burstMedian * 1e3,
                burstSeconds.back() * 1e3);
    std::printf("share of one second per 100 events (goal at most 0.05): %.4f\n", burstMedian / burstSize * 100);
    std::printf("a page at the end of a window of half the log (and the 200th) as a multiple of its first page, "
                "the worse order (goal at most 2): %.2f\n",
                pageRatio);
    return 0;
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return runChecked([&] { return run(app); });
}
