/*
 * Opens the delegate's editor, a text field beside a small button, in a real table view and checks
 * its layout, what reaches the model and how often editorClose is announced. The tests build a
 * SoundTable, open an editor by row, send keys or clicks to the editor's child widgets, then read
 * the model and the signal spies. Whether indexWidget() still returns a widget tells whether the
 * editor is open. The last test uses a QTableWidget instead, because the slot it checks takes that
 * class's items.
 */
#include "gui/delegates/BtnDelegate.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

namespace {

// A settings-like table: name and a sound file edited through the delegate.
struct SoundTable
{
    SoundTable()
        : model(2, 2)
        , delegate(&view)
    {
        model.setItem(0, 0, new QStandardItem(QStringLiteral("OK sound")));
        model.setItem(0, 1, new QStandardItem(QStringLiteral("/sounds/ok.wav")));
        model.setItem(1, 0, new QStandardItem(QStringLiteral("Warning sound")));
        model.setItem(1, 1, new QStandardItem(QStringLiteral("/sounds/warn.wav")));
        view.setModel(&model);
        view.setItemDelegateForColumn(1, &delegate);
        view.show();
    }

    // Makes the cell current first, so that an editor still open in the previous current cell is
    // committed and closed by the view before this one opens. Returns null when no editor opened.
    QWidget *openEditor(int row)
    {
        const QModelIndex index = model.index(row, 1);
        view.setCurrentIndex(index);
        view.edit(index);
        return view.indexWidget(index);
    }

    // The view is declared ahead of the delegate that is built with its address, so it is
    // constructed first and destroyed last.
    QTableView view;
    QStandardItemModel model;
    BtnDelegate delegate;
};

} // namespace

class TestBtnDelegate : public QObject
{
    Q_OBJECT

private slots:
    void editorLayout();
    void decorationHidesTextField_data();
    void decorationHidesTextField();
    void buttonOnlySignals();
    void returnCommitsTextAndClosesOnce();
    void escapeKeepsOldText();
    void reopenedEditorsAnnounceOneClose();
    void closedEditorIsDestroyedLater();
    void tableCurrentItemChangeAnnouncesClose();
};

void TestBtnDelegate::editorLayout()
{
    SoundTable table;
    QWidget *editor = table.openEditor(0);
    QVERIFY(editor);
    auto *layout = qobject_cast<QHBoxLayout *>(editor->layout());
    QVERIFY(layout);
    QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(layout->spacing(), 0);
    QCOMPARE(layout->count(), 2);
    auto *lineEdit = qobject_cast<QLineEdit *>(layout->itemAt(0)->widget());
    auto *button = qobject_cast<QPushButton *>(layout->itemAt(1)->widget());
    QVERIFY(lineEdit);
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("..."));
    QCOMPARE(button->maximumWidth(), 20);
    // Focus given to the container passes on to the text field, so typing works without a click
    // into the field.
    QCOMPARE(editor->focusProxy(), lineEdit);
    QCOMPARE(lineEdit->text(), QStringLiteral("/sounds/ok.wav"));
    // Both rectangles are relative to the view's viewport, the editor's parent, so they compare
    // directly.
    QCOMPARE(editor->geometry(), table.view.visualRect(table.model.index(0, 1)));
}

void TestBtnDelegate::decorationHidesTextField_data()
{
    QTest::addColumn<QVariant>("decoration");
    QTest::addColumn<bool>("textShown");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("none") << QVariant() << true << false;
    // The icon is empty, but the variant holding it is valid, so this row differs from "none" by
    // the stored type and not by any picture.
    QTest::newRow("icon") << QVariant::fromValue(QIcon()) << false << true;
    QTest::newRow("number 1") << QVariant(1) << false << false;
    // Numbers do not all act alike: 1 hides the field without making it read-only, while 2 leaves
    // the editor as if there were no decoration.
    QTest::newRow("number 2") << QVariant(2) << true << false;
}

void TestBtnDelegate::decorationHidesTextField()
{
    QFETCH(QVariant, decoration);
    QFETCH(bool, textShown);
    QFETCH(bool, readOnly);
    SoundTable table;
    table.model.setData(table.model.index(0, 1), decoration, Qt::DecorationRole);
    QWidget *editor = table.openEditor(0);
    QVERIFY(editor);
    auto *lineEdit = editor->findChild<QLineEdit *>();
    // isHidden() reports an explicit hide and does not depend on the window being on screen, which
    // this test does not wait for.
    QCOMPARE(!lineEdit->isHidden(), textShown);
    QCOMPARE(lineEdit->isReadOnly(), readOnly);
    QVERIFY(!editor->findChild<QPushButton *>()->isHidden());
}

void TestBtnDelegate::buttonOnlySignals()
{
    SoundTable table;
    QSignalSpy clicks(&table.delegate, &BtnDelegate::clicked);
    QSignalSpy closes(&table.delegate, &BtnDelegate::editorClose);
    QWidget *editor = table.openEditor(0);
    QVERIFY(QTest::qWaitForWindowExposed(&table.view));
    QTest::mouseClick(editor->findChild<QPushButton *>(), Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(closes.count(), 0);
    // The same editor must still be open after the click: the button leaves both the choice of a
    // file and the commit to whoever receives clicked().
    QCOMPARE(table.view.indexWidget(table.model.index(0, 1)), editor);
    QCOMPARE(table.model.index(0, 1).data().toString(), QStringLiteral("/sounds/ok.wav"));
}

void TestBtnDelegate::returnCommitsTextAndClosesOnce()
{
    SoundTable table;
    QSignalSpy closes(&table.delegate, &BtnDelegate::editorClose);
    QWidget *editor = table.openEditor(0);
    QVERIFY(QTest::qWaitForWindowExposed(&table.view));
    auto *lineEdit = editor->findChild<QLineEdit *>();
    lineEdit->selectAll();
    QTest::keyClicks(lineEdit, QStringLiteral("/sounds/new.wav"));
    QTest::keyClick(lineEdit, Qt::Key_Return);
    // Closing after Return may wait for the event loop, so this check retries. Once the editor is
    // gone the new text must already be stored, and the checks below need no retry.
    QTRY_VERIFY(!table.view.indexWidget(table.model.index(0, 1)));
    QCOMPARE(table.model.index(0, 1).data().toString(), QStringLiteral("/sounds/new.wav"));
    QCOMPARE(closes.count(), 1);
    // The signal carries the announcing delegate itself, so a receiver connected to several
    // delegates can tell them apart.
    QCOMPARE(closes.at(0).at(0).value<QItemDelegate *>(), &table.delegate);
}

void TestBtnDelegate::escapeKeepsOldText()
{
    SoundTable table;
    QSignalSpy closes(&table.delegate, &BtnDelegate::editorClose);
    QWidget *editor = table.openEditor(1);
    QVERIFY(QTest::qWaitForWindowExposed(&table.view));
    auto *lineEdit = editor->findChild<QLineEdit *>();
    QTest::keyClicks(lineEdit, QStringLiteral("junk"));
    QTest::keyClick(lineEdit, Qt::Key_Escape);
    // No retry here: Escape has to close the editor before keyClick() returns.
    QVERIFY(!table.view.indexWidget(table.model.index(1, 1)));
    QCOMPARE(table.model.index(1, 1).data().toString(), QStringLiteral("/sounds/warn.wav"));
    QCOMPARE(closes.count(), 1);
}

void TestBtnDelegate::reopenedEditorsAnnounceOneClose()
{
    SoundTable table;
    QVERIFY(QTest::qWaitForWindowExposed(&table.view));
    // Opens and closes five editors, in rows 0, 1, 0, 1, 0, before counting starts. If each
    // opening left behind another connection, the sixth close below would be announced several
    // times instead of once.
    for (int i = 0; i < 5; ++i) {
        QWidget *editor = table.openEditor(i % 2);
        QTest::keyClick(editor->findChild<QLineEdit *>(), Qt::Key_Escape);
    }
    QSignalSpy closes(&table.delegate, &BtnDelegate::editorClose);
    QWidget *editor = table.openEditor(0);
    QTest::keyClick(editor->findChild<QLineEdit *>(), Qt::Key_Escape);
    QCOMPARE(closes.count(), 1);
}

// The editor must outlive the key event that closes it, because code working on that widget is
// still on the call stack. It is closed at once but destroyed only when its deferred delete is
// handled.
void TestBtnDelegate::closedEditorIsDestroyedLater()
{
    SoundTable table;
    QVERIFY(QTest::qWaitForWindowExposed(&table.view));
    QPointer<QWidget> editor = table.openEditor(0);
    // Escape closes the editor from inside the delegate's own event filter on it.
    QTest::keyClick(editor->findChild<QLineEdit *>(), Qt::Key_Escape);
    QVERIFY(!editor.isNull());
    // No event loop runs in this test after the key, so the pending deferred deletes are delivered
    // by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(editor.isNull());
}

void TestBtnDelegate::tableCurrentItemChangeAnnouncesClose()
{
    QTableWidget table(2, 2);
    auto *delegate = new BtnDelegate(&table);
    table.setItemDelegateForColumn(1, delegate);
    // A connection made from signature strings is checked only at run time; without QVERIFY a
    // mismatch would show up merely as a missing signal later on.
    QVERIFY(QObject::connect(&table, SIGNAL(currentItemChanged(QTableWidgetItem *, QTableWidgetItem *)), delegate,
                             SLOT(currentItemChanged_(QTableWidgetItem *, QTableWidgetItem *))));
    table.setItem(0, 0, new QTableWidgetItem(QStringLiteral("a")));
    table.setItem(1, 0, new QTableWidgetItem(QStringLiteral("b")));
    QSignalSpy closes(delegate, &BtnDelegate::editorClose);
    // No cell was current before, so the slot receives a null previous item. No editor is open
    // either, and the close is announced all the same.
    table.setCurrentCell(1, 0);
    QCOMPARE(closes.count(), 1);
    QCOMPARE(closes.at(0).at(0).value<QItemDelegate *>(), delegate);
}

QTEST_MAIN(TestBtnDelegate)
#include "tst_btndelegate.moc"
