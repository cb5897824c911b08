#include "base/vocabulary/Velkor.h"
#include "gui/delegates/NameDelegate.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

namespace {

// Types `text` character by character, each a key press carrying the character as
// an input method delivers it (a letter outside the basic plane whole).
void typeCharacters(QWidget *editor, const QString &text)
{
    for (const uint character : text.toUcs4()) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUcs4(&character, 1));
        QCoreApplication::sendEvent(editor, &press);
    }
}

} // namespace

class TestNameDelegate : public QObject
{
    Q_OBJECT

private slots:
    void nameTypedStopsAtTheBound_data();
    void nameTypedStopsAtTheBound();
};

void TestNameDelegate::nameTypedStopsAtTheBound_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<int>("typed");
    QTest::addColumn<bool>("pasted");
    const QString letter = QStringLiteral("n");
    // One character, as the station's readers count it, in two UTF-16 units.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x94\xA5");
    QTest::newRow("at the bound") << letter << Velkor::MaxNameLength << false;
    QTest::newRow("past the bound") << letter << Velkor::MaxNameLength + 1 << false;
    QTest::newRow("emoji at the bound") << emoji << Velkor::MaxNameLength << false;
    QTest::newRow("emoji past the bound") << emoji << Velkor::MaxNameLength + 1 << false;
    QTest::newRow("emoji pasted past the bound") << emoji << 2 * Velkor::MaxNameLength << true;
}

// A name typed or pasted into a cell is stored no longer than the bound on names,
// counted as the workspace file's reader counts it: whatever is typed is read back.
void TestNameDelegate::nameTypedStopsAtTheBound()
{
    QFETCH(QString, character);
    QFETCH(int, typed);
    QFETCH(bool, pasted);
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
    editor->selectAll();
    if (pasted)
        editor->insert(character.repeated(typed));
    else
        typeCharacters(editor, character.repeated(typed));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(cell.data().toString(), character.repeated(Velkor::MaxNameLength));
}

QTEST_MAIN(TestNameDelegate)
#include "tst_namedelegate.moc"
