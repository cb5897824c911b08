/*
 * Runs TimerDlg on a list of entries and works its buttons from steps queued with zero timers,
 * since editTimers() returns only when the dialog closes. The add and edit buttons open a
 * CommonDlg as a nested dialog, so answerTimerPage() has to be called before the click that opens
 * it. Edits collect in the dialog's own list, read through entries() and changes(), and a
 * TimerUnit receives them only through applyTo(). Delete questions are answered in advance by a
 * Prompt::Script.
 */
#include "SiteFixture.h"
#include "base/comms/DataCenter.h"
#include "base/comms/TimerUnit.h"
#include "base/model/Node.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/dialogs/TimerDlg.h"
#include "gui/stationwindows/Prompt.h"

#include "FormParts.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>
#include <functional>

// The timer dialog: its table, its add, edit and delete flows through the timer page,
// the way its result reaches the scheduler, and what it does when the workspace
// changes under it.
class TestTimerDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void formAsBuilt();
    void tableShowsEntries();
    void addAppendsOnlyOnOk_data();
    void addAppendsOnlyOnOk();
    void editWithoutRowDoesNothing();
    void editChangesSelectedEntry();
    void doubleClickEditsRow();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void closeButtonAcceptsOtherwiseRejected_data();
    void closeButtonAcceptsOtherwiseRejected();
    void acceptedEntriesReachScheduler();
    void changesNameEachEntryAddedChangedOrRemoved();
    void replacedScheduleIsNotOverwritten();
    void removedSiteLeavesNoTarget();
};

namespace {
// Runs `step` once the next dialog's event loop is running.
void whenOpen(std::function<void()> step)
{
    // Tied to the application rather than to a dialog, because the page a step is meant for may
    // not exist yet when the step is queued.
    QTimer::singleShot(0, qApp, std::move(step));
}

// The timer page opened by the dialog, answered with OK (after `edit`) or Cancel.
void answerTimerPage(TimerDlg &dialog, bool ok, std::function<void(CommonDlg &)> edit = {})
{
    // Runs inside the click that opens the page, after this function has returned; ok and edit are
    // therefore captured by value, while the dialog outlives the step and can be a reference.
    whenOpen([&dialog, ok, edit] {
        // The page is a child of the timer dialog, so it can be found by type alone.
        auto *page = dialog.findChild<CommonDlg *>();
        QVERIFY(page);
        QVERIFY(page->isModal());
        // Calling an empty std::function would throw, so a missing edit is skipped and the page is
        // answered as it stands.
        if (edit)
            edit(*page);
        if (ok)
            page->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        else
            page->reject();
    });
}

// Puts both times on one fixed day, so entries differ only in what the caller passes and in their
// UUID. No site is set: the device number and command are there, but the timer page finds no site
// for them.
TimerEntry entry(const QString &name, QTime from, QTime to, bool active)
{
    TimerEntry timer;
    // The UUID is an entry's identity. The tests use it to tell an edited entry, which keeps it,
    // from a new one.
    timer.uuid = QUuid::createUuid();
    timer.name = name;
    timer.from = QDateTime(QDate(2026, 3, 2), from);
    timer.to = QDateTime(QDate(2026, 3, 2), to);
    timer.active = active;
    timer.dayMon = true;
    timer.devNo = 3;
    timer.command = Velkor::ActivateEnerg;
    return timer;
}

// Built once and shared, so the UUIDs stay the same and can be compared with the dialog's results.
// One timer is off and the other on, which lets tableShowsEntries check both states of the last
// column.
const QList<TimerEntry> twoTimers = {entry(QStringLiteral("Timer1"), QTime(6, 5), QTime(18, 30), false),
                                     entry(QStringLiteral("Timer2"), QTime(22, 0), QTime(23, 45), true)};

// Opens the dialog on the entries, runs `step` inside it, then closes it with Close.
int runDialog(TimerDlg &dialog, const QList<TimerEntry> &entries, std::function<void()> step)
{
    // Any page or question opened by the step has been answered before the step returns, so Close
    // is clicked on the timer dialog with nothing nested above it.
    whenOpen([&dialog, step] {
        step();
        part<QPushButton>(dialog, "btnClose")->click();
    });
    // Blocks until the queued step has clicked Close, then passes on the dialog's result code.
    return dialog.editTimers(entries);
}

// Reduces a list to its names in order, enough to show which entries are present and where.
QStringList names(const QList<TimerEntry> &entries)
{
    QStringList list;
    for (const TimerEntry &timer : entries)
        list.append(timer.name);
    return list;
}
} // namespace

void TestTimerDlg::initTestCase()
{
    // Registers the icon resource by hand, which is needed when it is linked in from a static
    // library. QtTest calls this slot once before the other tests; formAsBuilt relies on it for
    // the window and button icons.
    Q_INIT_RESOURCE(icons);
}

void TestTimerDlg::formAsBuilt()
{
    TimerDlg dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Timers"));
    QVERIFY(!dialog.windowIcon().isNull());
    auto *table = part<QTableWidget>(dialog, "tableWidget");
    QCOMPARE(table->columnCount(), 4);
    QStringList headers;
    for (int column = 0; column < 4; ++column)
        headers.append(table->horizontalHeaderItem(column)->text());
    QCOMPARE(headers, (QStringList{"Name", "Active from", "Active to", "Enabled"}));
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    // The dialog is not shown here, so isVisible() would be false for everything. isVisibleTo()
    // tells whether the header would appear together with the dialog.
    QVERIFY(!table->verticalHeader()->isVisibleTo(&dialog));
    for (const char *name : {"btnAdd", "btnEdit", "btnDel"}) {
        auto *button = part<QToolButton>(dialog, name);
        QVERIFY(button->autoRaise());
        QVERIFY(!button->icon().isNull());
    }
}

void TestTimerDlg::tableShowsEntries()
{
    TimerDlg dialog;
    runDialog(dialog, twoTimers, [&] {
        // The list dialog leaves the rest of the application usable, unlike the timer page, which
        // answerTimerPage() requires to be modal. The schedule can therefore change while the
        // dialog is open.
        QVERIFY(!dialog.isModal());
        auto *table = part<QTableWidget>(dialog, "tableWidget");
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("Timer1"));
        // Hours and minutes are padded to two digits: QTime(6, 5) reads 06:05. The date is not
        // shown.
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("06:05"));
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("18:30"));
        QCOMPARE(table->item(1, 1)->text(), QStringLiteral("22:00"));
        QCOMPARE(table->item(1, 2)->text(), QStringLiteral("23:45"));
        for (int row = 0; row < 2; ++row) {
            // The Enabled column holds a widget instead of an item. It is disabled, so the check
            // box inside only shows the state and cannot be toggled in the table.
            QWidget *cell = table->cellWidget(row, 3);
            QVERIFY(cell);
            QVERIFY(!cell->isEnabled());
            QCOMPARE(cell->findChild<QCheckBox *>()->isChecked(), twoTimers.at(row).active);
        }
    });
}

void TestTimerDlg::addAppendsOnlyOnOk_data()
{
    QTest::addColumn<bool>("ok");
    QTest::newRow("ok") << true;
    QTest::newRow("cancel") << false;
}

void TestTimerDlg::addAppendsOnlyOnOk()
{
    QFETCH(bool, ok);
    TimerDlg dialog;
    runDialog(dialog, twoTimers, [&] {
        // The step sees the page before it is answered, so the default name is checked in the
        // Cancel case as well.
        answerTimerPage(dialog, ok, [](CommonDlg &page) {
            QCOMPARE(page.findChild<QLineEdit *>(QStringLiteral("edtTaskName"))->text(),
                     QStringLiteral("New Timer"));
        });
        part<QToolButton>(dialog, "btnAdd")->click();
    });
    // The new entry joins the list only after OK: 2 + 1 = 3 entries, or still 2 after Cancel, and
    // the table has to match in both cases.
    QCOMPARE(dialog.entries().size(), ok ? 3 : 2);
    auto *table = part<QTableWidget>(dialog, "tableWidget");
    QCOMPARE(table->rowCount(), dialog.entries().size());
    if (!ok)
        return;
    const TimerEntry &added = dialog.entries().last();
    QCOMPARE(added.name, QStringLiteral("New Timer"));
    QVERIFY(added.active);
    // A new timer needs a UUID of its own, different from those already listed; changes() could
    // not otherwise tell it from an existing entry.
    QVERIFY(!added.uuid.isNull());
    QVERIFY(added.uuid != twoTimers.at(0).uuid && added.uuid != twoTimers.at(1).uuid);
    QVERIFY(added.dayMon && added.dayTue && added.dayWed && added.dayThu && added.dayFri && added.daySat
            && added.daySun);
    // A new entry starts with neither its start nor its end marked as fired.
    QVERIFY(!added.firedFrom && !added.firedTo);
    // Row 2 is the third row, so the new entry goes to the end and the existing rows keep their
    // places.
    QCOMPARE(table->item(2, 0)->text(), QStringLiteral("New Timer"));
    QVERIFY(table->cellWidget(2, 3)->findChild<QCheckBox *>()->isChecked());
}

void TestTimerDlg::editWithoutRowDoesNothing()
{
    TimerDlg dialog;
    runDialog(dialog, twoTimers, [&] {
        // Clears the current cell, so the buttons below find no row to work on.
        part<QTableWidget>(dialog, "tableWidget")->setCurrentCell(-1, -1);
        part<QToolButton>(dialog, "btnEdit")->click();
        // No answer is scripted in this test, so deleting without a row has to return without
        // asking.
        part<QToolButton>(dialog, "btnDel")->click();
        QVERIFY(!dialog.findChild<CommonDlg *>());
    });
    QCOMPARE(names(dialog.entries()), names(twoTimers));
}

void TestTimerDlg::editChangesSelectedEntry()
{
    TimerDlg dialog;
    runDialog(dialog, twoTimers, [&] {
        // Table rows and entries share their index, so row 1 stands for Timer2.
        part<QTableWidget>(dialog, "tableWidget")->selectRow(1);
        answerTimerPage(dialog, true, [](CommonDlg &page) {
            auto *name = page.findChild<QLineEdit *>(QStringLiteral("edtTaskName"));
            QCOMPARE(name->text(), QStringLiteral("Timer2"));
            name->setText(QStringLiteral("Night gate"));
        });
        part<QToolButton>(dialog, "btnEdit")->click();
    });
    QCOMPARE(names(dialog.entries()), (QStringList{"Timer1", "Night gate"}));
    // Editing replaces the contents of the entry but keeps its identity.
    QCOMPARE(dialog.entries().at(1).uuid, twoTimers.at(1).uuid);
    QCOMPARE(part<QTableWidget>(dialog, "tableWidget")->item(1, 0)->text(), QStringLiteral("Night gate"));
}

void TestTimerDlg::doubleClickEditsRow()
{
    TimerDlg dialog;
    runDialog(dialog, twoTimers, [&] {
        answerTimerPage(dialog, true, [](CommonDlg &page) {
            auto *name = page.findChild<QLineEdit *>(QStringLiteral("edtTaskName"));
            QCOMPARE(name->text(), QStringLiteral("Timer1"));
            name->setText(QStringLiteral("Morning"));
        });
        // Emits the table's signal directly instead of simulating the mouse. Column 2 is an end
        // time, which shows that a double click outside the name column also edits the row; the
        // test selects no row beforehand.
        emit part<QTableWidget>(dialog, "tableWidget")->cellDoubleClicked(0, 2);
    });
    QCOMPARE(names(dialog.entries()), (QStringList{"Morning", "Timer2"}));
}

void TestTimerDlg::deleteAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("no") << int(QMessageBox::No) << QStringList{"Timer1", "Timer2"};
    QTest::newRow("yes") << int(QMessageBox::Yes) << QStringList{"Timer2"};
}

// Runs the same deletion with both answers. The question must appear exactly once either way, and
// only Yes removes the entry.
void TestTimerDlg::deleteAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(QStringList, left);
    Prompt::Script script;
    // The answer has to be in place before the dialog runs, because the question comes up inside
    // the click on btnDel.
    script.answer(answer);
    TimerDlg dialog;
    runDialog(dialog, twoTimers, [&] {
        part<QTableWidget>(dialog, "tableWidget")->selectRow(0);
        part<QToolButton>(dialog, "btnDel")->click();
    });
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().at(0).title, QStringLiteral("Question"));
    QCOMPARE(script.shown().at(0).text, QStringLiteral("Are you sure delete the timer?"));
    QCOMPARE(names(dialog.entries()), left);
    // The table must lose its row together with the entry, otherwise rows and entries would no
    // longer share their index.
    QCOMPARE(part<QTableWidget>(dialog, "tableWidget")->rowCount(), left.size());
}

void TestTimerDlg::closeButtonAcceptsOtherwiseRejected_data()
{
    QTest::addColumn<bool>("viaClose");
    QTest::newRow("Close") << true;
    QTest::newRow("window") << false;
}

void TestTimerDlg::closeButtonAcceptsOtherwiseRejected()
{
    QFETCH(bool, viaClose);
    TimerDlg dialog;
    // Does not use runDialog(), which ends with the Close button in every case; here closing the
    // window is the alternative under test.
    whenOpen([&] {
        if (viaClose)
            part<QPushButton>(dialog, "btnClose")->click();
        else
            dialog.close();
    });
    // Closing the window counts as Rejected, so a caller can tell it from the Close button by the
    // result code.
    QCOMPARE(dialog.editTimers(twoTimers), viaClose ? int(QDialog::Accepted) : int(QDialog::Rejected));
}

void TestTimerDlg::acceptedEntriesReachScheduler()
{
    TimerUnit unit;
    unit.setTimers(twoTimers);
    TimerDlg dialog;
    // The dialog starts from the unit's current entries, which is what applyTo() relies on further
    // down.
    const int result = runDialog(dialog, unit.timers(), [&] {
        part<QTableWidget>(dialog, "tableWidget")->selectRow(0);
        answerTimerPage(dialog, true, [](CommonDlg &page) {
            page.findChild<QLineEdit *>(QStringLiteral("edtTaskName"))->setText(QStringLiteral("Dawn"));
        });
        part<QToolButton>(dialog, "btnEdit")->click();
    });
    QCOMPARE(result, int(QDialog::Accepted));
    // Nothing reaches the scheduler before the caller hands the copy back.
    QCOMPARE(names(unit.timers()), names(twoTimers));
    // Succeeds because the unit's schedule is still the one the dialog was opened with.
    QVERIFY(dialog.applyTo(unit));
    QCOMPARE(names(unit.timers()), (QStringList{"Dawn", "Timer2"}));
    // The renamed entry is still the same timer to the scheduler.
    QCOMPARE(unit.timers().at(0).uuid, twoTimers.at(0).uuid);
}

// What the audit is told of an accepted schedule: one line per entry added, changed
// (with the fields changed) or removed, none for an entry left as it was.
void TestTimerDlg::changesNameEachEntryAddedChangedOrRemoved()
{
    // Three entries allow one to be changed, one removed and one left alone, with a fourth added
    // through the page.
    const QList<TimerEntry> threeTimers = twoTimers + QList<TimerEntry>{entry(QStringLiteral("Timer3"), QTime(1, 0),
                                                                            QTime(2, 0), true)};
    Prompt::Script script;
    // Answers the question raised by the delete step below.
    script.answer(int(QMessageBox::Yes));
    TimerDlg dialog;
    runDialog(dialog, threeTimers, [&] {
        part<QTableWidget>(dialog, "tableWidget")->selectRow(0);
        answerTimerPage(dialog, true, [](CommonDlg &page) {
            page.findChild<QLineEdit *>(QStringLiteral("edtTaskName"))->setText(QStringLiteral("Dawn"));
        });
        part<QToolButton>(dialog, "btnEdit")->click();
        // Renaming does not move rows, so row 1 is still Timer2.
        part<QTableWidget>(dialog, "tableWidget")->selectRow(1);
        part<QToolButton>(dialog, "btnDel")->click();
        // Without an edit the page is accepted as it opens, which gives the entry the name New
        // Timer.
        answerTimerPage(dialog, true);
        part<QToolButton>(dialog, "btnAdd")->click();
    });
    const QStringList changes = dialog.changes();
    // Four entries were involved but only three lines result: Timer3 was not touched and is not
    // mentioned.
    QCOMPARE(changes.size(), 3);
    // The page also takes the device away from an entry whose site it cannot find.
    QVERIFY2(changes.at(0).startsWith(QLatin1String("Timer Dawn changed: name")), qPrintable(changes.at(0)));
    // Entries still in the list are reported in its order, here the changed one and then the added
    // one; the removed one follows, although it was deleted before the other was added.
    QCOMPARE(changes.mid(1), (QStringList{"Timer New Timer added", "Timer Timer2 removed"}));
}

void TestTimerDlg::replacedScheduleIsNotOverwritten()
{
    // A workspace opened while the dialog is open replaces the schedule; the dialog's
    // copy belongs to the old one and must not overwrite it.
    TimerUnit unit;
    unit.setTimers(twoTimers);
    Prompt::Script script;
    script.answer(int(QMessageBox::Yes));
    TimerDlg dialog;
    const QList<TimerEntry> opened = {entry(QStringLiteral("Other site"), QTime(1, 0), QTime(2, 0), true)};
    runDialog(dialog, unit.timers(), [&] {
        // Happens while the dialog is open, so its copy still holds Timer1 and Timer2 from the
        // earlier schedule.
        unit.setTimers(opened);
        part<QTableWidget>(dialog, "tableWidget")->selectRow(0);
        part<QToolButton>(dialog, "btnDel")->click();
    });
    // The dialog goes on working with its own copy: deleting row 0 removes Timer1 there and does
    // not touch the unit.
    QCOMPARE(names(dialog.entries()), QStringList{"Timer2"});
    // The refusal is reported by the return value, and the checks below show that the unit keeps
    // the newer entry.
    QVERIFY(!dialog.applyTo(unit));
    QCOMPARE(names(unit.timers()), QStringList{"Other site"});
    QCOMPARE(unit.timers().at(0).uuid, opened.at(0).uuid);
}

void TestTimerDlg::removedSiteLeavesNoTarget()
{
    DataCenter center;
    Node workspace(QStringLiteral("Workspace1")), stateRoot;
    TestSite site(center, workspace, stateRoot, QStringLiteral("North"), 2);
    QList<TimerEntry> timers = twoTimers;
    // Only the first entry points to the site, and it is the one edited below. The shared list
    // stays unchanged because this works on a copy.
    timers[0].siteUuid = site.unit->siteUuid();
    TimerDlg dialog;
    runDialog(dialog, timers, [&] {
        // The workspace goes while the dialog stays open.
        center.removeUnit(site.unit);
        // removeChild() takes a row number, so each node is asked for its current row at the
        // moment of removal.
        workspace.removeChild(site.site->row());
        stateRoot.removeChild(site.state->row());
        part<QTableWidget>(dialog, "tableWidget")->selectRow(0);
        // The entry still carries the UUID of the removed site when the page opens, but the page
        // no longer finds that site and leaves its field empty. OK is pressed all the same, so
        // that the write-back takes place.
        answerTimerPage(dialog, true, [](CommonDlg &page) {
            QVERIFY(page.findChild<QLineEdit *>(QStringLiteral("edtQX5"))->text().isEmpty());
        });
        part<QToolButton>(dialog, "btnEdit")->click();
    });
    // The timer page writes back the site it shows: none.
    QVERIFY(dialog.entries().at(0).siteUuid.isNull());
}

QTEST_MAIN(TestTimerDlg)
#include "tst_timerdlg.moc"
