#include "base/diagnostics/Clock.h"
#include "base/model/AlarmVisualizer.h"
#include "base/vocabulary/Velkor.h"
#include "gui/dialogs/AlarmConfirmPage.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtTest>

// The alarm confirmation page on a bare window of its own, without the common
// dialog's other pages or the main window: what it needs of its window is the
// widgets it is given.
class TestAlarmConfirmPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pageTakesOverItsWindow();
    void okTakesTheLinesRead_data();
    void okTakesTheLinesRead();
};

namespace {

// The monotonic clock of the page's lines, which the tests move.
qint64 monotonicNow = 0;

// A window of two pages, the other one in front, and the alarm page on it.
struct BareWindow
{
    BareWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(pages);
        pages->addWidget(new QLabel(QStringLiteral("Another page")));
        auto *page = new QWidget;
        auto *pageLayout = new QVBoxLayout(page);
        auto *list = new QTableWidget(0, 1);
        auto *soundBox = new QCheckBox;
        pageLayout->addWidget(list);
        pageLayout->addWidget(soundBox);
        pages->addWidget(page);
        confirmPage = new AlarmConfirmPage(&window, {pages, page, list, soundBox});
    }

    // The lines listed once the page has taken in those added so far, which it does
    // when the window's events in hand are handled.
    QStringList lines()
    {
        QCoreApplication::sendPostedEvents(&window, QEvent::MetaCall);
        return listed();
    }
    // The lines in the table as it stands.
    QStringList listed() const
    {
        QStringList texts;
        const auto *list = window.findChild<QTableWidget *>();
        for (int line = 0; line < list->rowCount(); ++line)
            texts.append(list->item(line, 0)->text());
        return texts;
    }

    QDialog window;
    QStackedWidget *pages = new QStackedWidget;
    AlarmConfirmPage *confirmPage;
};

} // namespace

void TestAlarmConfirmPage::initTestCase()
{
    // The main window registers the audit list's name as the station starts.
    qRegisterMetaType<ActionMsgList>("ActionMsgList");
    Clock::setMonotonicSource([] { return monotonicNow; });
}

void TestAlarmConfirmPage::cleanupTestCase()
{
    Clock::setMonotonicSource({});
}

// A line brings the page to the front of its window and the window up, modeless; the
// line enters the table only once the window's events in hand are handled, in the
// colour of its level.
void TestAlarmConfirmPage::pageTakesOverItsWindow()
{
    BareWindow bare;
    bare.confirmPage->addLinkAlarm(QStringLiteral("North: link lost"));

    QVERIFY(bare.window.isVisible());
    QVERIFY(!bare.window.isModal());
    QCOMPARE(bare.window.windowTitle(), QStringLiteral("Alarm confirm"));
    QCOMPARE(bare.pages->currentIndex(), 1);
    QVERIFY(bare.listed().isEmpty());
    QCOMPARE(bare.lines(), QStringList{"North: link lost"});
    const QTableWidgetItem *line = bare.window.findChild<QTableWidget *>()->item(0, 0);
    QCOMPARE(line->background().color(), AlarmVisualizer::alarmColor(Velkor::ECommsFail));
}

// OK takes off and audits the lines listed at least a second before it, in order;
// the lines listed later, or still on their way to the table, stay with the window.
void TestAlarmConfirmPage::okTakesTheLinesRead_data()
{
    QTest::addColumn<QVector<qint64>>("readAfterEach"); // ms read after each line; -1: OK before it is listed
    QTest::addColumn<int>("confirmed");

    QTest::newRow("every line read") << QVector<qint64>{1000, 1000} << 2;
    QTest::newRow("the last listed a moment before OK") << QVector<qint64>{1000, 999} << 1;
    QTest::newRow("none read long enough") << QVector<qint64>{500, 499} << 0;
    QTest::newRow("the last on its way") << QVector<qint64>{1000, -1} << 1;
    QTest::newRow("all on their way") << QVector<qint64>{-1, -1} << 0;
}

void TestAlarmConfirmPage::okTakesTheLinesRead()
{
    QFETCH(QVector<qint64>, readAfterEach);
    QFETCH(int, confirmed);

    BareWindow bare;
    QSignalSpy audit(bare.confirmPage, &AlarmConfirmPage::writeUserActionLogList);
    QStringList added;
    for (qint64 reading : readAfterEach) {
        added.append(QStringLiteral("Site %1: link lost").arg(added.size() + 1));
        bare.confirmPage->addLinkAlarm(added.last());
        if (reading >= 0) {
            bare.lines();
            monotonicNow += reading;
        }
    }
    bare.confirmPage->confirm();

    QCOMPARE(audit.count(), 1);
    QStringList audited;
    for (const auto &message : audit.at(0).at(0).value<ActionMsgList>()) {
        QCOMPARE(message.first, QStringLiteral("ConfirmAlarm"));
        audited.append(message.second);
    }
    QStringList expectedAudit;
    for (const QString &text : added.mid(0, confirmed))
        expectedAudit.append(QStringLiteral("Alarm %1 is confirmed").arg(text));
    QCOMPARE(audited, expectedAudit);
    QCOMPARE(bare.lines(), added.mid(confirmed));
    QCOMPARE(bare.window.isVisible(), confirmed < added.size());
}

QTEST_MAIN(TestAlarmConfirmPage)
#include "tst_alarmconfirmpage.moc"
