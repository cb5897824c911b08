/*
 * Exercises two voltage windows against a database that is built afresh for each run of a test
 * function. The fixture fills it with nine samples for a simulated site and fixes the clock at 28
 * December 2026, so expected rows, ranges and titles can be written as constants. A typical test
 * prepares a window without showing it, waits until its read has ended, then compares widgets,
 * chart objects or the text of a printed PDF with those constants. Any check on loaded data has to
 * follow that wait, since the window answers only once the event loop has turned.
 */
#include "base/comms/ControlUnitQX.h"
#include "base/database/AppDatabase.h"
#include "base/model/Node.h"
#include "gui/logs/VChartDlg.h"
#include "gui/logs/VoltageDiagrammsDlg.h"
#include "gui/platform/report/ReportPreview.h"
#include "gui/stationwindows/Prompt.h"

#include "ControllerSimulator.h"
#include "DialogSteps.h"
#include "EnergizerWorkspace.h"
#include "FormParts.h"
#include "PdfTools.h"
#include "TestSupport.h"
#include "WaitLimits.h"

#include <QAction>
#include <QChart>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QToolButton>
#include <QValueAxis>
#include <QtTest>

#include <memory>

using namespace QtCharts;

// The voltage summary window and the chart window on a real database and a real
// energizer-controller site: the summary rows, what a double click charts, the chart's
// axes and marker drops, and the printed summary and chart pages. Both read off the
// window's thread; a test waits for the reading to end.
namespace {

// Turns the event loop until the window stops reading, or gives false at the time limit. The
// condition is tested at once, so this relies on the window counting as reading as soon as its
// prepare or show call returns; otherwise the wait would end before the answer arrived. It serves
// both window types because it needs nothing but isReading().
template <typename Window>
bool readingEnded(const Window &window)
{
    return QTest::qWaitFor([&window] { return !window.isReading(); }, WaitLimit::databaseReadMs);
}

} // namespace

class TestVoltageDiagrammsDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a _data slot with its test by name and runs the test once per row, with init()
    // and cleanup() around each row. Renaming one of a pair without the other breaks the link.
    void summaryRows_data();
    void summaryRows();
    void noSiteLeavesTheTableEmpty();
    void chartTakesTheLoadedSiteAndDays();
    void returnInADateFieldLoadsItsDays_data();
    void returnInADateFieldLoadsItsDays();
    void chartAxes_data();
    void chartAxes();
    void printedSummary();
    void printedChartPage_data();
    void printedChartPage();
    void readingAbandonedByAClose();

private:
    // Sector -1 marks a battery sample, while outputs count from 0, so sector 1 is shown as
    // "Sector 2". A row with voltage 0, sector 0 and energizer 0 is the marker that pulls chart
    // lines down to 0.
    static void insert(const QString &stamp, double voltage, int sector, int energizer, const QString &site);
    static QStringList rowTexts(const QTableWidget &table);

    // Started once and shared by all tests. Members are destroyed in reverse order, so the
    // workspace goes before the simulator its site was made from.
    std::unique_ptr<ControllerSimulator> m_simulator;
    std::unique_ptr<TempAppDir> m_dir;
    std::unique_ptr<EnergizerWorkspace> m_workspace;
    // Not owned: it comes from m_workspace, is set again by each init(), and must not be used once
    // its site or workspace is gone.
    ControlUnitQX *m_unit = nullptr;
    QString m_host;
    // The clock source reads this member at each call, so a test that changed it would move the
    // time the program sees.
    QDateTime m_now;
};

void TestVoltageDiagrammsDlg::initTestCase()
{
    QVERIFY(ControllerSimulator::isBuilt());
    m_simulator = std::make_unique<ControllerSimulator>(QStringList{"--kind", "qx5", "--push-ms", "0"});
    QVERIFY(m_simulator->port() != 0);
}

// The database has to be open before the inserts, which use the default connection, and the clock
// is fixed before any window picks its default days.
void TestVoltageDiagrammsDlg::init()
{
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installDatabase());
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
    m_now = QDateTime(QDate(2026, 12, 28), QTime(10, 0, 0));
    Clock::setSource([this] { return m_now; });
    m_workspace = std::make_unique<EnergizerWorkspace>();
    m_unit = m_workspace->addSite(*m_simulator, {2, 5, 7});
    // Energizer 7 is switched off again: its samples are shown nowhere.
    m_unit->stateNode()->child(6)->setEnabled(false);
    m_host = m_unit->host();

    // Battery samples of energizer 2 on the first day: highest 13.46, lowest 11.0, mean 12.23,
    // shown as 13.5, 11.0 and 12.2.
    insert("2026-12-01 00:00:00", 13.46, -1, 2, m_host);
    insert("2026-12-01 12:00:00", 11.0, -1, 2, m_host);
    // Two samples of one output at the same moment both count: the mean of 7500 and 7399.2 is
    // 7449.6, shown as 7450.
    insert("2026-12-01 08:00:00", 7500, 0, 2, m_host);
    insert("2026-12-01 08:00:00", 7399.2, 0, 2, m_host);
    insert("2026-12-01 09:00:00", 5000, 1, 2, m_host);
    insert("2026-12-28 08:00:00", 9.6, -1, 5, m_host);
    insert("2026-12-28 08:00:00", 12, -1, 7, m_host);
    // The marker row belongs to no energizer: it yields no summary row, yet it appears in the
    // chart of energizer 5 for the battery and for an output alike.
    insert("2026-12-28 09:00:00", 0, 0, 0, m_host);
    // Same energizer and day but another site: if the host were ignored, the battery maximum of
    // energizer 2 on the last day would become 99.
    insert("2026-12-28 08:00:00", 99, -1, 2, QStringLiteral("127.0.0.9"));
}

// Undoes init() backwards: the workspace goes while clock and database still stand, the clock
// source is dropped because it captures this object, and the database is closed before the folder
// that holds its file is released.
void TestVoltageDiagrammsDlg::cleanup()
{
    m_workspace.reset();
    Clock::setSource({});
    AppDatabase::close();
    m_dir.reset();
}

void TestVoltageDiagrammsDlg::insert(const QString &stamp, double voltage, int sector, int energizer,
                                     const QString &site)
{
    QSqlQuery query;
    query.prepare(QStringLiteral(
        "INSERT INTO logVoltage (datetime, voltage, sector, energizer_no, orn) VALUES (?, ?, ?, ?, ?)"));
    for (const QVariant &value : {QVariant(stamp), QVariant(voltage), QVariant(sector), QVariant(energizer),
                                  QVariant(site)})
        query.addBindValue(value);
    // A failure here leaves only this helper, but it still marks the running init() as failed, so
    // the test itself is not run on incomplete data.
    QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
}

// Joins each row's cells with a bar, so a whole table compares as one list and a failure shows the
// row's text. Every cell must hold an item, as item() gives null for one that does not. A table
// without rows gives an empty list.
QStringList TestVoltageDiagrammsDlg::rowTexts(const QTableWidget &table)
{
    QStringList rows;
    for (int row = 0; row < table.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table.columnCount(); ++column)
            cells << table.item(row, column)->text();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// The figures in each expected row are maximum, minimum and average, with one decimal for the
// battery and none for outputs. Energizer 7 is missing on purpose, as it is disabled.
void TestVoltageDiagrammsDlg::summaryRows_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("firstCaption");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("battery") << int(VoltageLog::Battery) << "Battery voltage diagram" << "Energizer"
                             << QStringList{"Energ2|13.5|11.0|12.2", "Energ5|9.6|9.6|9.6"};
    QTest::newRow("outputs") << int(VoltageLog::Outputs) << "Output voltage diagram" << "Energizer/Sector"
                             << QStringList{"Energ2, Sector 1|7500|7399|7450", "Energ2, Sector 2|5000|5000|5000"};
}

void TestVoltageDiagrammsDlg::summaryRows()
{
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QString, firstCaption);
    QFETCH(QStringList, rows);
    VoltageDiagrammsDlg dialog;
    dialog.prepareDiagram(&m_workspace->stateModel, kind);
    QVERIFY(readingEnded(dialog));

    QCOMPARE(dialog.windowTitle(), title);
    auto *table = part<QTableWidget>(dialog, "tableWidget");
    QCOMPARE(table->horizontalHeaderItem(0)->text(), firstCaption);
    // Both dates follow from the fixed clock, not from the stored samples.
    QCOMPARE(part<QDateEdit>(dialog, "dtpEnd")->date(), m_now.date());
    QCOMPARE(part<QDateEdit>(dialog, "dtpStart")->date(), QDate(2026, 12, 1));
    QCOMPARE(part<QComboBox>(dialog, "cmbSite")->count(), 1);
    QCOMPARE(rowTexts(*table), rows);

    // Other days change nothing until Refresh.
    part<QDateEdit>(dialog, "dtpStart")->setDate(m_now.date());
    QCOMPARE(rowTexts(*table), rows);
    part<QToolButton>(dialog, "btnRefresh")->click();
    QVERIFY(readingEnded(dialog));
    // With only 28 December loaded, energizer 5 is the sole battery row left. The outputs have
    // nothing on that day except the marker, which must not become a row.
    QCOMPARE(rowTexts(*table), kind == VoltageLog::Battery ? QStringList{"Energ5|9.6|9.6|9.6"} : QStringList{});
}

void TestVoltageDiagrammsDlg::noSiteLeavesTheTableEmpty()
{
    VoltageDiagrammsDlg dialog;
    dialog.prepareDiagram(&m_workspace->stateModel, VoltageLog::Battery);
    QVERIFY(readingEnded(dialog));
    QCOMPARE(part<QTableWidget>(dialog, "tableWidget")->rowCount(), 2);
    // The site goes while the window keeps its entry: Refresh finds nothing to show.
    m_workspace->removeSite(m_unit);
    part<QToolButton>(dialog, "btnRefresh")->click();
    QVERIFY(readingEnded(dialog));
    QCOMPARE(part<QTableWidget>(dialog, "tableWidget")->rowCount(), 0);
    // A null host is how the window says that a row has nothing to chart.
    QVERIFY(dialog.chartRequest(0).host.isNull());
    // Opened again, it lists no site.
    dialog.prepareDiagram(&m_workspace->stateModel, VoltageLog::Battery);
    QVERIFY(readingEnded(dialog));
    QCOMPARE(part<QComboBox>(dialog, "cmbSite")->count(), 0);
    QCOMPARE(part<QTableWidget>(dialog, "tableWidget")->rowCount(), 0);
}

void TestVoltageDiagrammsDlg::chartTakesTheLoadedSiteAndDays()
{
    VoltageDiagrammsDlg dialog;
    dialog.prepareDiagram(&m_workspace->stateModel, VoltageLog::Outputs);
    QVERIFY(readingEnded(dialog));
    // Dates moved after the table was loaded do not reach its chart.
    part<QDateEdit>(dialog, "dtpStart")->setDate(QDate(2026, 12, 20));
    // Row 1 is the second output of energizer 2. The request keeps 1 December as its first day
    // although the field now says 20 December, so a chart matches the figures in the table it was
    // opened from.
    const VoltageDiagrammsDlg::ChartRequest request = dialog.chartRequest(1);
    QCOMPARE(request.host, m_host);
    QCOMPARE(request.first, QDate(2026, 12, 1));
    QCOMPARE(request.last, QDate(2026, 12, 28));
    QCOMPARE(request.energizer, 2);
    QCOMPARE(request.sector, 1);
    QCOMPARE(request.caption, QStringLiteral("Energ2, Sector 2"));
    dialog.prepareDiagram(&m_workspace->stateModel, VoltageLog::Battery);
    QVERIFY(readingEnded(dialog));
    QCOMPARE(dialog.chartRequest(0).sector, -1);
    // The battery table has two rows, so row 5 lies past its end and must give an empty request.
    QVERIFY(dialog.chartRequest(5).host.isNull());
}

void TestVoltageDiagrammsDlg::returnInADateFieldLoadsItsDays_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

// Return in a date field loads the days it names; it never presses Close.
void TestVoltageDiagrammsDlg::returnInADateFieldLoadsItsDays()
{
    QFETCH(int, key);
    VoltageDiagrammsDlg dialog;
    dialog.prepareDiagram(&m_workspace->stateModel, VoltageLog::Outputs);
    QVERIFY(readingEnded(dialog));
    dialog.show();
    // Focus and key events need a window that is really on screen, so this test shows the dialog
    // where others only prepare it.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *end = part<QDateEdit>(dialog, "dtpEnd");
    end->setDate(QDate(2026, 12, 1));
    end->setFocus();
    QTest::keyClick(end, Qt::Key(key));
    QVERIFY(dialog.isVisible());
    QVERIFY(readingEnded(dialog));
    // Setting the date alone does not reload, so a last day of 1 December proves that the key did.
    // Row 1 still exists because both outputs have their samples on that day.
    QCOMPARE(dialog.chartRequest(1).last, QDate(2026, 12, 1));
}

// Ticks are one more than the intervals: 24 hours need 25, 28 days need 29. Energizer 5 has one
// battery sample plus the marker, hence 2 points, but no output samples, so the marker alone
// leaves 1.
void TestVoltageDiagrammsDlg::chartAxes_data()
{
    QTest::addColumn<QDate>("first");
    QTest::addColumn<int>("sector");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("title");
    QTest::addColumn<double>("valueMax");
    QTest::addColumn<int>("points");
    QTest::newRow("one day") << QDate(2026, 12, 28) << -1 << 25 << "hh"
                             << "Battery Voltage diagram (Energ5) 2026-12-28" << 20.0 << 2;
    QTest::newRow("28 days") << QDate(2026, 12, 1) << 0 << 29 << "d/MM"
                             << "Output Voltage diagram (Energ5) From 2026-12-01 to 2026-12-28" << 10000.0 << 1;
}

void TestVoltageDiagrammsDlg::chartAxes()
{
    QFETCH(QDate, first);
    QFETCH(int, sector);
    QFETCH(int, ticks);
    QFETCH(QString, format);
    QFETCH(QString, title);
    QFETCH(double, valueMax);
    QFETCH(int, points);
    VoltageLog log;
    VChartDlg chart(nullptr, &log);
    chart.prepareChart(first.startOfDay(), QDate(2026, 12, 28).startOfDay(), 5, sector, QStringLiteral("Energ5"),
                       m_host);
    // Checked before the event loop turns, as the answer replaces this title.
    QCOMPARE(chart.chart()->title(), QStringLiteral("Reading..."));
    QVERIFY(readingEnded(chart));
    QCOMPARE(chart.chart()->title(), title);
    QCOMPARE(chart.titleText(), title);
    QCOMPARE(chart.windowTitle(), title);
    const auto timeAxes = chart.chart()->axes(Qt::Horizontal);
    QCOMPARE(timeAxes.size(), 1);
    auto *timeAxis = qobject_cast<QDateTimeAxis *>(timeAxes.first());
    QVERIFY(timeAxis);
    QCOMPARE(timeAxis->tickCount(), ticks);
    QCOMPARE(timeAxis->format(), format);
    QCOMPARE(timeAxis->min(), first.startOfDay());
    // The last day is passed as its midnight, yet the axis runs to the next midnight so that the
    // whole day fits.
    QCOMPARE(timeAxis->max(), QDate(2026, 12, 29).startOfDay());
    auto *valueAxis = qobject_cast<QValueAxis *>(chart.chart()->axes(Qt::Vertical).value(0));
    QVERIFY(valueAxis);
    QCOMPARE(valueAxis->max(), valueMax);

    // The marker of 09:00 drops the line to 0 after the battery sample of 08:00.
    auto *series = qobject_cast<QLineSeries *>(chart.chart()->series().value(0));
    QVERIFY(series);
    const QVector<QPointF> line = series->pointsVector();
    QCOMPARE(line.size(), points);
    QCOMPARE(line.last(), QPointF(double(QDateTime(QDate(2026, 12, 28), QTime(9, 0)).toMSecsSinceEpoch()), 0));
    if (sector == -1)
        QCOMPARE(line.first().y(), 9.6);
}

void TestVoltageDiagrammsDlg::printedSummary()
{
    // Each test has its own folder, so the report layout must be put there before printing.
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/VoltageLogReport.xml")));
    VoltageDiagrammsDlg dialog;
    dialog.prepareDiagram(&m_workspace->stateModel, VoltageLog::Battery);
    QVERIFY(readingEnded(dialog));
    const QString pdf = m_dir->file(QStringLiteral("summary.pdf"));
    ReportPreview::Script preview(pdf);
    part<QToolButton>(dialog, "btnPrintPreview")->click();
    QCOMPARE(preview.shown().size(), 1);
    QCOMPARE(preview.shown().first().pages, 1);
    const QString text = PdfTools::pageTexts(pdf).value(0);
    for (const char *expected : {"Battery voltage diagram", "From 01 Dec 2026 to 28 Dec 2026", "MaxBatteryVoltage",
                                 "AvgBatteryVoltage", "Energ2", "13.5", "Energ5", "9.6"})
        QVERIFY2(text.contains(QLatin1String(expected)), expected);
    QVERIFY(!text.contains(QLatin1String("Energ7")));
}

void TestVoltageDiagrammsDlg::printedChartPage_data()
{
    QTest::addColumn<bool>("fromPreview");
    QTest::newRow("laid out for the file") << false;
    // The chart is set up once for the preview and painted from there into the file.
    QTest::newRow("saved from the preview") << true;
}

void TestVoltageDiagrammsDlg::printedChartPage()
{
    QFETCH(bool, fromPreview);
    VoltageLog log;
    VChartDlg chart(nullptr, &log);
    chart.prepareChart(QDate(2026, 12, 1).startOfDay(), QDate(2026, 12, 28).startOfDay(), 2, 0,
                       QStringLiteral("Energ2, Sector 1"), m_host);
    QVERIFY(readingEnded(chart));
    QTemporaryDir outside;
    const QString pdf = outside.filePath(QStringLiteral("chart.pdf"));
    if (fromPreview) {
        Prompt::Script prompts;
        prompts.answer(pdf);
        // Registered before printing starts, since print() runs within the call below and the
        // preview opens during it. A failed check inside the lambda leaves only the lambda, so the
        // prompt and page counts below are what show that the file was really saved.
        DialogSteps::whenShown("ReportPreviewDialog",
                               [](QDialog &preview) { QVERIFY(DialogSteps::runPreviewAction(preview, "savePdf")); });
        QMetaObject::invokeMethod(&chart, "print");
        QCOMPARE(prompts.shown().size(), 1);
        QCOMPARE(PdfTools::pageCount(pdf), 1);
    } else {
        ReportPreview::Script preview(pdf);
        QMetaObject::invokeMethod(&chart, "print");
        QCOMPARE(preview.shown().size(), 1);
        QCOMPARE(preview.shown().first().pages, 1);
    }
    const QString text = PdfTools::pageTexts(pdf).value(0);
    for (const char *expected : {"Voltage Diagram", "From 2026-12-01 to 2026-12-28", "Output Voltage"})
        QVERIFY2(text.contains(QLatin1String(expected)), qPrintable(text));
    // The page image goes beside the test program rather than into a temporary folder, so it can
    // be looked at after the run. Nothing compares its pixels; each data row writes its own name
    // so neither overwrites the other.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/renders");
    QVERIFY(QDir().mkpath(folder));
    const QString name = fromPreview ? QStringLiteral("/VChartDlgPreview.png") : QStringLiteral("/VChartDlg.png");
    QVERIFY(PdfTools::writePagePng(pdf, 1, folder + name));
}

// A window closed while it reads drops the answer when it comes: the table stays
// empty, and "Reading..." is no longer said.
void TestVoltageDiagrammsDlg::readingAbandonedByAClose()
{
    VoltageDiagrammsDlg dialog;
    dialog.showDiagram(&m_workspace->stateModel, VoltageLog::Battery);
    // Asked before the event loop turns: the answer may come with the first turn.
    auto *reading = part<QLabel>(dialog, "lblReading");
    QVERIFY(dialog.isReading());
    QVERIFY(reading->isVisible());
    dialog.close();
    QVERIFY(!dialog.isReading());

    // A later read on the same reader answers after the abandoned one would have.
    bool answered = false;
    // Uses a fresh abandon flag, so closing the window does not cancel this read. Once it has
    // answered, the earlier answer has had its chance to arrive, which makes the empty table below
    // a real result and not just an early look.
    dialog.voltageLog()->readSummaries(m_host, QDate(2026, 12, 1), QDate(2026, 12, 28), VoltageLog::Battery, this,
                                       ConnectionThread::abandonFlag(),
                                       [&answered](const QVector<VoltageLog::Summary> &) { answered = true; });
    QTRY_VERIFY_WITH_TIMEOUT(answered, WaitLimit::databaseReadMs);
    QCOMPARE(part<QTableWidget>(dialog, "tableWidget")->rowCount(), 0);
    // The closed window makes isVisible() false for all its children, so only isHidden() shows
    // that the label itself was hidden.
    QVERIFY(reading->isHidden());

    // Shown again, it reads afresh.
    dialog.showDiagram(&m_workspace->stateModel, VoltageLog::Battery);
    QVERIFY(readingEnded(dialog));
    QCOMPARE(part<QTableWidget>(dialog, "tableWidget")->rowCount(), 2);
}

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestVoltageDiagrammsDlg)
#include "tst_voltagediagrammsdlg.moc"
