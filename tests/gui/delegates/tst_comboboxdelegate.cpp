/*
 * Checks a delegate that edits a cell with a combo box filled from a list of text, data and colour
 * entries. One test calls the text look-ups directly; the others open the editor in a LevelTable
 * and watch the model and the signals. A pick only announces editorClose: the model changes when
 * the owner then moves the current cell, which makes the view commit and close the editor. Leaving
 * without a pick, or pressing Escape, keeps the stored text.
 */
#include "gui/delegates/ComboboxDelegate.h"
#include "gui/widgets/RSComboBox.h"

#include <QAbstractItemView>
#include <QPointer>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

namespace {

// Each entry's data equals its position, so the indexes 0, 1 and 2 expected by the tests stand for
// OK, Warning and Critical.
QList<ComboboxItem> levels()
{
    return {{QStringLiteral("OK"), 0, QColor(0, 255, 0)},
            {QStringLiteral("Warning"), 1, QColor(232, 183, 98)},
            {QStringLiteral("Critical"), 2, QColor(255, 0, 0)}};
}

// A table of alarm conditions: name, level, colour; the delegate edits the level.
struct LevelTable
{
    LevelTable(const QString &level)
        : model(1, 3)
        , delegate(levels(), &view)
    {
        model.setItem(0, 0, new QStandardItem(QStringLiteral("Fence voltage")));
        model.setItem(0, 1, new QStandardItem(level));
        // This cell stays without text; it exists to receive a background colour when a level has
        // been chosen.
        model.setItem(0, 2, new QStandardItem);
        view.setModel(&model);
        view.setItemDelegateForColumn(1, &delegate);
        view.show();
    }

    QModelIndex levelCell() const { return model.index(0, 1); }

    // Returns null both when no editor is open and when the open one is not an RSComboBox, so
    // callers check the result before using it.
    RSComboBox *openEditor()
    {
        view.setCurrentIndex(levelCell());
        view.edit(levelCell());
        return qobject_cast<RSComboBox *>(view.indexWidget(levelCell()));
    }

    QTableView view;
    QStandardItemModel model;
    ComboboxDelegate delegate;
};

} // namespace

class TestComboboxDelegate : public QObject
{
    Q_OBJECT

private slots:
    void lookUps_data();
    void lookUps();
    void editorHoldsEntriesInOrder();
    void opensOnMatchCaseIgnored_data();
    void opensOnMatchCaseIgnored();
    void editorLeftWithoutChoiceKeepsTheText_data();
    void editorLeftWithoutChoiceKeepsTheText();
    void pickAnnouncesWithoutCommitting();
    void ownerCommitsByMovingCurrentCell();
    void pickingCurrentEntryStillAnnounces();
    void escapeClosesAndKeepsText();
};

void TestComboboxDelegate::lookUps_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("data");
    QTest::addColumn<QColor>("color");
    QTest::newRow("first entry") << "OK" << QVariant(0) << QColor(0, 255, 0);
    QTest::newRow("last entry") << "Critical" << QVariant(2) << QColor(255, 0, 0);
    // lookUps() appends two entries named "Twin", with data 7 and then 8; the search has to stop
    // at the first, giving 7 and its colour.
    QTest::newRow("shared text gives the first") << "Twin" << QVariant(7) << QColor(1, 2, 3);
    QTest::newRow("case ignored") << "critical" << QVariant(2) << QColor(255, 0, 0);
    QTest::newRow("unknown") << "Tamper" << QVariant() << QColor();
    QTest::newRow("empty") << "" << QVariant() << QColor();
}

void TestComboboxDelegate::lookUps()
{
    QFETCH(QString, text);
    QFETCH(QVariant, data);
    QFETCH(QColor, color);
    QList<ComboboxItem> items = levels();
    items.append({QStringLiteral("Twin"), 7, QColor(1, 2, 3)});
    items.append({QStringLiteral("Twin"), 8, QColor(4, 5, 6)});
    // The look-ups work on a const delegate that has no view, so they depend on the entries alone.
    const ComboboxDelegate delegate(items);
    QCOMPARE(delegate.dataOf(text), data);
    // Validity is compared separately so that an unknown text must give a truly invalid variant,
    // not a valid one that happens to compare equal.
    QCOMPARE(delegate.dataOf(text).isValid(), data.isValid());
    QCOMPARE(delegate.colorOf(text), color);
    QCOMPARE(delegate.colorOf(text).isValid(), color.isValid());
}

void TestComboboxDelegate::editorHoldsEntriesInOrder()
{
    LevelTable table(QStringLiteral("OK"));
    RSComboBox *combo = table.openEditor();
    QVERIFY(combo);
    QCOMPARE(combo->count(), 3);
    const QList<ComboboxItem> expected = levels();
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(combo->itemText(i), expected.at(i).text);
        QCOMPARE(combo->itemData(i), expected.at(i).data);
        // The colours of the entries must not appear as icons in the list.
        QVERIFY(combo->itemIcon(i).isNull());
    }
}

void TestComboboxDelegate::opensOnMatchCaseIgnored_data()
{
    QTest::addColumn<QString>("cellText");
    QTest::addColumn<int>("currentIndex");
    QTest::newRow("match") << "Warning" << 1;
    QTest::newRow("other case") << "warning" << 1;
    // An index of -1 means nothing is selected. A combo box being filled selects its first entry
    // by itself, which would show "OK" for a cell that holds something else.
    QTest::newRow("unknown") << "Tamper" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestComboboxDelegate::opensOnMatchCaseIgnored()
{
    QFETCH(QString, cellText);
    QFETCH(int, currentIndex);
    LevelTable table(cellText);
    RSComboBox *combo = table.openEditor();
    QVERIFY(combo);
    QCOMPARE(combo->currentIndex(), currentIndex);
}

void TestComboboxDelegate::editorLeftWithoutChoiceKeepsTheText_data()
{
    QTest::addColumn<QString>("cellText");
    // This text matches "Critical" when case is ignored, so the editor opens on index 2. Writing
    // that entry's text back would change the spelling in the cell although nobody chose anything.
    QTest::newRow("lower case") << "critical";
    QTest::newRow("no such level") << "Tamper";
    QTest::newRow("empty") << "";
}

// Opened and left by moving the current cell: what the view commits is no choice.
void TestComboboxDelegate::editorLeftWithoutChoiceKeepsTheText()
{
    QFETCH(QString, cellText);
    LevelTable table(cellText);
    QVERIFY(table.openEditor());
    // Created after the editor is open, so it counts just the changes made while leaving it.
    QSignalSpy changed(&table.model, &QAbstractItemModel::dataChanged);
    table.view.setCurrentIndex(table.model.index(0, 0));
    QVERIFY(!table.view.indexWidget(table.levelCell()));
    QCOMPARE(table.model.index(0, 1).data().toString(), cellText);
    // Stricter than comparing the text: a change to another role of a cell would be noticed as
    // well.
    QCOMPARE(changed.count(), 0);
}

void TestComboboxDelegate::pickAnnouncesWithoutCommitting()
{
    LevelTable table(QStringLiteral("OK"));
    QSignalSpy closes(&table.delegate, &ComboboxDelegate::editorClose);
    QSignalSpy never(&table.delegate, &ComboboxDelegate::closed);
    RSComboBox *combo = table.openEditor();
    QVERIFY(combo);
    QVERIFY(QTest::qWaitForWindowExposed(&table.view));

    // Down on the closed combo box moves from index 0 to 1 and counts as a pick, without the popup
    // ever opening.
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentText(), QStringLiteral("Warning"));
    QCOMPARE(closes.count(), 1);
    // The pick is visible in the editor alone; the cell keeps its old text until someone makes the
    // view commit.
    QCOMPARE(table.model.index(0, 1).data().toString(), QStringLiteral("OK"));
    QCOMPARE(table.view.indexWidget(table.levelCell()), combo);
    QCOMPARE(never.count(), 0);
}

// What the settings dialog does on editorClose(): move the current cell away, which
// commits and closes the editor, then colour the row by the chosen level.
void TestComboboxDelegate::ownerCommitsByMovingCurrentCell()
{
    LevelTable table(QStringLiteral("OK"));
    int announcements = 0;
    QObject::connect(&table.delegate, &ComboboxDelegate::editorClose, &table.view, [&] {
        ++announcements;
        // Has to come before the level is read: this move stores the pick, and reading earlier
        // would still give "OK" and its colour.
        table.view.setCurrentIndex(table.model.index(0, 0));
        const QString level = table.model.index(0, 1).data().toString();
        table.model.setData(table.model.index(0, 2), table.delegate.colorOf(level), Qt::BackgroundRole);
        // Returns to the level cell without opening a new editor, as the check after the key press
        // confirms.
        table.view.setCurrentIndex(table.levelCell());
    });
    QPointer<RSComboBox> combo = table.openEditor();
    QVERIFY(combo);
    QVERIFY(QTest::qWaitForWindowExposed(&table.view));

    QTest::keyClick(combo, Qt::Key_Down);

    // Closing the editor from inside the handler must not announce again, or the handler would run
    // a second time within itself.
    QCOMPARE(announcements, 1);
    QCOMPARE(table.model.index(0, 1).data().toString(), QStringLiteral("Warning"));
    QCOMPARE(table.model.index(0, 2).data(Qt::BackgroundRole).value<QColor>(), QColor(232, 183, 98));
    QVERIFY(!table.view.indexWidget(table.levelCell()));
    // The handler closed the combo box while its key press was still being processed, so its
    // destruction is deferred and has to be delivered here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(combo.isNull());
}

// Choosing the entry that is already selected changes no index, so a delegate that listened for
// index changes alone would miss it. The user has still made a choice, and it must be announced.
void TestComboboxDelegate::pickingCurrentEntryStillAnnounces()
{
    LevelTable table(QStringLiteral("Critical"));
    QSignalSpy closes(&table.delegate, &ComboboxDelegate::editorClose);
    QSignalSpy hidden(&table.delegate, &ComboboxDelegate::popupHidden);
    RSComboBox *combo = table.openEditor();
    QVERIFY(combo);
    QVERIFY(QTest::qWaitForWindowExposed(&table.view));

    combo->showPopup();
    QAbstractItemView *list = combo->view();
    QTRY_VERIFY(list->isVisible());
    // The popup opens with the stored level highlighted, so Return below picks row 2 again.
    QCOMPARE(list->currentIndex().row(), 2);
    QTest::keyClick(list, Qt::Key_Return);

    QCOMPARE(closes.count(), 1);
    QCOMPARE(hidden.count(), 1);
    QCOMPARE(combo->currentIndex(), 2);
    QCOMPARE(table.model.index(0, 1).data().toString(), QStringLiteral("Critical"));
}

void TestComboboxDelegate::escapeClosesAndKeepsText()
{
    LevelTable table(QStringLiteral("OK"));
    QSignalSpy closes(&table.delegate, &ComboboxDelegate::editorClose);
    RSComboBox *combo = table.openEditor();
    QVERIFY(combo);
    QVERIFY(QTest::qWaitForWindowExposed(&table.view));
    // A change made from code is no pick. It must not be announced, since the single close counted
    // below belongs to Escape, and "Critical" must not reach the cell.
    combo->setCurrentIndex(2);
    QTest::keyClick(combo, Qt::Key_Escape);
    QCOMPARE(closes.count(), 1);
    QVERIFY(!table.view.indexWidget(table.levelCell()));
    QCOMPARE(table.model.index(0, 1).data().toString(), QStringLiteral("OK"));
}

QTEST_MAIN(TestComboboxDelegate)
#include "tst_comboboxdelegate.moc"
