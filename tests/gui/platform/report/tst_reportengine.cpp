/*
 * Prints reports through ReportEngine and reads the resulting PDFs back, comparing page counts,
 * text lines, columns and pixels with what was expected. An Answerer sits between a small item
 * model and the engine: the engine's signals ask it for the record count and the field values, and
 * its record of the questions shows when layout happened. The first tests drive the engine
 * directly; the later ones go through ReportPrint and the preview, with scripted prompts and
 * dialog callbacks that have to be set up before the call that opens the dialog. Output of the
 * engine tests goes to one temporary folder shared by the test object, while tests of saving build
 * their own station folder and an outside folder and compare their contents before and after.
 */
#include "DialogSteps.h"
#include "PdfTools.h"
#include "TestSupport.h"
#include "WaitLimits.h"
#include "base/alarmlog/AlarmLogProxyModel.h"
#include "base/alarmlog/ReportTableFields.h"
#include "base/vocabulary/Velkor.h"
#include "gui/platform/report/ReportEngine.h"
#include "gui/platform/report/ReportPreview.h"
#include "gui/platform/report/ReportPreviewDialog.h"
#include "gui/platform/report/ReportTemplateReader.h"
#include "gui/platform/report/RptBandObject.h"
#include "gui/platform/report/RptFieldObject.h"
#include "gui/platform/report/RptPageObject.h"
#include "gui/printing/PdfSaves.h"
#include "gui/printing/ReportPrint.h"
#include "gui/stationwindows/Prompt.h"

#include <QAction>
#include <QBuffer>
#include <QChart>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineSeries>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using ModelMaker = std::function<std::unique_ptr<QStandardItemModel>()>;
// Qt Test keeps data columns in QVariant, so a type used with addColumn and QFETCH has to be
// declared to the meta-type system. A factory is stored rather than a model because QVariant
// copies its content and a unique_ptr cannot be copied.
Q_DECLARE_METATYPE(ModelMaker)
// Lays out what is at the place a PDF is asked for; the path asked for, or empty
// when it could not be made.
using PlaceTarget = std::function<QString(const QDir &station, const QDir &outside)>;
// Declared for the same reason as ModelMaker: the placing step travels in a data column and runs
// later, inside the test, once the two folders exist.
Q_DECLARE_METATYPE(PlaceTarget)
// How a report leaves its preview.
enum class Route { SavePdf, Print };
Q_DECLARE_METATYPE(Route)
Q_DECLARE_METATYPE(Prompt::Kind)

namespace {

using Fields = QHash<QString, int>;
using Texts = QHash<QString, QString>;

// Answers a report as the station's printing widgets do: fixed texts by name, the
// rest from a table. Records every question, in order.
class Answerer : public QObject
{
    Q_OBJECT

public:
    // The table behind the model has to stay alive while questions can still arrive. The tests
    // declare the model before the Answerer, so it is destroyed after it.
    Answerer(const QAbstractItemModel *model, const Fields &columns, const Texts &constants = {})
        : fields(model, columns)
        , constants(constants)
    {
    }

    // Looks up a named field in the column given for it. Names missing from the column map stay
    // unanswered, which one test relies on.
    ReportTableFields fields;
    Texts constants;
    // Holds "count" for a question about the number of records and "record:name:page" for a value,
    // for example "1:name:0". Tests compare it whole to find repeated or reordered questions.
    QStringList asked;

public slots:
    // Answers how many records the master band has to repeat for. The question is recorded too, so
    // a second layout of the same report shows up as a second "count".
    void setDSInfo(DataSetInfo &info)
    {
        asked << QStringLiteral("count");
        info.recordCount = fields.recordCount();
    }
    // Records the question before looking for an answer, so names that nobody knows are also on
    // record. The answer goes back through the reference, which means the slot has to run during
    // the signal, in the same thread.
    void setValue(int recNo, QString paramName, QVariant &paramValue, int reportPage)
    {
        asked << QStringLiteral("%1:%2:%3").arg(recNo).arg(paramName).arg(reportPage);
        // A fixed text wins over a table column of the same name. This lets a test with an empty
        // column map answer every known field from constants alone.
        if (constants.contains(paramName))
            paramValue = constants.value(paramName);
        else
            fields.answer(recNo, paramName, paramValue);
    }
};

// Builds a model of plain text cells, one inner list per row. Rows may differ in length, since the
// model widens to the longest one.
std::unique_ptr<QStandardItemModel> table(const QList<QStringList> &rows)
{
    auto model = std::make_unique<QStandardItemModel>();
    for (const QStringList &row : rows) {
        QList<QStandardItem *> items;
        for (const QString &text : row)
            items << new QStandardItem(text);
        // appendRow hands the items to the model, which deletes them with itself; the raw pointers
        // above need no cleanup once they are in.
        model->appendRow(items);
    }
    return model;
}

// Points into the source tree, so the engine tests read the templates that ship rather than copies
// kept for testing.
QString templatePath(const QString &name)
{
    return TestSupport::sourceDir() + QStringLiteral("/install/") + name;
}

// A template of the test's own, written whole.
bool writeTemplate(const QString &path, const QByteArray &content)
{
    // A failed open ends the expression before anything is written, and a short write counts as
    // failure as well, so callers can check one result.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Lines of the printed text that hold every one of the tokens, in that order.
QStringList linesWith(const QString &text, const QStringList &tokens)
{
    // Returns the matching lines instead of a yes or no: callers compare the count with 1 and
    // thereby catch a line printed twice as well as one that is missing.
    QStringList found;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        int from = 0;
        bool all = true;
        for (const QString &token : tokens) {
            from = line.indexOf(token, from);
            if (from < 0) {
                all = false;
                break;
            }
            // The search goes on behind the token just found, so a repeated token needs a second
            // occurrence. In the alarm states, the tokens "OK" for the state and "OK" for the
            // sector need two separate "OK" texts, the second one after the last try.
            from += token.size();
        }
        if (all)
            found << line;
    }
    return found;
}

// Column 0 of the two logs holds the record number, which no template field is mapped to here, so
// these maps start at 1. The voltage table has no such column and starts at 0.
const Fields alarmLogFields = {{"datetime", 1}, {"site", 2}, {"source", 3}, {"reason", 4}, {"info", 5}};
const Fields userActionFields = {{"datetime", 1}, {"user", 2}, {"subject", 3}, {"info", 4}};
const Fields voltageFields = {{"value1", 0}, {"value2", 1}, {"value3", 2}, {"value4", 3}};
// The columns follow the order of the state table, not that of the printed report: the address
// stands last, at 11, and is printed first. Names are matched letter by letter, "attemts"
// included, so a spelling changed here leaves that field unanswered.
const Fields alarmStateFields = {{"ip", 11},      {"name", 0},    {"state", 1},   {"duration", 7},
                                 {"attemts", 8}, {"lastTry", 9}, {"sector1", 2}, {"sector2", 4}};

// A name as long as the station lets one be: several times the widest column, in
// words or as one unbroken word.
constexpr int LongestName = Velkor::MaxNameLength;

// Repeats the words with single spaces until the length is reached, then cuts. A cut that falls
// right after a space is trimmed, so the result can be one shorter: "ab" for length 6 grows to "ab
// ab ab", is cut to "ab ab " and returned as "ab ab". The words must not be empty, or the loop for
// a positive length would not end.
QString nameOfLength(const QString &words, int length)
{
    QString name;
    while (name.size() < length)
        name += (name.isEmpty() ? QString() : QStringLiteral(" ")) + words;
    return name.left(length).trimmed();
}

// Gives a name without spaces, so that wrapping finds no word boundary in it. The running number
// makes the pieces differ, so a lost piece shows: "ab" for length 7 becomes "ab1ab2ab3" and is cut
// to "ab1ab2a".
QString unbrokenNameOfLength(const QString &word, int length)
{
    QString name;
    for (int part = 1; name.size() < length; ++part)
        name += word + QString::number(part);
    return name.left(length);
}

// The longest text the station writes into each field of its templates: names at
// their limit, the longest status and message texts, dates in their formats.
QHash<QString, QString> longestTexts()
{
    // The site can wrap between words and the energizer cannot; both reach the name limit, so the
    // two ways of fitting a long text are tried in the same report.
    const QString site = nameOfLength(QStringLiteral("North gate perimeter"), LongestName);
    const QString energizer = unbrokenNameOfLength(QStringLiteral("LoadingYardEnergizer"), LongestName);
    const QString status = QStringLiteral("Panic, MainsFail, TmprSw, Gate:GateAlarm, Sector1: Alarm, Off, Sector2: Lo");
    // One table serves the fields of all the shipped templates. A template that gains a field
    // fails its test until a longest text is added here. The info text is built from the site, the
    // energizer and the status, which makes it longer than any of the three.
    return {{"datetime", "31.12.2026 23:59:59 "},
            {"site", site},
            {"source", energizer},
            {"reason", status},
            {"info", QStringLiteral("Alarm %1: Energizer(%2) status: Critical %3 is confirmed").arg(site, energizer, status)},
            {"user", nameOfLength(QStringLiteral("Night shift supervisor"), LongestName)},
            {"subject", "ConfirmAlarm"},
            {"logname", "Battery voltage diagram"},
            {"period", "From 30 Sep 2026 to 31 Dec 2026"},
            {"col1", "Energizer"},
            {"col2", "Max, V"},
            {"col3", "Min, V"},
            {"col4", "Average, V"},
            {"value1", site + QStringLiteral(" / ") + energizer},
            {"value2", "13.6"},
            {"value3", "11.8"},
            {"value4", "12.7"},
            {"ip", unbrokenNameOfLength(QStringLiteral("controller.perimeter.example"), LongestName)},
            {"name", energizer},
            {"state", "Critical"},
            {"duration", "999:59:59"},
            {"attemts", "65535"},
            {"lastTry", "23:59:59 31.12.2026"},
            {"sector1", "Failure"},
            {"sector2", "Warning"}};
}

// A long text comes back from the paper with line breaks wherever the column forced them, even
// inside a word. Removing white space from both the expected and the printed text makes them
// comparable without knowing the break points.
QString withoutSpaces(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

// A band's height of the installed template, for page arithmetic.
int bandHeight(const RptPageObject &page, int type)
{
    // A page without a band of this type counts as height 0, so the band simply drops out of the
    // page sums.
    const RptBandObject *band = page.band(type);
    return band ? band->height : 0;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a slot with the
// suffix _data first, to fill the table for the test of that name. The object is also passed to
// ReportPrint as the parent, which lets a test look among its children for reports left behind.
class TestReportEngine : public QObject
{
    Q_OBJECT

private slots:
    void installedTemplates_data();
    void installedTemplates();
    void longLogFlowsOverPages();
    void answersAreAskedOncePerRecordAndField();
    void wrappedTextGrowsItsRow();
    void shippedTemplatesLoseNoText_data();
    void shippedTemplatesLoseNoText();
    void unreadableTemplates_data();
    void unreadableTemplates();
    void markupAroundTheFields_data();
    void markupAroundTheFields();
    void pictureFromTheTemplate();
    void codeBuiltChartPage();
    void printRunsThePreview_data();
    void printRunsThePreview();
    void deferredPrintRunsOnALaterTurn();
    void logReportsFollowTheView();
    void previewGoesOutAsShown_data();
    void previewGoesOutAsShown();
    void pdfReplacesOnlyAPdfOutsideTheStation_data();
    void pdfReplacesOnlyAPdfOutsideTheStation();
    void aRefusedNameLeavesTheChooserOpen_data();
    void aRefusedNameLeavesTheChooserOpen();

private:
    // Shared by the tests of this object and removed with it. File names therefore have to differ
    // between tests, unless an earlier file has been read completely before it is written over.
    QTemporaryDir m_dir;
};

void TestReportEngine::installedTemplates_data()
{
    // The columns have to exist before the first row, and the values of a row are streamed in this
    // order with exactly these types.
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<ModelMaker>("makeModel");
    QTest::addColumn<Fields>("columns");
    QTest::addColumn<Texts>("constants");
    QTest::addColumn<QList<QStringList>>("expectedLines");

    // Each inner list of expected lines has to be found on one printed line, in order. The first
    // is the caption line, and "Page 1 of 1" shows that the footer received both of its numbers.
    QTest::newRow("alarm log") << "AlarmLogReport.xml" << ModelMaker([] {
        return table({{"7", "14.12.2026 03:12:40 ", "North", "Energ3", "Fence1 Alarm", "Critical"},
                      {"6", "14.12.2026 03:10:02 ", "South gate", "IOCard 34", "Comms Fail", "Failure"},
                      {"5", "13.12.2026 23:59:59 ", "North", "Timer", "GlobalEnerg", "On"}});
    }) << alarmLogFields << Texts()
       << QList<QStringList>{{"Date/Time", "Site", "Source", "Reason", "Info"},
                             {"14.12.2026 03:12:40", "North", "Energ3", "Fence1 Alarm", "Critical"},
                             {"14.12.2026 03:10:02", "South gate", "IOCard 34", "Comms Fail", "Failure"},
                             {"13.12.2026 23:59:59", "North", "Timer", "GlobalEnerg", "On"},
                             {"Page 1 of 1"}};
    QTest::newRow("user actions") << "UserActionLogReport.xml" << ModelMaker([] {
        return table({{"2", "14.12.2026 08:00:01 ", "Installer", "Application", "Application start"},
                      {"1", "14.12.2026 08:03:15 ", "Operator", "ConfirmAlarm", "Alarm Energ3 is confirmed"}});
    }) << userActionFields << Texts()
       << QList<QStringList>{{"Date/Time", "User", "Subject", "Info"},
                             {"14.12.2026 08:00:01", "Installer", "Application", "Application start"},
                             {"14.12.2026 08:03:15", "Operator", "ConfirmAlarm", "Alarm Energ3 is confirmed"}};
    // The title, the period and the captions of this report are answered by the program, hence the
    // constants; only value1 to value4 come from the table.
    QTest::newRow("voltage summary") << "VoltageLogReport.xml" << ModelMaker([] {
        return table({{"North / Energ1", "13.6", "12.1", "12.9"}, {"North / Energ2", "13.4", "11.8", "12.7"}});
    }) << voltageFields
       << Texts{{"logname", "Battery voltage diagram"}, {"period", "From 01 Dec 2026 to 14 Dec 2026"},
                {"col1", "Energizer"}, {"col2", "Max, V"}, {"col3", "Min, V"}, {"col4", "Average, V"}}
       << QList<QStringList>{{"Battery voltage diagram"},
                             {"From 01 Dec 2026 to 14 Dec 2026"},
                             {"Energizer", "Max, V", "Min, V", "Average, V"},
                             {"North / Energ1", "13.6", "12.1", "12.9"},
                             {"North / Energ2", "13.4", "11.8", "12.7"}};
    // The second record has empty sector cells, so its expected tokens end with the last try.
    // Anything that follows the last token on a line is not looked at.
    QTest::newRow("alarm states") << "AlarmStateReport.xml" << ModelMaker([] {
        return table({{"Energ1", "OK", "OK", "", "Off", "", "", "00:00:00", "0", "03:00:00 14.12.2026", "Main",
                       "127.0.0.20"},
                      {"IOCard 34", "Failure", "", "", "", "", "", "00:12:30", "7", "03:12:30 14.12.2026", "Main",
                       "127.0.0.20"}});
    }) << alarmStateFields << Texts()
       << QList<QStringList>{{"IP", "Name", "State", "Duration", "Attempts", "Last try", "Sector1", "Sector2"},
                             {"127.0.0.20", "Energ1", "OK", "00:00:00", "0", "03:00:00 14.12.2026", "OK", "Off"},
                             {"127.0.0.20", "IOCard 34", "Failure", "00:12:30", "7", "03:12:30 14.12.2026"}};
}

// Takes the direct way through the engine: load, connect the answerer, print to PDF, then read the
// text back from the finished file.
void TestReportEngine::installedTemplates()
{
    QFETCH(QString, templateName);
    QFETCH(ModelMaker, makeModel);
    QFETCH(Fields, columns);
    QFETCH(Texts, constants);
    QFETCH(QList<QStringList>, expectedLines);

    // Declared before the answerer and the report so that it outlives both on the way out of the
    // function.
    const std::unique_ptr<QStandardItemModel> model = makeModel();
    Answerer answerer(model.get(), columns, constants);
    ReportEngine report;
    QVERIFY2(report.loadReport(templatePath(templateName)), qPrintable(report.errorString()));
    // Both connections have to be in place before printPDF, which asks its questions while it lays
    // out the pages.
    connect(&report, &ReportEngine::setDSInfo, &answerer, &Answerer::setDSInfo);
    connect(&report, &ReportEngine::setValue, &answerer, &Answerer::setValue);

    const QString pdf = m_dir.filePath(templateName + QStringLiteral(".pdf"));
    // printPDF returns the number of sheets it made; the page texts below check the same number
    // against the file itself.
    QCOMPARE(report.printPDF(pdf), 1);
    const QStringList pages = PdfTools::pageTexts(pdf);
    QCOMPARE(pages.size(), 1);
    // Exactly one line has to match, and on failure the message shows the whole page beside the
    // wanted tokens.
    for (const QStringList &tokens : expectedLines)
        QVERIFY2(linesWith(pages.first(), tokens).size() == 1, qPrintable(tokens.join(" | ") + "\n" + pages.first()));
    // No field the program did not answer is left showing its placeholder.
    QVERIFY2(!pages.first().contains(QLatin1Char('[')), qPrintable(pages.first()));

    // Leaves a picture of the sheet in the picture folder for looking at: AlarmLogReport.xml gives
    // AlarmLogReport.png.
    const QString png = PdfTools::pictureFolder() + QLatin1Char('/') + QFileInfo(templateName).completeBaseName()
                        + QStringLiteral(".png");
    QVERIFY(PdfTools::writePagePng(pdf, 1, png));
}

// Works out from the template's own band heights how many rows fit on a sheet, then checks the
// count, the captions, the footer and the row sequence of each sheet. A changed template height
// moves the expectation along with it.
void TestReportEngine::longLogFlowsOverPages()
{
    constexpr int rows = 5000;
    QList<QStringList> content;
    for (int row = 0; row < rows; ++row) {
        // Padding to four digits keeps one row's number from being the beginning of another's:
        // "row0012" is not contained in "row0120". Four digits suffice for the numbers 0 to 4999.
        const QString number = QStringLiteral("%1").arg(row, 4, 10, QLatin1Char('0'));
        content << QStringList{QString::number(rows - row), QStringLiteral("14.12.2026 03:12:40 "),
                               QStringLiteral("North"), QStringLiteral("Energ%1").arg(row % 32 + 1),
                               QStringLiteral("Fence1 Alarm"), QStringLiteral("Critical row%1").arg(number)};
    }
    const std::unique_ptr<QStandardItemModel> model = table(content);
    Answerer answerer(model.get(), alarmLogFields);
    ReportEngine report;
    QVERIFY(report.loadReport(templatePath(QStringLiteral("AlarmLogReport.xml"))));
    connect(&report, &ReportEngine::setDSInfo, &answerer, &Answerer::setDSInfo);
    connect(&report, &ReportEngine::setValue, &answerer, &Answerer::setValue);

    // Rows of one line each: the first sheet holds the title, every sheet the
    // column captions and the page footer.
    const RptPageObject &page = *report.pageList().first();
    // The divisor of the sums below, so the template needs a master data band with a height above
    // 0.
    const int row = bandHeight(page, RptBandObject::MasterData);
    // The footer and the captions repeat on every sheet, so their heights are taken off once for
    // all sheets; the title comes off the first sheet alone.
    const int sheet = page.height() - bandHeight(page, RptBandObject::PageFooter)
                      - bandHeight(page, RptBandObject::MasterHeader);
    // Integer division drops a partial row, because a row that does not fit moves to the next
    // sheet as a whole. With 760 points left, a title of 40 and rows of 14, the first sheet holds
    // 720 / 14 = 51 rows and the others 760 / 14 = 54.
    const int firstSheetRows = (sheet - bandHeight(page, RptBandObject::ReportTitle)) / row;
    const int otherSheetRows = sheet / row;
    // Rounds the remaining rows up to whole sheets. With 51 and 54 rows per sheet, 5000 - 51 =
    // 4949 rows are left, (4949 + 53) / 54 = 92, and the report has 93 pages, the last one holding
    // 35 rows.
    const int expectedPages = 1 + (rows - firstSheetRows + otherSheetRows - 1) / otherSheetRows;

    const QString pdf = m_dir.filePath(QStringLiteral("long.pdf"));
    QCOMPARE(report.printPDF(pdf), expectedPages);
    QCOMPARE(PdfTools::pageCount(pdf), expectedPages);
    const QStringList pages = PdfTools::pageTexts(pdf);
    QCOMPARE(pages.size(), expectedPages);

    // Number of the row expected next. It runs on over the sheet breaks, so a row lost or repeated
    // between two sheets throws off the comparison.
    int next = 0;
    for (int number = 1; number <= pages.size(); ++number) {
        const QString &text = pages.at(number - 1);
        QCOMPARE(linesWith(text, {"Date/Time", "Site", "Source", "Reason", "Info"}).size(), 1);
        QCOMPARE(linesWith(text, {QStringLiteral("Page %1 of %2").arg(number).arg(expectedPages)}).size(), 1);
        // The title band may appear on the first sheet alone, so the text has to be there for
        // number 1 and missing from the others.
        QCOMPARE(text.contains(QLatin1String("Alarm log")), number == 1);
        const QStringList rowLines = linesWith(text, {"North", "Fence1 Alarm", "Critical row"});
        // The first sheet has room for fewer rows because of the title, and the last one holds
        // whatever is left, which is why the smaller of the two numbers counts.
        QCOMPARE(rowLines.size(), number == 1 ? firstSheetRows : std::min(otherSheetRows, rows - next));
        for (const QString &line : rowLines) {
            QVERIFY2(line.contains(QStringLiteral("row%1").arg(next, 4, 10, QLatin1Char('0'))), qPrintable(line));
            ++next;
        }
    }
    // Catches rows missing at the very end, which the comparisons sheet by sheet would not name.
    QCOMPARE(next, rows);
}

void TestReportEngine::answersAreAskedOncePerRecordAndField()
{
    // A template that also names a field the program does not know, twice on a
    // row and once in the title: the program is asked, and the text stays.
    const QString path = m_dir.filePath(QStringLiteral("extra.xml"));
    QVERIFY(writeTemplate(path, R"(<Report version="1"><Page>
      <Band type="ReportTitle" height="20"><Field x="0" width="300" value="Report [colour]"/></Band>
      <Band type="MasterData" height="14">
        <Field x="0" width="100" value="[name]"/><Field x="100" width="200" value="[colour] / [name]!"/>
      </Band></Page></Report>)"));

    const std::unique_ptr<QStandardItemModel> model = table({{"Energ1"}, {"Energ2"}});
    // Knows "name" alone; "colour" has neither a column nor a constant and stays unanswered.
    Answerer answerer(model.get(), {{"name", 0}});
    ReportEngine report;
    QVERIFY2(report.loadReport(path), qPrintable(report.errorString()));
    connect(&report, &ReportEngine::setDSInfo, &answerer, &Answerer::setDSInfo);
    connect(&report, &ReportEngine::setValue, &answerer, &Answerer::setValue);
    const QString pdf = m_dir.filePath(QStringLiteral("extra.pdf"));
    QCOMPARE(report.printPDF(pdf), 1);

    // The order is part of the check. The title asks with record 0; then each record asks for name
    // in its first field, and for colour and name in its second. A name is asked anew for each
    // place it stands in, but a separate measuring pass that repeated questions would make the
    // list longer.
    QCOMPARE(answerer.asked, QStringList({"count", "0:colour:0", "0:name:0", "0:colour:0", "0:name:0", "1:name:0",
                                          "1:colour:0", "1:name:0"}));
    const QString text = PdfTools::pageTexts(pdf).value(0);
    // An unanswered placeholder keeps its brackets, while the answered one in the same field is
    // still replaced: "[colour] / [name]!" prints as "[colour] / Energ1!".
    QCOMPARE(linesWith(text, {"Report [colour]"}).size(), 1);
    QCOMPARE(linesWith(text, {"Energ1", "[colour] / Energ1!"}).size(), 1);
    QCOMPARE(linesWith(text, {"Energ2", "[colour] / Energ2!"}).size(), 1);
}

void TestReportEngine::wrappedTextGrowsItsRow()
{
    // An info text several lines long is printed whole, and the rows below it move
    // down instead of being written over it.
    const QString info = QStringLiteral("alpha bravo charlie delta echo foxtrot golf hotel india juliett kilo lima "
                                        "mike november oscar papa quebec romeo sierra tango uniform victor");
    const std::unique_ptr<QStandardItemModel> model =
        table({{"2", "14.12.2026 03:00:00 ", "North", "Energ1", "Fence1 Alarm", info},
               {"1", "14.12.2026 03:00:01 ", "South", "Energ2", "Fence2 Alarm", "Warning"}});
    Answerer answerer(model.get(), alarmLogFields);
    ReportEngine report;
    QVERIFY(report.loadReport(templatePath(QStringLiteral("AlarmLogReport.xml"))));
    connect(&report, &ReportEngine::setDSInfo, &answerer, &Answerer::setDSInfo);
    connect(&report, &ReportEngine::setValue, &answerer, &Answerer::setValue);
    const QString pdf = m_dir.filePath(QStringLiteral("wrapped.pdf"));
    QCOMPARE(report.printPDF(pdf), 1);

    const QString text = PdfTools::pageTexts(pdf).value(0);
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Gives the number of lines when the token is on none of them. That index is past the end, so
    // the checks below fail instead of reading some other line.
    auto lineWith = [&](const QString &token) {
        return int(std::find_if(lines.cbegin(), lines.cend(), [&](const QString &line) { return line.contains(token); })
                   - lines.cbegin());
    };
    // The character position of the caption marks where the column starts in the lines below it.
    // This relies on the extracted text keeping the columns of the page aligned. If the caption
    // line is missing, value() gives an empty string and indexOf gives -1, which the next check
    // refuses.
    const int infoColumn = lines.value(lineWith(QStringLiteral("Date/Time"))).indexOf(QLatin1String("Info"));
    const int firstRow = lineWith(QStringLiteral("Energ1"));
    const int secondRow = lineWith(QStringLiteral("Energ2"));
    QVERIFY(infoColumn > 0);
    // The second record has to start at least three lines below the first, which proves that the
    // row grew. The upper limit refuses a second record that was not found.
    QVERIFY2(secondRow > firstRow + 2 && secondRow < lines.size(), qPrintable(text));
    QString printed;
    // Collects the Info column from the first record down to the line before the second. A line
    // that ends before the column adds nothing but a space, and simplified() reduces the runs of
    // spaces to single ones.
    for (int i = firstRow; i < secondRow; ++i)
        printed += lines.at(i).mid(infoColumn) + QLatin1Char(' ');
    QCOMPARE(printed.simplified(), info);
}

void TestReportEngine::shippedTemplatesLoseNoText_data()
{
    QTest::addColumn<QString>("templateName");
    // The templates are found by their file name, so a new one that ends in Report.xml joins the
    // test without a change here.
    const QStringList templates =
        QDir(TestSupport::sourceDir() + QStringLiteral("/install")).entryList({QStringLiteral("*Report.xml")});
    // A wrong folder gives an empty list rather than an error; this keeps the test from going by
    // with nothing checked.
    QVERIFY(templates.size() >= 4);
    for (const QString &name : templates)
        QTest::newRow(qPrintable(name)) << name;
}

// Every shipped template printed with the longest texts the station writes keeps
// every one of them whole: read back from each field's column of the paper, each
// text is there once per record, wrapped or set smaller, never cut off or elided.
void TestReportEngine::shippedTemplatesLoseNoText()
{
    QFETCH(QString, templateName);
    constexpr int records = 2; // the table's rows below
    const QHash<QString, QString> texts = longestTexts();
    // The empty cells serve to give two records; the texts come from the constants, since the
    // column map is empty. The number of rows has to agree with the constant above.
    const std::unique_ptr<QStandardItemModel> model = table({{QString()}, {QString()}});
    Answerer answerer(model.get(), {}, texts);
    ReportEngine report;
    QVERIFY2(report.loadReport(templatePath(templateName)), qPrintable(report.errorString()));
    connect(&report, &ReportEngine::setDSInfo, &answerer, &Answerer::setDSInfo);
    connect(&report, &ReportEngine::setValue, &answerer, &Answerer::setValue);
    const QString pdf = m_dir.filePath(templateName + QStringLiteral(".long.pdf"));
    const int sheets = report.printPDF(pdf);
    QVERIFY(sheets >= 1);
    // U+2026 is the single ellipsis character that Qt puts in place of text it leaves out, so one
    // occurrence anywhere means a shortened text.
    QCOMPARE(PdfTools::pageTexts(pdf).join(QString()).count(QChar(0x2026)), 0);

    // Matches a field whose whole value is one placeholder, such as "[site]". Captions and texts
    // that mix words with placeholders give an empty capture and are passed over.
    const QRegularExpression programField(QStringLiteral("^\\[(\\w+)\\]$"));
    int checked = 0;
    for (const RptPageObject *page : report.pageList()) {
        for (const RptBandObject *band : page->bandList()) {
            for (const RptFieldObject *field : band->fieldList()) {
                const QString name = programField.match(field->value).captured(1);
                if (name.isEmpty())
                    continue;
                // Stops with a clear message when a template names a field that longestTexts()
                // does not know, because an empty text would be found anywhere and prove nothing.
                QVERIFY2(texts.contains(name), qPrintable(QStringLiteral("no longest text for [%1]").arg(name)));
                // The field's column, from the paper's top to its bottom, one point wider
                // on each side.
                const QRectF column(page->margins.left() + field->rect.left() - 1, 0, field->rect.width() + 2,
                                    page->paperSize().height());
                // Read over all sheets, since long texts can push the second record onto a later
                // page.
                QString printed;
                for (int sheet = 1; sheet <= sheets; ++sheet)
                    printed += PdfTools::areaText(pdf, sheet, column);
                // A short text may also stand inside a longer one of the column.
                const int expected = band->type == RptBandObject::MasterData ? records : 1;
                // The count is a lower bound because a short text such as "Failure" can turn up
                // inside another text of the same column. Rows of master data need the text once
                // per record, other bands once.
                QVERIFY2(withoutSpaces(printed).count(withoutSpaces(texts.value(name))) >= expected,
                         qPrintable(QStringLiteral("[%1] not whole:\n%2").arg(name, printed)));
                ++checked;
            }
        }
    }
    // Without this, a template whose placeholders the pattern no longer matches would go through
    // with no field looked at.
    QVERIFY(checked >= 4);
    const QString png = PdfTools::pictureFolder() + QLatin1Char('/') + QFileInfo(templateName).completeBaseName()
                        + QStringLiteral("-longest.png");
    QVERIFY(PdfTools::writePagePng(pdf, 1, png));
}

void TestReportEngine::unreadableTemplates_data()
{
    // Pairs a template's bytes with a part of the message its refusal has to contain. The expected
    // parts are short, so the rest of the wording can change.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("complaint");

    // Empty content stands for a file that is not created at all; the test skips writing it.
    QTest::newRow("missing") << QByteArray() << "No such file";
    QTest::newRow("not XML") << QByteArray("<Report><Page>") << "the template is not well-formed XML";
    // The Group elements are not closed either, yet the depth is what has to be reported: the
    // limit must apply before the reader gets to the end of the text.
    QTest::newRow("nested 25000 deep") << QByteArray("<Report>" + QByteArray("<Group>").repeated(25000))
                                       << "nests elements deeper than 256 levels";
    // The whole document type declaration is refused, and with it any entity it defines, rather
    // than the use of the entity further on.
    QTest::newRow("entity") << QByteArray("<!DOCTYPE Report [<!ENTITY e \"x\">]><Report fontFamily=\"&e;\"/>")
                            << "document type declaration";
    QTest::newRow("other root") << QByteArray("<Workplace/>") << "root element";
    QTest::newRow("band type") << QByteArray(R"(<Report><Page><Band type="Detail" height="9"/></Page></Report>)")
                               << "unknown band type \"Detail\"";
    // The message names the line of the element at fault.
    QTest::newRow("line of the fault")
        << QByteArray("<Report>\n<Page>\n<Band type=\"Detail\" height=\"9\"/>\n</Page></Report>") << ".xml:3:";
    QTest::newRow("band height") << QByteArray(R"(<Report><Page><Band type="MasterData" height="0"/></Page></Report>)")
                                 << "height";
    QTest::newRow("field width") << QByteArray(R"(<Report><Page><Band type="MasterData" height="9">)"
                                               R"(<Field x="4" width="abc"/></Band></Page></Report>)")
                                 << "width \"abc\" is not a number";
    // Qt's conversion of text to a number accepts "inf", so a check that the conversion succeeded
    // would let it through; the reader has to ask for a finite number.
    QTest::newRow("infinite margin") << QByteArray(R"(<Report><Page marginTop="inf"/></Report>)")
                                     << "marginTop \"inf\" is not a number";
    QTest::newRow("paper") << QByteArray(R"(<Report><Page size="B9"/></Report>)") << "paper size";
    // Each margin is a plain number within range; it is the two together, 800 points, that leave
    // no width to print on.
    QTest::newRow("margins") << QByteArray(R"(<Report><Page marginLeft="400" marginRight="400"/></Report>)")
                             << "margins";
    // Numbers past any paper, which the conversions to whole points could not hold.
    QTest::newRow("field far off the page") << QByteArray(R"(<Report><Page><Band type="MasterData" height="9">)"
                                                          R"(<Field x="1e300" width="10"/></Band></Page></Report>)")
                                            << "x \"1e300\" is outside -100000 to 100000";
    // A negative number of the same size, so the lower end of the range is tried as well as the
    // upper one.
    QTest::newRow("margin far off the page") << QByteArray(R"(<Report><Page marginLeft="-1e300"/></Report>)")
                                             << "marginLeft \"-1e300\" is outside";
    QTest::newRow("huge font") << QByteArray(R"(<Report><Page><Band type="MasterData" height="9">)"
                                             R"(<Field width="10" fontSize="5000"/></Band></Page></Report>)")
                               << "font size must be positive and at most 1000";
    // Past the bounds on what a template may hold, refused before it is parsed.
    QTest::newRow("too many pages") << "<Report>" + QByteArray("<Page/>").repeated(ReportTemplateReader::MaxPages + 1)
                                           + "</Report>"
                                    << "more than 100 \"Page\" elements";
    QTest::newRow("too many bands")
        << "<Report><Page>" + QByteArray(R"(<Band type="MasterData" height="9"/>)").repeated(ReportTemplateReader::MaxBands + 1)
               + "</Page></Report>"
        << "more than 1000 \"Band\" elements";
    QTest::newRow("too many fields")
        << R"(<Report><Page><Band type="MasterData" height="9">)"
               + QByteArray(R"(<Field width="10"/>)").repeated(ReportTemplateReader::MaxFields + 1) + "</Band></Page></Report>"
        << "more than 5000 \"Field\" elements";
    // Pictures are decoded whole: two that each could be printed are refused together.
    QImage blank(3000, 1600, QImage::Format_Mono);
    // A new QImage has undefined content until it is filled. Each picture has 3000 x 1600 = 4.8
    // million pixels, below the limit of 9 million, and the two together have 9.6 million. In one
    // bit per pixel and one colour the PNG stays tiny, so it is the decoded size that must be
    // counted.
    blank.fill(0);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    blank.save(&buffer, "PNG");
    const QByteArray picture = R"(<Field type="Image" width="100" height="50">)" + png.toBase64() + "</Field>";
    QTest::newRow("pictures too large together")
        << R"(<Report><Page><Band type="ReportTitle" height="100">)" + picture + picture + "</Band></Page></Report>"
        << "the pictures of the template hold more than 9 megapixels together";
}

// Loads a good template first and the faulty one into the same report after it, to show that a
// failed load leaves the earlier content in place.
void TestReportEngine::unreadableTemplates()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, complaint);

    // The row's name becomes the file name, which keeps the rows from sharing a file; for the row
    // "missing" no file of that name exists.
    const QString path = m_dir.filePath(QStringLiteral("%1.xml").arg(QTest::currentDataTag()));
    if (!content.isEmpty())
        QVERIFY(writeTemplate(path, content));
    ReportEngine report;
    QVERIFY(report.loadReport(templatePath(QStringLiteral("AlarmLogReport.xml"))));
    QVERIFY(!report.loadReport(path));
    QVERIFY2(report.errorString().contains(complaint), qPrintable(report.errorString()));
    // What the report held stays, and still prints.
    QCOMPARE(report.pageList().size(), 1);
    // Nothing is connected to answer the questions here, and still the kept template has to give
    // its one sheet.
    QCOMPARE(report.printPDF(m_dir.filePath(QStringLiteral("kept.pdf"))), 1);
}

void TestReportEngine::markupAroundTheFields_data()
{
    // Each row gives the template, the texts that must be printed once, and the texts that must
    // not appear anywhere on the page.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("printed");
    QTest::addColumn<QStringList>("notPrinted");

    // Only the report's pages, a page's bands and a band's fields are read; any
    // other element is passed over with all it holds.
    QTest::newRow("foreign elements")
        << QByteArray(R"(<Report><Meta><Page><Band type="ReportTitle" height="20">
             <Field width="200" value="meta page"/></Band></Page></Meta>
           <Page><Note>draft note</Note><Band type="ReportTitle" height="40">
             <Group><Field width="200" value="grouped field"/></Group>
             <Field width="200" height="20" value="title field"><Field width="200" value="inner field"/></Field>
             <Field y="20" width="200" height="20" value="second field"/>
           </Band></Page></Report>)")
        << QStringList{"title field", "second field"}
        << QStringList{"meta page", "draft note", "grouped field", "inner field"};
    // A processing instruction stands before the root and inside a band, and comments hold
    // complete elements; the field right behind a comment on the same line still has to be read.
    QTest::newRow("comments and instructions")
        << QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><!-- before --><?velkor keep?>
           <Report><!-- <Page><Band type="ReportTitle" height="20">
             <Field width="200" value="old page"/></Band></Page> -->
           <Page><Band type="ReportTitle" height="20"><?velkor keep?>
             <!-- <Field width="200" value="commented out"/> --><Field width="200" value="live field"/>
           </Band></Page></Report>)")
        << QStringList{"live field"} << QStringList{"old page", "commented out"};
    // Covers the named references and both numeric forms: &#x41; is hexadecimal for A and &#66;
    // decimal for B, which together print as "AB". The unresolved spellings must not show up in
    // the output.
    QTest::newRow("references")
        << QByteArray(R"(<Report><Page><Band type="ReportTitle" height="20">)"
                      R"(<Field width="300" value="Fence &amp; gate &#x41;&#66; &lt;3&gt; &quot;N&apos;"/>)"
                      R"(</Band></Page></Report>)")
        << QStringList{"Fence & gate AB <3> \"N'"} << QStringList{"&amp;", "&#x41;"};
}

void TestReportEngine::markupAroundTheFields()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, printed);
    QFETCH(QStringList, notPrinted);

    const QString path = m_dir.filePath(QStringLiteral("%1.xml").arg(QTest::currentDataTag()));
    QVERIFY(writeTemplate(path, content));
    ReportEngine report;
    QVERIFY2(report.loadReport(path), qPrintable(report.errorString()));
    // Counts what was read, not just what was printed: the page inside the foreign element must
    // not become a second one.
    QCOMPARE(report.pageList().size(), 1);
    const QString pdf = m_dir.filePath(QStringLiteral("%1.pdf").arg(QTest::currentDataTag()));
    QCOMPARE(report.printPDF(pdf), 1);
    const QString text = PdfTools::pageTexts(pdf).value(0);
    // Texts that must appear have to be on one line and once; the hidden ones below are searched
    // for in the whole page text.
    for (const QString &shown : printed)
        QVERIFY2(linesWith(text, {shown}).size() == 1, qPrintable(shown + "\n" + text));
    for (const QString &hidden : notPrinted)
        QVERIFY2(!text.contains(hidden), qPrintable(hidden + "\n" + text));
}

void TestReportEngine::pictureFromTheTemplate()
{
    // A picture's Base64 text may be wrapped over lines and broken by a comment or
    // a CDATA section: it is read whole, and printed where its field is.
    QImage red(4, 4, QImage::Format_RGB32);
    // A plain, strong colour can be recognised after scaling and drawing without comparing whole
    // pictures.
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && red.save(&buffer, "PNG"));
    const QByteArray base64 = png.toBase64();
    // Splits the text into three pieces, the last one taking the remainder: 100 characters give
    // 33, 33 and 34. A break may fall inside a group of four Base64 characters, so the pieces have
    // to be joined before they are decoded.
    const int third = base64.size() / 3;
    // The first piece follows a line break and an indent, the second follows a comment and the
    // third is in a CDATA section, so the picture decodes only if the reader gathers the text
    // across all three.
    const QByteArray content = R"(<Report><Page><Band type="ReportTitle" height="300">)"
                               R"(<Field type="Image" x="100" y="100" width="200" height="200">)"
                               "\n    " + base64.left(third) + "\n    <!-- wrapped -->" + base64.mid(third, third)
                               + "<![CDATA[" + base64.mid(2 * third) + "]]>\n  </Field></Band></Page></Report>";
    const QString path = m_dir.filePath(QStringLiteral("picture.xml"));
    QVERIFY(writeTemplate(path, content));

    ReportEngine report;
    QVERIFY2(report.loadReport(path), qPrintable(report.errorString()));
    const QString pdf = m_dir.filePath(QStringLiteral("picture.pdf"));
    QCOMPARE(report.printPDF(pdf), 1);
    const QString picture = PdfTools::pictureFolder() + QStringLiteral("/TemplatePicture.png");
    QVERIFY(PdfTools::writePagePng(pdf, 1, picture));
    const QImage page(picture);
    // Pages are drawn at 100 dpi; the field's middle lies 40 + 200 points from the
    // sheet's top left corner, and the sheet's corner stays white.
    const qreal pixelsPerPoint = 100.0 / 72;
    // 240 points come to 240 * 100 / 72 = 333.3, so the pixel at 333, 333 is read. The field
    // covers 140 to 340 points in both directions, which leaves plenty of room for rounding.
    const QColor middle = page.pixelColor(QPointF(240 * pixelsPerPoint, 240 * pixelsPerPoint).toPoint());
    // Limits rather than an exact colour, as drawing and scaling may shift the values slightly.
    QVERIFY2(middle.red() > 200 && middle.green() < 60 && middle.blue() < 60, qPrintable(middle.name()));
    QCOMPARE(page.pixelColor(5, 5), QColor(Qt::white));
}

void TestReportEngine::codeBuiltChartPage()
{
    // A chart page as the voltage chart window builds it: a title band the height
    // of the page with two texts and a chart turned a quarter turn.
    ReportEngine report;
    // The page, the band and the fields made with new are handed over with the add calls; the test
    // keeps plain pointers to them for the checks and deletes none itself.
    auto *page = new RptPageObject;
    report.addPage(page);
    // Both sizes are needed before the band is built, since the band is to fill the page and the
    // fields are placed against its right and lower edges.
    const int width = page->width();
    const int height = page->height();
    auto *band = new RptBandObject(RptBandObject::ReportTitle, height);
    band->name = QStringLiteral("ReportTitle");
    page->addBand(band);
    // Adds a centred text field to the band. It captures the band by reference, so it can be used
    // only while the local pointer is in scope.
    auto text = [&](const QString &name, const QRect &rect, const QString &value, int points) {
        auto *field = new RptFieldObject;
        field->name = name;
        field->rect = rect;
        field->value = value;
        field->font.setWeight(75);
        field->font.setPointSize(points);
        field->alignment = Qt::AlignCenter;
        field->setBorderColor(Qt::white);
        field->textWrap = true;
        band->addField(field);
    };
    // A QRect made of two points includes both corners, hence the -1: this one is the page's width
    // across and 100 high, and the next one covers 100 to 139, which is 40 high.
    text(QStringLiteral("field1"), QRect(QPoint(0, 0), QPoint(width - 1, 99)), QStringLiteral("Voltage Diagram"), 22);
    text(QStringLiteral("field2"), QRect(QPoint(0, 100), QPoint(width - 1, 139)),
         QStringLiteral("From 01 Dec 2026 to 15 Dec 2026"), 14);
    auto *chartField = new RptFieldObject;
    chartField->name = QStringLiteral("image");
    chartField->fieldType = RptFieldObject::Diagram;
    // Measures width - 150 across and height + 10 down, because the upper edge lies at -10. That
    // leaves a strip of 150 points at the right, where the logo goes.
    chartField->rect = QRect(QPoint(0, -10), QPoint(width - 151, height - 1));
    chartField->rotate = RptFieldObject::Rotate270;
    band->addField(chartField);
    auto *picture = new RptFieldObject;
    picture->name = QStringLiteral("logo");
    picture->fieldType = RptFieldObject::Image;
    // Here the four numbers are position and size, unlike the rectangles above: the logo covers
    // width - 100 to width - 1 and so stays clear of the chart, which ends at width - 151.
    picture->rect = QRect(width - 100, 150, 100, 40);
    band->addField(picture);

    QList<QtCharts::QChart *> charts;
    QStringList images;
    // The chart is passed by reference and filled during the signal, so the engine has it complete
    // when the slot returns. A failed check inside the lambda leaves the lambda, not the test, but
    // is still recorded as a failure.
    connect(&report, &ReportEngine::setChart, this, [&](RptFieldObject &field, QtCharts::QChart &chart) {
        QCOMPARE(&field, chartField);
        charts << &chart;
        auto *series = new QtCharts::QLineSeries;
        series->append(0, 12.1);
        series->append(1, 12.9);
        // The chart takes ownership of the series here. The default axes further down are made
        // from the series present at that time, so they have to come after it.
        chart.addSeries(series);
        chart.setTitle(QStringLiteral("Battery Energ1"));
        chart.createDefaultAxes();
        // Width and height are swapped since the field is turned a quarter turn: the chart is laid
        // out field height wide and field width high, and fits the field after the turn.
        chart.resize(field.rect.height(), field.rect.width());
    });
    // The picture of 20 x 8 has the same proportions as the field of 100 x 40, so it can fill the
    // field without distortion.
    connect(&report, &ReportEngine::setValueImage, this, [&](int, const QString &name, QImage &image, int) {
        images << name;
        image = QImage(20, 8, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
    });

    const QString pdf = m_dir.filePath(QStringLiteral("chart.pdf"));
    QCOMPARE(report.printPDF(pdf), 1);
    // The list has one entry, the chart that belongs to the field: the signal came once and
    // offered the object the field itself holds.
    QCOMPARE(charts, QList<QtCharts::QChart *>({chartField->chart()}));
    // The image signal has to come for the logo alone; the chart field must not ask for a picture
    // as well.
    QCOMPARE(images, QStringList({"logo"}));
    const QString printed = PdfTools::pageTexts(pdf).value(0);
    QCOMPARE(linesWith(printed, {"Voltage Diagram"}).size(), 1);
    QCOMPARE(linesWith(printed, {"From 01 Dec 2026 to 15 Dec 2026"}).size(), 1);
    QVERIFY(PdfTools::writePagePng(pdf, 1, PdfTools::pictureFolder() + QStringLiteral("/ChartPage.png")));
}

void TestReportEngine::printRunsThePreview_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("template beside the program") << true;
    QTest::newRow("template missing") << false;
}

void TestReportEngine::printRunsThePreview()
{
    QFETCH(bool, installed);
    // A fresh program folder without any templates, so the second row can show what happens when
    // the file is absent.
    TempAppDir dir;
    if (installed)
        QVERIFY(dir.installFromSource(QStringLiteral("install/UserActionLogReport.xml")));
    const std::unique_ptr<QStandardItemModel> model =
        table({{"1", "14.12.2026 08:00:01 ", "Installer", "Application", "Application start"}});
    Answerer answerer(model.get(), userActionFields);
    const QString pdf = dir.file(QStringLiteral("shown.pdf"));
    // Has to exist before the run. It records the preview instead of waiting for an operator and
    // puts the shown document into the given file.
    ReportPreview::Script preview(pdf);
    Prompt::Script prompts;
    // Announces a warning that is part of this case. Qt Test fails the test if the announced
    // message does not come, so this also checks that it is logged.
    if (!installed)
        QTest::ignoreMessage(QtWarningMsg, "Report file not found");

    ReportPrint::run(QStringLiteral("UserActionLogReport.xml"), &answerer, this);

    // Without its template the operator is told so, and no empty preview opens.
    if (!installed) {
        QVERIFY(preview.shown().isEmpty());
        QCOMPARE(prompts.shown().size(), 1);
        QCOMPARE(prompts.shown().first().kind, Prompt::Kind::Warning);
        QVERIFY(prompts.shown().first().text.contains(QLatin1String("UserActionLogReport.xml")));
        // The report was to be a child of this object; none may be left after a run that ended
        // early.
        QVERIFY(findChildren<ReportEngine *>().isEmpty());
        return;
    }
    QVERIFY(prompts.shown().isEmpty());
    // One preview for one run, opened without a prompt before it.
    QCOMPARE(preview.shown().size(), 1);
    const ReportPreview::Shown &shown = preview.shown().first();
    QVERIFY(shown.maximum);
    QVERIFY(!shown.direct);
    QVERIFY(shown.printerName.isEmpty());
    QCOMPARE(shown.pages, 1);
    // The report object is gone with the preview.
    QVERIFY(findChildren<ReportEngine *>().isEmpty());
    const QString text = PdfTools::pageTexts(pdf).value(0);
    QCOMPARE(linesWith(text, {"Installer", "Application start"}).size(), 1);
}

void TestReportEngine::deferredPrintRunsOnALaterTurn()
{
    TempAppDir dir;
    QVERIFY(dir.installFromSource(QStringLiteral("install/AlarmLogReport.xml")));
    const std::unique_ptr<QStandardItemModel> model =
        table({{"1", "14.12.2026 03:12:40 ", "North", "Energ3", "Fence1 Alarm", "Critical"}});
    Answerer answerer(model.get(), alarmLogFields);
    ReportPreview::Script preview(dir.file(QStringLiteral("later.pdf")));

    // Returns before anything is printed, so the model and the answerer must stay alive until the
    // event loop has run the report. Both are locals that last past the wait below.
    ReportPrint::runLater(QStringLiteral("AlarmLogReport.xml"), &answerer);
    QVERIFY(preview.shown().isEmpty());
    // Runs the event loop until the preview has been recorded or the time is up; without it the
    // deferred call would have no turn to run on.
    QTRY_COMPARE_WITH_TIMEOUT(preview.shown().size(), 1, WaitLimit::printMs);
    QCOMPARE(preview.shown().first().pages, 1);
    QCOMPARE(answerer.asked.first(), QStringLiteral("count"));
}

void TestReportEngine::logReportsFollowTheView()
{
    // The alarm log as its panel filters it (a window of days, warnings hidden)
    // and sorts it (newest first), and the user-action log as the operator sorted
    // it by subject: each prints exactly the rows its view shows, in that order.
    const std::unique_ptr<QStandardItemModel> alarms =
        table({{"1", "12.12.2026 10:00:00 ", "North", "Energ1", "Fence1 Alarm", "Critical"},
               {"2", "13.12.2026 10:00:00 ", "North", "Energ2", "Fence1 Alarm", "Warning"},
               {"3", "13.12.2026 11:00:00 ", "South", "Energ3", "Fence2 Alarm", "Critical"},
               {"4", "14.12.2026 09:00:00 ", "South", "Timer", "GlobalEnerg", "On"},
               {"5", "14.12.2026 09:30:00 ", "North", "Energ1", "Fence1 Alarm", "OK"}});
    // The filter leaves the records 3, 4 and 5: record 1 is a day too early and record 2 is a
    // warning. Sorted downwards by number they come as 5, 4, 3, that is Energ1, Timer, Energ3.
    AlarmLogProxyModel alarmView;
    alarmView.setSourceModel(alarms.get());
    alarmView.dateFrom = QDate(2026, 12, 13);
    alarmView.dateTo = QDate(2026, 12, 14);
    alarmView.showWarning = false;
    // The dates and the flag are plain members and announce no change, so the proxy has to be told
    // to filter again.
    alarmView.invalidateFilter();
    alarmView.sort(0, Qt::DescendingOrder);
    // Watches the proxy while the report reads from it and reports a breach of the model rules as
    // a test failure.
    QAbstractItemModelTester tester(&alarmView, QAbstractItemModelTester::FailureReportingMode::QtTest);

    const std::unique_ptr<QStandardItemModel> actions =
        table({{"1", "14.12.2026 08:00:01 ", "Installer", "Workplace", "Opening file north.xml"},
               {"2", "14.12.2026 08:01:00 ", "Installer", "Application", "Entering into Design mode"},
               {"3", "14.12.2026 08:02:00 ", "Operator", "ConfirmAlarm", "Alarm Energ3 is confirmed"}});
    QSortFilterProxyModel actionView;
    actionView.setSourceModel(actions.get());
    // Sorts upwards by subject, so the records 2, 3, 1 follow each other: Application,
    // ConfirmAlarm, Workplace.
    actionView.sort(3);

    // Describes one log to print: its template, the view to read from, the column map, and one
    // telling word for each expected row, from top to bottom.
    struct Case
    {
        QString templateName;
        const QAbstractItemModel *view;
        Fields columns;
        QStringList firstTokens;
    };
    const QList<Case> cases = {
        {QStringLiteral("AlarmLogReport.xml"), &alarmView, alarmLogFields, {"Energ1", "Timer", "Energ3"}},
        {QStringLiteral("UserActionLogReport.xml"), &actionView, userActionFields,
         {"Application", "ConfirmAlarm", "Workplace"}},
    };
    // The answerer reads from the proxy, not from the table behind it, so record numbers mean rows
    // of the view. Both rounds write the same PDF; the first is read before the second replaces
    // it.
    for (const Case &report : cases) {
        Answerer answerer(report.view, report.columns);
        ReportEngine engine;
        QVERIFY(engine.loadReport(templatePath(report.templateName)));
        connect(&engine, &ReportEngine::setDSInfo, &answerer, &Answerer::setDSInfo);
        connect(&engine, &ReportEngine::setValue, &answerer, &Answerer::setValue);
        const QString pdf = m_dir.filePath(QStringLiteral("view.pdf"));
        QCOMPARE(engine.printPDF(pdf), 1);
        const QString text = PdfTools::pageTexts(pdf).value(0);
        QStringList printed;
        // Collects the rows by date. The 12th is included although no row of it should be there,
        // so that an unfiltered row raises the count and fails the check below.
        for (const QString &line : linesWith(text, {"14.12.2026"}) + linesWith(text, {"13.12.2026"})
                                       + linesWith(text, {"12.12.2026"}))
            printed << line;
        QCOMPARE(printed.size(), report.firstTokens.size());
        // In the order of the view: each row's line comes after the one before.
        int previous = -1;
        for (const QString &token : report.firstTokens) {
            // The word limits keep "Energ1" from matching inside a longer name such as "Energ12".
            // A word that is missing gives -1, which is not greater than even the starting value,
            // so the check covers that case too.
            const int at = text.indexOf(QRegularExpression(QStringLiteral("\\b%1\\b").arg(token)));
            QVERIFY2(at > previous, qPrintable(token + "\n" + text));
            previous = at;
        }
    }
}

namespace {

// The preview's Print, or the station's "Save as PDF".
QByteArray contentOf(const QString &path)
{
    // A file that cannot be opened gives the same empty result as an empty file.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns the path on success and an empty string otherwise, so the call can be nested in linked()
// and a failure reaches the test as an empty target.
QString writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() ? path : QString();
}

// Passes an empty target on as a failure. The target need not exist, and a relative one is stored
// as it is, to be resolved from the link's own folder.
QString linked(const QString &target, const QString &link)
{
    return !target.isEmpty() && QFile::link(target, link) ? link : QString();
}

// Every entry below the folders, links not followed, with what it holds: a file's
// bytes, a link's target, or its kind.
QMap<QString, QByteArray> folderContents(const QStringList &folders)
{
    // A map sorted by path, so two listings compare equal whatever order the folders were read in.
    QMap<QString, QByteArray> contents;
    for (const QString &folder : folders) {
        // Hidden and System are needed to see dot files, links that lead nowhere and pipes;
        // otherwise a leftover of that kind would go unnoticed.
        QDirIterator entries(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString path = entries.next();
            const QFileInfo entry = entries.fileInfo();
            // Asked first because isFile() and isDir() look through a link at its target. A pipe
            // is neither file nor folder and is noted as "other" without being opened, since
            // opening it for reading would wait for a writer.
            if (entry.isSymLink())
                contents[path] = "link to " + QFile::encodeName(entry.symLinkTarget());
            else if (entry.isFile())
                contents[path] = contentOf(path);
            else
                contents[path] = entry.isDir() ? "folder" : "other";
        }
    }
    return contents;
}

} // namespace

void TestReportEngine::previewGoesOutAsShown_data()
{
    // The last column lists the prompts the operator has to see, in order; an empty list means
    // that none may appear.
    QTest::addColumn<Route>("route");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QList<Prompt::Kind>>("told");

    using Kind = Prompt::Kind;
    // A save asks for the file name, which accounts for the first prompt in both PDF rows. A
    // failure adds a message behind it: Critical for the file, Warning for the printer.
    QTest::newRow("saved as PDF") << Route::SavePdf << true << QList<Kind>{Kind::SaveFile};
    QTest::newRow("PDF that cannot be written")
        << Route::SavePdf << false << QList<Kind>{Kind::SaveFile, Kind::Critical};
    QTest::newRow("printed") << Route::Print << true << QList<Kind>{};
    // The print dialog accepted, and the printer's painter cannot begin.
    QTest::newRow("printer that cannot start") << Route::Print << false << QList<Kind>{Kind::Warning};
}

// What leaves the preview, to a PDF file or a printer, is the document it shows:
// its pages, laid out once, though the log grows while the preview is open. A print
// or a save that did not happen says so, and the preview stays for another try.
void TestReportEngine::previewGoesOutAsShown()
{
    QFETCH(Route, route);
    QFETCH(bool, writable);
    QFETCH(QList<Prompt::Kind>, told);
    TempAppDir dir;
    QVERIFY(dir.installFromSource(QStringLiteral("install/UserActionLogReport.xml")));
    QTemporaryDir outside;
    // The folder "gone" is not created, so nothing can be written at that path; this stands for
    // both the failing save and the failing printer.
    const QString target = outside.filePath(writable ? QStringLiteral("shown.pdf") : QStringLiteral("gone/shown.pdf"));
    // 150 records take more than one sheet, so the comparison of page counts later has something
    // to tell apart.
    QList<QStringList> rows;
    for (int row = 0; row < 150; ++row)
        rows << QStringList{QString::number(row), QStringLiteral("14.12.2026 08:00:01 "), QStringLiteral("Installer"),
                            QStringLiteral("Subject%1").arg(row, 3, 10, QLatin1Char('0')), QStringLiteral("shown")};
    const std::unique_ptr<QStandardItemModel> model = table(rows);
    Answerer answerer(model.get(), userActionFields);
    Prompt::Script prompts;
    // Queues the answer for the file prompt. Printing asks no file name through Prompt, so an
    // answer there would be left over.
    if (route == Route::SavePdf)
        prompts.answer(target);

    int shownPages = -1;
    bool stayed = false;
    // Set before the run, because the preview's event loop runs inside that call. What the
    // callback finds out goes into the locals above, which are checked after the call returns.
    DialogSteps::whenShown("ReportPreviewDialog", [&](QDialog &preview) {
        auto &shown = static_cast<ReportPreviewDialog &>(preview);
        // Waits until the layout is finished. The late rows below have to come after it, or they
        // could rightly be part of the document.
        QTRY_VERIFY_WITH_TIMEOUT(shown.pagesCounted(), 60000);
        shownPages = shown.pageCount();
        // The log grows by 100 records while the preview is open; with a second layout on the way
        // out they would appear in the output and change the number of pages.
        for (int row = 0; row < 100; ++row)
            model->appendRow({new QStandardItem(QStringLiteral("late")), new QStandardItem(QStringLiteral("late")),
                              new QStandardItem(QStringLiteral("late")), new QStandardItem(QStringLiteral("late")),
                              new QStandardItem(QStringLiteral("late row"))});
        if (route == Route::Print) {
            // Has to be arranged before the print action is started, since that action opens the
            // dialog and waits for it to close.
            DialogSteps::whenShown("QPrintDialog", [&](QDialog &printDialog) {
                // Redirects the dialog's printer to a PDF file, so the test can read what would
                // have gone to paper and needs no printer.
                QPrinter *printer = static_cast<QPrintDialog &>(printDialog).printer();
                printer->setOutputFormat(QPrinter::PdfFormat);
                printer->setOutputFileName(target);
                // Taken as set: the dialog's own accept would put its list's printer in.
                printDialog.done(QDialog::Accepted);
            });
        }
        QVERIFY(DialogSteps::runPreviewAction(preview, route == Route::SavePdf ? "savePdf" : "print"));
        // Read right after the action, while the callback still has the preview: it is closed
        // after a success and open after a failure.
        stayed = preview.isVisible();
    });
    ReportPrint::run(QStringLiteral("UserActionLogReport.xml"), &answerer, this);

    QVERIFY(shownPages > 1);
    // A single question for the record count shows that the document was laid out once, for the
    // preview, and then passed on as it was.
    QCOMPARE(answerer.asked.count(QStringLiteral("count")), 1);
    QCOMPARE(stayed, !writable);
    // A failed attempt must not leave a file behind either.
    QCOMPARE(QFile::exists(target), writable);
    QList<Prompt::Kind> kinds;
    for (const Prompt::Shown &shown : prompts.shown())
        kinds << shown.kind;
    QCOMPARE(kinds, told);
    if (!writable)
        return;
    QCOMPARE(PdfTools::pageCount(target), shownPages);
    const QString text = PdfTools::pageTexts(target).join(QLatin1Char('\n'));
    // The word is in the info text of the original 150 records and not in the late ones, so the
    // count confirms that no record was lost over the sheets.
    QCOMPARE(text.count(QStringLiteral("shown")), 150);
    QVERIFY(!text.contains(QLatin1String("late row")));
}

void TestReportEngine::pdfReplacesOnlyAPdfOutsideTheStation_data()
{
    // The first column is a function that prepares the folders and returns the path to choose. An
    // empty path means the preparation itself failed, which the test reports before it goes on.
    QTest::addColumn<PlaceTarget>("placeTarget");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("refusal"); // empty: written

    // Starts with the PDF signature, and the workspace text does not. The rows with a .pdf name
    // and other content show that the bytes decide, not the name.
    const QByteArray pdf("%PDF-1.4\nan older report\n");
    const QByteArray workspace("<?xml version=\"1.0\"?>\n<Project/>\n");
    QTest::newRow("new file") << PlaceTarget([](const QDir &, const QDir &outside) {
        return outside.filePath(QStringLiteral("night.pdf"));
    }) << false << QString();
    QTest::newRow("a PDF there") << PlaceTarget([pdf](const QDir &, const QDir &outside) {
        return writeFile(outside.filePath(QStringLiteral("night.pdf")), pdf);
    }) << false << QString();
    // A locked station still allows a new file, because nothing is lost by it; the next row
    // differs only in that a PDF is already there.
    QTest::newRow("new file, locked") << PlaceTarget([](const QDir &, const QDir &outside) {
        return outside.filePath(QStringLiteral("night.pdf"));
    }) << true << QString();
    QTest::newRow("a PDF there, locked") << PlaceTarget([pdf](const QDir &, const QDir &outside) {
        return writeFile(outside.filePath(QStringLiteral("night.pdf")), pdf);
    }) << true << "while the station is locked no file is replaced";
    QTest::newRow("workspace file") << PlaceTarget([workspace](const QDir &, const QDir &outside) {
        return writeFile(outside.filePath(QStringLiteral("north.xml")), workspace);
    }) << false << "is not a PDF file";
    QTest::newRow("named .pdf, not one") << PlaceTarget([workspace](const QDir &, const QDir &outside) {
        return writeFile(outside.filePath(QStringLiteral("north.pdf")), workspace);
    }) << false << "is not a PDF file";
    QTest::newRow("empty file") << PlaceTarget([](const QDir &, const QDir &outside) {
        return writeFile(outside.filePath(QStringLiteral("empty.pdf")), QByteArray());
    }) << false << "is not a PDF file";
    // A pipe has to be recognised from its kind. Opening it to look for the signature could block,
    // as there is no writer.
    QTest::newRow("pipe") << PlaceTarget([](const QDir &, const QDir &outside) {
        const QString pipe = outside.filePath(QStringLiteral("pipe.pdf"));
        return ::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0 ? pipe : QString();
    }) << false << "is not a PDF file";
    QTest::newRow("folder") << PlaceTarget([](const QDir &, const QDir &outside) {
        return outside.mkdir(QStringLiteral("night.pdf")) ? outside.filePath(QStringLiteral("night.pdf")) : QString();
    }) << false << "is not a PDF file";
    // The target of the link is not created, so a check for an existing file would say that the
    // name is free; the link itself has to be noticed.
    QTest::newRow("link to nowhere") << PlaceTarget([](const QDir &, const QDir &outside) {
        return linked(outside.filePath(QStringLiteral("gone.pdf")), outside.filePath(QStringLiteral("night.pdf")));
    }) << false << "is a link";
    QTest::newRow("link to a PDF beside it") << PlaceTarget([pdf](const QDir &, const QDir &outside) {
        return linked(writeFile(outside.filePath(QStringLiteral("older.pdf")), pdf),
                      outside.filePath(QStringLiteral("night.pdf")));
    }) << false << "is a link";
    QTest::newRow("new name in the station") << PlaceTarget([](const QDir &station, const QDir &) {
        return station.filePath(QStringLiteral("night.pdf"));
    }) << false << "station's folder";
    QTest::newRow("a PDF in the station") << PlaceTarget([pdf](const QDir &station, const QDir &) {
        return writeFile(station.filePath(QStringLiteral("night.pdf")), pdf);
    }) << false << "station's folder";
    QTest::newRow("below the station") << PlaceTarget([](const QDir &station, const QDir &) {
        return station.mkpath(QStringLiteral("archive")) ? station.filePath(QStringLiteral("archive/night.pdf"))
                                                         : QString();
    }) << false << "station's folder";
    // The chosen name lies outside the station but leads to one of its files. Writing through the
    // link would change the station's file.
    QTest::newRow("link to a station PDF") << PlaceTarget([pdf](const QDir &station, const QDir &outside) {
        return linked(writeFile(station.filePath(QStringLiteral("night.pdf")), pdf),
                      outside.filePath(QStringLiteral("night.pdf")));
    }) << false << "is a link";
    // guide2.pdf -> hop.pdf -> the operator's guide in the station's folder.
    QTest::newRow("link chain to the station's guide") << PlaceTarget([pdf](const QDir &station, const QDir &outside) {
        const QString guide = writeFile(station.filePath(QStringLiteral("VelkorPalisorReadme.pdf")), pdf);
        // The first link holds a full path and the second just the name "hop.pdf", so both
        // absolute and relative targets occur in one chain.
        return linked(linked(guide, outside.filePath(QStringLiteral("hop.pdf"))).isEmpty() ? QString()
                                                                                          : QStringLiteral("hop.pdf"),
                      outside.filePath(QStringLiteral("guide2.pdf")));
    }) << false << "is a link";
    // The new file takes the name's place: the station's name of the file keeps its bytes.
    QTest::newRow("hard link to a station PDF") << PlaceTarget([pdf](const QDir &station, const QDir &outside) {
        // If the file could not be written the path is empty, link() fails on it, and the row
        // returns an empty target.
        const QByteArray guide = QFile::encodeName(writeFile(station.filePath(QStringLiteral("guide.pdf")), pdf));
        const QString name = outside.filePath(QStringLiteral("night.pdf"));
        // A hard link is a second name for the same data and does not look like a link. Writing
        // into the file would change the station's copy as well; putting a new file in place of
        // the name does not, so the save is allowed.
        return ::link(guide.constData(), QFile::encodeName(name).constData()) == 0 ? name : QString();
    }) << false << QString();
    // The last part of the path is an ordinary new name, while the folder before it is a link into
    // the station. The folder has to be resolved to see where the file would end up.
    QTest::newRow("through a folder link") << PlaceTarget([](const QDir &station, const QDir &outside) {
        const QString into = linked(station.path(), outside.filePath(QStringLiteral("into")));
        return into.isEmpty() ? QString() : into + QStringLiteral("/night.pdf");
    }) << false << "station's folder";
}

// "Save as PDF" from the preview starts in the user's documents, writes a new file or
// replaces a PDF outside the station's folder (never while locked), each save on
// record in a user-action line naming the file; anything else, a link above all, is
// refused with a message, leaving every file as it was and the preview open.
void TestReportEngine::pdfReplacesOnlyAPdfOutsideTheStation()
{
    QFETCH(PlaceTarget, placeTarget);
    QFETCH(bool, locked);
    QFETCH(QString, refusal);
    TempAppDir station;
    QVERIFY(station.installFromSource(QStringLiteral("install/UserActionLogReport.xml")));
    QTemporaryDir outside;
    // Runs before the listings are taken, so the prepared files and links belong to the state that
    // must be kept.
    const QString target = placeTarget(QDir(station.path()), QDir(outside.path()));
    QVERIFY(!target.isEmpty());
    const QStringList folders{station.path(), outside.path()};
    const QMap<QString, QByteArray> before = folderContents(folders);
    // Listed separately because the station has to stay unchanged after a successful save too,
    // while the outside folder then gains or changes a file.
    const QMap<QString, QByteArray> stationBefore = folderContents({station.path()});
    const std::unique_ptr<QStandardItemModel> model =
        table({{"1", "14.12.2026 08:00:01 ", "Installer", "Application", "Application start"}});
    Answerer answerer(model.get(), userActionFields);
    QStringList audited;
    // Takes two functions: one that receives the user-action line, here collected in a list, and
    // one that says whether the station is locked, here fixed by the row.
    const PdfSaves saves(
        [&audited](const QString &subject, const QString &message) { audited << subject + ": " + message; },
        [locked] { return locked; });
    Prompt::Script prompts;
    prompts.answer(target);
    bool stayed = false;
    DialogSteps::whenShown("ReportPreviewDialog", [&](QDialog &preview) {
        // The file prompt is answered from the script, so the action runs to its end, including a
        // refusal, before the next line looks at the preview.
        QVERIFY(DialogSteps::runPreviewAction(preview, "savePdf"));
        stayed = preview.isVisible();
    });
    ReportPrint::run(QStringLiteral("UserActionLogReport.xml"), &answerer, this, saves);

    QCOMPARE(prompts.shown().first().kind, Prompt::Kind::SaveFile);
    QCOMPARE(prompts.shown().first().text, Prompt::documentsFolder());
    // Checked for both outcomes; for the hard link it is the proof that the station's name still
    // holds the old bytes.
    QCOMPARE(folderContents({station.path()}), stationBefore);
    if (refusal.isEmpty()) {
        QCOMPARE(prompts.shown().size(), 1);
        QVERIFY(!stayed);
        QVERIFY(!QFileInfo(target).isSymLink());
        // The signature shows that a PDF was written, and the text on the next line that it is
        // this report and not the older file that was there before.
        QVERIFY(contentOf(target).startsWith("%PDF-"));
        QVERIFY(PdfTools::pageTexts(target).value(0).contains(QLatin1String("Application start")));
        QCOMPARE(audited, QStringList{QStringLiteral("Print: Report saved as PDF to %1").arg(target)});
        // Nothing but the chosen name holds the new file.
        QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Hidden | QDir::Files).filter(".part"),
                 QStringList());
        return;
    }
    // The question for the name and then the refusal, with no further question between them.
    QCOMPARE(prompts.shown().size(), 2);
    QCOMPARE(prompts.shown().last().kind, Prompt::Kind::Warning);
    QVERIFY2(prompts.shown().last().text.contains(refusal), qPrintable(prompts.shown().last().text));
    QVERIFY(stayed);
    // Compares both folders in full, so a refused save may neither change a file nor leave a
    // partial one.
    QCOMPARE(folderContents(folders), before);
    // A refusal must not be recorded as a save.
    QCOMPARE(audited, QStringList());
}

void TestReportEngine::aRefusedNameLeavesTheChooserOpen_data()
{
    QTest::addColumn<PlaceTarget>("placeTarget");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("refusal");

    // The file bears no .pdf name, and the reason given has to be the station's folder rather than
    // the missing PDF content.
    QTest::newRow("file of the station's folder") << PlaceTarget([](const QDir &station, const QDir &) {
        return writeFile(station.filePath(QStringLiteral("velkor.db")), "SQLite format 3");
    }) << false << "is in the station's folder";
    QTest::newRow("file that is no PDF") << PlaceTarget([](const QDir &, const QDir &outside) {
        return writeFile(outside.filePath(QStringLiteral("notes.pdf")), "my notes\n");
    }) << false << "is not a PDF file";
    // The link leads to a file of the station, but the link is the reason to be named, as in the
    // rows of the other test.
    QTest::newRow("link") << PlaceTarget([](const QDir &station, const QDir &outside) {
        return linked(writeFile(station.filePath(QStringLiteral("velkor.db")), "SQLite format 3"),
                      outside.filePath(QStringLiteral("night.pdf")));
    }) << false << "is a link";
    QTest::newRow("a PDF, locked") << PlaceTarget([](const QDir &, const QDir &outside) {
        return writeFile(outside.filePath(QStringLiteral("night.pdf")), "%PDF-1.4\n");
    }) << true << "while the station is locked";
}

// The station's own chooser tells a refused name while it stays open, before it
// would ask whether to replace the file; the name chosen next is saved.
void TestReportEngine::aRefusedNameLeavesTheChooserOpen()
{
    QFETCH(PlaceTarget, placeTarget);
    QFETCH(bool, locked);
    QFETCH(QString, refusal);
    TempAppDir station;
    QVERIFY(station.installFromSource(QStringLiteral("install/UserActionLogReport.xml")));
    QTemporaryDir outside;
    // Kept apart from the name chosen next, so the end of the test can tell the untouched file
    // from the new one.
    const QString refused = placeTarget(QDir(station.path()), QDir(outside.path()));
    QVERIFY(!refused.isEmpty());
    const QString chosenNext = QDir(outside.path()).filePath(QStringLiteral("chosen next.pdf"));
    const QMap<QString, QByteArray> before = folderContents({station.path(), outside.path()});
    const std::unique_ptr<QStandardItemModel> model =
        table({{"1", "14.12.2026 08:00:01 ", "Installer", "Application", "Application start"}});
    Answerer answerer(model.get(), userActionFields);
    // The empty first function means that no user-action lines are collected here; the lock state
    // alone matters.
    const PdfSaves saves({}, [locked] { return locked; });
    QStringList told;
    bool openAfterRefusal = false;
    // Three callbacks nested in the order the dialogs open: preview, file chooser, message box.
    // Each is set before the step that opens its dialog, because that step does not return until
    // the dialog is closed. No prompt script is used, so the real chooser appears.
    DialogSteps::whenShown("ReportPreviewDialog", [&](QDialog &preview) {
        DialogSteps::whenShown("QFileDialog", [&](QDialog &shown) {
            auto &files = static_cast<QFileDialog &>(shown);
            // Keeps the message and closes the box; otherwise the accept call further down would
            // wait for an operator.
            DialogSteps::whenShown("QMessageBox", [&](QDialog &box) {
                told << static_cast<QMessageBox &>(box).text();
                box.reject();
            });
            files.selectFile(refused);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object. The call is direct within one thread and returns after the refusal has
            // been shown and closed.
            QMetaObject::invokeMethod(&files, "accept");
            // Has to be read before the second name is accepted, since that closes the chooser in
            // any case.
            openAfterRefusal = files.isVisible();
            files.selectFile(chosenNext);
            QMetaObject::invokeMethod(&files, "accept");
        });
        QVERIFY(DialogSteps::runPreviewAction(preview, "savePdf"));
    });
    ReportPrint::run(QStringLiteral("UserActionLogReport.xml"), &answerer, this, saves);

    // One message in total: the refused name brought no question about replacing it, and the
    // second name brought nothing at all.
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(refusal), qPrintable(told.first()));
    QVERIFY(openAfterRefusal);
    QVERIFY(PdfTools::pageTexts(chosenNext).value(0).contains(QLatin1String("Application start")));
    QMap<QString, QByteArray> after = folderContents({station.path(), outside.path()});
    // The new file is the single difference allowed. With it taken out, the folders must match the
    // earlier listing, including the bytes of the refused file.
    after.remove(chosenNext);
    QCOMPARE(after, before);
}

// Provides main() with a QApplication, which the dialogs and charts need. The moc output is
// included because classes with Q_OBJECT are defined in this source file rather than in a header.
QTEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
