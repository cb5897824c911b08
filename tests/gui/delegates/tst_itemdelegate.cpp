/*
 * Checks the order in which the delegate announces and logs the closing of a line editor. Signals
 * and debug messages go into one list: CaptionTable appends the signals, and a message handler
 * installed for each test appends the debug lines through the global events pointer. init() and
 * cleanup() set up and take down the table, pointer and handler around each test run.
 */
#include "gui/delegates/ItemDelegate.h"

#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

namespace {

// Records the delegate's signal and the debug lines in the order they happen.
QStringList *events = nullptr;
// Set by init() and put back by cleanup(); in between it receives the messages that are not
// recorded.
QtMessageHandler previousHandler = nullptr;

// Takes debug lines for the list and passes everything else on, so warnings and failures still
// reach the test output. Any debug line counts, so an extra one would break the exact comparisons.
void recordDebugLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (events && type == QtDebugMsg)
        events->append(message);
    else
        previousHandler(type, context, message);
}

struct CaptionTable
{
    CaptionTable()
        : model(2, 2)
        , delegate(&view)
    {
        model.setItem(0, 1, new QStandardItem(QStringLiteral("Alarm!")));
        model.setItem(1, 1, new QStandardItem(QStringLiteral("Second")));
        view.setModel(&model);
        view.setItemDelegateForColumn(1, &delegate);
        QObject::connect(&delegate, &ItemDelegate::editorClose, &view, [this](QItemDelegate *item) {
            // Comparing addresses shows that the delegate passes itself as the argument, not
            // merely that the signal was emitted.
            events.append(item == &delegate ? QStringLiteral("editorClose(this)") : QStringLiteral("editorClose(?)"));
        });
        view.show();
    }

    QLineEdit *openEditor(int row)
    {
        const QModelIndex index = model.index(row, 1);
        view.setCurrentIndex(index);
        view.edit(index);
        return qobject_cast<QLineEdit *>(view.indexWidget(index));
    }

    QTableView view;
    QStandardItemModel model;
    ItemDelegate delegate;
    QStringList events;
};

} // namespace

class TestItemDelegate : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keyClosesEditor_data();
    void keyClosesEditor();
    void commitAndCloseFromEditorSignal();

private:
    // Exists only between init() and cleanup(), which Qt Test runs around each test function and
    // each of its data rows, so no events carry over.
    CaptionTable *m_table = nullptr;
};

void TestItemDelegate::init()
{
    m_table = new CaptionTable;
    // Recording starts after the table is built, so messages from its construction stay out of the
    // list.
    events = &m_table->events;
    previousHandler = qInstallMessageHandler(recordDebugLine);
}

void TestItemDelegate::cleanup()
{
    qInstallMessageHandler(previousHandler);
    // The pointer is cleared before the table that owns the list is deleted, so that it never
    // refers to a destroyed list.
    events = nullptr;
    delete m_table;
    m_table = nullptr;
}

void TestItemDelegate::keyClosesEditor_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("stored");
    QTest::newRow("return commits") << int(Qt::Key_Return) << "Intruder";
    QTest::newRow("tab commits") << int(Qt::Key_Tab) << "Intruder";
    QTest::newRow("escape reverts") << int(Qt::Key_Escape) << "Alarm!";
}

void TestItemDelegate::keyClosesEditor()
{
    QFETCH(int, key);
    QFETCH(QString, stored);
    QLineEdit *editor = m_table->openEditor(0);
    QVERIFY(editor);
    QVERIFY(QTest::qWaitForWindowExposed(&m_table->view));
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Intruder"));
    QTest::keyClick(editor, Qt::Key(key));
    QTRY_VERIFY(!m_table->view.indexWidget(m_table->model.index(0, 1)));
    QCOMPARE(m_table->model.index(0, 1).data().toString(), stored);
    // The signal comes before the "close" line for all three keys, whether the text is stored or
    // dropped.
    QCOMPARE(m_table->events, (QStringList{QStringLiteral("editorClose(this)"), QStringLiteral("close")}));
}

void TestItemDelegate::commitAndCloseFromEditorSignal()
{
    QLineEdit *editor = m_table->openEditor(1);
    QVERIFY(editor);
    // The slot takes no argument, so the edited text is discarded by the connection and the stored
    // value has to come from the editor.
    QVERIFY(QObject::connect(editor, SIGNAL(textEdited(QString)), &m_table->delegate, SLOT(commitAndCloseEditor())));
    editor->selectAll();
    // Sends a single key because the first edit already closes the editor. It replaces the
    // selected "Second", and without Shift the stored letter is a lower-case "x".
    QTest::keyClick(editor, Qt::Key_X);
    QCOMPARE(m_table->model.index(1, 1).data().toString(), QStringLiteral("x"));
    QVERIFY(!m_table->view.indexWidget(m_table->model.index(1, 1)));
    // Unlike closing by key, this path also logs "commit", and does so after "close".
    QCOMPARE(m_table->events, (QStringList{QStringLiteral("editorClose(this)"), QStringLiteral("close"),
                                           QStringLiteral("commit")}));
}

QTEST_MAIN(TestItemDelegate)
#include "tst_itemdelegate.moc"
