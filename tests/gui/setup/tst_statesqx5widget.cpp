/*
 * Checks StatesQX5_Widget through its buttons, the rows its view's model exposes, the settings
 * file and the PDF of its report. energizerStates() builds a fixed tree of two sites, Panel puts a
 * widget and two model testers over it, and the tests then press buttons or change nodes and
 * compare what is shown. init() makes a new application directory before a test builds its Panel,
 * so a header layout stored by one test cannot reach the next. In the compared row lists a leading
 * hyphen marks a device under its site; in the table layout the devices stand without one.
 */
#include "ModelRows.h"
#include "PdfTools.h"
#include "TestSupport.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "gui/platform/report/ReportPreview.h"
#include "gui/setup/StatesQX5_Widget.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QMenu>
#include <QSettings>
#include <QToolButton>
#include <QTreeView>
#include "gui/stationwindows/Prompt.h"

#include <QtTest>

#include <memory>

namespace {

// A title's position here is the column number the tests use: 0 is Name, 5 Voltage2, 7 Duration,
// 10 Workspace and 11 IP. IP has to stay last, because the column menu test takes the first eleven
// titles as the menu's entries.
const QStringList headers = {"Name",     "Status",   "Sector1", "Voltage1", "Sector2",   "Voltage2",
                             "Gate",     "Duration", "Attemts", "Last Try", "Workspace", "IP"};

// Input for one device row. The name need not be unique: both sites have an Energ1 and an Energ2,
// so a filter that mixed up sites would show in the row lists.
struct Device
{
    QString name;
    // Goes into the Status column as a number; the report prints 0 as OK, 1 as Warning and 2 as
    // Critical. Duration and attempts are derived from it as well.
    int level;
    bool enabled;
};

// The energizer state tree as the control units build it: a row per site (no
// status), under it a row per device with its site's workspace and address.
std::unique_ptr<TreeModel> energizerStates()
{
    auto model = std::make_unique<TreeModel>();
    auto *root = new Node(headers.first());
    // The root node's columns carry the header titles, so the model has as many columns as the
    // list has entries.
    root->columns = QVector<QVariant>(headers.cbegin(), headers.cend());
    model->setRootNode(root);
    auto addSite = [&](const QString &name, const QString &workspace, const QString &ip,
                       const QList<Device> &devices) {
        auto *site = new Node(name);
        site->type = NodeType::Stage;
        // A site starts with an empty string in each column, so its Status stays blank and only
        // the name and workspace are filled in below. The IP column is left empty too: the address
        // belongs to the device rows.
        site->columns = QVector<QVariant>(headers.size(), QString());
        site->setData(0, name);
        site->setData(10, workspace);
        for (const Device &device : devices) {
            auto *row = new Node(device.name, site);
            row->type = NodeType::DeviceState;
            // Twelve values in the order of the headers. Level 2, for example, gives the duration
            // 00:02:00 and 2 * 3 = 6 attempts, which is what the report test expects for Energ2.
            // The duration pattern holds one digit, so levels must stay below 10.
            row->columns = {device.name, device.level, QString(), 0, QString(), 0, QString(),
                            QStringLiteral("00:0%1:00").arg(device.level), device.level * 3,
                            QStringLiteral("03:00:00 14.12.2026"), workspace, ip};
            row->enabled = device.enabled;
        }
        // Inserted after its devices are attached, so the model announces the finished site as a
        // single new row under the root.
        model->insertNode(root, root->childCount(), site);
    };
    // Energ3 is Critical but disabled: an alarm filter alone would let it through, so its absence
    // from the lists shows that the enabled flag is obeyed.
    addSite(QStringLiteral("North"), QStringLiteral("Main"), QStringLiteral("127.0.0.20"),
            {{"Energ1", 0, true}, {"Energ2", 2, true}, {"Energ3", 2, false}, {"IOCard 34", 1, true}});
    addSite(QStringLiteral("South"), QStringLiteral("Annex"), QStringLiteral("127.0.0.30"),
            {{"Energ1", 0, true}, {"Energ2", 1, true}});
    return model;
}

using ModelRows::shownRows;

// One panel over its own model in a temporary application directory, with a
// model tester on the view's chain that stays through every switch of its source.
struct Panel
{
    // The initializers follow the declaration order and depend on it: the widget takes the model,
    // the view is looked up in the widget, and the second tester needs the view's model.
    Panel()
        : model(energizerStates())
        , widget(std::make_unique<StatesQX5_Widget>(model.get()))
        , view(widget->findChild<QTreeView *>(QStringLiteral("statesAlarmTree")))
        , modelTester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest)
        , tester(view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest)
    {
    }

    // Finds a button by its object name in the form. The result is null if the name or the
    // QToolButton type does not match, and the tests use it unchecked.
    QToolButton *button(const char *name) const { return widget->findChild<QToolButton *>(QLatin1String(name)); }
    QHeaderView *header() const { return view->header(); }

    // Declared first and so destroyed last: the testers go before the objects they watch, and the
    // widget goes while its model still exists.
    std::unique_ptr<TreeModel> model;
    std::unique_ptr<StatesQX5_Widget> widget;
    QTreeView *view;
    QAbstractItemModelTester modelTester;
    QAbstractItemModelTester tester;
};

} // namespace

class TestStatesQX5Widget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstStartShowsTheTree();
    void tableSwitchBringsTheIpColumnForwardAndBack();
    void movedColumnKeepsItsPlaceInTheTable();
    void filters_data();
    void filters();
    void invalidateFiltersOncePerTurn();
    void changedRowsFollowTheAlarmFilter_data();
    void changedRowsFollowTheAlarmFilter();
    void columnMenuListsAllButIp();
    void headerLayoutSurvivesTheRestart();
    void unreadableHeaderLayoutGivesTheDefaults();
    void reportListsEveryEnabledDevice();
    void reportWithoutTemplateSaysSo();

private:
    // Renewed for each test function and data row, so the settings file and the report template
    // start out the same each time.
    std::unique_ptr<TempAppDir> m_dir;
};

void TestStatesQX5Widget::init()
{
    m_dir = std::make_unique<TempAppDir>();
    // The report tests need the template in place. Qt Test skips the test function when a check in
    // init() fails.
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/AlarmStateReport.xml")));
}

void TestStatesQX5Widget::cleanup()
{
    // The panels are locals of the test functions and are gone by now, so what they store on
    // closing is written before the directory is dropped.
    m_dir.reset();
}

// With no header layout stored yet, the panel has to come up with its built-in widths, the tree
// layout and no filter button pressed.
void TestStatesQX5Widget::firstStartShowsTheTree()
{
    Panel panel;
    QVERIFY(panel.view->uniformRowHeights());
    QVERIFY(panel.view->rootIsDecorated());
    QVERIFY(panel.header()->isSectionHidden(11));
    // Logical column and expected width in pixels. Only these columns are compared; 6, 7, 8 and 10
    // are left open.
    const QList<QPair<int, int>> widths = {{0, 200}, {1, 80}, {2, 90}, {3, 80}, {4, 90}, {5, 80}, {9, 120}};
    for (const auto &[column, width] : widths)
        QCOMPARE(panel.header()->sectionSize(column), width);
    for (const char *name : {"btnShowAllAlarms", "btnShowTable", "btnShowCurrentWorkSpaceAlarm"})
        QVERIFY(!panel.button(name)->isChecked());
    // Disabled devices are never shown.
    QCOMPARE(shownRows(*panel.view->model()),
             QStringList({"North", "-Energ1", "-Energ2", "-IOCard 34", "South", "-Energ1", "-Energ2"}));
    QVERIFY(panel.view->isExpanded(panel.view->model()->index(0, 0)));
}

// Switches to the table and back twice. The second round would show a column left in the wrong
// place or a width lost by the first return to the tree.
void TestStatesQX5Widget::tableSwitchBringsTheIpColumnForwardAndBack()
{
    Panel panel;
    QHeaderView *header = panel.header();
    for (int round = 0; round < 2; ++round) {
        panel.button("btnShowTable")->click();
        QCOMPARE(shownRows(*panel.view->model()),
                 QStringList({"Energ1", "Energ2", "IOCard 34", "Energ1", "Energ2"}));
        QVERIFY(!panel.view->rootIsDecorated());
        // IP takes the first visual place and pushes Name to the second. Both numbers returned are
        // logical columns, which do not change when the header moves a section.
        QCOMPARE(header->logicalIndex(0), 11);
        QCOMPARE(header->logicalIndex(1), 0);
        QVERIFY(!header->isSectionHidden(11));
        // sectionSize() takes a logical index, so this is the width of Name, not of the IP column
        // now in front: 120 in the table against 200 in the tree.
        QCOMPARE(header->sectionSize(0), 120);
        // Model columns ignore the header's order, so IP is still column 11. Row 2 of the flat
        // table is North's IOCard 34, hence North's address.
        QCOMPARE(panel.view->model()->index(2, 11).data().toString(), QStringLiteral("127.0.0.20"));

        panel.button("btnShowTable")->click();
        QCOMPARE(shownRows(*panel.view->model()),
                 QStringList({"North", "-Energ1", "-Energ2", "-IOCard 34", "South", "-Energ1", "-Energ2"}));
        QCOMPARE(header->visualIndex(11), 11);
        QCOMPARE(header->logicalIndex(0), 0);
        QVERIFY(header->isSectionHidden(11));
    }
}

void TestStatesQX5Widget::movedColumnKeepsItsPlaceInTheTable()
{
    // The user dragged Duration to the front: the table neither shows nor moves IP.
    Panel panel;
    QHeaderView *header = panel.header();
    // moveSection() takes visual positions, so the logical column 7 is translated first.
    // Afterwards Duration is at 0 and Name at 1, an order the user chose and the switch has to
    // respect.
    header->moveSection(header->visualIndex(7), 0);
    panel.button("btnShowTable")->click();
    QCOMPARE(header->logicalIndex(0), 7);
    QVERIFY(header->isSectionHidden(11));
    panel.button("btnShowTable")->click();
    QCOMPARE(header->logicalIndex(0), 7);
    QVERIFY(header->isSectionHidden(11));
}

// Each row sets the three buttons and the workspace name and lists the rows expected to remain.
// Energ3 appears in none of them, being disabled.
void TestStatesQX5Widget::filters_data()
{
    QTest::addColumn<bool>("table");
    QTest::addColumn<bool>("activeOnly");
    QTest::addColumn<bool>("currentWorkspace");
    QTest::addColumn<QString>("workspaceName");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("active only: sites stay, OK devices go")
        << false << true << false << "Main" << QStringList{"North", "-Energ2", "-IOCard 34", "South", "-Energ2"};
    QTest::newRow("current workspace") << false << false << true << "Main"
                                       << QStringList{"North", "-Energ1", "-Energ2", "-IOCard 34"};
    QTest::newRow("current workspace without a name filters nothing")
        << false << false << true << QString()
        << QStringList{"North", "-Energ1", "-Energ2", "-IOCard 34", "South", "-Energ1", "-Energ2"};
    QTest::newRow("name without the button filters nothing")
        << false << false << false << "Annex"
        << QStringList{"North", "-Energ1", "-Energ2", "-IOCard 34", "South", "-Energ1", "-Energ2"};
    // Annex leaves only South, active only drops its Energ1 at level 0, and the table has no site
    // rows, so a single Energ2 at level 1 remains.
    QTest::newRow("table, active only, current workspace")
        << true << true << true << "Annex" << QStringList{"Energ2"};
    // The name Annex has no effect without the workspace button: North gives Energ2 and IOCard 34,
    // South gives the second Energ2.
    QTest::newRow("table, active only") << true << true << false << "Annex"
                                        << QStringList{"Energ2", "IOCard 34", "Energ2"};
}

void TestStatesQX5Widget::filters()
{
    QFETCH(bool, table);
    QFETCH(bool, activeOnly);
    QFETCH(bool, currentWorkspace);
    QFETCH(QString, workspaceName);
    QFETCH(QStringList, shown);

    Panel panel;
    panel.widget->workspaceName = workspaceName;
    // setChecked() does not emit clicked(), so the three buttons are put in place first and
    // filtering() then applies them together.
    panel.button("btnShowTable")->setChecked(table);
    panel.button("btnShowAllAlarms")->setChecked(activeOnly);
    panel.button("btnShowCurrentWorkSpaceAlarm")->setChecked(currentWorkspace);
    panel.widget->filtering();
    QCOMPARE(shownRows(*panel.view->model()), shown);
}

void TestStatesQX5Widget::invalidateFiltersOncePerTurn()
{
    // A tick refreshes every site and asks each time; the rows are filtered once.
    Panel panel;
    // A filtering pass is counted by the layoutChanged signal of the model the view shows.
    QSignalSpy refiltered(panel.view->model(), &QAbstractItemModel::layoutChanged);
    Node *north = panel.model->rootNode()->child(0);
    // Written straight to the nodes, so the model announces nothing. Only the requested pass can
    // bring the rows up to date: Energ1 leaves and Energ3 comes in.
    north->child(0)->enabled = false;
    north->child(2)->enabled = true;
    for (int site = 0; site < 100; ++site)
        panel.widget->invalidate();
    // Still zero after a hundred requests, because the pass waits for the event loop. The waiting
    // check below then lets the loop run.
    QCOMPARE(refiltered.count(), 0);
    QTRY_COMPARE(refiltered.count(), 1);
    // One more turn of the loop would deliver a second queued pass, if there were one, before the
    // count is compared again.
    QCoreApplication::processEvents();
    QCOMPARE(refiltered.count(), 1);
    QCOMPARE(shownRows(*panel.view->model()),
             QStringList({"North", "-Energ2", "-Energ3", "-IOCard 34", "South", "-Energ1", "-Energ2"}));
}

void TestStatesQX5Widget::changedRowsFollowTheAlarmFilter_data()
{
    QTest::addColumn<bool>("table");
    QTest::newRow("tree") << false;
    QTest::newRow("table") << true;
}

void TestStatesQX5Widget::changedRowsFollowTheAlarmFilter()
{
    // The units announce their changed rows and ask for no filtering pass: the
    // panel showing active alarms only follows each announced row by itself.
    QFETCH(bool, table);
    Panel panel;
    panel.button("btnShowTable")->setChecked(table);
    panel.button("btnShowAllAlarms")->setChecked(true);
    panel.widget->filtering();
    // Counts the shown rows with exactly this name. The optional hyphen lets the same pattern
    // match a device in the tree and in the table.
    const auto shownNamed = [&panel](const QString &name) {
        return shownRows(*panel.view->model()).filter(QRegularExpression(QStringLiteral("^-?") + name + "$")).size();
    };
    // Both Energ1 are at level 0 and hidden; the two Energ2 are at levels 2 and 1 and shown.
    QCOMPARE(shownNamed("Energ1"), 0);
    QCOMPARE(shownNamed("Energ2"), 2);
    Node *north = panel.model->rootNode()->child(0);
    north->child(0)->setData(1, 2); // Energ1 Critical
    north->child(1)->setData(1, 0); // Energ2 OK
    panel.model->refreshRows(north, 0, north->childCount() - 1);
    // North's Energ1 came in at level 2. North's Energ2 left at level 0, so only South's is still
    // counted.
    QCOMPARE(shownNamed("Energ1"), 1);
    QCOMPARE(shownNamed("Energ2"), 1);
}

void TestStatesQX5Widget::columnMenuListsAllButIp()
{
    Panel panel;
    // One column hidden beforehand, so the menu has an entry that must come up unticked.
    panel.header()->hideSection(5);
    for (const bool table : {false, true}) {
        panel.button("btnShowTable")->setChecked(table);
        panel.widget->filtering();
        // Emitted in place of a right click. The signal returns with the menu still open, which
        // lets the test read its entries.
        emit panel.header()->customContextMenuRequested(QPoint(10, 5));
        const QList<QMenu *> menus = panel.widget->findChildren<QMenu *>();
        QCOMPARE(menus.size(), 1);
        QMenu *menu = menus.first();
        QStringList texts;
        QStringList ticked;
        for (QAction *action : menu->actions()) {
            texts << action->text();
            if (action->isChecked())
                ticked << action->text();
        }
        // The entries follow the model's column order and leave out IP, even in the table where IP
        // is visible; so entry 7 is column 7.
        QCOMPARE(texts, headers.mid(0, 11));
        QStringList visible = headers.mid(0, 11);
        visible.removeAll(QStringLiteral("Voltage2"));
        QCOMPARE(ticked, visible);

        // Unticking hides the column, ticking shows it again.
        menu->actions().at(7)->trigger();
        QVERIFY(panel.header()->isSectionHidden(7));
        menu->actions().at(7)->trigger();
        QVERIFY(!panel.header()->isSectionHidden(7));
        menu->close();
        // The menu is deleted some time after it closes. Without this wait the next round could
        // find two menus and fail its count.
        QTRY_VERIFY(panel.widget->findChildren<QMenu *>().isEmpty());
    }
}

void TestStatesQX5Widget::headerLayoutSurvivesTheRestart()
{
    {
        // The inner scope ends this panel's life, which stores the header layout; the second panel
        // then stands for the next start of the program.
        Panel panel;
        panel.header()->resizeSection(2, 55);
        panel.header()->hideSection(6);
    }
    QSettings settings(m_dir->file(QStringLiteral("setting.ini")), QSettings::IniFormat);
    QVERIFY(!settings.value(QStringLiteral("AlarmStatesWidgetState")).toByteArray().isEmpty());
    Panel panel;
    QCOMPARE(panel.header()->sectionSize(2), 55);
    QVERIFY(panel.header()->isSectionHidden(6));
    // A column nobody touched keeps its default width, so restoring the layout changes no more
    // than what was stored.
    QCOMPARE(panel.header()->sectionSize(0), 200);
}

void TestStatesQX5Widget::unreadableHeaderLayoutGivesTheDefaults()
{
    {
        // The scope destroys the settings object, which writes the value to the file before the
        // panel reads it.
        QSettings settings(m_dir->file(QStringLiteral("setting.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("AlarmStatesWidgetState"), QByteArray("not a header layout"));
    }
    Panel panel;
    QCOMPARE(panel.header()->sectionSize(0), 200);
    QCOMPARE(panel.header()->sectionSize(9), 120);
    QVERIFY(panel.header()->isSectionHidden(11));
}

void TestStatesQX5Widget::reportListsEveryEnabledDevice()
{
    // Whatever the buttons show: every enabled device of every site, one row each.
    Panel panel;
    // These settings would leave only Energ2 and IOCard 34 of North in the view, so five report
    // rows prove that the report does not go through the view's filter.
    panel.widget->workspaceName = QStringLiteral("Main");
    panel.button("btnShowAllAlarms")->setChecked(true);
    panel.button("btnShowCurrentWorkSpaceAlarm")->setChecked(true);
    panel.widget->filtering();

    const QString pdf = m_dir->file(QStringLiteral("states.pdf"));
    ReportPreview::Script preview(pdf);
    panel.button("btnPrintPreview")->click();
    QCOMPARE(preview.shown().size(), 1);
    QVERIFY(preview.shown().first().maximum);
    QVERIFY(!preview.shown().first().direct);
    QCOMPARE(preview.shown().first().pages, 1);

    // value(0) gives an empty string when the PDF has no page, so the comparison fails instead of
    // reading past the list.
    const QString text = PdfTools::pageTexts(pdf).value(0);
    const QStringList expected = {
        "127.0.0.20 Energ1 OK 00:00:00 0 03:00:00 14.12.2026",
        "127.0.0.20 Energ2 Critical 00:02:00 6 03:00:00 14.12.2026",
        "127.0.0.20 IOCard 34 Warning 00:01:00 3 03:00:00 14.12.2026",
        "127.0.0.30 Energ1 OK 00:00:00 0 03:00:00 14.12.2026",
        "127.0.0.30 Energ2 Warning 00:01:00 3 03:00:00 14.12.2026",
    };
    QStringList rows;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // Only device lines begin with an address, which separates them from titles and headings.
        // simplified() reduces the gaps between the printed columns to single blanks.
        if (line.startsWith(QLatin1String("127.0.0.")))
            rows << line.simplified();
    }
    QCOMPARE(rows, expected);
    QVERIFY(!text.contains(QLatin1String("Energ3")));
    QVERIFY(PdfTools::writePagePng(pdf, 1, PdfTools::pictureFolder() + QStringLiteral("/StatesQX5_Widget.png")));

    // The next report lists the devices as they are then.
    Node *south = panel.model->rootNode()->child(1);
    south->child(1)->enabled = false;
    // Only the status changes; the duration column keeps its old text. The expected line therefore
    // pairs Critical with 00:00:00.
    south->child(0)->setData(1, 2);
    panel.model->refreshRows(south, 0, 1);
    panel.button("btnPrintPreview")->click();
    QCOMPARE(preview.shown().size(), 2);
    rows.clear();
    for (const QString &line : PdfTools::pageTexts(pdf).value(0).split(QLatin1Char('\n'))) {
        // Drops the address and keeps the fields 1 to 3: name, status and duration. This works
        // because the name Energ1 contains no blank.
        if (line.startsWith(QLatin1String("127.0.0.30")))
            rows << line.simplified().section(QLatin1Char(' '), 1, 3);
    }
    QCOMPARE(rows, (QStringList{"Energ1 Critical 00:00:00"}));
}

void TestStatesQX5Widget::reportWithoutTemplateSaysSo()
{
    // Takes away the template that init() installed.
    QVERIFY(QFile::remove(m_dir->file(QStringLiteral("AlarmStateReport.xml"))));
    Panel panel;
    ReportPreview::Script preview;
    Prompt::Script prompts;
    // The test fails if this warning is not logged, so the message is a requirement here and not
    // only silenced.
    QTest::ignoreMessage(QtWarningMsg, "Report file not found");
    panel.button("btnPrintPreview")->click();
    // Waits, since the prompt may appear only after the click has returned. No preview may have
    // been opened beside it.
    QTRY_COMPARE(prompts.shown().size(), 1);
    QCOMPARE(prompts.shown().first().kind, Prompt::Kind::Warning);
    QVERIFY(preview.shown().isEmpty());
}

// The class is declared in a source file, so its generated meta-object code has to be included
// here, after the declaration.
QTEST_MAIN(TestStatesQX5Widget)
#include "tst_statesqx5widget.moc"
