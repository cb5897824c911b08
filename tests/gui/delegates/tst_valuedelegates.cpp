/*
 * Drives three value delegates as a user would: a one-cell table opens an editor through the
 * delegate under test, most tests send keys to it, and the model or the editor is then read back.
 * The clock is fixed for the whole run, so a calendar editor with no usable date has a known day
 * to fall back on. Each test creates its table before its delegate, so the delegate is destroyed
 * while the view it was given still exists. Checks that follow a closing key wait for the view to
 * let go of the editor.
 */
#include "base/diagnostics/Clock.h"
#include "gui/delegates/CalendarDelegate.h"
#include "gui/delegates/DigDelegate.h"
#include "gui/delegates/SpinDelegate.h"

#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

namespace {

// Differs from the dates in the calendar rows, so an editor showing it has fallen back to the
// clock and not read the cell.
const QDate today(2024, 3, 15);

// One editable cell in a shown table, edited through the given delegate.
struct OneCell
{
    // An invalid QVariant gives an empty cell, which the calendar tests use.
    explicit OneCell(const QVariant &value)
        : model(1, 1)
    {
        auto *item = new QStandardItem;
        item->setData(value, Qt::EditRole);
        // The model takes ownership of the item here.
        model.setItem(0, 0, item);
        view.setModel(&model);
        view.show();
    }

    QModelIndex cell() const { return model.index(0, 0); }
    QVariant value() const { return cell().data(Qt::EditRole); }

    // Returns null when the delegate made no editor or one of another class, so callers check the
    // result before use. The delegate has to be set first, because edit() asks the view's delegate
    // for the editor.
    template<typename Editor>
    Editor *openEditor(QAbstractItemDelegate *delegate)
    {
        view.setItemDelegate(delegate);
        view.setCurrentIndex(cell());
        view.edit(cell());
        return qobject_cast<Editor *>(view.indexWidget(cell()));
    }

    // True once the view has let go of the editor. The widget itself can live on until its
    // deferred delete is handled.
    bool editorClosed() const { return !view.indexWidget(cell()); }

    QTableView view;
    QStandardItemModel model;
};

} // namespace

class TestValueDelegates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void digWritesOnlyAcceptedNumbers_data();
    void digWritesOnlyAcceptedNumbers();
    void digAnnouncesEachCloseOnce();
    void digLeavesOtherValueTypesToTheirEditor();

    void calendarOpensAtMeaningfulDate_data();
    void calendarOpensAtMeaningfulDate();
    void calendarConfirmWritesDate();
    void calendarPopupFlag_data();
    void calendarPopupFlag();

    void spinEditorSetUp();
    void spinOpensClamped_data();
    void spinOpensClamped();
    void spinStepAndCommit();
};

void TestValueDelegates::initTestCase()
{
    // Spin boxes read and show numbers by the default locale; the C locale keeps the decimal
    // separator a point on any machine.
    QLocale::setDefault(QLocale::c());
    // One second before midnight: a shift forward in turning the time into a date would give 16
    // March and fail the calendar tests.
    Clock::setSource([] { return QDateTime(today, QTime(23, 59, 59)); });
}

void TestValueDelegates::cleanupTestCase()
{
    Clock::setSource({});
}

void TestValueDelegates::digWritesOnlyAcceptedNumbers_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // Where typed text must be refused, the stored column is "old", the text the cell starts with.
    QTest::newRow("DBL decimal") << "DBL" << "12.5" << "12.5";
    QTest::newRow("DBL negative") << "DBL" << "-3" << "-3";
    QTest::newRow("DBL exponent") << "DBL" << "1e3" << "1e3";
    QTest::newRow("DBL lone minus") << "DBL" << "-" << "old";
    QTest::newRow("DBL empty") << "DBL" << "" << "old";
    QTest::newRow("DBL letters") << "DBL" << "abc" << "old";
    QTest::newRow("DBL comma decimal") << "DBL" << "12,5" << "old";
    QTest::newRow("INT whole") << "INT" << "42" << "42";
    QTest::newRow("INT negative") << "INT" << "-7" << "-7";
    QTest::newRow("INT fraction") << "INT" << "4.2" << "old";
    QTest::newRow("INT empty") << "INT" << "" << "old";
    // Above 2147483647, the largest 32-bit int, so it is refused although it is all digits.
    QTest::newRow("INT too large") << "INT" << "3000000000" << "old";
    // The kind is matched with its case: "dbl" is not "DBL", so letters go in unchecked.
    QTest::newRow("lower-case kind takes letters") << "dbl" << "abc" << "abc";
    QTest::newRow("no kind takes empty text") << "" << "" << "";
}

void TestValueDelegates::digWritesOnlyAcceptedNumbers()
{
    QFETCH(QString, kind);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    OneCell table(QStringLiteral("old"));
    DigDelegate delegate(&table.view, kind);
    auto *editor = table.openEditor<QLineEdit>(&delegate);
    QVERIFY(editor);
    QVERIFY(QTest::qWaitForWindowExposed(&table.view));
    editor->selectAll();
    // Clearing and typing go through key events, so input checks act as they do for a user. An
    // empty row types nothing, and Return then commits the emptied editor.
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, typed);
    QTest::keyClick(editor, Qt::Key_Return);
    // Qt's item delegates answer Return with a queued call, so the editor closes only after the
    // event loop has run.
    QTRY_VERIFY(table.editorClosed());
    QCOMPARE(table.value(), QVariant(stored));
}

void TestValueDelegates::digAnnouncesEachCloseOnce()
{
    OneCell table(QStringLiteral("1"));
    DigDelegate delegate(&table.view, QStringLiteral("INT"));
    QSignalSpy closes(&delegate, &DigDelegate::editorClose);
    QVERIFY(QTest::qWaitForWindowExposed(&table.view));
    // Return commits and Escape gives up the edit. Two signals after the two rounds show that
    // neither way of closing is missed.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        auto *editor = table.openEditor<QLineEdit>(&delegate);
        QVERIFY(editor);
        QTest::keyClick(editor, key);
        QTRY_VERIFY(table.editorClosed());
    }
    QCOMPARE(closes.count(), 2);
    QCOMPARE(closes.at(0).at(0).value<QItemDelegate *>(), &delegate);
    QCOMPARE(closes.at(1).at(0).value<QItemDelegate *>(), &delegate);
}

// The cell holds an int and not text, so the editor is a spin box even under the kind "DBL". The
// value is written by calling setModelData directly, without keys or closing.
void TestValueDelegates::digLeavesOtherValueTypesToTheirEditor()
{
    OneCell table(5);
    DigDelegate delegate(&table.view, QStringLiteral("DBL"));
    auto *editor = table.openEditor<QSpinBox>(&delegate);
    QVERIFY(editor);
    editor->setValue(7);
    delegate.setModelData(editor, &table.model, table.cell());
    QCOMPARE(table.value(), QVariant(7));
}

void TestValueDelegates::calendarOpensAtMeaningfulDate_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QDate>("shown");
    // Dates before 1 January 2008 count as unset; this row and the one for the first day of 2008
    // sit on either side of that limit.
    QTest::newRow("last day of 2007") << QVariant(QDate(2007, 12, 31)) << today;
    QTest::newRow("year 1999") << QVariant(QDate(1999, 6, 1)) << today;
    QTest::newRow("first day of 2008") << QVariant(QDate(2008, 1, 1)) << QDate(2008, 1, 1);
    QTest::newRow("recent") << QVariant(QDate(2020, 5, 5)) << QDate(2020, 5, 5);
    QTest::newRow("empty") << QVariant() << today;
    QTest::newRow("not a date") << QVariant(QStringLiteral("soon")) << today;
}

void TestValueDelegates::calendarOpensAtMeaningfulDate()
{
    QFETCH(QVariant, value);
    QFETCH(QDate, shown);
    OneCell table(value);
    CalendarDelegate delegate(true, &table.view);
    auto *editor = table.openEditor<QDateEdit>(&delegate);
    QVERIFY(editor);
    QCOMPARE(editor->date(), shown);
}

void TestValueDelegates::calendarConfirmWritesDate()
{
    // Braces are needed: with parentheses this line would declare a function.
    OneCell table{QVariant()};
    CalendarDelegate delegate(false, &table.view);
    QVERIFY(QTest::qWaitForWindowExposed(&table.view));
    // The QPointer turns null when the widget is deleted, which the last check relies on.
    QPointer<QDateEdit> editor = table.openEditor<QDateEdit>(&delegate);
    QVERIFY(editor);
    // Return on an untouched editor writes the fallback date into the empty cell.
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(table.editorClosed());
    QCOMPARE(table.value(), QVariant(today));

    // A date changed in the editor is written as a date.
    editor = table.openEditor<QDateEdit>(&delegate);
    QVERIFY(editor);
    // Up steps the current section, so the year must be current: 15 March 2024 becomes 15 March
    // 2025.
    editor->setCurrentSection(QDateTimeEdit::YearSection);
    QTest::keyClick(editor, Qt::Key_Up);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(table.editorClosed());
    QCOMPARE(table.value(), QVariant(today.addYears(1)));
    // A closed editor may still be waiting for its deferred delete; sending it now keeps the next
    // check independent of timing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(editor.isNull());
}

void TestValueDelegates::calendarPopupFlag_data()
{
    QTest::addColumn<bool>("popup");
    QTest::newRow("popup") << true;
    QTest::newRow("no popup") << false;
}

void TestValueDelegates::calendarPopupFlag()
{
    QFETCH(bool, popup);
    OneCell table(QDate(2020, 1, 1));
    CalendarDelegate delegate(popup, &table.view);
    auto *editor = table.openEditor<QDateEdit>(&delegate);
    QVERIFY(editor);
    QCOMPARE(editor->calendarPopup(), popup);
}

void TestValueDelegates::spinEditorSetUp()
{
    OneCell table(1.0);
    // The numbers are minimum, maximum, step and decimals, in that order.
    SpinDelegate delegate(0, 10, 0.5, 1, &table.view);
    auto *editor = table.openEditor<QDoubleSpinBox>(&delegate);
    QVERIFY(editor);
    QCOMPARE(editor->minimum(), 0.0);
    QCOMPARE(editor->maximum(), 10.0);
    QCOMPARE(editor->singleStep(), 0.5);
    QCOMPARE(editor->decimals(), 1);
}

void TestValueDelegates::spinOpensClamped_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<double>("shown");
    QTest::newRow("above the range") << QVariant(12.34) << 10.0;
    QTest::newRow("below the range") << QVariant(-1.0) << 0.0;
    // One decimal is kept, so 2.26 opens as 2.3.
    QTest::newRow("rounded to the decimals") << QVariant(2.26) << 2.3;
    QTest::newRow("number text") << QVariant(QStringLiteral("4.5")) << 4.5;
    QTest::newRow("not a number") << QVariant(QStringLiteral("many")) << 0.0;
}

void TestValueDelegates::spinOpensClamped()
{
    QFETCH(QVariant, value);
    QFETCH(double, shown);
    OneCell table(value);
    SpinDelegate delegate(0, 10, 0.5, 1, &table.view);
    auto *editor = table.openEditor<QDoubleSpinBox>(&delegate);
    QVERIFY(editor);
    QCOMPARE(editor->value(), shown);
}

void TestValueDelegates::spinStepAndCommit()
{
    OneCell table(3.0);
    SpinDelegate delegate(0, 10, 0.5, 1, &table.view);
    QVERIFY(QTest::qWaitForWindowExposed(&table.view));
    auto *editor = table.openEditor<QDoubleSpinBox>(&delegate);
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Up);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(table.editorClosed());
    QCOMPARE(table.value().userType(), int(QMetaType::Double));
    QCOMPARE(table.value().toDouble(), 3.5);
}

QTEST_MAIN(TestValueDelegates)
#include "tst_valuedelegates.moc"
