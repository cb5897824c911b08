#include "ControllerSimulator.h"
#include "SiteFixture.h"
#include "SmtpTestServer.h"
#include "TestSupport.h"
#include "WaitLimits.h"

#include "base/alarmlog/AlarmLogModel.h"
#include "base/comms/ControlUnitQX.h"
#include "base/comms/ControlUnitTWNC.h"
#include "base/comms/ControlUnitTWS.h"
#include "base/comms/DataCenter.h"
#include "base/database/AppDatabase.h"
#include "base/diagnostics/Clock.h"
#include "base/model/AlarmStatus.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/MetaTypes.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/settings/Configuration.h"
#include "base/settings/SoundPaths.h"
#include "gui/alerting/AlarmSoundPlayer.h"
#include "gui/app/LiveStatusDisplay.h"
#include "gui/app/MainWindow.h"
#include "gui/app/Startup.h"
#include "gui/app/UnitWiring.h"
#include "gui/app/WorkspaceTabs.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/logs/AlarmLogWidget.h"
#include "gui/map/AddCommand.h"
#include "gui/map/GraphicsCircle.h"
#include "gui/map/GraphicsLine.h"
#include "gui/map/GraphicsScene.h"
#include "gui/map/GraphicsTalvik.h"
#include "gui/platform/propertybrowser/QtVariantProperty.h"
#include "gui/properties/PropertySet.h"
#include "gui/session/CurrentUser.h"
#include "gui/siteviews/SiteTrees.h"
#include "ui_MainWindow.h"

#include <QDomDocument>
#include <QGraphicsView>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTcpServer>
#include <QUndoStack>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

const QColor fenceAlarmColour(230, 0, 0);
const QColor sensorAlarmColour(200, 0, 40);
const SoundPaths energizersSound{QStringLiteral("Energizers"), QStringLiteral("/snd/ok.wav"),
                                 QStringLiteral("/snd/warning.wav"), QStringLiteral("/snd/critical.wav")};

// The station's player as the test sees it: every file it was asked to play, and
// "playing" from then on.
class RecordingPlayer : public AlarmSoundPlayer
{
public:
    bool isPlaying() const override { return !requests.isEmpty(); }
    QString currentFile() const override { return requests.value(requests.size() - 1); }
    void play(const QString &file) override { requests << file; }
    QStringList requests;
};

} // namespace

class TestLiveStatusDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void controllerAlarmReachesEveryViewOnce();
    void alarmReachesAWorkspaceNeverShown();
    void unchangedDeviceFollowsWhatChanged_data();
    void unchangedDeviceFollowsWhatChanged();
    void firstReportAfterALinkResetAlertsNobody();
    void sensorModeSiteMailsWithoutPopUp();
    void sectorShowsItsMostSevereSensor();
    void nodeControllerSectorFollowsItsTickedSensors_data();
    void nodeControllerSectorFollowsItsTickedSensors();
    void sectorsComingAndGoingBetweenTicks_data();
    void sectorsComingAndGoingBetweenTicks();
    void designModeLeavesTheSectorToolOff();
    void lostLinkIsOneAlarmUntilItReturns_data();
    void lostLinkIsOneAlarmUntilItReturns();
    void unreachedSiteIsOneAlarmUntilItAnswers();

private:
    // Whether the current case's rows may share one station, each on a workspace of
    // its own: they connect no unit to a controller, so nothing of an earlier row
    // reaches the pop-up, the log or the sound.
    static bool rowsShareTheStation();
    void startStation();
    void stopStation();
    // A site drawn on the current workspace, pointed at a simulator started for it,
    // its devices enabled, connected and with data on every row.
    ControlUnitQX *drawConnectedSite();
    // A fence line drawn on the current workspace and attached to an energizer's zone.
    GraphicsLine *attachLine(Node *zone);
    // A node controller on the current workspace, unconnected, its first two nodes
    // enabled with their sensor rows.
    ControlUnitTWNC *addNodeController();
    // A sector drawn on the current workspace with `sensor` in it.
    GraphicsCircle *sectorHolding(Node *sensor);
    int popUpLines() const;
    int alarmLogRows() const;
    // The alarm log's rows whose reason is `reason`.
    int alarmLogRowsFor(const QString &reason) const;
    // The pop-up's lines that contain `text`.
    QList<QTableWidgetItem *> popUpLinesWith(const QString &text) const;
    // The mails this case's station sent: the server outlives the case.
    QList<QJsonObject> mailsOfThisCase() const;
    GraphicsScene *scene() const { return m_window->liveStatus->currentScene(); }

    QDateTime m_now;
    std::unique_ptr<TempAppDir> m_dir;
    // The controller of the site the case connects.
    std::unique_ptr<ControllerSimulator> m_sim;
    // One server for every case; each case's station mails from an address of its own.
    std::unique_ptr<SmtpTestServer> m_smtp;
    int m_case = 0;
    QString m_mailSender;
    std::unique_ptr<MainWindow> m_window;
    RecordingPlayer *m_player = nullptr;
    // The conditions the station loaded from the shipped defaults.
    QList<AlarmCondition> m_shippedConditions;
};

void TestLiveStatusDisplay::initTestCase()
{
    Startup::initResources();
    MetaTypes::registerSiteTreeTypes();
    qRegisterMetaType<SendEmail::MsgParts>();
    QVERIFY(ControllerSimulator::isBuilt());
    Intervals quick = Intervals::current();
    quick.reconnectMs = 100;
    quick.pollStartMs = 10;
    quick.schedulerTickMs = 50;
    quick.mailRetryPauseMs = 20;
    quick.mailWaitMs = 15000;
    Intervals::setCurrent(quick);
    currentUserName = QStringLiteral("Installer");
    // The mail's time stamp, fixed.
    m_now = QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9));
    Clock::setSource([this] { return m_now; });
    SmtpTestServer::Options options;
    options.loginRequired = false;
    m_smtp = std::make_unique<SmtpTestServer>(options);
    QVERIFY2(m_smtp->start(), qPrintable(m_smtp->errorString()));
}

void TestLiveStatusDisplay::cleanupTestCase()
{
    stopStation();
    m_smtp.reset();
    Clock::setSource({});
    Intervals::setCurrent(Intervals());
    currentUserName.clear();
}

bool TestLiveStatusDisplay::rowsShareTheStation()
{
    const QByteArray function(QTest::currentTestFunction());
    return function == "nodeControllerSectorFollowsItsTickedSensors" || function == "sectorsComingAndGoingBetweenTicks"
           || function == "designModeLeavesTheSectorToolOff";
}

void TestLiveStatusDisplay::init()
{
    if (m_window && rowsShareTheStation()) {
        m_window->workspaceTabs->addWorkspace(QStringLiteral("Row %1").arg(++m_case));
        return;
    }
    stopStation();
    startStation();
}

void TestLiveStatusDisplay::cleanup()
{
    if (!rowsShareTheStation())
        stopStation();
    m_sim.reset();
}

void TestLiveStatusDisplay::startStation()
{
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/DefaultParams.xml")));
    QVERIFY(m_dir->installDatabase());
    QVERIFY(m_dir->installLogDatabase());
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
    m_window = std::make_unique<MainWindow>();
    auto player = std::make_unique<RecordingPlayer>();
    m_player = player.get();
    m_window->liveStatus->alarmSound().setPlayer(std::move(player));

    VelkorPalisor::Configuration &settings = *theConfiguration;
    m_shippedConditions = settings.alarmConditions;
    settings.alarmConditions = {
        activeCondition("StateIsOK", 0, Qt::green),
        activeCondition("FenceAlarm_1", 2, fenceAlarmColour, true),
        activeCondition("Ready", 0, Qt::green, false, AlarmCondition::SensorKind),
        activeCondition("Alarm", 2, sensorAlarmColour, false, AlarmCondition::SensorKind),
        activeCondition("Inactive", 8, Qt::gray, false, AlarmCondition::SensorKind),
    };
    settings.soundAlarmActive = true;
    qDeleteAll(settings.soundAlarms);
    auto *sound = new Node(energizersSound.name);
    sound->type = NodeType::SoundAlarm;
    sound->columns = {energizersSound.name, QVariant::fromValue(energizersSound), QUuid::createUuid().toString()};
    settings.soundAlarms = {sound};
    settings.smtpHost = QStringLiteral("127.0.0.1");
    settings.smtpPort = m_smtp->port();
    settings.smtpContype = 0;
    settings.smtpAuth = false;
    m_mailSender = QStringLiteral("station%1@fence.test").arg(++m_case);
    settings.smtpSender = m_mailSender;
    settings.smtpRecipients = QStringLiteral("guard@fence.test");
}

void TestLiveStatusDisplay::stopStation()
{
    m_player = nullptr;
    m_window.reset();
    AppDatabase::close();
    m_dir.reset();
}

ControlUnitQX *TestLiveStatusDisplay::drawConnectedSite()
{
    m_sim = std::make_unique<ControllerSimulator>(
        QStringList{"--kind", "qx5", "--push-ms", "0", "--energizers", "2", "--iocards", "1"});
    if (m_sim->port() == 0)
        return nullptr;
    ControlUnitQX *drawn = nullptr;
    m_window->workspaceTabs->setSiteSetup([this, &drawn](ControlUnitQX *unit) {
        drawn = unit;
        for (int address : {1, 2, 33})
            unit->siteNode()->child(address - 1)->setEnabled(true);
        unit->setHost(QStringLiteral("127.0.0.1"));
        unit->setPort(m_sim->port());
    });
    // Placed as the site tool places one in design mode.
    auto *item = new GraphicsTalvik;
    item->setPositionXY(120, 90);
    scene()->addMapItem(item, false);
    m_window->workspaceTabs->graphicsItemAdded(item);
    if (!drawn)
        return nullptr;
    drawn->connect();
    if (!QTest::qWaitFor([drawn] { return drawn->isDataValid(); }, 10000))
        return nullptr;
    // The sweep's table came before the rows had data; a push gives it to them.
    if (!m_sim->runAndAwaitAck())
        return nullptr;
    drawn->client()->catchUp();
    // The alarm log stores what the push changed on the event loop's next pass.
    QCoreApplication::processEvents();
    return drawn->stateNode()->child(0)->hasData ? drawn : nullptr;
}

GraphicsLine *TestLiveStatusDisplay::attachLine(Node *zone)
{
    auto *line = new GraphicsLine;
    line->setPoints({QPointF(0, 0), QPointF(100, 0)});
    scene()->addMapItem(line, false);
    workspaceTreeModel->insertNode(zone, 0, line->node());
    return line;
}

ControlUnitTWNC *TestLiveStatusDisplay::addNodeController()
{
    auto *unit = new ControlUnitTWNC(scene()->rootNode(), nullptr);
    unit->stateModel = twncStatesModel;
    unit->siteModel = workspaceTreeModel;
    unit->buildTree();
    unit->ensureRows();
    theDataCenter->addUnit(unit);
    m_window->unitWiring->wire(unit);
    for (int node = 0; node < 2; ++node) {
        unit->siteNode()->child(node)->setEnabled(true);
        unit->stateNode()->child(node)->fetchRows();
    }
    return unit;
}

GraphicsCircle *TestLiveStatusDisplay::sectorHolding(Node *sensor)
{
    auto *sector = new GraphicsCircle;
    scene()->addMapItem(sector, false);
    workspaceTreeModel->insertNode(scene()->rootNode(), 0, sector->node());
    workspaceTreeModel->moveNode(sector->node(), sensor);
    return sector;
}

QList<QJsonObject> TestLiveStatusDisplay::mailsOfThisCase() const
{
    QList<QJsonObject> mails = m_smtp->receivedMails();
    mails.erase(std::remove_if(mails.begin(), mails.end(),
                               [this](const QJsonObject &mail) { return mail.value("mail_from") != m_mailSender; }),
                mails.end());
    return mails;
}

int TestLiveStatusDisplay::popUpLines() const
{
    // The pop-up lists the lines of one burst together, posted to itself.
    if (auto *popup = m_window->findChild<CommonDlg *>(QString(), Qt::FindDirectChildrenOnly))
        QCoreApplication::sendPostedEvents(popup, QEvent::MetaCall);
    const auto *table = m_window->findChild<QTableWidget *>(QStringLiteral("alarmTable"));
    return table ? table->rowCount() : -1;
}

int TestLiveStatusDisplay::alarmLogRows() const
{
    const auto *log = m_window->findChild<AlarmLogWidget *>();
    return log ? log->tableModel()->rowCount() : -1;
}

int TestLiveStatusDisplay::alarmLogRowsFor(const QString &reason) const
{
    const auto *log = m_window->findChild<AlarmLogWidget *>();
    if (!log)
        return -1;
    const QAbstractItemModel *model = log->tableModel();
    int rows = 0;
    for (int row = 0; row < model->rowCount(); ++row)
        rows += model->index(row, AlarmLogModel::ReasonColumn).data().toString() == reason ? 1 : 0;
    return rows;
}

QList<QTableWidgetItem *> TestLiveStatusDisplay::popUpLinesWith(const QString &text) const
{
    popUpLines();
    QList<QTableWidgetItem *> lines;
    const auto *table = m_window->findChild<QTableWidget *>(QStringLiteral("alarmTable"));
    for (int line = 0; table && line < table->rowCount(); ++line) {
        if (table->item(line, 0)->text().contains(text))
            lines << table->item(line, 0);
    }
    return lines;
}

void TestLiveStatusDisplay::controllerAlarmReachesEveryViewOnce()
{
    ControlUnitQX *unit = drawConnectedSite();
    QVERIFY(unit);
    Node *row = unit->stateNode()->child(0);
    Node *energizer = row->twin;
    GraphicsLine *line = attachLine(energizer->child(0));
    QSignalSpy ticks(scene(), &GraphicsScene::timerTick);
    QVERIFY(ticks.wait());
    QCOMPARE(row->status(), int(AlarmStatus::OK));
    QCOMPARE(line->visualAlarmState(), int(AlarmStatus::OK));
    const int logRows = alarmLogRows();
    const int popUps = popUpLines();
    // Until its first report the site was unreached, which sounds as a fault; from
    // here on only the controller's alarm may ask for a sound.
    m_player->requests.clear();

    m_sim->run(QStringLiteral("alarm 1"));
    QTRY_COMPARE_WITH_TIMEOUT(row->status(), int(AlarmStatus::Critical), WaitLimit::simulatorAnswerMs);
    QTRY_COMPARE(line->visualAlarmState(), int(AlarmStatus::Critical));
    QCOMPARE(line->lineColor(), fenceAlarmColour);
    // It blinks with the workspace: hidden in one phase, shown in the next.
    QTRY_COMPARE(line->alarmVisible(), 0);
    QTRY_COMPARE(line->alarmVisible(), 1);
    QTRY_COMPARE(mailsOfThisCase().size(), 1);

    // Everything the controller sent before this push has been handled, and the
    // workspace has ticked on since.
    QVERIFY(m_sim->runAndAwaitAck());
    unit->client()->catchUp();
    ticks.clear();
    QTRY_VERIFY(ticks.size() >= 3);
    QCOMPARE(alarmLogRows(), logRows + 1);
    QCOMPARE(popUpLines(), popUps + 1);
    QCOMPARE(m_player->requests, QStringList{energizersSound.criticalSound});
    QCOMPARE(mailsOfThisCase().size(), 1);
    QCOMPARE(energizerStatesModel->indexFromNode(row).data(Qt::DisplayRole).toString(), row->data(0).toString());
}

// A workspace no one has looked at has no view: its lines still take the alarm
// state and blink once the operator turns to it.
void TestLiveStatusDisplay::alarmReachesAWorkspaceNeverShown()
{
    ControlUnitQX *unit = drawConnectedSite();
    QVERIFY(unit);
    Node *row = unit->stateNode()->child(0);
    m_window->workspaceTabs->appendWorkspace(QStringLiteral("Behind"));
    QWidget *page = m_window->ui->tabWidget->widget(1);
    QVERIFY(!page->findChild<QGraphicsView *>());
    GraphicsScene *behind = m_window->workspaceTabs->sceneOf(1);
    auto *line = new GraphicsLine;
    line->setPoints({QPointF(0, 0), QPointF(100, 0)});
    behind->addMapItem(line, false);
    workspaceTreeModel->insertNode(row->twin->child(0), 0, line->node());
    QSignalSpy ticks(behind, &GraphicsScene::timerTick);
    QVERIFY(ticks.wait());
    QCOMPARE(line->visualAlarmState(), int(AlarmStatus::OK));

    // The map shows the workspace in front; the one behind takes the state when
    // the operator turns to it.
    m_sim->run(QStringLiteral("alarm 1"));
    QTRY_COMPARE_WITH_TIMEOUT(row->status(), int(AlarmStatus::Critical), WaitLimit::simulatorAnswerMs);
    m_window->ui->tabWidget->setCurrentIndex(1);
    QTRY_COMPARE(line->visualAlarmState(), int(AlarmStatus::Critical));
    QCOMPARE(line->lineColor(), fenceAlarmColour);
    QTRY_COMPARE(line->alarmVisible(), 0);
    QTRY_COMPARE(line->alarmVisible(), 1);
}

void TestLiveStatusDisplay::unchangedDeviceFollowsWhatChanged_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("a record after a run of repeats") << "record";
    QTest::newRow("the alarm conditions") << "conditions";
    QTest::newRow("the workspace turned to") << "tab";
}

// A controller repeats the same records push after push. What changes besides
// them, or in them after a run of repeats, reaches the map, the rows, the pop-up
// and the log at once.
void TestLiveStatusDisplay::unchangedDeviceFollowsWhatChanged()
{
    QFETCH(QString, change);
    ControlUnitQX *unit = drawConnectedSite();
    QVERIFY(unit);
    Node *row = unit->stateNode()->child(0);
    Node *zone = row->twin->child(0);
    GraphicsScene *front = scene();
    GraphicsLine *line = nullptr;
    if (change == QLatin1String("tab")) {
        m_window->workspaceTabs->appendWorkspace(QStringLiteral("Behind"));
        line = new GraphicsLine;
        line->setPoints({QPointF(0, 0), QPointF(100, 0)});
        m_window->workspaceTabs->sceneOf(1)->addMapItem(line, false);
        workspaceTreeModel->insertNode(zone, 0, line->node());
    } else {
        line = attachLine(zone);
    }
    QSignalSpy ticks(front, &GraphicsScene::timerTick);
    for (int push = 0; push < 3; ++push) {
        QVERIFY(m_sim->runAndAwaitAck());
        QVERIFY(ticks.wait());
    }
    QCOMPARE(row->status(), int(AlarmStatus::OK));
    const QColor normal(Qt::green);
    QCOMPARE(row->zone1Color, normal);
    const int logRows = alarmLogRows();
    const int popUps = popUpLines();

    if (change == QLatin1String("record")) {
        // The alarm's record is handled: everything shows it before the next tick.
        m_sim->run(QStringLiteral("alarm 1"));
        QTRY_COMPARE_WITH_TIMEOUT(row->status(), int(AlarmStatus::Critical), WaitLimit::simulatorAnswerMs);
        QCOMPARE(row->statusColor, fenceAlarmColour);
        QCOMPARE(line->visualAlarmState(), int(AlarmStatus::Critical));
        QCOMPARE(line->lineColor(), fenceAlarmColour);
        QCOMPARE(popUpLines(), popUps + 1);
        QTRY_COMPARE_WITH_TIMEOUT(alarmLogRows(), logRows + 1, WaitLimit::databaseReadMs);
    } else if (change == QLatin1String("conditions")) {
        // The normal state takes another colour; the device reports as before.
        QSignalSpy announced(energizerStatesModel, &QAbstractItemModel::dataChanged);
        QList<AlarmCondition> conditions = theConfiguration->alarmConditions;
        conditions[0].alarmColor = Qt::blue;
        theConfiguration->alarmConditions = conditions;
        QTRY_COMPARE(line->lineColor(), QColor(Qt::blue));
        QCOMPARE(row->zone1Color, QColor(Qt::blue));
        // The tick that took the zone's new colour told the views of its cell.
        const QModelIndex zoneCell = energizerStatesModel->indexFromNode(row).siblingAtColumn(2);
        QVERIFY(std::any_of(announced.cbegin(), announced.cend(), [&zoneCell](const QList<QVariant> &change) {
            const QModelIndex first = change.at(0).toModelIndex();
            const QModelIndex last = change.at(1).toModelIndex();
            return first.parent() == zoneCell.parent() && first.row() <= zoneCell.row()
                   && zoneCell.row() <= last.row() && first.column() <= zoneCell.column()
                   && zoneCell.column() <= last.column();
        }));
        QVERIFY(m_sim->runAndAwaitAck());
        unit->client()->catchUp();
        QCOMPARE(row->statusColor, QColor(Qt::blue));
        QCOMPARE(energizerStatesModel->indexFromNode(row).siblingAtColumn(1).data(Qt::BackgroundRole).value<QColor>(),
                 QColor(Qt::blue));
        QCOMPARE(popUpLines(), popUps);
    } else {
        // Never coloured while behind; coloured once turned to.
        QVERIFY(line->lineColor() != normal);
        m_window->ui->tabWidget->setCurrentIndex(1);
        QTRY_COMPARE(line->lineColor(), normal);
        QCOMPARE(line->visualAlarmState(), int(AlarmStatus::OK));
        QCOMPARE(popUpLines(), popUps);
    }
}

void TestLiveStatusDisplay::firstReportAfterALinkResetAlertsNobody()
{
    ControlUnitQX *unit = drawConnectedSite();
    QVERIFY(unit);
    Node *row = unit->stateNode()->child(0);
    const int popUps = popUpLines();
    const int logRows = alarmLogRows();

    // The link goes; while it is down energizer 1 raises its alarm.
    m_sim->run(QStringLiteral("drop"));
    QTRY_VERIFY(!row->hasData);
    QCOMPARE(row->status(), int(AlarmStatus::Failure));
    // The loss is the site's one line; its rows add none.
    QTRY_COMPARE(popUpLines(), popUps + 1);
    QTRY_COMPARE_WITH_TIMEOUT(alarmLogRows(), logRows + 1, WaitLimit::databaseReadMs);
    m_sim->run(QStringLiteral("alarm 1"));

    // The first table after the reconnect changes the row and is logged, and
    // alerts nobody.
    QTRY_VERIFY_WITH_TIMEOUT(unit->isDataValid() && row->hasData, 10000);
    QVERIFY(row->status() != int(AlarmStatus::Failure));
    // The log store writes its rows on a timer of its own.
    // (the loss, the return and the table)
    QTRY_VERIFY_WITH_TIMEOUT(alarmLogRows() > logRows + 2, WaitLimit::databaseReadMs);
    QCOMPARE(popUpLines(), popUps + 1);

    // The next change alerts: the alarm's line and its mail are the only ones.
    QVERIFY(m_sim->runAndAwaitAck());
    unit->client()->catchUp();
    QCOMPARE(row->status(), int(AlarmStatus::Critical));
    QCOMPARE(row->statusColor, fenceAlarmColour);
    QVERIFY(popUpLines() > popUps + 1);
    QTRY_COMPARE(mailsOfThisCase().size(), 1);
    QVERIFY(mailsOfThisCase().first().value("body").toString().contains(
        AlarmVisualizer::statusText(AlarmStatus::Critical)));
}

void TestLiveStatusDisplay::sensorModeSiteMailsWithoutPopUp()
{
    ControlUnitQX *unit = drawConnectedSite();
    QVERIFY(unit);
    unit->setAlarmSensorMode(true);
    Node *row = unit->stateNode()->child(0);
    const int popUps = popUpLines();

    m_sim->run(QStringLiteral("alarm 1"));
    QTRY_COMPARE_WITH_TIMEOUT(row->status(), int(AlarmStatus::Critical), WaitLimit::simulatorAnswerMs);
    QCOMPARE(popUpLines(), popUps);
    QTRY_COMPARE(mailsOfThisCase().size(), 1);
    const QJsonObject mail = mailsOfThisCase().first();
    QCOMPARE(mail.value("subject").toString(), QStringLiteral("Palisor state changed"));
    const QString body = QStringLiteral("At 05.03.2026 07:08:09 , Energizer %1 status: %2 %3")
                             .arg(row->data(0).toString(), AlarmVisualizer::statusText(AlarmStatus::Critical),
                                  row->statusText);
    QCOMPARE(mail.value("body").toString().trimmed(), body);
    QCOMPARE(mail.value("rcpt_tos").toArray(), QJsonArray{QStringLiteral("guard@fence.test")});
}

void TestLiveStatusDisplay::sectorShowsItsMostSevereSensor()
{
    ControllerSimulator sensors(QStringList{"--kind", "tws", "--push-ms", "0", "--sensors", "2"});
    QVERIFY(sensors.port() != 0);
    auto *unit = new ControlUnitTWS(scene()->rootNode(), nullptr);
    unit->stateModel = twsStatesModel;
    unit->siteModel = workspaceTreeModel;
    unit->buildTree();
    theDataCenter->addUnit(unit);
    m_window->unitWiring->wire(unit);

    auto *sector = new GraphicsCircle;
    scene()->addMapItem(sector, false);
    workspaceTreeModel->insertNode(scene()->rootNode(), 0, sector->node());
    for (int sensor = 0; sensor < 2; ++sensor) {
        Node *element = unit->siteNode()->child(sensor);
        element->setEnabled(true);
        workspaceTreeModel->moveNode(sector->node(), element);
    }
    unit->setHost(QStringLiteral("127.0.0.1"));
    unit->setPort(sensors.port());
    unit->connect();
    QVERIFY(!sensors.waitFor(QStringLiteral("connected")).isEmpty());
    sensors.run(QStringLiteral("push"));
    Node *alarmed = unit->stateNode()->child(0);
    Node *inactive = unit->stateNode()->child(1);
    QTRY_COMPARE_WITH_TIMEOUT(alarmed->data(1).toInt(), int(Velkor::SensorState::Ready), 10000);

    sensors.run(QStringLiteral("sensor 2 00"));
    QTRY_COMPARE(inactive->data(1).toInt(), int(Velkor::SensorState::Inactive));
    sensors.run(QStringLiteral("sensor 1 e0"));
    QTRY_COMPARE(alarmed->data(1).toInt(), int(Velkor::SensorState::Alarm));
    QTRY_COMPARE(sector->visualAlarmState(), int(AlarmStatus::Critical));
    QCOMPARE(sector->backgroundColor(), sensorAlarmColour);
}

void TestLiveStatusDisplay::nodeControllerSectorFollowsItsTickedSensors_data()
{
    QTest::addColumn<QString>("disabled");
    QTest::addColumn<bool>("recoloured");
    QTest::newRow("nothing") << QString() << true;
    QTest::newRow("the sensor's row") << "row" << false;
    QTest::newRow("the sensor's node") << "node" << false;
}

void TestLiveStatusDisplay::nodeControllerSectorFollowsItsTickedSensors()
{
    QFETCH(QString, disabled);
    QFETCH(bool, recoloured);
    ControlUnitTWNC *unit = addNodeController();
    // Sensor 3's first channel on node 1 in one sector; sensor 5's second channel
    // on node 2, in alarm too, in the other: recoloured by the same pass, it shows
    // when that pass has run.
    Node *watchedRow = unit->stateNode()->child(0)->child(2);
    Node *sentinelRow = unit->stateNode()->child(1)->child(4);
    Node *watchedSensor = watchedRow->stateNodes.at(0);
    GraphicsCircle *watched = sectorHolding(watchedSensor);
    GraphicsCircle *sentinel = sectorHolding(sentinelRow->stateNodes.at(1));
    // The sensor is the element chosen in the tree: the panel shows its state.
    QTreeView *tree = m_window->ui->treeView;
    const auto *elements = qobject_cast<const QSortFilterProxyModel *>(tree->model());
    QVERIFY(elements);
    tree->setCurrentIndex(elements->mapFromSource(workspaceTreeModel->indexFromNode(watchedSensor)));
    PropertySet *panel = m_window->propertySets.value(0);
    QVERIFY(panel && panel->node() == watchedSensor && panel->propertyOf(QStringLiteral("SensorState")));
    const auto panelState = [panel] { return panel->propertyOf(QStringLiteral("SensorState"))->value(); };
    const QVariant stateBefore = panelState();
    const QString alarmText = AlarmVisualizer::sensorStateInfo(int(Velkor::SensorState::Alarm)).texts.value(0);
    QVERIFY(stateBefore != alarmText);
    watchedRow->setData(1, int(Velkor::SensorState::Alarm));
    sentinelRow->setData(2, int(Velkor::SensorState::Alarm));
    if (disabled == QLatin1String("row"))
        watchedRow->enabled = false;
    else if (disabled == QLatin1String("node"))
        watchedRow->parent()->enabled = false;
    QVERIFY(watched->visualAlarmState() != int(AlarmStatus::Critical));

    theDataCenter->afterTimer();
    QTRY_COMPARE(sentinel->visualAlarmState(), int(AlarmStatus::Critical));
    QCOMPARE(sentinel->backgroundColor(), sensorAlarmColour);
    QCOMPARE(watched->visualAlarmState() == int(AlarmStatus::Critical), recoloured);
    QCOMPARE(watched->backgroundColor() == sensorAlarmColour, recoloured);
    QCOMPARE(panelState(), recoloured ? QVariant(alarmText) : stateBefore);
}

void TestLiveStatusDisplay::sectorsComingAndGoingBetweenTicks_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("listed");
    QTest::newRow("drawn") << "drawn" << true;
    QTest::newRow("drawing undone") << "undone" << false;
    QTest::newRow("drawing undone and redone") << "redone" << true;
    QTest::newRow("drawing undone, then forgotten") << "released" << false;
}

// The pass over a workspace's sectors finds those drawn since the last tick and
// none of those taken off the map, whether they are kept for a redo or gone.
void TestLiveStatusDisplay::sectorsComingAndGoingBetweenTicks()
{
    QFETCH(QString, change);
    QFETCH(bool, listed);
    ControlUnitTWNC *unit = addNodeController();
    // Both in alarm: the sentinel's sector shows when a pass has run.
    Node *changedRow = unit->stateNode()->child(0)->child(2);
    Node *sentinelRow = unit->stateNode()->child(1)->child(4);
    changedRow->setData(1, int(Velkor::SensorState::Alarm));
    sentinelRow->setData(1, int(Velkor::SensorState::Alarm));
    GraphicsCircle *sentinel = sectorHolding(sentinelRow->stateNodes.at(0));
    const auto tick = [sentinel] {
        sentinel->setVisualAlarm(AlarmStatus::OK, Qt::green);
        theDataCenter->afterTimer();
        return QTest::qWaitFor([sentinel] { return sentinel->visualAlarmState() == int(AlarmStatus::Critical); });
    };
    QVERIFY(tick());

    // Drawn as the sector tool draws: one step of the workspace's history.
    QPointer<GraphicsCircle> changed = sectorHolding(changedRow->stateNodes.at(0));
    QUndoStack *history = scene()->undoStack();
    history->push(new AddCommand(changed, scene()));
    if (change != QLatin1String("drawn"))
        history->undo();
    if (change == QLatin1String("redone"))
        history->redo();
    if (change == QLatin1String("released"))
        history->clear();
    QCOMPARE(bool(changed), change != QLatin1String("released"));
    QCOMPARE(scene()->sectors().contains(changed), listed);
    QCOMPARE(scene()->sectors().size(), listed ? 2 : 1);
    QVERIFY(scene()->sectors().contains(sentinel));

    QVERIFY(tick());
    QCOMPARE(changed && changed->visualAlarmState() == int(AlarmStatus::Critical), listed);
}

void TestLiveStatusDisplay::designModeLeavesTheSectorToolOff()
{
    QAction *tool = m_window->ui->actAddTWsector;
    auto *unit = new ControlUnitTWS(scene()->rootNode(), nullptr);
    unit->stateModel = twsStatesModel;
    unit->siteModel = workspaceTreeModel;
    unit->buildTree();
    theDataCenter->addUnit(unit);

    m_window->ui->actDesignMode->setChecked(false);
    tool->setEnabled(true);
    m_window->updateAddTwSectorAction();
    QVERIFY(!tool->isEnabled());

    m_window->ui->actDesignMode->setChecked(true);
    unit->siteNode()->setEnabled(true);
    m_window->updateAddTwSectorAction();
    QVERIFY(tool->isEnabled());
    unit->siteNode()->setEnabled(false);
    m_window->updateAddTwSectorAction();
    QVERIFY(!tool->isEnabled());
}

void TestLiveStatusDisplay::lostLinkIsOneAlarmUntilItReturns_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("energizer controller") << "qx5";
    QTest::newRow("taut-wire sensor unit") << "tws";
    QTest::newRow("taut-wire node controller") << "twnc";
}

// The controller of a site is killed: the loss is one alarm-log row, one pop-up line
// in a fault colour and the fault sound, the site's rows show the shipped fault
// condition; the controller back on its port, one row says so.
void TestLiveStatusDisplay::lostLinkIsOneAlarmUntilItReturns()
{
    QFETCH(QString, kind);
    theConfiguration->alarmConditions = m_shippedConditions;
    const QColor normal = AlarmVisualizer::alarmColor(Velkor::StateIsOK);
    const QColor linkFailure = AlarmVisualizer::alarmColor(Velkor::ECommsFail);
    QVERIFY(linkFailure != normal);

    ControlUnitAbstract *unit = nullptr;
    std::unique_ptr<ControllerSimulator> &sim = m_sim;
    if (kind == QLatin1String("qx5")) {
        unit = drawConnectedSite();
    } else {
        sim = std::make_unique<ControllerSimulator>(QStringList{"--kind", kind, "--push-ms", "0"});
        QVERIFY(sim->port() != 0);
        TautWireUnit *tautWire = nullptr;
        if (kind == QLatin1String("tws")) {
            auto *sensorUnit = new ControlUnitTWS(scene()->rootNode(), nullptr);
            sensorUnit->stateModel = twsStatesModel;
            sensorUnit->siteModel = workspaceTreeModel;
            sensorUnit->buildTree();
            tautWire = sensorUnit;
        } else {
            auto *nodeController = new ControlUnitTWNC(scene()->rootNode(), nullptr);
            nodeController->stateModel = twncStatesModel;
            nodeController->siteModel = workspaceTreeModel;
            nodeController->buildTree();
            // Its first node's rows, as a view that expands them makes them.
            nodeController->ensureRows();
            nodeController->stateNode()->child(0)->fetchRows();
            tautWire = nodeController;
        }
        tautWire->siteNode()->child(0)->setEnabled(true);
        theDataCenter->addUnit(tautWire);
        m_window->unitWiring->wire(tautWire);
        tautWire->setHost(QStringLiteral("127.0.0.1"));
        tautWire->setPort(sim->port());
        tautWire->connect();
        QVERIFY(!sim->waitFor(QStringLiteral("connected")).isEmpty());
        sim->run(QStringLiteral("push"));
        unit = tautWire;
    }
    QVERIFY(unit);
    QTRY_VERIFY_WITH_TIMEOUT(unit->client()->isLinkUp(), WaitLimit::linkConnectMs);
    const int port = sim->port();
    const QString lineText = QStringLiteral("Link lost");
    QCOMPARE(popUpLinesWith(lineText).size(), 0);
    m_player->requests.clear();

    sim.reset();
    QTRY_COMPARE_WITH_TIMEOUT(alarmLogRowsFor(QStringLiteral("Link lost")), 1, WaitLimit::databaseReadMs);
    QTRY_COMPARE(popUpLinesWith(lineText).size(), 1);
    const QTableWidgetItem *line = popUpLinesWith(lineText).first();
    QVERIFY(line->text().startsWith(unit->siteName() + QStringLiteral(": ")));
    QCOMPARE(line->background().color(), linkFailure);

    Node *firstRow = unit->stateNode()->child(0);
    if (kind == QLatin1String("qx5")) {
        // Every reported row fails in the link failure's colours, the I/O card too,
        // and the energizer sounds its fault on the next ticks.
        Node *card = unit->stateNode()->child(32);
        QSignalSpy ticks(scene(), &GraphicsScene::timerTick);
        QVERIFY(ticks.wait());
        QVERIFY(ticks.wait());
        for (const Node *row : {firstRow, card})
            QCOMPARE(row->status(), int(AlarmStatus::Failure));
        QCOMPARE(firstRow->statusColor, linkFailure);
        QCOMPARE(firstRow->zone1Color, linkFailure);
        QCOMPARE(card->cardColor, linkFailure);
        QCOMPARE(energizerStatesModel->indexFromNode(firstRow).siblingAtColumn(1).data(Qt::BackgroundRole).value<QColor>(), linkFailure);
        QCOMPARE(m_player->requests.value(0), energizersSound.criticalSound);
    } else {
        if (kind == QLatin1String("twnc"))
            firstRow = firstRow->child(0);
        QTRY_COMPARE(firstRow->data(1).toInt(), int(Velkor::SensorState::Inactive));
        const AlarmStateInfo shown = AlarmVisualizer::sensorStateInfo(firstRow->data(1).toInt());
        QVERIFY(shown.level >= AlarmStatus::Failure);
        QVERIFY(shown.color != AlarmVisualizer::sensorColor(int(Velkor::SensorState::Ready)));
    }

    // The reconnect attempts that fail make no further alarm; the controller back
    // on its port makes one row of its own.
    sim = std::make_unique<ControllerSimulator>(
        QStringList{"--kind", kind, "--push-ms", "0", "--port", QString::number(port)});
    QCOMPARE(sim->port(), port);
    QTRY_COMPARE_WITH_TIMEOUT(alarmLogRowsFor(QStringLiteral("Link restored")), 1, 10000);
    QCOMPARE(alarmLogRowsFor(QStringLiteral("Link lost")), 1);
    QCOMPARE(popUpLinesWith(lineText).size(), 1);
}

// A site whose controller refuses from the start: one alarm-log row and one
// pop-up line at its first attempt, none at the next ones; the controller's
// first frame makes one row.
void TestLiveStatusDisplay::unreachedSiteIsOneAlarmUntilItAnswers()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    auto *unit = new ControlUnitTWS(scene()->rootNode(), nullptr);
    unit->stateModel = twsStatesModel;
    unit->siteModel = workspaceTreeModel;
    unit->buildTree();
    // As a workspace file gives it its address, before its link opens.
    QDomDocument document;
    unit->loadXml(TestSupport::parseElement(
        document, QStringLiteral("<TWS name=\"East\" IP=\"127.0.0.1\" Port=\"%1\" enabled=\"1\"/>").arg(port)));
    theDataCenter->addUnit(unit);
    m_window->unitWiring->wire(unit);
    QSignalSpy status(unit, &ControlUnitAbstract::commStatus);
    const auto attempts = [&status] {
        return int(std::count_if(status.cbegin(), status.cend(), [](const QList<QVariant> &call) {
            return call.at(0).value<ConStatus>().linkStatus == Client::Connecting;
        }));
    };
    int attemptsAtAlarm = -1;
    connect(unit, &ControlUnitAbstract::linkLost, this, [&] { attemptsAtAlarm = attempts(); });
    unit->connect();
    const QString reason = QStringLiteral("Link not established");
    QTRY_COMPARE_WITH_TIMEOUT(alarmLogRowsFor(reason), 1, WaitLimit::databaseReadMs);
    QTRY_COMPARE(popUpLinesWith(reason).size(), 1);
    QCOMPARE(attemptsAtAlarm, 1);
    QVERIFY(popUpLinesWith(reason).first()->text().startsWith(QStringLiteral("East: Link 127.0.0.1:%1").arg(port)));

    QTRY_VERIFY(attempts() >= 4);
    QCOMPARE(alarmLogRowsFor(reason), 1);
    QCOMPARE(popUpLinesWith(reason).size(), 1);

    ControllerSimulator sim({"--kind", "tws", "--push-ms", "0", "--port", QString::number(port)});
    QCOMPARE(sim.port(), int(port));
    QTRY_COMPARE_WITH_TIMEOUT(alarmLogRowsFor(QStringLiteral("Link restored")), 1, 10000);
    QCOMPARE(alarmLogRowsFor(reason), 1);
    QCOMPARE(alarmLogRowsFor(QStringLiteral("Link lost")), 0);
    QCOMPARE(popUpLinesWith(QStringLiteral("Link")).size(), 1);
}

QTEST_MAIN(TestLiveStatusDisplay)
#include "tst_livestatusdisplay.moc"
