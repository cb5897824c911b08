/*
 * Types a new name into a table cell through the delegate's line editor and checks what the model
 * stores after Return. The two data rows type exactly the bound and one character more, and both
 * must leave exactly the bound's number of characters in the cell.
 */
#include "base/vocabulary/Velkor.h"
#include "gui/common/NameDelegate.h"

#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

class TestNameDelegate : public QObject
{
    Q_OBJECT

private slots:
    void nameTypedStopsAtTheBound_data();
    void nameTypedStopsAtTheBound();
};

void TestNameDelegate::nameTypedStopsAtTheBound_data()
{
    QTest::addColumn<int>("typed");
    QTest::newRow("at the bound") << Velkor::MaxNameLength;
    QTest::newRow("past the bound") << Velkor::MaxNameLength + 1;
}

// A name typed into a cell is stored no longer than the bound on names.
void TestNameDelegate::nameTypedStopsAtTheBound()
{
    QFETCH(int, typed);
    QStandardItemModel model(1, 1);
    model.setItem(0, 0, new QStandardItem(QStringLiteral("Sensor1")));
    QTableView view;
    view.setModel(&model);
    NameDelegate delegate;
    view.setItemDelegate(&delegate);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const QModelIndex cell = model.index(0, 0);
    view.edit(cell);
    auto *editor = qobject_cast<QLineEdit *>(view.indexWidget(cell));
    QVERIFY(editor);
    // The old name must be selected so that the first key replaces it; left in place, the seven
    // characters of "Sensor1" would count towards the bound and spoil the comparison.
    editor->selectAll();
    QTest::keyClicks(editor, QString(typed, QLatin1Char('n')));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(cell.data().toString(), QString(Velkor::MaxNameLength, QLatin1Char('n')));
}

QTEST_MAIN(TestNameDelegate)
#include "tst_namedelegate.moc"
