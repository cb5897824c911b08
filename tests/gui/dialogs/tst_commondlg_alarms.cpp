#include "base/comms/DataCenter.h"
#include "base/diagnostics/Clock.h"
#include "base/model/AlarmStatus.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/settings/Configuration.h"
#include "gui/app/MainWindow.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/siteviews/SiteTrees.h"

#include "SiteFixture.h"
#include "TestSupport.h"
#include "WaitLimits.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// The state trees the pop-up's rows live in: an energizer-controller site with three
// energizers and an I/O card (its rows under the energizer state model), a taut-wire
// sensor unit with two sensors and a taut-wire node controller with one node of two
// channels; the elements they are twins of hang in the element tree.
struct Installation
{
    explicit Installation(int energizerCount = 3)
    {
        auto *elementRoot = new Node(QStringLiteral("Name"));
        auto *workspace = new Node(QStringLiteral("Workspace 1"), elementRoot);
        auto *stateRoot = new Node(QStringLiteral("Name"));
        site = std::make_unique<TestSite>(center, *workspace, *stateRoot, QStringLiteral("North"), energizerCount);
        auto *card = new Node(QStringLiteral("IOCard4"), site->site);
        card->type = NodeType::IOCard;
        cardRow = new Node(QStringLiteral("IOCard4"), site->state);
        cardRow->type = NodeType::DeviceState;
        cardRow->twin = card;
        card->twin = cardRow;

        auto *twsRoot = new Node(QStringLiteral("Name"));
        auto *unit = new Node(QStringLiteral("Taut"), twsRoot);
        unit->type = NodeType::TWSUnit;
        for (const char *caption : {"Sensor1", "Sensor2"})
            (new Node(QString::fromLatin1(caption), unit))->type = NodeType::TWSensor;
        sensorRow = unit->child(0);

        auto *twncRoot = new Node(QStringLiteral("Name"));
        auto *controller = new Node(QStringLiteral("Gatehouse"), twncRoot);
        controller->type = NodeType::TWNCUnit;
        auto *node = new Node(QStringLiteral("Node1"), controller);
        node->type = NodeType::TWNode;
        channelRow = new Node(QStringLiteral("Sensor"), node);
        channelRow->type = NodeType::TWSensor;
        channelRow->columns = {QStringLiteral("Sensor"), int(Velkor::SensorState::Alarm),
                               int(Velkor::SensorState::Maintenance)};

        elements.setRootNode(elementRoot);
        energizers.setRootNode(stateRoot);
        sensors.setRootNode(twsRoot);
        nodes.setRootNode(twncRoot);
        workspaceTreeModel = &elements;
        energizerStatesModel = &energizers;
        twsStatesModel = &sensors;
        twncStatesModel = &nodes;
        // The window's start ends from the event loop, where it hides and shows the
        // window: over before a dialog of the test is shown.
        QVERIFY(QSignalSpy(&window, &MainWindow::startupCompleted).wait(WaitLimit::windowStartMs));
    }
    ~Installation()
    {
        workspaceTreeModel = energizerStatesModel = twsStatesModel = twncStatesModel = nullptr;
    }

    Node *energizerRow(int address) const { return site->row(address); }

    // The window keeps its settings and logs in a folder of its own: one shared with
    // the next row or another test program would lay the window out as they left it,
    // and their log writers would wait on each other's lock.
    TempAppDir folder;
    DataCenter center;
    MainWindow window;
    // The window's settings, which the alarm page changes.
    VelkorPalisor::Configuration &settings = *theConfiguration;
    TreeModel elements;
    TreeModel energizers;
    TreeModel sensors;
    TreeModel nodes;
    std::unique_ptr<TestSite> site;
    Node *cardRow;
    Node *sensorRow;
    Node *channelRow;
};

void raiseAlarm(Node *row, int level, const QString &status)
{
    row->setDataAt(1, level);
    row->statusText = status;
    row->alarmLatches = 0x7;
    if (row->twin)
        row->twin->alarmLatches = 0x7;
}

QTableWidget *table(const CommonDlg &popup)
{
    return popup.findChild<QTableWidget *>(QStringLiteral("alarmTable"));
}

// The lines listed once the pop-up has taken in those added so far, which it does
// when control returns to the event loop.
QStringList lines(CommonDlg &popup)
{
    QCoreApplication::sendPostedEvents(&popup, QEvent::MetaCall);
    QStringList texts;
    const QTableWidget *listed = table(popup);
    for (int line = 0; line < listed->rowCount(); ++line)
        texts.append(listed->item(line, 0)->text());
    return texts;
}

// The monotonic clock of the pop-up's lines, which the tests move.
qint64 monotonicNow = 0;

// The operator reads the lines listed so far before pressing OK: a line listed less
// than a second before the press stays.
void readForASecond(CommonDlg &popup)
{
    QCoreApplication::sendPostedEvents(&popup, QEvent::MetaCall);
    monotonicNow += 1000;
}

void clickOK(CommonDlg &popup)
{
    monotonicNow += 1000;
    popup.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
}

QCheckBox *soundBox(const CommonDlg &popup)
{
    return popup.findChild<QCheckBox *>(QStringLiteral("chkSoundOn"));
}

// Counts the times a widget is shown.
class ShowCounter : public QObject
{
public:
    ShowCounter(int &count, QObject *parent)
        : QObject(parent)
        , m_count(count)
    {
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            ++m_count;
        return false;
    }

private:
    int &m_count;
};

enum Row { EnergizerRow, CardRow, SensorRow, SilentSensorRow, ChannelRow, NamedChannelRow };

} // namespace

class TestCommonDlgAlarms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void popupShowsModeless();
    void lineText_data();
    void lineText();
    void equalLinesAreListedOnce();
    void burstIsListedOnceInOrder();
    void linesArrivingDuringConfirmationStay();
    void confirmationAuditsAndClearsLatches();
    void soundBoxFollowsAndSetsSetting();
    void soundBoxKeepsWhatTheOperatorSet_data();
    void soundBoxKeepsWhatTheOperatorSet();
    void lineListedAMomentBeforeOkStays();
    void cancelKeepsLines();
    void keyboardAnswers_data();
    void keyboardAnswers();
    void linesOfClearedModelGo();
    void lineOfRemovedRowGoes();
    void lineOfDetachedSiteGoes();
    void linesOfDestroyedModelGo();
    void rowOutsideStateModelsIsNeverTouched();
    void linesShowTheirLevelsColour_data();
    void linesShowTheirLevelsColour();
    void furtherLinesLeaveFocusAndMenuAlone();
    void popupLeavesWhatTheOperatorHasOpen_data();
    void popupLeavesWhatTheOperatorHasOpen();
    void popupLeavesTheKeysToAWindowTheMenuOpened();
    void popupStandsAtTheTopOfTheWorkingArea();
};

void TestCommonDlgAlarms::initTestCase()
{
    Clock::setMonotonicSource([] { return monotonicNow; });
}

void TestCommonDlgAlarms::cleanupTestCase()
{
    Clock::setMonotonicSource({});
}

void TestCommonDlgAlarms::popupShowsModeless()
{
    Installation site;
    CommonDlg popup;
    raiseAlarm(site.energizerRow(1), AlarmStatus::Critical, QStringLiteral("Short"));
    popup.addAlarm(site.energizerRow(1));
    QVERIFY(popup.isVisible());
    QVERIFY(!popup.isModal());
    QCOMPARE(popup.windowTitle(), QStringLiteral("Alarm confirm"));
    QCOMPARE(popup.width(), 600);
    QCOMPARE(popup.findChild<QStackedWidget *>()->currentIndex(), 5);
}

void TestCommonDlgAlarms::lineText_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("text");
    QTest::newRow("energizer") << int(EnergizerRow) << 0 << "North: Energizer(Energ2) status: Critical Short on zone 1";
    // The I/O card's level is the OK of its evaluation; the line keeps the status
    // text from before it.
    QTest::newRow("I/O card") << int(CardRow) << 0 << "North: IOCard(IOCard4) status: OK Short on zone 1";
    QTest::newRow("taut-wire sensor") << int(SensorRow) << 0 << "Taut: Sensor(Sensor1) status: Alarm Short on zone 1";
    QTest::newRow("sensor without record") << int(SilentSensorRow) << 0
                                           << "Taut: Sensor(Sensor1) status: Inactive Short on zone 1";
    QTest::newRow("node channels 1 and 2") << int(ChannelRow) << 0x11
                                           << "Gatehouse, Node1: Ch1Ch2(Sensor) status: Alarm Short on zone 1";
    QTest::newRow("node channel 2") << int(ChannelRow) << 0x10
                                    << "Gatehouse, Node1: Ch2(Sensor) status: Maintenance Short on zone 1";
    // Channel sensors named apart: the line names the one whose channel changed.
    QTest::newRow("node channel 1, named apart") << int(NamedChannelRow) << 0x01
                                                 << "Gatehouse, Node1: Ch1(Post A) status: Alarm Short on zone 1";
    QTest::newRow("node channel 2, named apart") << int(NamedChannelRow) << 0x10
                                                 << "Gatehouse, Node1: Ch2(Post B) status: Maintenance Short on zone 1";
    QTest::newRow("node channels 1 and 2, named apart")
        << int(NamedChannelRow) << 0x11 << "Gatehouse, Node1: Ch1Ch2(Sensor) status: Alarm Short on zone 1";
    QTest::newRow("node, no channel") << int(ChannelRow) << 0x00
                                      << "Gatehouse, Node1: (Sensor) status: Maintenance Short on zone 1";
}

void TestCommonDlgAlarms::lineText()
{
    QFETCH(int, row);
    QFETCH(int, channels);
    QFETCH(QString, text);
    Installation site;
    // The row's two channel sensors in the element tree, as a node controller links them.
    Node postA(QStringLiteral("Post A"));
    Node postB(QStringLiteral("Post B"));
    Node *stateRow = nullptr;
    switch (Row(row)) {
    case EnergizerRow: stateRow = site.energizerRow(2); break;
    case CardRow: stateRow = site.cardRow; break;
    case SensorRow:
        stateRow = site.sensorRow;
        stateRow->deviceData[1] = 0xD0;
        break;
    case SilentSensorRow:
        // A record too short to hold a sensor state.
        stateRow = site.sensorRow;
        stateRow->deviceData.resize(1);
        break;
    case ChannelRow:
    case NamedChannelRow:
        stateRow = site.channelRow;
        stateRow->outputState[0] = static_cast<unsigned char>(channels);
        if (row == NamedChannelRow)
            stateRow->stateNodes = {&postA, &postB};
        break;
    }
    stateRow->statusText = QStringLiteral("Short on zone 1");
    if (row == EnergizerRow)
        stateRow->setDataAt(1, AlarmStatus::Critical);
    CommonDlg popup;
    popup.addAlarm(stateRow);
    QCOMPARE(lines(popup), QStringList{text});
}

void TestCommonDlgAlarms::equalLinesAreListedOnce()
{
    Installation site;
    CommonDlg popup;
    Node *row = site.energizerRow(1);
    raiseAlarm(row, AlarmStatus::Critical, QStringLiteral("Short"));
    popup.addAlarm(row);
    popup.addAlarm(row);
    QCOMPARE(lines(popup).size(), 1);
    row->setDataAt(1, AlarmStatus::Warning);
    popup.addAlarm(row);
    row->statusText = QStringLiteral("Low voltage");
    popup.addAlarm(row);
    popup.addAlarm(site.energizerRow(1));
    QCOMPARE(lines(popup), QStringList({"North: Energizer(Energ1) status: Critical Short",
                                        "North: Energizer(Energ1) status: Warning Short",
                                        "North: Energizer(Energ1) status: Warning Low voltage"}));
}

// Every energizer of a site changes state in one report: each line is listed once,
// in the order of the changes, in one insertion into the table, and nothing else
// runs while the lines are added.
void TestCommonDlgAlarms::burstIsListedOnceInOrder()
{
    const int energizers = 32;
    Installation site(energizers);
    CommonDlg popup;
    QSignalSpy inserted(table(popup)->model(), &QAbstractItemModel::rowsInserted);
    int shown = 0;
    popup.installEventFilter(new ShowCounter(shown, &popup));
    bool otherEventRan = false;
    QTimer::singleShot(0, &popup, [&otherEventRan] { otherEventRan = true; });

    QStringList expected;
    for (int address = energizers; address >= 1; --address) {
        raiseAlarm(site.energizerRow(address), AlarmStatus::Critical, QStringLiteral("Short"));
        popup.addAlarm(site.energizerRow(address));
        // The same change reported again by the next record.
        popup.addAlarm(site.energizerRow(address));
        expected.append(QStringLiteral("North: Energizer(Energ%1) status: Critical Short").arg(address));
    }
    QVERIFY(!otherEventRan);
    QCOMPARE(shown, 1);

    QCOMPARE(lines(popup), expected);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    QCOMPARE(inserted.at(0).at(2).toInt(), energizers - 1);
    QCOMPARE(shown, 1);
}

// OK confirms the lines the operator saw; a line still on its way is kept and
// shows the pop-up again, and a confirmed alarm may be listed anew.
void TestCommonDlgAlarms::linesArrivingDuringConfirmationStay()
{
    Installation site;
    CommonDlg popup;
    QSignalSpy audit(&popup, &CommonDlg::writeUserActionLogList);
    raiseAlarm(site.energizerRow(1), AlarmStatus::Critical, QStringLiteral("Short"));
    raiseAlarm(site.energizerRow(2), AlarmStatus::Warning, QStringLiteral("Low"));
    popup.addAlarm(site.energizerRow(1));
    QCOMPARE(lines(popup).size(), 1);
    popup.addAlarm(site.energizerRow(2));
    clickOK(popup);

    QCOMPARE(audit.count(), 1);
    const auto confirmed = audit.at(0).at(0).value<ActionMsgList>();
    QCOMPARE(confirmed.size(), 1);
    QCOMPARE(confirmed.at(0).second, QStringLiteral("Alarm North: Energizer(Energ1) status: Critical Short is confirmed"));
    QCOMPARE(site.energizerRow(2)->alarmLatches, 0x7u);
    QCOMPARE(lines(popup), QStringList{"North: Energizer(Energ2) status: Warning Low"});
    QVERIFY(popup.isVisible());

    popup.addAlarm(site.energizerRow(1));
    QCOMPARE(lines(popup), QStringList({"North: Energizer(Energ2) status: Warning Low",
                                        "North: Energizer(Energ1) status: Critical Short"}));
}

void TestCommonDlgAlarms::confirmationAuditsAndClearsLatches()
{
    Installation site;
    CommonDlg popup;
    QSignalSpy audit(&popup, &CommonDlg::writeUserActionLogList);
    const QList<Node *> rows{site.energizerRow(1), site.energizerRow(3), site.cardRow};
    for (Node *row : rows) {
        raiseAlarm(row, AlarmStatus::Critical, QStringLiteral("Short"));
        popup.addAlarm(row);
    }
    const QStringList listed = lines(popup);
    QCOMPARE(listed.size(), 3);
    site.energizerRow(2)->alarmLatches = 0x1;
    clickOK(popup);

    QCOMPARE(audit.count(), 1);
    const auto messages = audit.at(0).at(0).value<ActionMsgList>();
    QCOMPARE(messages.size(), 3);
    for (int line = 0; line < 3; ++line) {
        QCOMPARE(messages.at(line).first, QStringLiteral("ConfirmAlarm"));
        QCOMPARE(messages.at(line).second, QStringLiteral("Alarm %1 is confirmed").arg(listed.at(line)));
    }
    for (Node *row : rows) {
        QCOMPARE(row->alarmLatches, 0u);
        QCOMPARE(row->twin->alarmLatches, 0u);
    }
    // A row without a line keeps its latch.
    QCOMPARE(site.energizerRow(2)->alarmLatches, 0x1u);
    QVERIFY(lines(popup).isEmpty());
    QVERIFY(!popup.isVisible());
    QCOMPARE(popup.result(), int(QDialog::Rejected));
}

void TestCommonDlgAlarms::soundBoxFollowsAndSetsSetting()
{
    Installation site;
    CommonDlg popup;
    QSignalSpy audit(&popup, &CommonDlg::writeUserActionLogList);
    // The panels that show the switch hear of each change.
    QSignalSpy switched(&popup, &CommonDlg::soundSwitched);
    site.settings.soundAlarmActive = true;
    raiseAlarm(site.energizerRow(1), AlarmStatus::Critical, QStringLiteral("Short"));
    popup.addAlarm(site.energizerRow(1));
    QVERIFY(soundBox(popup)->isChecked());
    soundBox(popup)->click();
    clickOK(popup);
    QVERIFY(!site.settings.soundAlarmActive);
    // The switch silences every alarm sound of the station: its change is on record.
    const auto first = audit.at(0).at(0).value<ActionMsgList>();
    QVERIFY(!first.isEmpty());
    QCOMPARE(first.at(0), qMakePair(QStringLiteral("Workplace"), QStringLiteral("SoundAlarmActive set to false")));

    popup.addAlarm(site.energizerRow(2));
    QVERIFY(!soundBox(popup)->isChecked());
    // OK with an empty list still sets the sound and audits it.
    table(popup)->setRowCount(0);
    soundBox(popup)->click();
    clickOK(popup);
    QVERIFY(site.settings.soundAlarmActive);
    QCOMPARE(audit.count(), 2);
    QCOMPARE(audit.at(1).at(0).value<ActionMsgList>(),
             ActionMsgList{qMakePair(QStringLiteral("Workplace"), QStringLiteral("SoundAlarmActive set to true"))});

    // OK without touching the box writes no sound line.
    popup.addAlarm(site.energizerRow(3));
    table(popup)->setRowCount(0);
    clickOK(popup);
    QCOMPARE(audit.count(), 3);
    QVERIFY(audit.at(2).at(0).value<ActionMsgList>().isEmpty());
    QCOMPARE(switched, (QList<QVariantList>{{false}, {true}}));
}

void TestCommonDlgAlarms::soundBoxKeepsWhatTheOperatorSet_data()
{
    QTest::addColumn<bool>("soundBefore");
    QTest::newRow("switched back on") << false;
    QTest::newRow("switched off") << true;
}

// The operator sets the box and reads on: new lines, and the same line again, leave
// the box as set, and OK sets the station's sound by it.
void TestCommonDlgAlarms::soundBoxKeepsWhatTheOperatorSet()
{
    QFETCH(bool, soundBefore);
    Installation site;
    CommonDlg popup;
    QSignalSpy audit(&popup, &CommonDlg::writeUserActionLogList);
    site.settings.soundAlarmActive = soundBefore;
    raiseAlarm(site.energizerRow(1), AlarmStatus::Critical, QStringLiteral("Short"));
    popup.addAlarm(site.energizerRow(1));
    QCOMPARE(soundBox(popup)->isChecked(), soundBefore);
    soundBox(popup)->click();
    // Two new lines, then the first of them again.
    for (int energizer : {2, 3, 2}) {
        raiseAlarm(site.energizerRow(energizer), AlarmStatus::Critical, QStringLiteral("Short"));
        popup.addAlarm(site.energizerRow(energizer));
        lines(popup);
        QCOMPARE(soundBox(popup)->isChecked(), !soundBefore);
    }
    QCOMPARE(lines(popup).size(), 3);
    clickOK(popup);
    QCOMPARE(site.settings.soundAlarmActive, !soundBefore);
    const auto messages = audit.at(0).at(0).value<ActionMsgList>();
    QCOMPARE(messages.size(), 4);
    QCOMPARE(messages.at(0).second, QStringLiteral("SoundAlarmActive set to %1").arg(soundBefore ? "false" : "true"));

    // Shown anew, the box starts from the station's switch.
    site.settings.soundAlarmActive = soundBefore;
    popup.addAlarm(site.energizerRow(1));
    QCOMPARE(soundBox(popup)->isChecked(), soundBefore);
}

// OK confirms the lines listed at least a second before the press; a line that came
// under the pointer as OK was pressed stays listed, and the pop-up with it, for the
// next OK.
void TestCommonDlgAlarms::lineListedAMomentBeforeOkStays()
{
    Installation site;
    CommonDlg popup;
    QSignalSpy audit(&popup, &CommonDlg::writeUserActionLogList);
    raiseAlarm(site.energizerRow(1), AlarmStatus::Critical, QStringLiteral("Short"));
    popup.addAlarm(site.energizerRow(1));
    readForASecond(popup);
    raiseAlarm(site.energizerRow(2), AlarmStatus::Critical, QStringLiteral("Short"));
    popup.addAlarm(site.energizerRow(2));
    QCOMPARE(lines(popup).size(), 2);
    monotonicNow += 999;
    popup.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();

    QCOMPARE(audit.count(), 1);
    const auto confirmed = audit.at(0).at(0).value<ActionMsgList>();
    QCOMPARE(confirmed.size(), 1);
    QCOMPARE(confirmed.at(0).second, QStringLiteral("Alarm North: Energizer(Energ1) status: Critical Short is confirmed"));
    QCOMPARE(site.energizerRow(1)->alarmLatches, 0u);
    QCOMPARE(site.energizerRow(2)->alarmLatches, 0x7u);
    QCOMPARE(lines(popup), QStringList{"North: Energizer(Energ2) status: Critical Short"});
    QVERIFY(popup.isVisible());

    monotonicNow += 1;
    popup.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    QCOMPARE(audit.at(1).at(0).value<ActionMsgList>().size(), 1);
    QCOMPARE(site.energizerRow(2)->alarmLatches, 0u);
    QVERIFY(lines(popup).isEmpty());
    QVERIFY(!popup.isVisible());
}

void TestCommonDlgAlarms::cancelKeepsLines()
{
    Installation site;
    CommonDlg popup;
    raiseAlarm(site.energizerRow(1), AlarmStatus::Critical, QStringLiteral("Short"));
    popup.addAlarm(site.energizerRow(1));
    popup.findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
    QVERIFY(!popup.isVisible());
    QCOMPARE(site.energizerRow(1)->alarmLatches, 0x7u);
    raiseAlarm(site.energizerRow(2), AlarmStatus::Warning, QStringLiteral("Low"));
    popup.addAlarm(site.energizerRow(2));
    QVERIFY(popup.isVisible());
    QCOMPARE(lines(popup), QStringList({"North: Energizer(Energ1) status: Critical Short",
                                        "North: Energizer(Energ2) status: Warning Low"}));
}

// A guard on the pop-up answers it from the keyboard: Tab leaves the list for the
// buttons, Return, Enter or Space on OK and Alt+O confirm, Alt+C hides it with its
// lines kept. In the list, where its focus rests until the guard moves it, Return,
// Enter and Space press nothing; Escape never closes it.
void TestCommonDlgAlarms::keyboardAnswers_data()
{
    QTest::addColumn<int>("tabs");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("shown");
    QTest::newRow("Return in the list") << 0 << int(Qt::Key_Return) << int(Qt::NoModifier) << false << true;
    QTest::newRow("keypad Enter in the list") << 0 << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << true;
    QTest::newRow("Space in the list") << 0 << int(Qt::Key_Space) << int(Qt::NoModifier) << false << true;
    QTest::newRow("Tab to OK, Return") << 1 << int(Qt::Key_Return) << int(Qt::NoModifier) << true << false;
    QTest::newRow("Tab to OK, keypad Enter") << 1 << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << false;
    QTest::newRow("Tab to OK, Space") << 1 << int(Qt::Key_Space) << int(Qt::NoModifier) << true << false;
    QTest::newRow("Alt+O") << 0 << int(Qt::Key_O) << int(Qt::AltModifier) << true << false;
    QTest::newRow("Alt+C") << 0 << int(Qt::Key_C) << int(Qt::AltModifier) << false << false;
    QTest::newRow("Escape in the list") << 0 << int(Qt::Key_Escape) << int(Qt::NoModifier) << false << true;
    QTest::newRow("Tab to OK, Escape") << 1 << int(Qt::Key_Escape) << int(Qt::NoModifier) << false << true;
}

void TestCommonDlgAlarms::keyboardAnswers()
{
    QFETCH(int, tabs);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, confirmed);
    QFETCH(bool, shown);
    Installation site;
    CommonDlg popup;
    QSignalSpy audit(&popup, &CommonDlg::writeUserActionLogList);
    for (int energizer = 1; energizer <= 2; ++energizer) {
        raiseAlarm(site.energizerRow(energizer), AlarmStatus::Critical, QStringLiteral("Short"));
        popup.addAlarm(site.energizerRow(energizer));
    }
    const QStringList listed = lines(popup);
    QCOMPARE(listed.size(), 2);
    readForASecond(popup);
    popup.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&popup));
    QTableWidget *list = table(popup);
    QTRY_VERIFY(list->hasFocus());
    list->setCurrentCell(0, 0);

    // Tab goes from the list through the page's controls to OK, never row by row.
    auto *ok = popup.findChild<QPushButton *>(QStringLiteral("btnOK"));
    for (int step = 0; tabs && !ok->hasFocus() && step < 4; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(list->currentRow(), 0);
    }
    QCOMPARE(ok->hasFocus(), bool(tabs));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // A mnemonic presses its button a moment later, as the button shows itself pressed.
    QTRY_COMPARE(popup.isVisible(), shown);
    QCOMPARE(audit.count(), int(confirmed));
    if (confirmed) {
        const auto messages = audit.at(0).at(0).value<ActionMsgList>();
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(0).first, QStringLiteral("ConfirmAlarm"));
        QCOMPARE(messages.at(0).second, QStringLiteral("Alarm %1 is confirmed").arg(listed.at(0)));
    }
    QCOMPARE(site.energizerRow(1)->alarmLatches, confirmed ? 0u : 0x7u);
    QCOMPARE(lines(popup), confirmed ? QStringList() : listed);
}

void TestCommonDlgAlarms::linesOfClearedModelGo()
{
    Installation site;
    CommonDlg popup;
    QSignalSpy audit(&popup, &CommonDlg::writeUserActionLogList);
    raiseAlarm(site.energizerRow(1), AlarmStatus::Critical, QStringLiteral("Short"));
    popup.addAlarm(site.energizerRow(1));
    popup.addAlarm(site.cardRow);
    site.sensorRow->deviceData[1] = 0xD0;
    popup.addAlarm(site.sensorRow);
    // Another workspace is opened: the energizer state rows are destroyed.
    site.energizers.clear();
    QCOMPARE(lines(popup), QStringList{"Taut: Sensor(Sensor1) status: Alarm "});
    site.sensorRow->alarmLatches = 0x3;
    clickOK(popup);
    QCOMPARE(audit.at(0).at(0).value<ActionMsgList>().size(), 1);
    QCOMPARE(site.sensorRow->alarmLatches, 0u);
}

void TestCommonDlgAlarms::lineOfRemovedRowGoes()
{
    Installation site;
    CommonDlg popup;
    for (int address = 1; address <= 3; ++address) {
        raiseAlarm(site.energizerRow(address), AlarmStatus::Critical, QStringLiteral("Short"));
        popup.addAlarm(site.energizerRow(address));
    }
    Node *third = site.energizerRow(3);
    const QModelIndex siteIndex = site.energizers.indexFromNode(site.site->state);
    QVERIFY(site.energizers.removeRows(1, 1, siteIndex));
    QCOMPARE(lines(popup), QStringList({"North: Energizer(Energ1) status: Critical Short",
                                        "North: Energizer(Energ3) status: Critical Short"}));
    clickOK(popup);
    QCOMPARE(third->alarmLatches, 0u);
}

void TestCommonDlgAlarms::lineOfDetachedSiteGoes()
{
    Installation site;
    CommonDlg popup;
    raiseAlarm(site.energizerRow(2), AlarmStatus::Critical, QStringLiteral("Short"));
    popup.addAlarm(site.energizerRow(2));
    popup.addAlarm(site.channelRow);
    // The site leaves the state tree (its unit is removed) and is destroyed.
    Node *state = site.site->state;
    site.energizers.detachNode(state);
    delete state;
    QCOMPARE(lines(popup).size(), 1);
    QVERIFY(lines(popup).at(0).startsWith(QLatin1String("Gatehouse")));
    clickOK(popup);
}

void TestCommonDlgAlarms::linesOfDestroyedModelGo()
{
    Installation site;
    CommonDlg popup;
    auto *model = new TreeModel;
    auto *root = new Node(QStringLiteral("Name"));
    auto *row = new Node(QStringLiteral("Sensor9"), new Node(QStringLiteral("Far"), root));
    row->type = NodeType::TWSensor;
    model->setRootNode(root);
    twsStatesModel = model;
    popup.addAlarm(row);
    popup.addAlarm(site.energizerRow(1));
    delete model;
    twsStatesModel = nullptr;
    QCOMPARE(lines(popup).size(), 1);
    clickOK(popup);
}

void TestCommonDlgAlarms::rowOutsideStateModelsIsNeverTouched()
{
    Installation site;
    CommonDlg popup;
    QSignalSpy audit(&popup, &CommonDlg::writeUserActionLogList);
    auto *loose = new Node(QStringLiteral("Energ9"), new Node(QStringLiteral("South")));
    Node *looseSite = loose->parent();
    popup.addAlarm(loose);
    QCOMPARE(lines(popup), QStringList{"South: (Energ9) status:  "});
    delete looseSite;
    clickOK(popup);
    QCOMPARE(audit.at(0).at(0).value<ActionMsgList>().size(), 1);
}

void TestCommonDlgAlarms::linesShowTheirLevelsColour_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("coloured");
    QTest::newRow("critical") << int(AlarmStatus::Critical) << true;
    QTest::newRow("warning") << int(AlarmStatus::Warning) << true;
    QTest::newRow("failure") << int(AlarmStatus::Failure) << true;
    QTest::newRow("back to normal") << int(AlarmStatus::OK) << false;
}

// An alarm stands out from the return-to-normal lines listed with it: its line has
// the colour its row shows, a normal line none.
void TestCommonDlgAlarms::linesShowTheirLevelsColour()
{
    QFETCH(int, level);
    QFETCH(bool, coloured);
    Installation site;
    CommonDlg popup;
    Node *row = site.energizerRow(1);
    raiseAlarm(row, level, QStringLiteral("Short"));
    row->statusColor = QColor(40, 0, 200);
    popup.addAlarm(row);
    popup.addLinkAlarm(QStringLiteral("North: Link 127.0.0.1:6201 status: Failure Link lost"));
    QCOMPARE(lines(popup).size(), 2);
    const QTableWidgetItem *rowLine = table(popup)->item(0, 0);
    QCOMPARE(rowLine->background().style() != Qt::NoBrush, coloured);
    if (coloured) {
        QCOMPARE(rowLine->background().color(), row->statusColor);
        // Dark colours carry light text.
        QCOMPARE(rowLine->foreground().color(), QColor(Qt::white));
    }
    // A lost link is a failure whatever the row shows.
    QCOMPARE(table(popup)->item(1, 0)->background().color(), AlarmVisualizer::alarmColor(Velkor::ECommsFail));
}

// Only the first showing of the pop-up raises it: lines added to the page shown
// already leave the operator's focus where it is and an open menu open.
void TestCommonDlgAlarms::furtherLinesLeaveFocusAndMenuAlone()
{
    Installation site;
    auto *popup = new CommonDlg(&site.window);
    raiseAlarm(site.energizerRow(1), AlarmStatus::Critical, QStringLiteral("Short"));
    popup->addAlarm(site.energizerRow(1));
    lines(*popup);
    QVERIFY(popup->isVisible());

    site.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&site.window));
    site.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&site.window));
    auto *field = new QLineEdit(&site.window);
    field->show();
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);
    QMenu menu(&site.window);
    menu.addAction(QStringLiteral("Save"));
    menu.popup(site.window.mapToGlobal(QPoint(10, 10)));
    QTRY_VERIFY(menu.isVisible());
    QWidget *focused = QApplication::focusWidget();
    QWidget *active = QApplication::activeWindow();

    for (int energizer = 2; energizer <= 3; ++energizer) {
        raiseAlarm(site.energizerRow(energizer), AlarmStatus::Critical, QStringLiteral("Short"));
        popup->addAlarm(site.energizerRow(energizer));
    }
    popup->addLinkAlarm(QStringLiteral("South: Link lost"));
    QCOMPARE(lines(*popup).size(), 4);
    QCoreApplication::processEvents();
    QVERIFY(menu.isVisible());
    QCOMPARE(QApplication::focusWidget(), focused);
    QCOMPARE(QApplication::activeWindow(), active);
    menu.close();
}

void TestCommonDlgAlarms::popupLeavesWhatTheOperatorHasOpen_data()
{
    QTest::addColumn<bool>("menuOpen");
    QTest::newRow("menu") << true;
    QTest::newRow("modal dialog") << false;
}

// An alarm that comes while the operator has a menu or a modal dialog open shows its
// pop-up, also anew after OK, without closing the menu or taking the dialog's keys;
// once they are closed, the keys go back where they were, never to the pop-up.
void TestCommonDlgAlarms::popupLeavesWhatTheOperatorHasOpen()
{
    QFETCH(bool, menuOpen);
    Installation site;
    auto *popup = new CommonDlg(&site.window);
    site.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&site.window));
    site.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&site.window));

    QMenu menu(&site.window);
    QAction *help = menu.addAction(QStringLiteral("Help"));
    QDialog dialog(&site.window);
    auto *field = new QLineEdit(&dialog);
    QWidget *busy = nullptr;
    if (menuOpen) {
        menu.popup(site.window.mapToGlobal(QPoint(10, 10)));
        QTRY_VERIFY(menu.isVisible());
        busy = &menu;
    } else {
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        busy = &dialog;
    }
    auto stillHasTheKeys = [&] {
        QVERIFY(busy->isVisible());
        if (menuOpen) {
            QCOMPARE(QApplication::activePopupWidget(), &menu);
        } else {
            QCOMPARE(QApplication::activeModalWidget(), &dialog);
            QCOMPARE(QApplication::activeWindow(), &dialog);
            QCOMPARE(QApplication::focusWidget(), field);
        }
    };

    for (int energizer = 1; energizer <= 2; ++energizer) {
        raiseAlarm(site.energizerRow(energizer), AlarmStatus::Critical, QStringLiteral("Short"));
        popup->addAlarm(site.energizerRow(energizer));
        QCOMPARE(lines(*popup).size(), 1);
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        // What the window system made of the showing is handled by now.
        QCoreApplication::processEvents();
        stillHasTheKeys();
        if (energizer == 1) {
            clickOK(*popup);
            QVERIFY(!popup->isVisible());
        }
    }
    if (menuOpen) {
        // A key still reaches the menu.
        QTest::keyClick(&menu, Qt::Key_Down);
        QCOMPARE(menu.activeAction(), help);
    }
    busy->close();
    // Posted after anything the closing posted.
    bool looked = false;
    QTimer::singleShot(0, this, [&looked] { looked = true; });
    QTRY_VERIFY(looked);
    QVERIFY(QApplication::activeWindow() != popup);
    QVERIFY(popup->isVisible());
}

// An entry chosen from the menu that opens a window: that window keeps the keys, the
// pop-up that came meanwhile stays beside it.
void TestCommonDlgAlarms::popupLeavesTheKeysToAWindowTheMenuOpened()
{
    Installation site;
    auto *popup = new CommonDlg(&site.window);
    site.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&site.window));
    QMenu menu(&site.window);
    QAction *entry = menu.addAction(QStringLiteral("User action log"));
    QDialog opened(&site.window);
    connect(entry, &QAction::triggered, &opened, &QDialog::show);
    menu.popup(site.window.mapToGlobal(QPoint(10, 10)));
    QTRY_VERIFY(menu.isVisible());
    raiseAlarm(site.energizerRow(1), AlarmStatus::Critical, QStringLiteral("Short"));
    popup->addAlarm(site.energizerRow(1));
    QVERIFY(QTest::qWaitForWindowExposed(popup));

    QTest::keyClick(&menu, Qt::Key_Down);
    QTest::keyClick(&menu, Qt::Key_Return);
    QVERIFY(!menu.isVisible());
    QVERIFY(opened.isVisible());
    // Posted after the pop-up's own look once the menu closed: that look is done.
    bool looked = false;
    QTimer::singleShot(0, this, [&looked] { looked = true; });
    QTRY_VERIFY(looked);
    QTRY_COMPARE(QApplication::activeWindow(), &opened);
    QVERIFY(popup->isVisible());
}

// The pop-up stands at the top of the maps' area, centred between the docks: away
// from the window's middle, where dialogs and message boxes open, and off the docks.
// Window frames may shift it by their width.
void TestCommonDlgAlarms::popupStandsAtTheTopOfTheWorkingArea()
{
    Installation site;
    // An operator's window, wide enough that the pop-up centred over the maps stays
    // clear of the workspace tabs at their left (it would move below them).
    site.window.resize(1280, 800);
    site.window.showNormal();
    site.window.move(20, 30);
    QVERIFY(QTest::qWaitForWindowExposed(&site.window));
    // The maps' area when the alarm comes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QWidget *central = site.window.centralWidget();
    const QRect area(central->mapToGlobal(QPoint(0, 0)), central->size());
    auto *popup = new CommonDlg(&site.window);
    raiseAlarm(site.energizerRow(1), AlarmStatus::Critical, QStringLiteral("Short"));
    popup->addAlarm(site.energizerRow(1));
    QVERIFY(QTest::qWaitForWindowExposed(popup));

    const QRect screen = popup->screen()->availableGeometry();
    const int left = std::max(screen.left(), std::min(area.center().x() - popup->width() / 2,
                                                      screen.right() - popup->width()));
    const int frame = 4;
    QVERIFY2(qAbs(popup->geometry().left() - left) <= frame, qPrintable(QString::number(popup->geometry().left())));
    QVERIFY2(qAbs(popup->geometry().top() - area.top()) <= frame, qPrintable(QString::number(popup->geometry().top())));
}

QTEST_MAIN(TestCommonDlgAlarms)
#include "tst_commondlg_alarms.moc"
