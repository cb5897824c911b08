/*
 * Drives an XYZ_ComboWidget with simulated clicks and keys and checks what its search field, its
 * pop-up list and its signals do. ComboWindow sets up a shown window with five items and fetches
 * the edit and the list from inside the widget, so the cases act on the same children an operator
 * would. Text typed into the edit filters the model behind the list; choosing a row writes its
 * text back, closes the list and clears the filter. Beside the filter, the widget keeps the last
 * chosen value, which decides whether a choice is reported by itemSelected. Signal spies are
 * therefore attached after the setup, and the edit is cleared before another text is typed.
 */
#include "gui/widgets/XYZ_ComboWidget.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A shown window holding the combo widget and another button to press outside it.
struct ComboWindow
{
    // The initialisers run in the order the members are declared: the window must exist before it
    // can be a parent, and the combo before its edit and list can be looked up in it.
    ComboWindow()
        : combo(new XYZ_ComboWidget(&window))
        , outside(new QPushButton(QStringLiteral("Elsewhere"), &window))
        , edit(combo->findChild<QLineEdit *>(QStringLiteral("edtSearch")))
        , list(combo->findChild<QListView *>())
    {
        auto *layout = new QVBoxLayout(&window);
        // The button lies below the reach of the open list.
        layout->addWidget(combo);
        layout->addStretch();
        layout->addWidget(outside);
        window.resize(320, 360);
        window.move(40, 40);
        // Rows 0 to 4 hold the values 1, 2, 3, 4 and 1. The value 1 occurs twice so that cases can
        // tell comparing by value from comparing by row.
        combo->addItem(QStringLiteral("Alpha"), 1);
        combo->addItem(QStringLiteral("Gabby"), 2);
        combo->addItem(QStringLiteral("north gate"), 3);
        combo->addItem(QStringLiteral("CAB"), 4);
        combo->addItem(QStringLiteral("Alpha copy"), 1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Watches the list's model from here on and turns any inconsistency in its row signals or
        // indexes into a test failure, whichever case is running.
        tester.reset(new QAbstractItemModelTester(list->model(), QAbstractItemModelTester::FailureReportingMode::QtTest));
    }

    // Reads the model the list shows, which is the filter over the items, so rows filtered out are
    // missing. A size of 5 after closing thus proves that the filter was cleared.
    QStringList shownTexts() const
    {
        QStringList texts;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            texts << list->model()->index(row, 0).data().toString();
        return texts;
    }

    // The keys are inserted at the cursor of whatever text is there, hence the edit is cleared
    // before a second text is typed.
    void type(const QString &text) { QTest::keyClicks(edit, text); }

    // The row counts among the matches, not among all items: after typing "gab", row 0 is "Gabby",
    // whose item row is 1. The click goes to the viewport because visualRect is in its
    // coordinates.
    void clickRow(int filterRow)
    {
        const QRect rect = list->visualRect(list->model()->index(filterRow, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }

    void pressOn(QWidget *widget)
    {
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
        QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    }

    // Declared first because combo and outside take it as their parent. It deletes both when it
    // goes, so the plain pointers below own nothing.
    QWidget window;
    XYZ_ComboWidget *combo;
    QPushButton *outside;
    QLineEdit *edit;
    QListView *list;
    // Declared last, so it is destroyed before the window and the widgets whose model it watches.
    QScopedPointer<QAbstractItemModelTester> tester;
};

// Finds the action by its text and gives null if the edit has none with that text.
QAction *searchAction(QLineEdit *edit)
{
    for (QAction *action : edit->actions()) {
        if (action->text() == QLatin1String("Search"))
            return action;
    }
    return nullptr;
}

} // namespace

// Each case builds its own widget, so no filter or chosen value carries over to the next one.
class TestComboWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void builtAsASearchFieldOverAHiddenList();
    void opensOnClickKeysAndSearchButton_data();
    void opensOnClickKeysAndSearchButton();
    void typingNarrowsTheList_data();
    void typingNarrowsTheList();
    void choosingReportsOnlyNewValues();
    void returnChoosesTheCurrentRow();
    void unmatchedTextIsClearedOnClose_data();
    void unmatchedTextIsClearedOnClose();
    void pressOutsideHidesTheList();
    void pressOnTheListKeepsItOpenAfterReparenting();
    void disabledWidgetIgnoresOpeningAndClosing();
    void rowLookupsAndSetCurrentIndex_data();
    void rowLookupsAndSetCurrentIndex();
    void findsRowsBeyondSixteenBits();
    void ownerIconsOfNamedItemsAreKept();
};

// Qt needs this explicit call when resources are linked in from a static library. The macro cannot
// be used inside a namespace.
void TestComboWidget::initTestCase()
{
    Q_INIT_RESOURCE(xyz_images);
}

void TestComboWidget::builtAsASearchFieldOverAHiddenList()
{
    ComboWindow w;
    QVERIFY(w.edit);
    QCOMPARE(w.edit->placeholderText(), QStringLiteral("Some text"));
    QAction *search = searchAction(w.edit);
    QVERIFY(search);
    QVERIFY(search->isCheckable());
    QVERIFY(!search->icon().isNull());
    QVERIFY(w.list->isHidden());
    QVERIFY(w.list->isWindow());
    QVERIFY(w.list->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(w.list->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(w.list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(w.list->selectionMode(), QAbstractItemView::SingleSelection);
    // Five items have been added by now, yet none is current: unlike QComboBox, the widget does
    // not select the first item it is given.
    QCOMPARE(w.combo->currentIndex(), -1);
    QVERIFY(!w.combo->currentData().isValid());
}

void TestComboWidget::opensOnClickKeysAndSearchButton_data()
{
    QTest::addColumn<QString>("how");
    // True only for the keys. False skips the focus check and does not claim that the focus stays
    // elsewhere.
    QTest::addColumn<bool>("listTakesFocus");
    QTest::newRow("click into the edit") << "click" << false;
    QTest::newRow("Up") << "up" << true;
    QTest::newRow("Down") << "down" << true;
    QTest::newRow("search button") << "search" << false;
}

void TestComboWidget::opensOnClickKeysAndSearchButton()
{
    QFETCH(QString, how);
    QFETCH(bool, listTakesFocus);
    ComboWindow w;
    QSignalSpy popups(w.combo, &XYZ_ComboWidget::popup);
    if (how == QLatin1String("click"))
        QTest::mouseClick(w.edit, Qt::LeftButton);
    else if (how == QLatin1String("up"))
        QTest::keyClick(w.edit, Qt::Key_Up);
    else if (how == QLatin1String("down"))
        QTest::keyClick(w.edit, Qt::Key_Down);
    else
        searchAction(w.edit)->trigger();

    QVERIFY(w.list->isVisible());
    QCOMPARE(popups.count(), 1);
    // Hangs below the widget, left edges aligned, at least as wide.
    QCOMPARE(w.list->pos(), w.combo->mapToGlobal(QPoint(0, w.combo->height())));
    QVERIFY(w.list->width() >= w.combo->width());
    if (listTakesFocus)
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.list));

    // The parent's moves carry the list along.
    w.window.move(w.window.pos() + QPoint(30, 20));
    // Polled, since the window's move may be delivered only once the event loop runs.
    QTRY_COMPARE(w.list->pos(), w.combo->mapToGlobal(QPoint(0, w.combo->height())));

    // The search button closes it again; all texts are items, so nothing is cleared.
    searchAction(w.edit)->trigger();
    QVERIFY(w.list->isHidden());
    // Still one: popup is emitted on opening, not on closing.
    QCOMPARE(popups.count(), 1);
}

void TestComboWidget::typingNarrowsTheList_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("two letters anywhere, any case") << "ab" << QStringList({"Gabby", "CAB"});
    QTest::newRow("upper case typed") << "AL" << QStringList({"Alpha", "Alpha copy"});
    QTest::newRow("star wildcard") << "n*e" << QStringList({"north gate"});
    // The pattern may match anywhere in a text, and the question mark stands for exactly one
    // character: here "gat" within "north gate". "Gabby" begins "gab" and so fails at the t.
    QTest::newRow("question mark wildcard") << "g?t" << QStringList({"north gate"});
    QTest::newRow("no match") << "xyz" << QStringList();
}

void TestComboWidget::typingNarrowsTheList()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    ComboWindow w;
    QSignalSpy popups(w.combo, &XYZ_ComboWidget::popup);
    QList<QModelIndex> currents;
    connect(w.list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [&](const QModelIndex &current) { currents << current; });

    w.type(typed);

    QVERIFY(w.list->isVisible());
    // Only the first key opens the list. The ones after it, such as the b of "ab", filter a list
    // already open and emit no second popup.
    QCOMPARE(popups.count(), 1);
    QCOMPARE(w.shownTexts(), shown);
    if (shown.isEmpty()) {
        QVERIFY(!w.list->currentIndex().isValid());
        return;
    }
    QCOMPARE(w.list->currentIndex().row(), 0);
    // Every key reports the first match as the new current row.
    QVERIFY(!currents.isEmpty());
    // A plain QModelIndex does not survive a change of the filter, so only the last one recorded,
    // which belongs to the present rows, is read.
    QCOMPARE(currents.last().data().toString(), shown.first());
}

// What counts as new is the item's value, not its row or text. The choices below have the values
// 2, 2, 1 and 1, and the count of reports goes 1, 1, 2, 2.
void TestComboWidget::choosingReportsOnlyNewValues()
{
    ComboWindow w;
    QSignalSpy selected(w.combo, &XYZ_ComboWidget::itemSelected);

    w.type(QStringLiteral("gab"));
    w.clickRow(0);
    QCOMPARE(w.edit->text(), QStringLiteral("Gabby"));
    QVERIFY(w.list->isHidden());
    QCOMPARE(selected.count(), 1);
    QCOMPARE(w.combo->currentText(), QStringLiteral("Gabby"));
    QCOMPARE(w.shownTexts().size(), 5); // the filter is cleared on close
    // With the cursor at 0, a text longer than the field shows from its beginning.
    QCOMPARE(w.edit->cursorPosition(), 0);

    // The same item again: the edit is set, nothing is reported.
    w.edit->clear();
    // Matches "Alpha copy" too, but "Gabby" comes first in item order and so is row 0.
    w.type(QStringLiteral("y"));
    w.clickRow(0);
    QCOMPARE(w.edit->text(), QStringLiteral("Gabby"));
    QVERIFY(w.list->isHidden());
    QCOMPARE(selected.count(), 1);

    // Another item: reported.
    w.edit->clear();
    // Matches rows 0 and 4 of the items; the click takes the first, "Alpha".
    w.type(QStringLiteral("alpha"));
    w.clickRow(0);
    QCOMPARE(w.edit->text(), QStringLiteral("Alpha"));
    QCOMPARE(selected.count(), 2);

    // Another item with an equal value: not reported.
    w.edit->clear();
    w.type(QStringLiteral("copy"));
    w.clickRow(0);
    QCOMPARE(w.edit->text(), QStringLiteral("Alpha copy"));
    QCOMPARE(selected.count(), 2);
}

void TestComboWidget::returnChoosesTheCurrentRow()
{
    ComboWindow w;
    QSignalSpy selected(w.combo, &XYZ_ComboWidget::itemSelected);
    w.type(QStringLiteral("NORTH"));
    QTest::keyClick(w.list, Qt::Key_Return);
    QCOMPARE(w.edit->text(), QStringLiteral("north gate"));
    QVERIFY(w.list->isHidden());
    QCOMPARE(selected.count(), 1);
    // The index counts all items: the chosen row was 0 in the filtered list and is 2 here.
    QCOMPARE(w.combo->currentIndex(), 2);
    QCOMPARE(w.combo->currentData(), QVariant(3));

    // Return with no row to choose keeps the list open.
    w.edit->clear();
    w.type(QStringLiteral("none"));
    QTest::keyClick(w.list, Qt::Key_Enter);
    QVERIFY(w.list->isVisible());
    QCOMPARE(selected.count(), 1);
}

void TestComboWidget::unmatchedTextIsClearedOnClose_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("search button") << false;
    QTest::newRow("Escape") << true;
}

void TestComboWidget::unmatchedTextIsClearedOnClose()
{
    QFETCH(bool, byEscape);
    ComboWindow w;
    // Makes the value 2 of "Gabby" the last chosen one without a signal; the end of the case
    // depends on it.
    w.combo->setCurrentIndex(1);
    QSignalSpy selected(w.combo, &XYZ_ComboWidget::itemSelected);

    w.edit->clear();
    w.type(QStringLiteral("zz"));
    if (byEscape)
        QTest::keyClick(w.list, Qt::Key_Escape);
    else
        searchAction(w.edit)->trigger();

    QVERIFY(w.list->isHidden());
    QCOMPARE(w.edit->text(), QString());
    // Clearing the unmatched text is itself reported once, although no item was chosen.
    QCOMPARE(selected.count(), 1);
    QCOMPARE(w.shownTexts().size(), 5);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.edit));

    // The last chosen value is kept: choosing its item again reports nothing.
    w.type(QStringLiteral("Gabby"));
    w.clickRow(0);
    QCOMPARE(selected.count(), 1);
}

void TestComboWidget::pressOutsideHidesTheList()
{
    ComboWindow w;
    QSignalSpy selected(w.combo, &XYZ_ComboWidget::itemSelected);
    // Matches no item, so the press on the list's viewport below has no row to choose and can only
    // test whether the list stays open.
    w.type(QStringLiteral("unknown"));
    QVERIFY(w.list->isVisible());

    // Presses on the combo widget's own parts keep it open.
    w.pressOn(w.list->viewport());
    QVERIFY(w.list->isVisible());
    w.pressOn(w.edit);
    QVERIFY(w.list->isVisible());

    w.pressOn(w.outside);
    QVERIFY(w.list->isHidden());
    // An outside press hides without the text check.
    QCOMPARE(w.edit->text(), QStringLiteral("unknown"));
    QCOMPARE(selected.count(), 0);
}

void TestComboWidget::pressOnTheListKeepsItOpenAfterReparenting()
{
    ComboWindow w;
    auto *popupParent = new QWidget;
    popupParent->setGeometry(600, 500, 100, 100);
    popupParent->show();
    w.combo->setPopupParent(popupParent);
    // QWidget::setParent without flags would turn the list into a child embedded in its new
    // parent, so its window flags have to survive the change.
    QVERIFY(w.list->isWindow());
    // All five items contain an a, so the list is full of rows when it is pressed.
    w.type(QStringLiteral("a"));
    QVERIFY(w.list->isVisible());
    // A press alone: a release on a row would choose it.
    QTest::mousePress(w.list->viewport(), Qt::LeftButton, Qt::NoModifier, w.list->viewport()->rect().center());
    QVERIFY(w.list->isVisible());
    w.pressOn(w.outside);
    QVERIFY(w.list->isHidden());

    // A popup parent that goes first takes the list with it; the widget lives on.
    delete popupParent;
    // The list is deleted now and w.list dangles, so the remaining steps use only the edit, the
    // combo and the outside button.
    w.edit->clear();
    w.type(QStringLiteral("Gabby"));
    // The text equals an item's, but typing alone does not make that item current.
    QCOMPARE(w.combo->currentIndex(), -1);
    w.pressOn(w.outside);
    QCOMPARE(w.edit->text(), QStringLiteral("Gabby"));
}

void TestComboWidget::disabledWidgetIgnoresOpeningAndClosing()
{
    ComboWindow w;
    QSignalSpy popups(w.combo, &XYZ_ComboWidget::popup);
    w.combo->setEnabled(false);
    QTest::mouseClick(w.edit, Qt::LeftButton);
    QTest::keyClick(w.edit, Qt::Key_Down);
    QVERIFY(w.list->isHidden());
    QCOMPARE(popups.count(), 0);

    w.combo->setEnabled(true);
    QTest::mouseClick(w.edit, Qt::LeftButton);
    QVERIFY(w.list->isVisible());
    // Disabled while open, the widget no longer reacts to a press outside, so the list stays as it
    // was.
    w.combo->setEnabled(false);
    w.pressOn(w.outside);
    QVERIFY(w.list->isVisible());
}

void TestComboWidget::rowLookupsAndSetCurrentIndex_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<QVariant>("lookedUp");
    QTest::addColumn<int>("foundRow");
    QTest::addColumn<int>("setRow");
    // Empty where setRow names no item: 0 in an empty widget, -1, or 5 when the rows end at 4. The
    // case then expects no current row.
    QTest::addColumn<QString>("editText");
    QTest::newRow("empty widget") << 0 << QVariant(1) << -1 << 0 << QString();
    QTest::newRow("first of equal values") << 5 << QVariant(1) << 0 << 3 << "CAB";
    QTest::newRow("value no item has") << 5 << QVariant(99) << -1 << -1 << QString();
    QTest::newRow("row past the end") << 5 << QVariant(4) << 3 << 5 << QString();
}

void TestComboWidget::rowLookupsAndSetCurrentIndex()
{
    QFETCH(int, items);
    QFETCH(QVariant, lookedUp);
    QFETCH(int, foundRow);
    QFETCH(int, setRow);
    QFETCH(QString, editText);
    ComboWindow w;
    if (items == 0)
        w.combo->clear();
    QCOMPARE(w.shownTexts().size(), items);
    QCOMPARE(w.combo->findData(lookedUp), foundRow);

    QSignalSpy selected(w.combo, &XYZ_ComboWidget::itemSelected);
    w.combo->setCurrentIndex(setRow);
    QCOMPARE(w.edit->text(), editText);
    // Setting the index from code is silent; itemSelected is left to choices made in the list.
    QCOMPARE(selected.count(), 0);
    if (editText.isEmpty()) {
        QCOMPARE(w.combo->currentIndex(), -1);
        return;
    }
    QCOMPARE(w.combo->currentIndex(), setRow);
    QCOMPARE(w.combo->currentData(), w.combo->itemData(setRow));
    QCOMPARE(w.edit->cursorPosition(), 0);
    // The row's value became the last chosen one.
    w.edit->clear();
    w.type(editText);
    w.clickRow(0);
    QCOMPARE(selected.count(), 0);
}

void TestComboWidget::findsRowsBeyondSixteenBits()
{
    QWidget parent;
    // Declared after its parent, so it is destroyed first and detaches itself; the parent then
    // does not delete an object on the stack.
    XYZ_ComboWidget combo(&parent);
    const int count = 65536 + 10;
    for (int row = 0; row < count; ++row)
        combo.addItem(QString(), row);
    // Each value equals its row. The last row is 65545, which cut to sixteen bits would come back
    // as 9.
    QCOMPARE(combo.findData(count - 1), count - 1);
    QCOMPARE(combo.findData(count), -1);
    combo.setCurrentIndex(count - 2);
    QCOMPARE(combo.currentIndex(), count - 2);
}

void TestComboWidget::ownerIconsOfNamedItemsAreKept()
{
    ComboWindow w;
    w.combo->addItem(QStringLiteral("Rifle"), 10);
    auto *filter = qobject_cast<QSortFilterProxyModel *>(w.list->model());
    // Works on the items beneath the filter, where row numbers stay the same whatever is typed: 2
    // is "north gate" and 5 is "Rifle", added after the first five.
    auto *items = qobject_cast<QStandardItemModel *>(filter->sourceModel());
    QPixmap red(16, 16);
    red.fill(Qt::red);
    items->item(5)->setIcon(QIcon(red));
    // The counterpart: it gets the same red icon, so its loss below shows that the widget replaces
    // icons and spares that of "Rifle".
    items->item(2)->setIcon(QIcon(red));

    w.type(QStringLiteral("e"));
    QCOMPARE(w.shownTexts(), QStringList({"north gate", "Rifle"}));
    QVERIFY(!items->item(5)->icon().isNull());
    // Other shown items get the archive icons, which are not embedded: empty.
    QVERIFY(items->item(2)->icon().isNull());
}

// Supplies a main function with a QApplication that runs the private slots. The include after it
// is needed because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestComboWidget)
#include "tst_combowidget.moc"
