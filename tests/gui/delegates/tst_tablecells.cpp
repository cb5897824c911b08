/*
 * Checks two functions that build table cells: a container widget with a centred check box or tool
 * button and a callback for user clicks. The tests reach the control with findChild(), click it
 * with the mouse and compare what the callback received with the state of the control. They also
 * fix how long the callback lives: it ends with the parent given at creation, even when the cell
 * itself has moved elsewhere and survives.
 */
#include "gui/delegates/TableCells.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

class TestTableCells : public QObject
{
    Q_OBJECT

private slots:
    void checkBoxCellLayout_data();
    void checkBoxCellLayout();
    void userClickReportsNewState_data();
    void userClickReportsNewState();
    void stateSetFromCodeReportsNothing();
    void emptyCallbackStillToggles();
    void callbackEndsWithParent();
    void cellWithoutParentStillReports();
    void editButtonCell();
    void editButtonEmptyCallback();
};

void TestTableCells::checkBoxCellLayout_data()
{
    QTest::addColumn<bool>("checked");
    QTest::newRow("ticked") << true;
    QTest::newRow("clear") << false;
}

void TestTableCells::checkBoxCellLayout()
{
    QFETCH(bool, checked);
    QWidget owner;
    // The empty braces pass an empty callback, which the functions must accept.
    QWidget *cell = createCheckBoxCell(checked, &owner, {});
    QCOMPARE(cell->parentWidget(), &owner);
    auto *box = cell->findChild<QCheckBox *>();
    QVERIFY(box);
    QCOMPARE(box->isChecked(), checked);
    QVERIFY(box->text().isEmpty());
    auto *layout = qobject_cast<QHBoxLayout *>(cell->layout());
    QVERIFY(layout);
    QCOMPARE(layout->count(), 1);
    QCOMPARE(layout->alignment(), Qt::AlignCenter);
    QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
}

void TestTableCells::userClickReportsNewState_data()
{
    QTest::addColumn<bool>("initial");
    QTest::newRow("ticked, click clears") << true;
    QTest::newRow("clear, click ticks") << false;
}

void TestTableCells::userClickReportsNewState()
{
    QFETCH(bool, initial);
    QTableWidget table(1, 1);
    QList<bool> reported;
    // The table takes over the cell and places it under its own viewport. The callback writes to a
    // local list, which stays alive for both clicks.
    table.setCellWidget(0, 0, createCheckBoxCell(initial, &table, [&](bool on) { reported.append(on); }));
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    auto *box = table.cellWidget(0, 0)->findChild<QCheckBox *>();

    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(reported, QList<bool>{!initial});
    QTest::mouseClick(box, Qt::LeftButton);
    // Starting from ticked, the two clicks report false and then true, so the value is the state
    // after the click. The extra parentheses keep the comma in the list from splitting the macro's
    // arguments.
    QCOMPARE(reported, (QList<bool>{!initial, initial}));
    QCOMPARE(box->isChecked(), initial);
}

void TestTableCells::stateSetFromCodeReportsNothing()
{
    QWidget owner;
    int calls = 0;
    QWidget *cell = createCheckBoxCell(false, &owner, [&](bool) { ++calls; });
    auto *box = cell->findChild<QCheckBox *>();
    // The box goes from clear to ticked and, with toggle(), back to clear. A callback tied to
    // state changes would run twice here; one tied to user clicks does not run.
    box->setChecked(true);
    box->toggle();
    QCOMPARE(calls, 0);
}

void TestTableCells::emptyCallbackStillToggles()
{
    QWidget owner;
    QWidget *cell = createCheckBoxCell(true, &owner, {});
    auto *box = cell->findChild<QCheckBox *>();
    // The cell was created before its owner is shown and so appears together with it; a child
    // added to a visible parent would need its own show().
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(!box->isChecked());
}

void TestTableCells::callbackEndsWithParent()
{
    auto *owner = new QWidget;
    int calls = 0;
    QWidget *cell = createCheckBoxCell(false, owner, [&](bool) { ++calls; });
    // The cell moves into a table that the owner does not own.
    QTableWidget table(1, 1);
    // This gives the cell a new parent, the table's viewport, so deleting the owner below does not
    // delete the cell.
    table.setCellWidget(0, 0, cell);
    delete owner;
    auto *box = table.cellWidget(0, 0)->findChild<QCheckBox *>();
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    // The box still ticks, but the callback is gone along with the owner. Code that captures parts
    // of the owner is therefore not run after the owner's end.
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(box->isChecked());
    QCOMPARE(calls, 0);
}

void TestTableCells::cellWithoutParentStillReports()
{
    QList<bool> reported;
    QTableWidget table(1, 1);
    // With no parent there is nothing whose end could cut the callback off, so it has to keep
    // working in the table that adopts the cell.
    table.setCellWidget(0, 0, createCheckBoxCell(false, nullptr, [&](bool on) { reported.append(on); }));
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QTest::mouseClick(table.cellWidget(0, 0)->findChild<QCheckBox *>(), Qt::LeftButton);
    QCOMPARE(reported, QList<bool>{true});
}

void TestTableCells::editButtonCell()
{
    QTableWidget table(1, 1);
    int calls = 0;
    table.setCellWidget(0, 0, createEditButtonCell(&table, [&] { ++calls; }));
    QWidget *cell = table.cellWidget(0, 0);
    auto *button = cell->findChild<QToolButton *>();
    QVERIFY(button);
    QVERIFY(button->autoRaise());
    QVERIFY(button->text().isEmpty());
    auto *layout = qobject_cast<QHBoxLayout *>(cell->layout());
    QVERIFY(layout);
    QCOMPARE(layout->alignment(), Qt::AlignCenter);
    QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));

    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    // The button holds no state to report: each click is simply one call.
    QCOMPARE(calls, 2);
}

void TestTableCells::editButtonEmptyCallback()
{
    QWidget owner;
    QWidget *cell = createEditButtonCell(&owner, {});
    auto *button = cell->findChild<QToolButton *>();
    // The spy proves that the click really reached the button; otherwise a missed click would look
    // the same as an empty callback handled well.
    QSignalSpy clicks(button, &QToolButton::clicked);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
}

QTEST_MAIN(TestTableCells)
#include "tst_tablecells.moc"
