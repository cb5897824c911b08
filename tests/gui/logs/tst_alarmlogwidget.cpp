#include "ControllerSimulator.h"
#include "PdfTools.h"
#include "TestSupport.h"
#include "UnitSite.h"
#include "WaitLimits.h"
#include "base/alarmlog/AlarmLogModel.h"
#include "base/alarmlog/AlarmLogStore.h"
#include "base/alarmlog/StoredAlarmRows.h"
#include "base/comms/ControlUnitTWNC.h"
#include "base/comms/ControlUnitTWS.h"
#include "base/database/AppDatabase.h"
#include "base/database/ConnectionThread.h"
#include "base/database/DatabaseFileWatch.h"
#include "base/database/DatabaseRescue.h"
#include "base/diagnostics/Clock.h"
#include "base/logtables/LogRetention.h"
#include "base/logtables/PendingRows.h"
#include "base/model/Node.h"
#include "base/model/StationAlarmRow.h"
#include "base/model/ViewportModel.h"
#include "gui/logs/AlarmLogWidget.h"
#include "gui/platform/report/ReportPreview.h"

#include <QAbstractItemModelTester>
#include <QDateEdit>
#include <QDomDocument>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QToolButton>
#include "gui/stationwindows/Prompt.h"

#include <QtTest>

#include <array>
#include <memory>

#include <sqlite3.h>

namespace {

using Rows = QList<QStringList>;
const auto reporting = QAbstractItemModelTester::FailureReportingMode::QtTest;
const QString otherConnection = QStringLiteral("other");

// The station's clock, set by the test.
QDateTime g_now;

bool exec(QSqlQuery &query, const QString &statement)
{
    if (query.exec(statement))
        return true;
    qWarning().noquote() << query.lastError().text() << statement;
    return false;
}

// Rows written before the panel starts, as another run of the station left them.
void storeRows(const Rows &rows)
{
    QSqlDatabase db = QSqlDatabase::database();
    db.transaction();
    QSqlQuery query;
    query.prepare(QStringLiteral("INSERT INTO logAlarm (datetime, site, source, reason, info) VALUES (?, ?, ?, ?, ?)"));
    for (const QStringList &row : rows) {
        for (const QString &value : row)
            query.addBindValue(value);
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    }
    db.commit();
}

// The table as stored, oldest first, without the key.
Rows storedRows()
{
    Rows rows;
    QSqlQuery query;
    if (!exec(query, QStringLiteral("SELECT datetime, site, source, reason, info FROM logAlarm ORDER BY \"key\"")))
        return rows;
    while (query.next()) {
        QStringList row;
        for (int column = 0; column < 5; ++column)
            row << query.value(column).toString();
        rows << row;
    }
    return rows;
}

// The text at a row of the alarm log model once its page is read: the reader's
// thread reads it after the view first asks for it.
QString readAt(const QAbstractItemModel &model, int row, int column)
{
    const auto read = [&] { return model.index(row, AlarmLogModel::KeyColumn).data().isValid(); };
    // Empty when the page never came, which the comparison that follows reports.
    if (!read() && !QTest::qWaitFor(read, WaitLimit::databaseReadMs))
        return QString();
    return model.index(row, column).data().toString();
}

// The table shows the rows in view of the panel's model, through a viewport.
const ViewportModel &viewportOf(const QTableView &view)
{
    return *qobject_cast<const ViewportModel *>(view.model());
}

// Every row of the panel's model, which the table's scroll bar spans.
const QAbstractItemModel &allRows(const QTableView &view)
{
    return *viewportOf(view).sourceModel();
}

// The panel's row shown at height `y` of the table, -1 for none.
int rowAtHeight(const QTableView &view, int y)
{
    const int row = view.rowAt(y);
    return row < 0 ? -1 : viewportOf(view).top() + row;
}

int topRow(const QTableView &view)
{
    return rowAtHeight(view, 0);
}

int bottomRow(const QTableView &view)
{
    return rowAtHeight(view, view.viewport()->height() - 1);
}

// The panel's row of the table's current cell, -1 for none shown.
int cursorRow(const QTableView &view)
{
    const QModelIndex current = view.currentIndex();
    return current.isValid() ? viewportOf(view).top() + current.row() : -1;
}

// The panel's rows, top first, whether scrolled into view or not: the columns the
// view shows.
Rows shownRows(const QTableView &view)
{
    Rows rows;
    const QAbstractItemModel *model = &allRows(view);
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList texts;
        for (int column = 0; column < model->columnCount(); ++column) {
            if (!view.isColumnHidden(column))
                texts << readAt(*model, row, column);
        }
        rows << texts;
    }
    return rows;
}

// A log of 1,500 rows (more than a page) over three and a half months, written out of time
// order: every level, link losses and returns (their info the system's error
// text), switching and scheduled commands (some without info, stored as NULL),
// texts that differ only in case, rows of the same second, and stamps that read as
// no date. Each row's source holds
// its number, "src0042", to find it on paper.
Rows mixedLog()
{
    const QStringList sites{"North", "South gate", "Depot", QString::fromUtf8("S\u00fcd"), "north"};
    const QStringList reasons{"Fence1 Alarm", "Link lost", "Link not established", "Link restored", "Zone On",
                              "Zone Off",     "Fence2",    "online",              "Gate"};
    const QStringList infos{"OK",       "Warning",     "Critical", "Connection refused", "change sensor status to Ready",
                            "MainsFail", "ok",         "nothing",  "Status is OK",       "critical",
                            "Alarm"};
    const QDate first(2023, 11, 15);
    Rows rows;
    for (int i = 0; i < 1500; ++i) {
        const QString number = QStringLiteral("src%1").arg(i, 4, 10, QLatin1Char('0'));
        // Every fifth row at noon: rows of the same second, ordered by key.
        const QTime time = QTime(0, 0).addSecs(i % 5 == 0 ? 43200 : (i * 7919) % 86400);
        QString stamp = QDateTime(first.addDays((i * 37) % 110), time).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss "));
        if (i % 401 == 0)
            stamp = QStringLiteral("not a time");
        else if (i % 409 == 0)
            stamp = QStringLiteral("30.02.2024 10:00:00 ");
        // Zone on/off rows store no info at all, every other one.
        const QString &reason = reasons.at(i % reasons.size());
        const bool noInfo = reason.startsWith("Zone") && i % 2 == 0;
        rows << QStringList{stamp, sites.at((i * 3) % sites.size()),
                            i % 53 == 0 ? QStringLiteral("Timer ") + number : number, reason,
                            noInfo ? QString() : infos.at((i * 5) % infos.size())};
    }
    return rows;
}

// The sources of the rows of `mixedLog` the panel's rules pass, in its order, by a
// plain query of the table.
QStringList expectedSources(const QDate &from, const QDate &to, const QString &levels, int column,
                            Qt::SortOrder order)
{
    const QString day = QStringLiteral("(substr(datetime, 7, 4) || '-' || substr(datetime, 4, 2) || '-' || "
                                       "substr(datetime, 1, 2))");
    QStringList passes{"instr(source, 'Timer')", "instr(reason, 'On')", "instr(reason, 'Off')",
                       "reason IN ('Link lost', 'Link not established', 'Link restored')"};
    for (const char *word : {"sensor", "Fail", "Ready", "Alarm", "Maintenance", "Inactive"})
        passes << QStringLiteral("instr(info, '%1')").arg(QLatin1String(word));
    const QList<QPair<char, const char *>> toggles{{'O', "OK"}, {'W', "Warning"}, {'C', "Critical"}};
    for (const auto &[letter, word] : toggles) {
        if (levels.contains(QLatin1Char(letter)))
            passes << QStringLiteral("instr(info, '%1')").arg(QLatin1String(word));
    }
    const QString direction = order == Qt::AscendingOrder ? "ASC" : "DESC";
    // A missing text sorts as an empty one.
    const QStringList columns{"", "substr(datetime, 7, 4) || substr(datetime, 4, 2) || substr(datetime, 1, 2) || "
                                  "substr(datetime, 12, 8)",
                              "coalesce(site, '')", "coalesce(source, '')", "coalesce(reason, '')",
                              "coalesce(info, '')"};
    // The hidden key column, the default, orders by time as Date/Time does.
    const QString orderBy = QStringLiteral("%1 %2, \"key\" %2").arg(columns.at(qMax(column, 1)), direction);
    QSqlQuery query;
    query.prepare(QStringLiteral("SELECT source FROM logAlarm WHERE datetime GLOB '[0-9][0-9].[0-9][0-9].[0-9][0-9][0-9][0-9] "
                                 "[0-9][0-9]:[0-9][0-9]:[0-9][0-9] ' AND date(julianday(%1)) IS %1 AND %1 BETWEEN ? AND ? AND (%2) "
                                 "ORDER BY %3")
                      .arg(day, passes.join(QStringLiteral(" OR ")), orderBy));
    query.addBindValue(from.toString(QStringLiteral("yyyy-MM-dd")));
    query.addBindValue(to.toString(QStringLiteral("yyyy-MM-dd")));
    QStringList sources;
    if (!query.exec())
        qWarning().noquote() << query.lastError().text();
    while (query.next())
        sources << query.value(0).toString();
    return sources;
}

// Whether the panel's last reading (first page and count) is in: it runs off the
// window's thread.
bool readingDone(const AlarmLogWidget &widget)
{
    const AlarmLogModel *model = widget.tableModel();
    return !model->isReading() && !model->isCounting();
}

// The row numbers ("src0042") in the sources, in their order.
QStringList rowNumbers(const QString &text)
{
    QStringList numbers;
    QRegularExpressionMatchIterator found = QRegularExpression(QStringLiteral("src\\d{4}")).globalMatch(text);
    while (found.hasNext())
        numbers << found.next().captured();
    return numbers;
}

// The panel's rows as the database gives them, but for a count the database
// refuses, as a locked or damaged file refuses it.
class UncountedRows : public AlarmLogPages
{
public:
    UncountedRows(const AlarmLogFilter &filter, const AlarmLogOrder &order, ConnectionThread &pageReader,
                  ConnectionThread &countReader)
        : m_rows(filter, order, pageReader, countReader)
    {
    }
    void read(int rows, QObject *context, FirstRows firstRows, std::function<void(int)> counted) override
    {
        m_rows.read(rows, context, std::move(firstRows), [counted](int) { counted(-1); });
    }
    void rowsLater(int first, int count, const AlarmLogRow *previous, const AlarmLogRow *following, QObject *context,
                   AlarmLogAbandon abandon, std::function<void(QVector<AlarmLogRow>)> rows) override
    {
        m_rows.rowsLater(first, count, previous, following, context, std::move(abandon), std::move(rows));
    }
    void precedingLater(const AlarmLogRow &row, QObject *context, std::function<void(int)> counted) override
    {
        m_rows.precedingLater(row, context, std::move(counted));
    }

private:
    StoredAlarmRows m_rows;
};

} // namespace

class TestAlarmLogWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rowIsStoredWithItsStamp();
    void startupShowsTheWholeWindow();
    void aMoveReadsNothingOnTheWindowsThread();
    void filterFollowsTheControls_data();
    void filterFollowsTheControls();
    void aBurstIsOneTransaction();
    void unitEventsAreStored();
    void nodeControllerRowsSayWhere();
    void windowFollowsTheCurrentDay_data();
    void windowFollowsTheCurrentDay();
    void clockSteppedBackHidesNoRow_data();
    void clockSteppedBackHidesNoRow();
    void deletedDatabaseKeepsWhatThePanelHolds();
    void refusedRowsAreKeptAndStoredLater();
    void headerStateSurvivesARestart();
    void printsTheVisibleRowsInViewOrder_data();
    void printsTheVisibleRowsInViewOrder();
    void wholeLogIsShownAndPrinted_data();
    void wholeLogIsShownAndPrinted();
    void printAskedWhileThePanelCounts();
    void failedCountPrintsNothing();
    void failedCountIsSaid();
    void rowStoredByTheRetryIsShownOnce();
    void cleanUpShowsTheRowsLeft();
    void theTableHoldsTheRowsInView();

private:
    std::unique_ptr<AlarmLogWidget> makeWidget();
    template <class T>
    T *part(AlarmLogWidget &widget, const char *name)
    {
        T *found = widget.findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no %s in the panel", name);
        return found;
    }

    std::unique_ptr<TempAppDir> m_dir;
    std::unique_ptr<QAbstractItemModelTester> m_tableTester;
    std::unique_ptr<QAbstractItemModelTester> m_viewportTester;
};

void TestAlarmLogWidget::initTestCase()
{
    Clock::setSource([] { return g_now; });
}

void TestAlarmLogWidget::init()
{
    g_now = QDateTime(QDate(2024, 3, 3), QTime(9, 5, 7));
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installDatabase());
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
}

void TestAlarmLogWidget::cleanup()
{
    m_viewportTester.reset();
    m_tableTester.reset();
    AppDatabase::close();
    if (QSqlDatabase::contains(otherConnection))
        AppDatabase::close(otherConnection);
    m_dir.reset();
}

std::unique_ptr<AlarmLogWidget> TestAlarmLogWidget::makeWidget()
{
    auto widget = std::make_unique<AlarmLogWidget>();
    m_viewportTester.reset();
    m_tableTester.reset();
    m_tableTester = std::make_unique<QAbstractItemModelTester>(widget->tableModel(), reporting);
    m_viewportTester =
        std::make_unique<QAbstractItemModelTester>(part<QTableView>(*widget, "tableLog")->model(), reporting);
    return widget;
}

void TestAlarmLogWidget::rowIsStoredWithItsStamp()
{
    auto widget = makeWidget();
    auto *view = part<QTableView>(*widget, "tableLog");
    storeRows({{"03.03.2024 08:00:00 ", "North", "Energ1", "Fence1 Alarm", "Critical"}});
    widget = makeWidget(); // sees the earlier row
    view = part<QTableView>(*widget, "tableLog");

    widget->addRecord("South", "Energ3", "Fence2 Alarm", "Warning");
    QTRY_COMPARE_WITH_TIMEOUT(storedRows().size(), 2, WaitLimit::databaseReadMs);
    const QStringList stored = storedRows().last();
    QCOMPARE(stored, (QStringList{"03.03.2024 09:05:07 ", "South", "Energ3", "Fence2 Alarm", "Warning"}));
    QCOMPARE(stored.first().size(), 20);
    QTRY_VERIFY_WITH_TIMEOUT(readingDone(*widget), WaitLimit::databaseReadMs);

    // Newest first, under the captions of the panel.
    QCOMPARE(shownRows(*view), (Rows{{"03.03.2024 09:05:07 ", "South", "Energ3", "Fence2 Alarm", "Warning"},
                                     {"03.03.2024 08:00:00 ", "North", "Energ1", "Fence1 Alarm", "Critical"}}));
    QStringList captions;
    for (int column = 1; column < 6; ++column)
        captions << view->model()->headerData(column, Qt::Horizontal).toString();
    QCOMPARE(captions, (QStringList{"Date/Time", "Site", "Source", "Reason", "Info"}));
    QVERIFY(view->isColumnHidden(0));
    // The key the database gave is the model's, once the writer's answer has come.
    QTRY_COMPARE_WITH_TIMEOUT(widget->tableModel()->index(0, 0).data().toInt(), 2, WaitLimit::databaseReadMs);
    QVERIFY(!part<QToolButton>(*widget, "btnClear")->isVisible());
    QVERIFY(!part<QToolButton>(*widget, "btnClear")->isEnabled());
}

void TestAlarmLogWidget::startupShowsTheWholeWindow()
{
    // A long table: 1,200 rows of a day before the window, then 4,300 in it. The
    // view knows the window's rows at once, newest first, and reads the pages it
    // shows: End shows the last ones, PageUp and PageDown move a page, a drag of the
    // scroll bar lands where it is dropped; the rows before the window are never shown.
    constexpr int before = 1200;
    constexpr int inWindow = 4300;
    Rows rows;
    for (int i = 0; i < before + inWindow; ++i) {
        rows << QStringList{i < before ? "20.01.2024 10:00:00 " : "02.03.2024 10:00:00 ", "North",
                            QStringLiteral("Energ%1").arg(i), "Fence1 Alarm", "OK"};
    }
    storeRows(rows);
    // Without a model tester, which reads every row to check the model.
    auto widget = std::make_unique<AlarmLogWidget>();
    AlarmLogModel *model = widget->tableModel();
    // The panel says that it reads, until it has read and counted the window.
    auto *reading = part<QLabel>(*widget, "lblReading");
    QVERIFY(model->isReading());
    QVERIFY(reading->isVisibleTo(widget.get()));
    QCOMPARE(reading->text(), QStringLiteral("Reading the alarm log..."));
    QTRY_VERIFY_WITH_TIMEOUT(readingDone(*widget), WaitLimit::databaseReadMs);
    QVERIFY(!reading->isVisibleTo(widget.get()));
    QCOMPARE(model->rowCount(), inWindow);
    QCOMPARE(widget->tableModel()->rowCount(), inWindow);
    auto *view = part<QTableView>(*widget, "tableLog");
    // The source of the row shown at `row`, and the one it should be.
    auto shownAt = [&](int row) { return readAt(allRows(*view), row, AlarmLogModel::SourceColumn); };
    auto writtenAt = [&](int row) { return QStringLiteral("Energ%1").arg(before + inWindow - 1 - row); };
    auto lastVisible = [&] { return bottomRow(*view); };

    widget->resize(800, 400);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
    view->setFocus();
    QCOMPARE(shownAt(0), writtenAt(0));

    QTest::keyClick(view, Qt::Key_End);
    QTRY_COMPARE(lastVisible(), inWindow - 1);
    QCOMPARE(cursorRow(*view), inWindow - 1);
    QCOMPARE(shownAt(inWindow - 1), writtenAt(inWindow - 1));
    QCOMPARE(shownAt(inWindow - 1), QStringLiteral("Energ%1").arg(before));

    const int page = lastVisible() - topRow(*view);
    QVERIFY(page > 3);
    QTest::keyClick(view, Qt::Key_PageUp);
    QTRY_VERIFY(cursorRow(*view) <= inWindow - 1 - page + 1);
    QVERIFY(cursorRow(*view) >= inWindow - 1 - 2 * page);
    QCOMPARE(shownAt(cursorRow(*view)), writtenAt(cursorRow(*view)));
    const int upAt = cursorRow(*view);
    QTest::keyClick(view, Qt::Key_PageDown);
    QTRY_VERIFY(cursorRow(*view) > upAt);

    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    QTRY_COMPARE(topRow(*view), 0);
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QTRY_COMPARE(lastVisible(), inWindow - 1);

    // A drag to a place in the middle: the rows there, the pages around it read.
    part<QScrollBar>(*widget, "scrollLog")->setValue(2345);
    QTRY_COMPARE(topRow(*view), 2345);
    for (int row = 2345; row <= lastVisible(); ++row)
        QCOMPARE(shownAt(row), writtenAt(row));
    QCOMPARE(shownAt(2344), writtenAt(2344));

    // End asked for before the window is read and counted (the answers come through
    // the event loop, so none is in before the keys) lands on the window's last row
    // once the count is in; a move after it keeps the operator's place.
    widget->reloadLog();
    QVERIFY(model->isReading());
    QTest::keyClick(view, Qt::Key_End);
    QTRY_VERIFY_WITH_TIMEOUT(readingDone(*widget), WaitLimit::databaseReadMs);
    QTRY_COMPARE(lastVisible(), inWindow - 1);
    QCOMPARE(cursorRow(*view), inWindow - 1);
    QCOMPARE(shownAt(inWindow - 1), writtenAt(inWindow - 1));

    widget->reloadLog();
    QTest::keyClick(view, Qt::Key_End);
    QTest::keyClick(view, Qt::Key_Home);
    QTRY_VERIFY_WITH_TIMEOUT(readingDone(*widget), WaitLimit::databaseReadMs);
    QCOMPARE(cursorRow(*view), 0);
    QCOMPARE(topRow(*view), 0);
}

// Statements of the alarm log run through the window's connection, while counted.
class WindowStatements
{
public:
    WindowStatements()
        : m_engine(ConnectionThread::engine(QSqlDatabase::database()))
    {
        sqlite3_trace_v2(m_engine, SQLITE_TRACE_STMT, &WindowStatements::traced, this);
    }
    ~WindowStatements() { sqlite3_trace_v2(m_engine, 0, nullptr, nullptr); }
    const QStringList &ofTheAlarmLog() const { return m_statements; }

private:
    static int traced(unsigned, void *self, void *, void *text)
    {
        const QString statement = QString::fromUtf8(static_cast<const char *>(text));
        if (statement.contains(QLatin1String("logAlarm")))
            static_cast<WindowStatements *>(self)->m_statements << statement;
        return 0;
    }

    sqlite3 *m_engine;
    QStringList m_statements;
};

// A drag of the scroll bar, a click in its trough, End and a sort by Site read
// nothing on the window's thread: the readers' threads read the rows, which show
// where the handle stands once they come.
void TestAlarmLogWidget::aMoveReadsNothingOnTheWindowsThread()
{
    constexpr int inWindow = 6000;
    Rows rows;
    for (int i = 0; i < inWindow; ++i)
        rows << QStringList{"02.03.2024 10:00:00 ", QStringLiteral("Site%1").arg(i % 7), QStringLiteral("Energ%1").arg(i),
                            "Fence1 Alarm", "OK"};
    storeRows(rows);
    auto widget = std::make_unique<AlarmLogWidget>();
    widget->resize(800, 400);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
    QTRY_VERIFY_WITH_TIMEOUT(readingDone(*widget), WaitLimit::databaseReadMs);
    auto *view = part<QTableView>(*widget, "tableLog");
    QScrollBar *bar = part<QScrollBar>(*widget, "scrollLog");
    const QAbstractItemModel &model = allRows(*view);
    // The view keeps the rows it holds until those where the bar landed are read.
    const auto landsRight = [&] {
        QTRY_COMPARE_WITH_TIMEOUT(topRow(*view), bar->value(), WaitLimit::databaseReadMs);
        const int top = topRow(*view);
        QCOMPARE(readAt(model, top, AlarmLogModel::SourceColumn), QStringLiteral("Energ%1").arg(inWindow - 1 - top));
    };

    WindowStatements statements;
    bar->setSliderDown(true);
    bar->setSliderPosition(inWindow / 2);
    bar->setSliderDown(false);
    landsRight();
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    landsRight();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End);
    QTRY_COMPARE(bottomRow(*view), inWindow - 1);
    QCOMPARE(readAt(model, inWindow - 1, AlarmLogModel::SourceColumn), QStringLiteral("Energ0"));
    view->sortByColumn(AlarmLogModel::SiteColumn, Qt::AscendingOrder);
    QTRY_VERIFY_WITH_TIMEOUT(readingDone(*widget), WaitLimit::databaseReadMs);
    bar->setSliderPosition(inWindow / 3);
    QTRY_COMPARE_WITH_TIMEOUT(topRow(*view), bar->value(), WaitLimit::databaseReadMs);
    QCOMPARE(readAt(model, topRow(*view), AlarmLogModel::SiteColumn), QStringLiteral("Site2"));
    QCOMPARE(statements.ofTheAlarmLog(), QStringList());
}

void TestAlarmLogWidget::filterFollowsTheControls_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("levels"); // toggles left on: O, W, C
    QTest::addColumn<QStringList>("shown");

    const QDate first(2024, 3, 1), second(2024, 3, 2), third(2024, 3, 3);
    QTest::newRow("defaults") << QDate() << QDate() << "OWC" << QStringList{"t3", "c3", "w2", "o1"};
    QTest::newRow("one day") << second << second << "OWC" << QStringList{"w2"};
    QTest::newRow("from after to") << third << first << "OWC" << QStringList{};
    QTest::newRow("no critical") << QDate() << QDate() << "OW" << QStringList{"t3", "w2", "o1"};
    // Scheduled commands are shown whatever their info and the toggles.
    QTest::newRow("all toggles off") << QDate() << QDate() << "" << QStringList{"t3"};
}

void TestAlarmLogWidget::filterFollowsTheControls()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, levels);
    QFETCH(QStringList, shown);

    storeRows({{"01.03.2024 10:00:00 ", "North", "o1", "Fence1", "OK"},
               {"02.03.2024 10:00:00 ", "North", "w2", "Fence1", "Warning"},
               {"03.03.2024 08:00:00 ", "North", "c3", "Fence1", "Critical"},
               {"03.03.2024 09:00:00 ", "North", "Timer", "t3", "Critical"},
               {"31.01.2024 10:00:00 ", "North", "old", "Fence1", "Critical"},
               {"not a time", "North", "bad", "Fence1", "Critical"}});
    auto widget = makeWidget();
    QCOMPARE(part<QDateEdit>(*widget, "dtpFrom")->date(), QDate(2024, 1, 31).addDays(1));
    QCOMPARE(part<QDateEdit>(*widget, "dtpTo")->date(), QDate(2024, 3, 3));
    if (from.isValid())
        part<QDateEdit>(*widget, "dtpFrom")->setDate(from);
    if (to.isValid())
        part<QDateEdit>(*widget, "dtpTo")->setDate(to);
    const QList<QPair<const char *, char>> toggles = {{"btnOK", 'O'}, {"btnWaring", 'W'}, {"btnCritical", 'C'}};
    for (const auto &[name, letter] : toggles) {
        QVERIFY(part<QToolButton>(*widget, name)->isChecked());
        if (!levels.contains(QLatin1Char(letter)))
            part<QToolButton>(*widget, name)->click();
    }

    QTRY_VERIFY_WITH_TIMEOUT(readingDone(*widget), WaitLimit::databaseReadMs);
    QStringList found;
    for (const QStringList &row : shownRows(*part<QTableView>(*widget, "tableLog")))
        found << (row.at(2) == "Timer" ? row.at(3) : row.at(2));
    QCOMPARE(found, shown);
}

// One synchronous commit per burst: the write-ahead log grows by the pages the
// rows fill, not by two frames (table and key counter) per row. The burst stays
// below SQLite's automatic checkpoint at 1,000 frames, which would restart the log.
void TestAlarmLogWidget::aBurstIsOneTransaction()
{
    auto widget = makeWidget();
    QSqlQuery query;
    QVERIFY(exec(query, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
    query.finish();
    constexpr int burst = 200;
    for (int i = 0; i < burst; ++i)
        widget->addRecord("North", QStringLiteral("Energ%1").arg(i), "Fence1 Alarm", "Critical");
    // Nothing is written before the burst has ended.
    QCOMPARE(storedRows().size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(storedRows().size(), burst, WaitLimit::databaseReadMs);
    QVERIFY(exec(query, QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")) && query.next());
    const int walFrames = query.value(1).toInt();
    QVERIFY2(walFrames > 0 && walFrames < burst / 5, qPrintable(QString::number(walFrames)));

    const Rows shown = shownRows(*part<QTableView>(*widget, "tableLog"));
    QCOMPARE(shown.size(), burst);
    QCOMPARE(shown.first().at(2), QStringLiteral("Energ%1").arg(burst - 1));
    QCOMPARE(shown.last().at(2), "Energ0");
}

void TestAlarmLogWidget::unitEventsAreStored()
{
    auto widget = makeWidget();
    UnitSite<ControlUnitTWS> site({"Name", "Status", "Workplace", "WorkplaceID"}, WorkspaceModels::Checked);
    site.unit.stateNode()->setData(0, "Fence west");
    site.unit.stateNode()->child(0)->setEnabled(true);
    site.unit.stateNode()->child(1)->setEnabled(true);
    connect(&site.unit, &ControlUnitAbstract::writeAlarmLog, widget.get(), &AlarmLogWidget::addRecord);

    DeviceDataVector table(64, DeviceData(32, 0));
    table[0][0] = 1;
    table[0][1] = 0xFF; // Ready
    table[1][0] = 2;
    table[1][1] = 0xE0; // Alarm
    site.unit.seanUpdateArray(table);

    QTRY_COMPARE_WITH_TIMEOUT(storedRows().size(), 2, WaitLimit::databaseReadMs);
    QCOMPARE(storedRows(), (Rows{{"03.03.2024 09:05:07 ", "Fence west", "Sensor1", "Ready",
                                  "change sensor status to Ready"},
                                 {"03.03.2024 09:05:07 ", "Fence west", "Sensor2", "Alarm",
                                  "change sensor status to Alarm"}}));
    QCOMPARE(part<QTableView>(*widget, "tableLog")->model()->rowCount(), 2);
}

// Every node of a node controller has a "Sensor 1" on each channel: its rows,
// stored and printed, name the node and the channel, as the alarm pop-up does.
void TestAlarmLogWidget::nodeControllerRowsSayWhere()
{
    QVERIFY2(ControllerSimulator::isBuilt(), "controller simulator not built");
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/AlarmLogReport.xml")));
    ControllerSimulator sim({"--kind", "twnc", "--push-ms", "0", "--nodes", "2", "--channel-sensors", "2"});
    QVERIFY(sim.port() > 0);
    auto widget = makeWidget();
    UnitSite<ControlUnitTWNC> site({"Name", "Status Ch1", "Status Ch2", "Workplace", "WorkplaceID"},
                                   WorkspaceModels::Unchecked);
    QDomDocument document;
    document.setContent(QStringLiteral("<TWNC IP='127.0.0.1' Port='%1' name='Test nodes' enabled='1'>"
                                       "<TWN id='2' name='Gate node' enabled='1'>"
                                       "<Sensor name1='Post A' name2='Post B'/></TWN></TWNC>")
                            .arg(sim.port()));
    site.unit.ensureRows();
    site.unit.loadXml(document.documentElement());
    site.unit.stateNode()->child(0)->setEnabled(true);
    connect(&site.unit, &ControlUnitAbstract::writeAlarmLog, widget.get(), &AlarmLogWidget::addRecord);
    QSignalSpy beats(&site.unit, &ControlUnitTWNC::sensorHearbeat);
    site.unit.connect();
    QVERIFY(!sim.waitFor("hello ok").isEmpty());
    QTRY_COMPARE(beats.count(), 2 * 62); // the first push sets every channel, unlogged

    // Node, channel, sensor, status byte: an alarm on each channel of both nodes.
    const QStringList commands{"sensor 1 1 2 01", "sensor 1 2 2 01", "sensor 2 1 1 01", "sensor 2 2 1 01"};
    const QStringList where{"TWNode 1: Ch1(Sensor 2)", "TWNode 1: Ch2(Sensor 2)", "Gate node: Ch1(Post A)",
                            "Gate node: Ch2(Post B)"};
    for (int i = 0; i < commands.size(); ++i) {
        sim.run(commands.at(i));
        QTRY_COMPARE_WITH_TIMEOUT(storedRows().size(), i + 1, WaitLimit::databaseReadMs);
    }
    const Rows rows = storedRows();
    for (int i = 0; i < where.size(); ++i) {
        QCOMPARE(rows.at(i), (QStringList{"03.03.2024 09:05:07 ", "Test nodes", where.at(i), "Alarm",
                                          "Sensor changed status to Alarm"}));
    }

    const QString pdf = m_dir->file(QStringLiteral("alarms.pdf"));
    ReportPreview::Script preview(pdf);
    part<QToolButton>(*widget, "btnPrintPreview")->click();
    QTRY_COMPARE_WITH_TIMEOUT(preview.shown().size(), 1, WaitLimit::printMs);
    const QString text = PdfTools::pageTexts(pdf).join(QLatin1Char('\n'));
    for (const QString &source : where)
        QVERIFY2(text.contains(source), qPrintable(source + QLatin1String(" not in:\n") + text));
}

void TestAlarmLogWidget::windowFollowsTheCurrentDay_data()
{
    QTest::addColumn<bool>("operatorMovedTheEnd");
    QTest::newRow("end on today") << false;
    QTest::newRow("end chosen by the operator") << true;
}

void TestAlarmLogWidget::windowFollowsTheCurrentDay()
{
    QFETCH(bool, operatorMovedTheEnd);
    g_now = QDateTime(QDate(2024, 3, 3), QTime(23, 59, 50));
    auto widget = makeWidget();
    auto *to = part<QDateEdit>(*widget, "dtpTo");
    if (operatorMovedTheEnd)
        to->setDate(QDate(2024, 3, 2));
    widget->addRecord("North", "Energ1", "Fence1 Alarm", "Critical");

    g_now = QDateTime(QDate(2024, 3, 4), QTime(0, 0, 5));
    widget->afterTimer();
    widget->addRecord("North", "Energ2", "Fence1 Alarm", "Critical");
    QTRY_COMPARE_WITH_TIMEOUT(storedRows().size(), 2, WaitLimit::databaseReadMs);

    QCOMPARE(to->date(), operatorMovedTheEnd ? QDate(2024, 3, 2) : QDate(2024, 3, 4));
    QCOMPARE(part<QDateEdit>(*widget, "dtpFrom")->date(), QDate(2024, 3, 3).addDays(-31));
    QStringList sources;
    for (const QStringList &row : shownRows(*part<QTableView>(*widget, "tableLog")))
        sources << row.at(2);
    const QStringList expected = operatorMovedTheEnd ? QStringList() : QStringList{"Energ2", "Energ1"};
    QCOMPARE(sources, expected);
}

void TestAlarmLogWidget::clockSteppedBackHidesNoRow_data()
{
    QTest::addColumn<QDateTime>("steppedTo");
    QTest::addColumn<QDate>("firstDay");
    QTest::newRow("three days back") << QDateTime(QDate(2026, 12, 17), QTime(9, 0)) << QDate(2026, 11, 19);
    // Before the window's first day: it goes back too, so that the rows stamped now show.
    QTest::newRow("years back") << QDateTime(QDate(2021, 1, 1), QTime(0, 0, 3)) << QDate(2020, 12, 1);
}

void TestAlarmLogWidget::clockSteppedBackHidesNoRow()
{
    QFETCH(QDateTime, steppedTo);
    QFETCH(QDate, firstDay);
    storeRows({{"18.12.2026 08:00:00 ", "North", "Energ1", "Fence1 Alarm", "Critical"},
               {"19.12.2026 08:00:00 ", "North", "Energ2", "Fence1 Alarm", "Warning"}});
    g_now = QDateTime(QDate(2026, 12, 20), QTime(10, 0));
    auto widget = makeWidget();
    auto *view = part<QTableView>(*widget, "tableLog");
    widget->addRecord("North", "Energ3", "Fence2 Alarm", "Critical");
    QTRY_COMPARE_WITH_TIMEOUT(storedRows().size(), 3, WaitLimit::databaseReadMs);
    const auto sources = [&] {
        QStringList shown;
        for (const QStringList &row : shownRows(*view))
            shown << row.at(2);
        return shown;
    };
    QTRY_VERIFY_WITH_TIMEOUT(readingDone(*widget), WaitLimit::databaseReadMs);
    QCOMPARE(sources(), (QStringList{"Energ3", "Energ2", "Energ1"}));

    // The station's own row about the step, and an alarm after it, stamped by the
    // clock stepped back: every row shown stays, and the new ones join them.
    g_now = steppedTo;
    widget->afterTimer();
    widget->addRecord("Station", "Clock", "Clock stepped back", "Critical");
    QTRY_COMPARE_WITH_TIMEOUT(storedRows().size(), 4, WaitLimit::databaseReadMs);
    QTRY_VERIFY_WITH_TIMEOUT(readingDone(*widget), WaitLimit::databaseReadMs);
    QCOMPARE(part<QDateEdit>(*widget, "dtpTo")->date(), QDate(2026, 12, 20));
    QCOMPARE(part<QDateEdit>(*widget, "dtpFrom")->date(), firstDay);
    QCOMPARE(sources(), (QStringList{"Energ3", "Energ2", "Energ1", "Clock"}));

    // The calendar past the last day again: it follows forward once more.
    g_now = QDateTime(QDate(2026, 12, 21), QTime(0, 0, 1));
    widget->afterTimer();
    QCOMPARE(part<QDateEdit>(*widget, "dtpTo")->date(), QDate(2026, 12, 21));
}

// The database deleted under the running station: the panel keeps the rows it holds,
// shows those kept since in every window and order (the station's own row about the
// loss among them), says where the history went, and a print says why it cannot be
// made rather than blaming a lock.
void TestAlarmLogWidget::deletedDatabaseKeepsWhatThePanelHolds()
{
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/AlarmLogReport.xml")));
    storeRows({{"03.03.2024 08:00:00 ", "North", "Energ1", "Fence1 Alarm", "Critical"}});
    auto widget = makeWidget();
    auto *view = part<QTableView>(*widget, "tableLog");
    auto *said = part<QLabel>(*widget, "lblReading");
    widget->addRecord("North", "Energ2", "Fence1 Alarm", "Critical");
    QTRY_COMPARE_WITH_TIMEOUT(storedRows().size(), 2, WaitLimit::databaseReadMs);
    QTRY_VERIFY_WITH_TIMEOUT(readingDone(*widget), WaitLimit::databaseReadMs);
    const auto sources = [&] {
        QStringList shown;
        for (const QStringList &row : shownRows(*view))
            shown << row.at(2);
        std::sort(shown.begin(), shown.end());
        return shown;
    };
    QCOMPARE(sources(), (QStringList{"Energ1", "Energ2"}));

    const QString path = m_dir->file(QStringLiteral("velkor.db"));
    DatabaseFileWatch *watch = DatabaseFileWatch::of(QSqlDatabase::database());
    QVERIFY(watch);
    QVERIFY(QFile::remove(path));
    QVERIFY(!watch->check());
    // The station's own row about it, as the station writes it, and an alarm after
    // it: both kept in the journal.
    const StationAlarmRow lost = StationAlarmRow::databaseLost(watch->problem());
    g_now = g_now.addSecs(1);
    widget->addRecord(lost.site, lost.source, lost.reason, lost.info);
    widget->addRecord("South", "Energ3", "Fence2 Alarm", "OK");
    QTRY_COMPARE_WITH_TIMEOUT(widget->pendingRows()->waiting(), 2, WaitLimit::databaseReadMs);
    QCOMPARE(sources(), (QStringList{lost.source, "Energ1", "Energ2", "Energ3"}));
    // Where the history went, once it is copied there.
    QTRY_COMPARE_WITH_TIMEOUT(DatabaseRescue::copiesBeside(path).size(), 1, WaitLimit::databaseReadMs);
    const QString copy = DatabaseRescue::copiesBeside(path).first();
    QTRY_VERIFY_WITH_TIMEOUT(said->text().contains(QStringLiteral("was copied to %1").arg(copy)),
                             WaitLimit::databaseReadMs);
    QVERIFY(said->isVisibleTo(widget.get()));
    QVERIFY2(said->text().contains(QLatin1String("The database file is gone")), qPrintable(said->text()));

    // Every combination of the level buttons: the rows kept since that pass it,
    // the station's own row in each.
    const std::array<QToolButton *, 3> levels{part<QToolButton>(*widget, "btnOK"),
                                              part<QToolButton>(*widget, "btnWaring"),
                                              part<QToolButton>(*widget, "btnCritical")};
    for (int combination = 0; combination < 8; ++combination) {
        for (int level = 0; level < 3; ++level) {
            if (levels[level]->isChecked() != bool(combination & (1 << level)))
                levels[level]->click();
        }
        QTRY_VERIFY_WITH_TIMEOUT(readingDone(*widget), WaitLimit::databaseReadMs);
        QStringList expected{lost.source};
        if (combination & 1)
            expected << QStringLiteral("Energ3");
        QCOMPARE(sources(), expected);
        QVERIFY2(said->text().contains(copy), qPrintable(said->text()));
    }

    Prompt::Script prompts;
    ReportPreview::Script preview(m_dir->file(QStringLiteral("alarms.pdf")));
    part<QToolButton>(*widget, "btnPrintPreview")->click();
    QTRY_COMPARE_WITH_TIMEOUT(prompts.shown().size(), 1, WaitLimit::databaseReadMs);
    const QString refusal = prompts.shown().first().text;
    QVERIFY2(refusal.contains(QLatin1String("database file is gone")) && refusal.contains(copy)
                 && !refusal.contains(QLatin1String("locked")),
             qPrintable(refusal));
    QVERIFY(preview.shown().isEmpty());
}

void TestAlarmLogWidget::refusedRowsAreKeptAndStoredLater()
{
    auto widget = makeWidget();
    widget->addRecord("North", "Energ1", "Fence1 Alarm", "Critical");
    QTRY_COMPARE_WITH_TIMEOUT(storedRows().size(), 1, WaitLimit::databaseReadMs);

    // Another program takes the table away for a moment.
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db")), otherConnection), QString());
    {
        QSqlQuery other(QSqlDatabase::database(otherConnection));
        QVERIFY(exec(other, QStringLiteral("ALTER TABLE logAlarm RENAME TO logAlarmAside")));
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Log: alarm log rows not stored: .*logAlarm"));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Database: The database does not take the alarm log rows; they are shown"));
    g_now = g_now.addSecs(1);
    widget->addRecord("North", "Energ2", "Fence1 Alarm", "Critical");
    QTRY_COMPARE(widget->findChild<AlarmLogStore *>()->pendingCount(), 1);
    QVERIFY(!widget->findChild<AlarmLogStore *>()->flush());

    {
        QSqlQuery other(QSqlDatabase::database(otherConnection));
        QVERIFY(exec(other, QStringLiteral("ALTER TABLE logAlarmAside RENAME TO logAlarm")));
    }
    // Without a new event the kept row is offered again after a pause, with the
    // time it happened.
    g_now = g_now.addSecs(1);
    QTest::ignoreMessage(QtWarningMsg, "Database: The alarm log rows that waited are stored");
    QTRY_COMPARE_WITH_TIMEOUT(storedRows().size(), 2, WaitLimit::databaseReadMs);
    const QStringList kept{"03.03.2024 09:05:08 ", "North", "Energ2", "Fence1 Alarm", "Critical"};
    QCOMPARE(storedRows().at(1), kept);
    widget->addRecord("North", "Energ3", "Fence1 Alarm", "Critical");
    QTRY_COMPARE_WITH_TIMEOUT(storedRows().size(), 3, WaitLimit::databaseReadMs);
    QCOMPARE(storedRows().at(2).at(2), "Energ3");
    QStringList sources;
    for (const QStringList &row : shownRows(*part<QTableView>(*widget, "tableLog")))
        sources << row.at(2);
    QCOMPARE(sources, (QStringList{"Energ3", "Energ2", "Energ1"}));
}

void TestAlarmLogWidget::headerStateSurvivesARestart()
{
    storeRows({{"03.03.2024 08:00:00 ", "North", "Energ1", "Fence1 Alarm", "Critical"},
               {"03.03.2024 08:30:00 ", "South", "Energ2", "Fence1 Alarm", "Critical"}});
    {
        auto widget = makeWidget();
        QHeaderView *header = part<QTableView>(*widget, "tableLog")->horizontalHeader();
        QCOMPARE(header->sectionSize(1), 130);
        QCOMPARE(header->sectionSize(3), 230);
        header->resizeSection(2, 171);
        header->moveSection(header->visualIndex(3), 1);
        header->setSortIndicator(2, Qt::AscendingOrder);
    }
    auto widget = makeWidget();
    auto *view = part<QTableView>(*widget, "tableLog");
    QHeaderView *header = view->horizontalHeader();
    QCOMPARE(header->sectionSize(2), 171);
    QCOMPARE(header->sectionSize(1), 130);
    QCOMPARE(header->visualIndex(3), 1);
    QCOMPARE(header->sortIndicatorSection(), 2);
    QVERIFY(view->isColumnHidden(0));
    QTRY_VERIFY_WITH_TIMEOUT(readingDone(*widget), WaitLimit::databaseReadMs);
    // Sorted by site as the previous run left it.
    QCOMPARE(view->model()->index(0, 2).data().toString(), "North");
}

void TestAlarmLogWidget::printsTheVisibleRowsInViewOrder_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("template beside the program") << true;
    QTest::newRow("template missing") << false;
}

void TestAlarmLogWidget::printsTheVisibleRowsInViewOrder()
{
    QFETCH(bool, installed);
    if (installed)
        QVERIFY(m_dir->installFromSource(QStringLiteral("install/AlarmLogReport.xml")));
    else
        QTest::ignoreMessage(QtWarningMsg, "Report file not found");
    storeRows({{"01.03.2024 10:00:00 ", "North", "Energ1", "Fence1 Alarm", "Critical"},
               {"02.03.2024 10:00:00 ", "North", "Energ2", "Fence1 Alarm", "Warning"},
               {"03.03.2024 08:00:00 ", "South", "Energ3", "Fence2 Alarm", "Critical"}});
    auto widget = makeWidget();
    part<QDateEdit>(*widget, "dtpFrom")->setDate(QDate(2024, 3, 2));
    part<QToolButton>(*widget, "btnWaring")->click();
    // A row of this turn, not yet stored, is shown and printed too.
    widget->addRecord("South", "Timer", "GlobalEnerg", "On");

    const QString pdf = m_dir->file(QStringLiteral("alarms.pdf"));
    ReportPreview::Script preview(pdf);
    Prompt::Script prompts;
    part<QToolButton>(*widget, "btnPrintPreview")->click();
    // Without its template the operator is told so, and no empty preview opens.
    if (!installed) {
        QTRY_COMPARE(prompts.shown().size(), 1);
        QCOMPARE(prompts.shown().first().kind, Prompt::Kind::Warning);
        QVERIFY(preview.shown().isEmpty());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(preview.shown().size(), 1, WaitLimit::printMs);
    QCOMPARE(preview.shown().first().pages, 1);
    const QString text = PdfTools::pageTexts(pdf).value(0);
    QVERIFY2(!text.contains("Energ1") && !text.contains("Energ2"), qPrintable(text));
    const int timer = text.indexOf("Timer");
    const int energ3 = text.indexOf("Energ3");
    QVERIFY2(timer >= 0 && energ3 > timer, qPrintable(text));
    QVERIFY(text.contains("03.03.2024 09:05:07"));
}

void TestAlarmLogWidget::wholeLogIsShownAndPrinted_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("levels"); // toggles left on: O, W, C
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");

    const QDate start(2023, 11, 1), today(2024, 3, 3);
    const int up = Qt::AscendingOrder, down = Qt::DescendingOrder;
    QTest::newRow("the last month, newest first") << QDate() << QDate() << "OWC" << 0 << down;
    QTest::newRow("the oldest days only") << start << QDate(2023, 12, 10) << "OWC" << 0 << down;
    QTest::newRow("critical only, over the whole log") << start << today << "C" << 0 << down;
    QTest::newRow("no level, by time") << start << today << "" << 1 << up;
    QTest::newRow("by time, newest first") << QDate(2024, 1, 20) << today << "OW" << 1 << down;
    QTest::newRow("by site, last first") << start << today << "OW" << 2 << down;
    QTest::newRow("by source") << start << QDate(2024, 1, 5) << "OWC" << 3 << up;
    QTest::newRow("by reason, warnings") << start << today << "W" << 4 << down;
    QTest::newRow("by info, three days") << QDate(2024, 2, 13) << QDate(2024, 2, 15) << "OWC" << 5 << up;
    // More than a page, the rows without info among them.
    QTest::newRow("by info, the whole log") << start << today << "OWC" << 5 << up;
    QTest::newRow("by info, the whole log, last first") << start << today << "OW" << 5 << down;
}

// The panel shows, after scrolling to its end, and prints every row of the whole
// log that its window and levels pass, in the order of the header clicked: the
// rows a plain query of the same rules finds, once each.
void TestAlarmLogWidget::wholeLogIsShownAndPrinted()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, levels);
    QFETCH(int, column);
    QFETCH(int, order);
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/AlarmLogReport.xml")));
    storeRows(mixedLog());
    auto widget = makeWidget();
    if (from.isValid())
        part<QDateEdit>(*widget, "dtpFrom")->setDate(from);
    if (to.isValid())
        part<QDateEdit>(*widget, "dtpTo")->setDate(to);
    const QList<QPair<const char *, char>> toggles = {{"btnOK", 'O'}, {"btnWaring", 'W'}, {"btnCritical", 'C'}};
    for (const auto &[name, letter] : toggles) {
        if (!levels.contains(QLatin1Char(letter)))
            part<QToolButton>(*widget, name)->click();
    }
    auto *view = part<QTableView>(*widget, "tableLog");
    view->sortByColumn(column, Qt::SortOrder(order));
    const QStringList expected = expectedSources(part<QDateEdit>(*widget, "dtpFrom")->date(),
                                                 part<QDateEdit>(*widget, "dtpTo")->date(), levels, column,
                                                 Qt::SortOrder(order));
    QVERIFY(expected.size() > 10);
    QTRY_VERIFY_WITH_TIMEOUT(readingDone(*widget), WaitLimit::databaseReadMs);

    // The view spans every row; End shows the last one.
    const QAbstractItemModel *shown = &allRows(*view);
    QCOMPARE(shown->rowCount(), expected.size());
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End);
    QTRY_COMPARE(bottomRow(*view), expected.size() - 1);
    QCOMPARE(readAt(*shown, expected.size() - 1, AlarmLogModel::SourceColumn), expected.last());
    // Read from the end up, then from the top down.
    QStringList sources;
    for (int row = shown->rowCount() - 1; row >= 0; --row)
        sources.prepend(readAt(*shown, row, AlarmLogModel::SourceColumn));
    QCOMPARE(sources, expected);
    sources.clear();
    for (int row = 0; row < shown->rowCount(); ++row)
        sources << readAt(*shown, row, AlarmLogModel::SourceColumn);
    QCOMPARE(sources, expected);

    const QString pdf = m_dir->file(QStringLiteral("alarms.pdf"));
    ReportPreview::Script preview(pdf);
    part<QToolButton>(*widget, "btnPrintPreview")->click();
    QTRY_COMPARE_WITH_TIMEOUT(preview.shown().size(), 1, WaitLimit::printMs);
    QCOMPARE(rowNumbers(PdfTools::pageTexts(pdf).join(QLatin1Char('\n'))), rowNumbers(expected.join(QLatin1Char(' '))));
}

// A print asked for before the panel has its count counts its own rows off the
// window's thread and says so; it can be given up meanwhile. Its rows are those
// stored when it was asked for, each printed once, whatever is stored while they
// are counted.
void TestAlarmLogWidget::printAskedWhileThePanelCounts()
{
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/AlarmLogReport.xml")));
    storeRows(mixedLog());
    auto widget = makeWidget();
    QVERIFY(!readingDone(*widget));
    const QStringList expected =
        expectedSources(part<QDateEdit>(*widget, "dtpFrom")->date(), part<QDateEdit>(*widget, "dtpTo")->date(),
                        "OWC", AlarmLogModel::KeyColumn, Qt::DescendingOrder);
    QVERIFY(expected.size() > 10);
    auto *print = part<QToolButton>(*widget, "btnPrintPreview");
    auto *cancel = part<QToolButton>(*widget, "btnCancelPrint");
    auto *reading = part<QLabel>(*widget, "lblReading");
    QVERIFY(!cancel->isVisibleTo(widget.get()));

    const QString pdf = m_dir->file(QStringLiteral("alarms.pdf"));
    ReportPreview::Script preview(pdf);
    print->click();
    QVERIFY(!print->isEnabled());
    QVERIFY(cancel->isVisibleTo(widget.get()));
    QVERIFY(reading->isVisibleTo(widget.get()));
    QCOMPARE(reading->text(), QStringLiteral("Counting the rows to print..."));
    cancel->click();
    QVERIFY(print->isEnabled());
    QVERIFY(!cancel->isVisibleTo(widget.get()));
    QVERIFY(reading->text() != QStringLiteral("Counting the rows to print..."));

    print->click();
    // Stored at the end of this turn, while the rows are counted: newer than the print.
    widget->addRecord("North", "Energ9", "Fence1 Alarm", "Critical");
    QTRY_COMPARE_WITH_TIMEOUT(preview.shown().size(), 1, WaitLimit::printMs);
    QTRY_VERIFY_WITH_TIMEOUT(print->isEnabled(), WaitLimit::printMs);
    const QString text = PdfTools::pageTexts(pdf).join(QLatin1Char('\n'));
    QVERIFY(!text.contains("Energ9"));
    QCOMPARE(rowNumbers(text), rowNumbers(expected.join(QLatin1Char(' '))));
    QCOMPARE(storedRows().size(), mixedLog().size() + 1);
    QVERIFY(!cancel->isVisibleTo(widget.get()));
}

// A print whose count fails (the table cannot be read) says so and opens no empty
// report; the print can be asked for again.
void TestAlarmLogWidget::failedCountPrintsNothing()
{
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/AlarmLogReport.xml")));
    storeRows(mixedLog());
    auto widget = makeWidget();
    QTRY_VERIFY_WITH_TIMEOUT(readingDone(*widget), WaitLimit::databaseReadMs);
    {
        // Another program takes the table away under the panel.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(m_dir->file(QStringLiteral("velkor.db")));
        QVERIFY(other.open());
        QVERIFY(QSqlQuery(other).exec(QStringLiteral("ALTER TABLE logAlarm RENAME TO elsewhere")));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));

    const QString pdf = m_dir->file(QStringLiteral("alarms.pdf"));
    ReportPreview::Script preview(pdf);
    Prompt::Script prompts;
    auto *print = part<QToolButton>(*widget, "btnPrintPreview");
    print->click();
    QTRY_COMPARE(prompts.shown().size(), 1);
    QCOMPARE(prompts.shown().first().kind, Prompt::Kind::Warning);
    QVERIFY2(prompts.shown().first().text.contains(QLatin1String("could not be counted")),
             qPrintable(prompts.shown().first().text));
    QVERIFY(print->isEnabled());
    QVERIFY(!part<QToolButton>(*widget, "btnCancelPrint")->isVisibleTo(widget.get()));
    QCoreApplication::processEvents();
    QVERIFY(preview.shown().isEmpty());
    QVERIFY(!QFile::exists(pdf));
}

// A count the database refuses leaves the panel on its first page: the panel says
// so, since the scroll bar then spans those rows only, and says no more once a
// reading is counted again.
void TestAlarmLogWidget::failedCountIsSaid()
{
    const int stored = AlarmLogStore::pageRows + 500;
    Rows rows;
    for (int i = 0; i < stored; ++i)
        rows << QStringList{"02.03.2024 10:00:00 ", "North", QStringLiteral("Energ%1").arg(i), "Fence1 Alarm", "OK"};
    storeRows(rows);
    ConnectionThread pageReader(QStringLiteral("test page reader"));
    ConnectionThread countReader(QStringLiteral("test count reader"));
    auto widget = makeWidget();
    QTRY_VERIFY_WITH_TIMEOUT(readingDone(*widget), WaitLimit::databaseReadMs);
    AlarmLogModel *model = widget->tableModel();
    QCOMPARE(model->rowCount(), stored);
    const auto readBy = [&](bool counts) {
        model->setReader(
            [&, counts](const AlarmLogFilter &filter, const AlarmLogOrder &order) -> std::unique_ptr<AlarmLogPages> {
                if (counts)
                    return std::make_unique<StoredAlarmRows>(filter, order, pageReader, countReader);
                return std::make_unique<UncountedRows>(filter, order, pageReader, countReader);
            },
            AlarmLogStore::pageRows);
    };
    auto *from = part<QDateEdit>(*widget, "dtpFrom");
    auto *reading = part<QLabel>(*widget, "lblReading");

    readBy(false);
    from->setDate(from->date().addDays(-1));
    QTRY_VERIFY_WITH_TIMEOUT(readingDone(*widget), WaitLimit::databaseReadMs);
    QVERIFY(model->countFailed());
    QCOMPARE(model->rowCount(), AlarmLogStore::pageRows);
    QVERIFY(reading->isVisibleTo(widget.get()));
    QVERIFY2(reading->text().contains(QLatin1String("could not be counted")), qPrintable(reading->text()));

    readBy(true);
    from->setDate(from->date().addDays(-1));
    QTRY_VERIFY_WITH_TIMEOUT(readingDone(*widget), WaitLimit::databaseReadMs);
    QVERIFY(!model->countFailed());
    QCOMPARE(model->rowCount(), stored);
    QVERIFY(!reading->isVisibleTo(widget.get()));
}

// A row stored by the pause's retry before the end of the turn it arrived in (the
// retry fell due first) is shown, once.
void TestAlarmLogWidget::rowStoredByTheRetryIsShownOnce()
{
    Intervals quick = Intervals::current();
    quick.logRetryMs = 0;
    Intervals::setCurrent(quick);
    auto widget = makeWidget();
    Intervals::setCurrent(Intervals());
    auto *store = widget->findChild<AlarmLogStore *>();

    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db")), otherConnection), QString());
    {
        QSqlQuery other(QSqlDatabase::database(otherConnection));
        QVERIFY(exec(other, QStringLiteral("ALTER TABLE logAlarm RENAME TO logAlarmAside")));
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Log: alarm log rows not stored: .*logAlarm"));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Database: The database does not take the alarm log rows; they are shown"));
    widget->addRecord("North", "Energ1", "Fence1 Alarm", "Critical");
    QVERIFY(!store->flush());
    QCOMPARE(store->pendingCount(), 1);
    {
        QSqlQuery other(QSqlDatabase::database(otherConnection));
        QVERIFY(exec(other, QStringLiteral("ALTER TABLE logAlarmAside RENAME TO logAlarm")));
    }
    // The retry is due already: it stores this row before the end of this turn.
    QTest::ignoreMessage(QtWarningMsg, "Database: The alarm log rows that waited are stored");
    widget->addRecord("North", "Energ2", "Fence1 Alarm", "Critical");
    QTRY_COMPARE_WITH_TIMEOUT(storedRows().size(), 2, WaitLimit::databaseReadMs);
    QTRY_COMPARE(store->pendingCount(), 0);

    AlarmLogModel *model = widget->tableModel();
    QCOMPARE(model->rowCount(), 2);
    QStringList sources;
    for (int row = 0; row < model->rowCount(); ++row) {
        sources << model->index(row, AlarmLogModel::SourceColumn).data().toString();
        QVERIFY(model->index(row, 0).data(AlarmLogModel::StoredRole).toBool());
    }
    QCOMPARE(sources, (QStringList{"Energ2", "Energ1"}));
}

void TestAlarmLogWidget::cleanUpShowsTheRowsLeft()
{
    storeRows({{"01.01.2024 10:00:00 ", "North", "Energ1", "Fence1 Alarm", "Critical"},
               {"01.03.2024 10:00:00 ", "North", "Energ2", "Fence1 Alarm", "Warning"}});
    auto widget = makeWidget();
    part<QDateEdit>(*widget, "dtpFrom")->setDate(QDate(2023, 12, 1));
    QTRY_VERIFY_WITH_TIMEOUT(readingDone(*widget), WaitLimit::databaseReadMs);
    QCOMPARE(widget->tableModel()->rowCount(), 2);
    // As the main window has it read again when the clean-up says the rows went.
    QCOMPARE(LogRetention::deleteExpired(LogRetention::AlarmLogTable, 30), 1);
    widget->reloadLog();
    QCOMPARE(storedRows().size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(readingDone(*widget), WaitLimit::databaseReadMs);
    const Rows shown = shownRows(*part<QTableView>(*widget, "tableLog"));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().at(2), QStringLiteral("Energ2"));
}

// The table holds the rows that fit and the panel's scroll bar spans the window:
// a new row shows at the top, a taller panel shows more rows, and the wheel over
// the table moves the bar.
void TestAlarmLogWidget::theTableHoldsTheRowsInView()
{
    constexpr int stored = 300;
    Rows rows;
    for (int i = 0; i < stored; ++i)
        rows << QStringList{"02.03.2024 10:00:00 ", "North", QStringLiteral("Energ%1").arg(i), "Fence1 Alarm", "OK"};
    storeRows(rows);
    auto widget = makeWidget();
    widget->resize(800, 400);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
    QTRY_VERIFY_WITH_TIMEOUT(readingDone(*widget), WaitLimit::databaseReadMs);
    auto *view = part<QTableView>(*widget, "tableLog");
    auto *bar = part<QScrollBar>(*widget, "scrollLog");
    const auto spansTheWindow = [&] {
        const int visible = bar->pageStep();
        QVERIFY(visible > 3);
        QCOMPARE(view->viewport()->height() / view->verticalHeader()->defaultSectionSize(), visible);
        QCOMPARE(view->model()->rowCount(), visible + 1);
        QCOMPARE(bar->maximum(), widget->tableModel()->rowCount() - visible);
    };
    spansTheWindow();

    widget->addRecord("North", "Newest", "Fence1 Alarm", "Critical");
    QTRY_COMPARE(readAt(*view->model(), 0, AlarmLogModel::SourceColumn), QStringLiteral("Newest"));
    QCOMPARE(readAt(*view->model(), 1, AlarmLogModel::SourceColumn), QStringLiteral("Energ%1").arg(stored - 1));
    spansTheWindow();

    const int shorter = bar->pageStep();
    widget->resize(800, 700);
    QTRY_VERIFY(bar->pageStep() > shorter);
    spansTheWindow();

    view->setFocus();
    const QPoint at = view->viewport()->rect().center();
    QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    QCOMPARE(bar->value(), QApplication::wheelScrollLines());
    QCOMPARE(topRow(*view), bar->value());
    QCOMPARE(readAt(*view->model(), 0, AlarmLogModel::SourceColumn),
             QStringLiteral("Energ%1").arg(stored - bar->value()));
}

QTEST_MAIN(TestAlarmLogWidget)
#include "tst_alarmlogwidget.moc"
