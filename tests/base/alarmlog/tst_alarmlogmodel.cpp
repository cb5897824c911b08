#include "base/alarmlog/AlarmLogModel.h"
#include "base/model/ViewportModel.h"
#include "gui/logs/ViewportScroller.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

constexpr int pageRows = 10;
constexpr int storedCount = 35;
const QDate day(2024, 3, 3);
const QStringList sites{"North", "Depot", "South gate", "Gate", "East"};

AlarmLogRow storedRow(int key)
{
    const QString stamp = QDateTime(day, QTime(8, 0).addSecs(key)).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss "));
    return {key, stamp, sites.at(key % sites.size()), QStringLiteral("Energ%1").arg(key), QStringLiteral("Fence1 Alarm"),
            QStringLiteral("Critical"), 0};
}

// A row arriving now, not stored yet: newer than every stored one.
AlarmLogRow newRow(int number, const QString &site)
{
    const QString stamp =
        QDateTime(day, QTime(9, 0).addSecs(number)).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss "));
    return {0, stamp, site, QStringLiteral("new%1").arg(number), QStringLiteral("Fence1 Alarm"),
            QStringLiteral("Critical"), quint64(number + 1)};
}

// The answers of one reading, held until the test lets them through, as a reader
// whose thread is slow would hold them.
struct HeldAnswers
{
    AlarmLogPages::FirstRows firstRows;
    std::function<void(int)> counted;
    QVector<AlarmLogRow> first;
    qint64 upToKey = -1;
    int count = 0;

    // The places of new rows asked for, each answered when given.
    std::vector<std::function<void()>> places;
    // The pages asked for, with the flag that gives each up, answered when given
    // (given up or not: a late answer must change nothing).
    struct Page
    {
        int first;
        AlarmLogAbandon abandon;
        std::function<void()> answer;
    };
    std::vector<Page> pages;

    void giveFirstRows() { firstRows(first, upToKey); }
    void giveCount() { counted(count); }
    void givePlaces()
    {
        const auto asked = std::move(places);
        places.clear();
        for (const auto &answer : asked)
            answer();
    }
    void givePages()
    {
        const auto asked = std::move(pages);
        pages.clear();
        for (const Page &page : asked)
            page.answer();
    }
};

// The stored rows as a list in memory, in the model's order.
class ListedRows : public AlarmLogPages
{
public:
    ListedRows(QVector<AlarmLogRow> rows, const AlarmLogOrder &order, std::vector<std::shared_ptr<HeldAnswers>> &held)
        : m_rows(std::move(rows))
        , m_order(order)
        , m_held(held)
    {
        std::stable_sort(m_rows.begin(), m_rows.end(), precedes());
    }

    void read(int rows, QObject *, FirstRows firstRows, std::function<void(int)> counted) override
    {
        auto answers = std::make_shared<HeldAnswers>();
        answers->firstRows = std::move(firstRows);
        answers->counted = std::move(counted);
        answers->first = at(0, rows);
        for (const AlarmLogRow &row : qAsConst(m_rows))
            answers->upToKey = std::max(answers->upToKey, row.key);
        answers->count = m_rows.size();
        m_held.push_back(answers);
        m_answers = answers;
    }
    void rowsLater(int first, int count, const AlarmLogRow *, const AlarmLogRow *, QObject *, AlarmLogAbandon abandon,
                   std::function<void(QVector<AlarmLogRow>)> rows) override
    {
        const QVector<AlarmLogRow> page = at(first, count);
        m_answers->pages.push_back({first, abandon, [rows, page] { rows(page); }});
    }
    QVector<AlarmLogRow> at(int offset, int count) const { return m_rows.mid(offset, count); }
    void precedingLater(const AlarmLogRow &row, QObject *, std::function<void(int)> counted) override
    {
        const int place = int(std::count_if(m_rows.cbegin(), m_rows.cend(),
                                            [&](const AlarmLogRow &stored) { return precedes()(stored, row); }));
        m_answers->places.push_back([place, counted] { counted(place); });
    }

private:
    std::function<bool(const AlarmLogRow &, const AlarmLogRow &)> precedes() const
    {
        const AlarmLogOrder order = m_order;
        return [order](const AlarmLogRow &a, const AlarmLogRow &b) { return order.precedes(a, b); };
    }

    QVector<AlarmLogRow> m_rows;
    AlarmLogOrder m_order;
    std::vector<std::shared_ptr<HeldAnswers>> &m_held;
    std::shared_ptr<HeldAnswers> m_answers;
};

// The model's rows, top first, by source, each page given by the reader as it is asked for.
QStringList shownSources(const AlarmLogModel &model, HeldAnswers &answers)
{
    QStringList sources;
    for (int row = 0; row < model.rowCount(); ++row) {
        QString source = model.index(row, AlarmLogModel::SourceColumn).data().toString();
        if (source.isEmpty()) {
            answers.givePages();
            source = model.index(row, AlarmLogModel::SourceColumn).data().toString();
        }
        sources << source;
    }
    return sources;
}

// The sources of `rows` as the model shows them in `order`.
QStringList sourcesInOrder(QVector<AlarmLogRow> rows, const AlarmLogOrder &order)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const AlarmLogRow &a, const AlarmLogRow &b) { return order.precedes(a, b); });
    QStringList sources;
    for (const AlarmLogRow &row : qAsConst(rows))
        sources << row.source;
    return sources;
}

// A model over the stored rows whose reader holds every reading's answers until
// the test gives them; checked on every change.
class HeldLog
{
public:
    // `storedMeanwhile`: rows the database stores after the model asks to read it
    // and before its reader reads.
    explicit HeldLog(const QVector<AlarmLogRow> &storedMeanwhile = {})
    {
        for (int key = 1; key <= storedCount; ++key)
            m_stored << storedRow(key);
        m_stored += storedMeanwhile;
        m_model.setReader([this](const AlarmLogFilter &,
                                 const AlarmLogOrder &by) { return std::make_unique<ListedRows>(m_stored, by, m_held); },
                          pageRows);
    }

    struct Parts
    {
        const QVector<AlarmLogRow> &stored;
        std::vector<std::shared_ptr<HeldAnswers>> &held;
        AlarmLogModel &model;
    };
    Parts parts() { return {m_stored, m_held, m_model}; }

private:
    QVector<AlarmLogRow> m_stored;
    std::vector<std::shared_ptr<HeldAnswers>> m_held;
    AlarmLogModel m_model;
    QAbstractItemModelTester m_tester{&m_model, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

// A log of `total` rows made up as they are asked for, row i's source naming it;
// every reading's answers held in `answers`, and the pages asked for counted.
class CountedRows : public AlarmLogPages
{
public:
    CountedRows(int total, HeldAnswers &answers, int &pagesAsked)
        : m_total(total)
        , m_answers(answers)
        , m_pagesAsked(pagesAsked)
    {
    }

    static QString sourceOf(int index) { return QStringLiteral("row%1").arg(index); }

    void read(int rows, QObject *, FirstRows firstRows, std::function<void(int)> counted) override
    {
        m_answers.firstRows = std::move(firstRows);
        m_answers.counted = std::move(counted);
        m_answers.first = made(0, rows);
        m_answers.upToKey = m_total;
        m_answers.count = m_total;
    }
    void rowsLater(int first, int count, const AlarmLogRow *, const AlarmLogRow *, QObject *, AlarmLogAbandon abandon,
                   std::function<void(QVector<AlarmLogRow>)> rows) override
    {
        ++m_pagesAsked;
        const QVector<AlarmLogRow> page = made(first, count);
        m_answers.pages.push_back({first, abandon, [rows, page] { rows(page); }});
    }
    void precedingLater(const AlarmLogRow &, QObject *, std::function<void(int)>) override {}

private:
    QVector<AlarmLogRow> made(int first, int count) const
    {
        QVector<AlarmLogRow> rows;
        for (int index = first; index < std::min(first + count, m_total); ++index)
            rows.append({qint64(m_total - index), QStringLiteral("03.03.2024 08:00:00 "), QStringLiteral("North"),
                         sourceOf(index), QStringLiteral("Fence1 Alarm"), QStringLiteral("Critical"), 0});
        return rows;
    }

    const int m_total;
    HeldAnswers &m_answers;
    int &m_pagesAsked;
};

// The model of a counted log of `total` rows, read `pageRows` at a time, its first
// page given.
class CountedLog
{
public:
    CountedLog(int total, int pageRows)
    {
        m_model.setReader(
            [this, total](const AlarmLogFilter &, const AlarmLogOrder &) {
                return std::make_unique<CountedRows>(total, m_answers, m_pagesAsked);
            },
            pageRows);
        m_model.setFilter(AlarmLogFilter{day, day});
        m_answers.giveFirstRows();
    }

    HeldAnswers &answers() { return m_answers; }
    int pagesAsked() const { return m_pagesAsked; }

protected:
    HeldAnswers m_answers;
    int m_pagesAsked = 0;
    // Without a model tester, which would read every row to check the model.
    AlarmLogModel m_model;
};

// A table view over a counted log.
class ViewedLog : public CountedLog
{
public:
    ViewedLog(int total, int pageRows)
        : CountedLog(total, pageRows)
    {
        m_answers.giveCount();
        m_view.setModel(&m_model);
        m_view.resize(400, 300);
        m_view.show();
        m_view.setCurrentIndex(m_model.index(0, AlarmLogModel::SourceColumn));
    }

    // Whether the view is on the screen, where it paints.
    bool exposed() { return QTest::qWaitForWindowExposed(&m_view); }
    AlarmLogModel &model() { return m_model; }
    QTableView &view() { return m_view; }
    // Paints the view, which asks for the rows it shows.
    void paint() { m_view.viewport()->repaint(); }
    int top() const { return m_view.rowAt(0); }
    int bottom() const
    {
        const int last = m_view.rowAt(m_view.viewport()->height() - 1);
        return last < 0 ? m_model.rowCount() - 1 : last;
    }
    QString shownSource(int row) const { return m_model.index(row, AlarmLogModel::SourceColumn).data().toString(); }

private:
    QTableView m_view;
};

// The panel's table over a counted log of `total` rows, read `pageRows` at a time:
// the rows in view through a viewport, moved by a scroll bar beside the table, the
// table's keys and the wheel.
class ScrolledLog : public CountedLog
{
public:
    ScrolledLog(int total, int pageRows, bool counted)
        : CountedLog(total, pageRows)
    {
        if (counted)
            m_answers.giveCount();
        m_viewport.setSourceModel(&m_model);
        auto *layout = new QHBoxLayout(&m_panel);
        layout->addWidget(m_view);
        layout->addWidget(m_bar);
        m_scroller = std::make_unique<ViewportScroller>(m_view, &m_viewport, m_bar);
        // Taller than a page of rows, so that the end shows rows of two pages.
        m_panel.resize(400, 500);
        m_panel.show();
    }

    bool exposed() { return QTest::qWaitForWindowExposed(&m_panel); }
    QTableView &view() { return *m_view; }
    QScrollBar &bar() { return *m_bar; }
    ViewportModel &viewport() { return m_viewport; }
    ViewportScroller &scroller() { return *m_scroller; }
    // Paints the table, which asks for the rows it shows.
    void paint() { m_view->viewport()->repaint(); }
    // The log's rows shown at the top and at the bottom of the table (the table is
    // full: its last row shows at the bottom).
    int top() const { return m_viewport.top() + m_view->rowAt(0); }
    int bottom() const { return m_viewport.top() + m_view->rowAt(m_view->viewport()->height() - 1); }
    // The log's row of the table's current cell, -1 for none shown.
    int cursor() const
    {
        const QModelIndex current = m_view->currentIndex();
        return current.isValid() ? m_viewport.top() + current.row() : -1;
    }
    // The source shown on the table at the log's row `row`.
    QString shownSource(int row) const
    {
        return m_viewport.index(row - m_viewport.top(), AlarmLogModel::SourceColumn).data().toString();
    }

private:
    ViewportModel m_viewport;
    QAbstractItemModelTester m_tester{&m_viewport, QAbstractItemModelTester::FailureReportingMode::QtTest};
    QWidget m_panel;
    QTableView *m_view = new QTableView(&m_panel);
    QScrollBar *m_bar = new QScrollBar(Qt::Vertical, &m_panel);
    std::unique_ptr<ViewportScroller> m_scroller;
};

// A wheel turned by `notches` over `widget`, towards the end of the rows.
void turnWheel(QWidget *widget, int notches)
{
    const QPoint at(widget->width() / 2, widget->height() / 2);
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

} // namespace

class TestAlarmLogModel : public QObject
{
    Q_OBJECT

private slots:
    void newRowsShowWhileTheLogIsRead_data();
    void newRowsShowWhileTheLogIsRead();
    void anEarlierReadingIsIgnored();
    void rowsWaitForTheirPlace_data();
    void rowsWaitForTheirPlace();
    void aRowStoredBeforeTheReadShowsOnce_data();
    void aRowStoredBeforeTheReadShowsOnce();
    void aPlaceShowsItsRowsWhenTheyCome_data();
    void aPlaceShowsItsRowsWhenTheyCome();
    void aNewerDragGivesUpTheOlderRead();
    void aCountOfMillionsTakesOneStep();
    void aCountOfMillionsReachesTheTableInOneStep();
    void aMoveOfTheViewportShowsItsRows_data();
    void aMoveOfTheViewportShowsItsRows();
};

void TestAlarmLogModel::newRowsShowWhileTheLogIsRead_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<bool>("countFirst");

    const int up = Qt::AscendingOrder, down = Qt::DescendingOrder;
    QTest::newRow("newest first, first page first") << 0 << down << false;
    QTest::newRow("newest first, count first") << 0 << down << true;
    QTest::newRow("oldest first, first page first") << int(AlarmLogModel::DateTimeColumn) << up << false;
    QTest::newRow("oldest first, count first") << int(AlarmLogModel::DateTimeColumn) << up << true;
    QTest::newRow("by site, first page first") << int(AlarmLogModel::SiteColumn) << up << false;
    QTest::newRow("by site, count first") << int(AlarmLogModel::SiteColumn) << up << true;
    QTest::newRow("by site, last first") << int(AlarmLogModel::SiteColumn) << down << false;
}

// The model answers at once, showing the rows that arrive, while its reading is
// held; once the reading's answers come, in either order, it shows every stored
// row and every new row once, in the order.
void TestAlarmLogModel::newRowsShowWhileTheLogIsRead()
{
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(bool, countFirst);

    HeldLog log;
    auto [stored, held, model] = log.parts();
    model.sort(column, Qt::SortOrder(order));
    QSignalSpy reading(&model, &AlarmLogModel::readingChanged);
    model.setFilter(AlarmLogFilter{day, day});
    QCOMPARE(held.size(), size_t(1));
    QVERIFY(model.isReading());
    QCOMPARE(reading.count(), 1);
    QCOMPARE(model.rowCount(), 0);

    // Rows of sites before, among and after the stored ones.
    const QVector<AlarmLogRow> arriving{newRow(1, "Depot"), newRow(2, "Zulu"), newRow(3, "Alpha")};
    model.addNewRows(arriving.mid(0, 2));
    QCOMPARE(model.rowCount(), 2);

    if (countFirst) {
        held.front()->giveCount();
        QVERIFY(model.isReading());
        QCOMPARE(model.rowCount(), 2);
    }
    held.front()->giveFirstRows();
    QVERIFY(!model.isReading());
    QCOMPARE(model.isCounting(), !countFirst);
    if (!countFirst) {
        QCOMPARE(model.rowCount(), pageRows + 2);
        model.addNewRows(arriving.mid(2));
        QCOMPARE(model.rowCount(), pageRows + 3);
        held.front()->giveCount();
        QVERIFY(!model.isCounting());
    } else {
        model.addNewRows(arriving.mid(2));
    }
    QCOMPARE(reading.count(), countFirst ? 2 : 3);
    // A row among stored rows not in memory shows when the database places it.
    held.front()->givePlaces();

    QCOMPARE(shownSources(model, *held.front()), sourcesInOrder(stored + arriving, {column, Qt::SortOrder(order)}));
}

// A reading overtaken by another (a filter changed, a header clicked) before its
// answers came: they change nothing.
void TestAlarmLogModel::anEarlierReadingIsIgnored()
{
    HeldLog log;
    auto [stored, held, model] = log.parts();
    model.setFilter(AlarmLogFilter{day, day});
    model.sort(AlarmLogModel::SiteColumn, Qt::AscendingOrder);
    QCOMPARE(held.size(), size_t(2));

    held.front()->giveFirstRows();
    held.front()->giveCount();
    QVERIFY(model.isReading());
    QCOMPARE(model.rowCount(), 0);
    held.back()->giveFirstRows();
    held.back()->giveCount();
    QVERIFY(!model.isReading() && !model.isCounting());
    QCOMPARE(model.rowCount(), storedCount);
    held.back()->givePages();
    // Sorted by site, not in the time order the first reading gave.
    QCOMPARE(model.index(0, AlarmLogModel::SiteColumn).data().toString(), QStringLiteral("Depot"));
    QCOMPARE(model.index(storedCount - 1, AlarmLogModel::SiteColumn).data().toString(), QStringLiteral("South gate"));
}

void TestAlarmLogModel::rowsWaitForTheirPlace_data()
{
    QTest::addColumn<bool>("readAgain");
    QTest::newRow("places given") << false;
    QTest::newRow("read again before the places came") << true;
}

// Under a text order, a new row whose place lies among stored rows not in memory
// waits, off the view, for the database to count the rows before it: one count per
// value, however many rows share it. The rows then show in their places, each
// once, with the keys given them meanwhile; a reading that overtakes the counts
// places them itself, and the late answers change nothing.
void TestAlarmLogModel::rowsWaitForTheirPlace()
{
    QFETCH(bool, readAgain);
    HeldLog log;
    auto [stored, held, model] = log.parts();
    model.sort(AlarmLogModel::SiteColumn, Qt::AscendingOrder);
    model.setFilter(AlarmLogFilter{day, day});
    held.front()->giveFirstRows();
    held.front()->giveCount();
    QCOMPARE(model.rowCount(), storedCount);

    // "Fox" and "Gate" fall among the middle pages, never read; "Alpha" goes first.
    const QVector<AlarmLogRow> arriving{newRow(1, "Gate"), newRow(2, "Fox"), newRow(3, "Alpha"), newRow(4, "Gate")};
    model.addNewRows(arriving.mid(0, 3));
    model.addNewRows(arriving.mid(3));
    QCOMPARE(model.rowCount(), storedCount + 1);
    QCOMPARE(held.front()->places.size(), size_t(2));
    model.markStored({{100, {}, {}, {}, {}, {}, arriving.at(0).serial}});

    if (readAgain) {
        // The new reading holds what the table holds; the late answers add nothing.
        model.reload();
        held.back()->giveFirstRows();
        held.back()->giveCount();
        held.front()->givePlaces();
        QCOMPARE(model.rowCount(), storedCount);
        QVERIFY(held.back()->places.empty());
        return;
    }
    held.front()->givePlaces();
    const QStringList expected = sourcesInOrder(stored + arriving, {AlarmLogModel::SiteColumn, Qt::AscendingOrder});
    QCOMPARE(shownSources(model, *held.front()), expected);
    QVERIFY(model.index(expected.indexOf("new1"), 0).data(AlarmLogModel::StoredRole).toBool());
    QVERIFY(!model.index(expected.indexOf("new4"), 0).data(AlarmLogModel::StoredRole).toBool());
}

void TestAlarmLogModel::aRowStoredBeforeTheReadShowsOnce_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("toldStored");
    const QStringList moments{"before the first page", "after the first page", "after the count"};
    for (const QString &moment : moments) {
        QTest::newRow(qPrintable("newest first, told " + moment)) << 0 << moment;
        QTest::newRow(qPrintable("by site, told " + moment)) << int(AlarmLogModel::SiteColumn) << moment;
    }
}

// A row that arrives just after a reading is asked for, and that the database
// stores before the reader gets to read, is among the rows read: shown once,
// whenever the model learns its key.
void TestAlarmLogModel::aRowStoredBeforeTheReadShowsOnce()
{
    QFETCH(int, column);
    QFETCH(QString, toldStored);
    const AlarmLogRow arriving = newRow(1, "Depot");
    AlarmLogRow stored = arriving;
    stored.key = storedCount + 1;
    // The next row comes after the reader's moment: a new row, also once.
    const AlarmLogRow later = newRow(2, "North");
    HeldLog log({stored});
    auto [listed, held, model] = log.parts();
    model.sort(column, Qt::AscendingOrder);
    model.setFilter(AlarmLogFilter{day, day});
    model.addNewRows({arriving});
    QCOMPARE(model.rowCount(), 1);

    const auto tellStored = [&, &model = model] {
        model.markStored({{stored.key, {}, {}, {}, {}, {}, arriving.serial}});
    };
    if (toldStored == "before the first page")
        tellStored();
    held.front()->giveFirstRows();
    if (toldStored == "after the first page")
        tellStored();
    held.front()->giveCount();
    if (toldStored == "after the count")
        tellStored();
    model.addNewRows({later});
    model.markStored({{stored.key + 1, {}, {}, {}, {}, {}, later.serial}});
    held.front()->givePlaces();

    QCOMPARE(shownSources(model, *held.front()),
             sourcesInOrder(listed + QVector<AlarmLogRow>{later}, {column, Qt::AscendingOrder}));
}

void TestAlarmLogModel::aPlaceShowsItsRowsWhenTheyCome_data()
{
    QTest::addColumn<QString>("move");
    QTest::newRow("drag to the middle") << "drag";
    QTest::newRow("trough click") << "trough";
    QTest::newRow("End") << "end";
}

// A drag of the scroll bar, a click in its trough and End show their place at
// once, without reading: the rows there are empty until the reader's answer comes,
// then show, the right ones, where the handle stands.
void TestAlarmLogModel::aPlaceShowsItsRowsWhenTheyCome()
{
    QFETCH(QString, move);
    constexpr int total = 100000;
    ViewedLog log(total, 10);
    QVERIFY(log.exposed());
    QScrollBar *bar = log.view().verticalScrollBar();
    if (move == "drag") {
        bar->setSliderDown(true);
        bar->setSliderPosition(bar->maximum() / 2);
        bar->setSliderDown(false);
    } else if (move == "trough") {
        // Away from the first page and the last one first, their rows given.
        bar->setSliderPosition(total / 3);
        log.paint();
        log.answers().givePages();
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    } else {
        log.view().setFocus();
        QTest::keyClick(&log.view(), Qt::Key_End, Qt::ControlModifier);
    }
    log.paint();
    const int top = log.top();
    const int bottom = log.bottom();
    QVERIFY(top > 10);
    if (move == "end") {
        QCOMPARE(bottom, total - 1);
    } else {
        // Rows not read yet show empty, at the place the handle shows.
        QCOMPARE(top, bar->value());
        QVERIFY(log.shownSource(bottom).isEmpty());
    }
    QVERIFY(!log.answers().pages.empty() || move == "end");
    log.answers().givePages();
    log.paint();
    for (int row = top; row <= bottom; ++row)
        QCOMPARE(log.shownSource(row), CountedRows::sourceOf(row));
    QCOMPARE(log.top(), top);
}

// A drag on past a place whose rows are asked for gives their reading up; their
// late answers, had the reader sent them, change nothing.
void TestAlarmLogModel::aNewerDragGivesUpTheOlderRead()
{
    ViewedLog log(100000, 10);
    QVERIFY(log.exposed());
    QScrollBar *bar = log.view().verticalScrollBar();
    // The last page, asked for at the count, is no drag's.
    log.answers().givePages();
    bar->setSliderDown(true);
    bar->setSliderPosition(bar->maximum() / 4);
    log.paint();
    const std::vector<HeldAnswers::Page> older = log.answers().pages;
    QVERIFY(!older.empty());
    bar->setSliderPosition(bar->maximum() * 3 / 4);
    bar->setSliderDown(false);
    log.paint();
    for (const HeldAnswers::Page &page : older)
        QVERIFY2(*page.abandon, qPrintable(QString::number(page.first)));
    QVERIFY(log.answers().pages.size() > older.size());
    for (auto page = log.answers().pages.cbegin() + older.size(); page != log.answers().pages.cend(); ++page)
        QVERIFY(!*page->abandon);
    log.answers().givePages();
    log.paint();
    for (int row = log.top(); row <= log.bottom(); ++row)
        QCOMPARE(log.shownSource(row), CountedRows::sourceOf(row));
}

// A count of fifty million rows reaches the model in one insertion, without work
// per row, and the last rows are one page asked for: the model keeps nothing per row.
void TestAlarmLogModel::aCountOfMillionsTakesOneStep()
{
    constexpr int total = 50'000'000;
    HeldAnswers answers;
    int pagesAsked = 0;
    AlarmLogModel model;
    model.setReader(
        [&](const AlarmLogFilter &, const AlarmLogOrder &) {
            return std::make_unique<CountedRows>(total, answers, pagesAsked);
        },
        AlarmLogModel::keptPages * 64);
    model.setFilter(AlarmLogFilter{day, day});
    answers.giveFirstRows();
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    answers.giveCount();
    QCOMPARE(model.rowCount(), total);
    QCOMPARE(inserted.count(), 1);
    // The end, asked for at the count for the new rows that take their places there.
    QCOMPARE(pagesAsked, 1);
    QVERIFY(model.index(total - 1, AlarmLogModel::SourceColumn).data().toString().isEmpty());
    answers.givePages();
    QCOMPARE(model.index(total - 1, AlarmLogModel::SourceColumn).data().toString(), CountedRows::sourceOf(total - 1));
    QCOMPARE(model.index(total - 20, AlarmLogModel::SourceColumn).data().toString(), CountedRows::sourceOf(total - 20));
    QCOMPARE(pagesAsked, 1);
}

// A count of fifty million rows reaches a table through the viewport without work
// per row: the table holds the rows in view only (its header a section for each),
// the scroll bar beside it spans them all, and End shows the last rows once their
// page comes.
void TestAlarmLogModel::aCountOfMillionsReachesTheTableInOneStep()
{
    constexpr int total = 50'000'000;
    ScrolledLog log(total, 10, false);
    QVERIFY(log.exposed());
    log.answers().givePages();
    const int visible = log.scroller().visibleRows();
    QVERIFY(visible > 3);
    const int asked = log.pagesAsked();
    log.answers().giveCount();
    QCOMPARE(log.viewport().sourceRowCount(), total);
    QCOMPARE(log.bar().maximum(), total - visible);
    QCOMPARE(log.bar().pageStep(), visible);
    QVERIFY(log.view().model()->rowCount() <= log.viewport().span());
    QVERIFY(log.view().verticalHeader()->count() <= log.viewport().span());
    // The last page, asked for at the count for the new rows that take their places there.
    QCOMPARE(log.pagesAsked(), asked + 1);

    log.view().setFocus();
    QTest::keyClick(&log.view(), Qt::Key_End);
    QCOMPARE(log.bar().value(), log.bar().maximum());
    log.paint();
    log.answers().givePages();
    log.paint();
    QCOMPARE(log.bottom(), total - 1);
    QCOMPARE(log.cursor(), total - 1);
    for (int row = log.top(); row <= log.bottom(); ++row)
        QCOMPARE(log.shownSource(row), CountedRows::sourceOf(row));
    // The rows shown and one page on either side at most.
    QVERIFY2(log.pagesAsked() <= asked + 1 + visible / 10 + 3, qPrintable(QString::number(log.pagesAsked())));
    QVERIFY(log.view().verticalHeader()->count() <= log.viewport().span());
}

void TestAlarmLogModel::aMoveOfTheViewportShowsItsRows_data()
{
    QTest::addColumn<QString>("move");
    // Whether the rows landed on are read only after the move.
    QTest::addColumn<bool>("farAway");
    QTest::newRow("drag to the middle") << "drag" << true;
    QTest::newRow("trough click") << "trough" << true;
    QTest::newRow("End") << "End" << true;
    QTest::newRow("Ctrl+End") << "Ctrl+End" << true;
    QTest::newRow("Home") << "Home" << false;
    QTest::newRow("wheel") << "wheel" << false;
    QTest::newRow("Down past the last row shown") << "Down" << false;
    QTest::newRow("Up past the first row shown") << "Up" << false;
    QTest::newRow("PageDown") << "PageDown" << false;
    QTest::newRow("PageUp") << "PageUp" << false;
    QTest::newRow("a click, then Down past the last row shown") << "click" << false;
}

// From a place whose rows are read, a drag, a trough click, the keys and the wheel
// move the viewport as a table scrolling per item moves: the rows there show, the
// right ones, once the reader's answers come, and the cursor goes with the keys.
void TestAlarmLogModel::aMoveOfTheViewportShowsItsRows()
{
    QFETCH(QString, move);
    QFETCH(bool, farAway);
    constexpr int total = 100000;
    constexpr int start = total / 3;
    ScrolledLog log(total, 10, true);
    QVERIFY(log.exposed());
    const int visible = log.scroller().visibleRows();
    const int lastTop = total - visible;
    QCOMPARE(log.bar().maximum(), lastTop);
    log.bar().setValue(start);
    // The cursor on the last row shown for Down, on the first one otherwise.
    log.scroller().setCurrent(move == "Down" ? start + visible - 1 : start, AlarmLogModel::SourceColumn, true);
    log.paint();
    log.answers().givePages();
    log.paint();
    QCOMPARE(log.top(), start);

    log.view().setFocus();
    int top = start;
    int cursor = log.scroller().currentRow();
    if (move == "drag") {
        log.bar().setSliderDown(true);
        log.bar().setSliderPosition(lastTop / 2);
        log.bar().setSliderDown(false);
        top = lastTop / 2;
    } else if (move == "trough") {
        log.bar().triggerAction(QAbstractSlider::SliderPageStepAdd);
        top = start + visible;
    } else if (move == "click") {
        // The cursor goes where the table puts its current cell, and the keys on from there.
        const QRect cell = log.view().visualRect(log.viewport().index(visible - 1, AlarmLogModel::SourceColumn));
        QTest::mouseClick(log.view().viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QCOMPARE(log.scroller().currentRow(), start + visible - 1);
        QTest::keyClick(&log.view(), Qt::Key_Down);
        top = start + 1;
        cursor = start + visible;
    } else if (move == "wheel") {
        turnWheel(log.view().viewport(), 1);
        top = start + QApplication::wheelScrollLines();
    } else {
        const QStringList keys = move.split(QLatin1Char('+'));
        const Qt::KeyboardModifiers modifiers = keys.size() > 1 ? Qt::ControlModifier : Qt::NoModifier;
        const QHash<QString, Qt::Key> named{{"End", Qt::Key_End},   {"Home", Qt::Key_Home},
                                           {"Down", Qt::Key_Down}, {"Up", Qt::Key_Up},
                                           {"PageDown", Qt::Key_PageDown}, {"PageUp", Qt::Key_PageUp}};
        QTest::keyClick(&log.view(), named.value(keys.last()), modifiers);
        const QHash<QString, QPair<int, int>> landing{
            {"End", {-1, total - 1}},                    {"Home", {0, 0}},
            {"Down", {start + 1, cursor + 1}},          {"Up", {start - 1, cursor - 1}},
            {"PageDown", {start + 1, cursor + visible}}, {"PageUp", {start - visible, cursor - visible}}};
        top = landing.value(keys.last()).first;
        cursor = landing.value(keys.last()).second;
    }
    log.paint();
    // At the end, the last row shows whole at the bottom (the row above it in part).
    const auto landed = [&] {
        if (top < 0) {
            QCOMPARE(log.bar().value(), lastTop);
            QCOMPARE(log.bottom(), total - 1);
        } else {
            QCOMPARE(log.top(), top);
            QCOMPARE(log.bar().value(), top);
        }
    };
    landed();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(log.bottom() - log.top() >= visible - 1);
    if (farAway)
        QVERIFY(!log.answers().pages.empty());
    log.answers().givePages();
    log.paint();
    for (int row = log.top(); row <= log.bottom(); ++row)
        QCOMPARE(log.shownSource(row), CountedRows::sourceOf(row));
    landed();
    QCOMPARE(log.scroller().currentRow(), cursor);
    if (cursor >= log.top() && cursor <= log.bottom())
        QCOMPARE(log.cursor(), cursor);
}

QTEST_MAIN(TestAlarmLogModel)
#include "tst_alarmlogmodel.moc"
