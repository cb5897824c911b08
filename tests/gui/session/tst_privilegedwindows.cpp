#include "gui/session/PrivilegedWindows.h"

#include <QDialog>
#include <QtTest>

#include <memory>

// The list of the windows a lock closes: each window once, however often it is shown
// (the audit log is shown again and again), the windows that are gone left out, and
// closing as Cancel closes, the latest first.
class TestPrivilegedWindows : public QObject
{
    Q_OBJECT

private slots:
    void listsEachOpenWindowOnce_data();
    void listsEachOpenWindowOnce();
};

void TestPrivilegedWindows::listsEachOpenWindowOnce_data()
{
    // Each step adds the window of that index and shows it, or with -1 - index
    // deletes it.
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<QStringList>("open");
    QTest::newRow("one window") << QList<int>{0} << QStringList{"log"};
    QTest::newRow("one window shown twice") << QList<int>{0, 0} << QStringList{"log"};
    QTest::newRow("shown again after another") << QList<int>{0, 1, 0} << QStringList{"log", "settings"};
    QTest::newRow("a window gone") << QList<int>{0, 1, -1} << QStringList{"settings"};
    QTest::newRow("gone, then another shown") << QList<int>{0, -1, 1} << QStringList{"settings"};
}

void TestPrivilegedWindows::listsEachOpenWindowOnce()
{
    QFETCH(QList<int>, steps);
    QFETCH(QStringList, open);
    const QString names[] = {QStringLiteral("log"), QStringLiteral("settings")};
    std::unique_ptr<QDialog> windows[2];
    QStringList rejected;
    for (int i = 0; i < 2; ++i) {
        windows[i] = std::make_unique<QDialog>();
        connect(windows[i].get(), &QDialog::rejected, this, [&rejected, name = names[i]] { rejected << name; });
    }
    PrivilegedWindows list;
    for (int step : steps) {
        if (step < 0) {
            windows[-1 - step].reset();
            continue;
        }
        list.add(windows[step].get(), names[step]);
        windows[step]->show();
    }
    QCOMPARE(list.openNames(), open);

    QCOMPARE(list.closeAll(), open);
    QStringList latestFirst = open;
    std::reverse(latestFirst.begin(), latestFirst.end());
    QCOMPARE(rejected, latestFirst);
    QVERIFY(list.openNames().isEmpty());
}

QTEST_MAIN(TestPrivilegedWindows)
#include "tst_privilegedwindows.moc"
