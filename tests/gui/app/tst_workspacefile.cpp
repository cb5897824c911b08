#include "ControllerSimulator.h"
#include "DialogSteps.h"
#include "TestSupport.h"
#include "WaitLimits.h"
#include "WorkspaceFileStation.h"

#include "base/admin/Accounts.h"
#include "base/comms/Client.h"
#include "base/comms/ControlUnitAbstract.h"
#include "base/comms/ControlUnitQX.h"
#include "base/comms/DataCenter.h"
#include "base/comms/EnergizerSite.h"
#include "base/comms/TimerUnit.h"
#include "base/database/AppDatabase.h"
#include "base/files/XmlGate.h"
#include "base/model/AlarmStatus.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/MetaTypes.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/model/Utilities.h"
#include "base/settings/Configuration.h"
#include "base/vocabulary/Velkor.h"
#include "gui/app/ActionManagerDlg.h"
#include "gui/app/LiveStatusDisplay.h"
#include "gui/app/LoadProgress.h"
#include "gui/app/MainWindow.h"
#include "gui/app/StagedLinkStart.h"
#include "gui/app/Startup.h"
#include "gui/app/StationModes.h"
#include "gui/app/WorkspaceFile.h"
#include "gui/app/WorkspaceTabs.h"
#include "gui/map/GraphicsBox.h"
#include "gui/map/GraphicsCircle.h"
#include "gui/map/GraphicsHelperClass.h"
#include "gui/map/GraphicsLabel.h"
#include "gui/map/GraphicsLine.h"
#include "gui/map/GraphicsScene.h"
#include "gui/map/GraphicsTalvik.h"
#include "gui/session/CurrentUser.h"
#include "gui/siteviews/SiteTrees.h"
#include "gui/stationwindows/Prompt.h"
#include "ui_MainWindow.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QFontMetrics>
#include <QGraphicsView>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QAbstractProxyModel>
#include <QTabWidget>
#include <QTcpServer>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

#include <memory>
#include <set>
#include <unistd.h>
#include <vector>
using namespace WorkspaceFiles;

namespace {

// A text encoding that notes the threads it decodes on, and holds the first decoding
// off the window's thread until it is let go: a workspace file declared in it shows
// where the file is parsed and what the window does meanwhile. Latin-1 otherwise.
class ThreadNotingCodec : public QTextCodec
{
public:
    QByteArray name() const override { return QByteArrayLiteral("x-velkor-thread-noting"); }
    int mibEnum() const override { return -8101; }

    mutable QSemaphore letGo;
    mutable QAtomicInt onWindowsThread;
    mutable QAtomicInt elsewhere;
    mutable QAtomicInt heldInVain;

protected:
    QString convertToUnicode(const char *in, int length, ConverterState *) const override
    {
        if (QThread::currentThread() == qApp->thread()) {
            onWindowsThread.ref();
        } else if (elsewhere.fetchAndAddOrdered(1) == 0 && !letGo.tryAcquire(1, 20000)) {
            heldInVain.ref();
        }
        return QString::fromLatin1(in, length);
    }
    QByteArray convertFromUnicode(const QChar *in, int length, ConverterState *) const override
    {
        return QString(in, length).toLatin1();
    }
};

QProgressDialog *shownProgress()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QProgressDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

// Reading and writing workspace files through the whole main window.
class TestWorkspaceFile : public WorkspaceFileStation
{
    Q_OBJECT

private slots:
    void everyKindSurvivesARoundTripByteForByte();
    void namesAtTheBoundAreKeptWhole_data();
    void namesAtTheBoundAreKeptWhole();
    void referencesResolveWhereverTheirTargetStands();
    void droppedReferencesAreCounted();
    void unusedElementsArePassedByAndToldOnce();
    void savedDuringAnAlarmOpensAtRest_data();
    void savedDuringAnAlarmOpensAtRest();
    void largeFileShowsItsProgress();
    void linksComeUpOnceTheOpenIsDone();
    void linksStartForEverySiteAFewAtATime();
    void postedEventIsHandledWhileTheFileOpens();
    void fileIsParsedOffTheWindowsThreadWithProgressShown();
    void clickOnTheWindowDuringTheLoadIsRefusedNotReplayed();
    void largeTextReadsAsItsBytesSay_data();
    void largeTextReadsAsItsBytesSay();
    void documentFollowsTheFileOrder();
    void itemsOfManyPiecesKeepTheFileOrder_data();
    void itemsOfManyPiecesKeepTheFileOrder();
    void fileIsReadAsItsTextSays_data();
    void fileIsReadAsItsTextSays();
    void unreadableFileKeepsTheWorkspaces_data();
    void unreadableFileKeepsTheWorkspaces();
};

void TestWorkspaceFile::everyKindSurvivesARoundTripByteForByte()
{
    buildWindow();
    QVERIFY(writeAll(path("every.xml"), everyKindFile()));
    QVERIFY(openFile(path("every.xml")));
    QCOMPARE(tabTexts(), QStringList({"North fence", "South"}));

    // What the station writes of it, read back and written again, is the same.
    QVERIFY(m_window->workspaceFile->save(false));
    const QByteArray first = readAll(path("every.xml"));
    QVERIFY(openFile(path("every.xml")));
    QVERIFY(m_window->workspaceFile->save(false));
    const QByteArray second = readAll(path("every.xml"));
    QCOMPARE(second, first);

    QDomDocument saved;
    QVERIFY(XmlGate::parse(first, saved));
    const QList<QPair<QString, int>> expected = {{"SoundAlarm", 2}, {"Timer", 1},   {"Workplace", 2},
                                                 {"TWSensors", 1},  {"TWNC", 1},    {"TWN", 63},
                                                 {"Energizer", 63}, {"Action", 7}};
    for (const auto &tag : expected)
        QCOMPARE(count(saved, tag.first), tag.second);
    for (const char *type : {"TalvikOrn", "TWSector", "Triangle", "Button", "line", "Text", "image"})
        QVERIFY2(count(saved, "Item", type) >= 1, qPrintable(type));
    QCOMPARE(count(saved, "Item", "Text"), 2);
    QCOMPARE(saved.elementsByTagName("TWSensors").at(0).childNodes().size(), 31);
    const QDomElement site = saved.elementsByTagName("Item").at(1).toElement();
    QCOMPARE(site.attribute("itemType"), QStringLiteral("TalvikOrn"));
    QCOMPARE(site.attribute("ReverseLogic"), QStringLiteral("1"));
    QCOMPARE(site.firstChildElement("MapElement").attribute("id"), QStringLiteral("36"));
    QCOMPARE(saved.documentElement().firstChildElement().tagName(), QStringLiteral("ColorStatus"));
    QCOMPARE(saved.documentElement().lastChildElement().tagName(), QStringLiteral("Workplaces"));
    QVERIFY(!m_window->ui->actSave->isEnabled());
}

void TestWorkspaceFile::namesAtTheBoundAreKeptWhole_data()
{
    QTest::addColumn<QString>("padding");
    QTest::newRow("letters") << QStringLiteral("x");
    // One character each, though two UTF-16 units: the bound counts characters.
    QTest::newRow("emoji") << QString::fromUtf8("\xF0\x9F\x94\xA5");
}

// Every name of a file as long as the bound on names, in letters of two bytes too:
// each is read, shown and written back whole.
void TestWorkspaceFile::namesAtTheBoundAreKeptWhole()
{
    QFETCH(QString, padding);
    const QString file = QString::fromUtf8(everyKindFile());
    const QRegularExpression nameAttribute(QStringLiteral("\\b(name|name1|name2|devName|ButtonCaption)=\"([^\"]*)\""));
    QString padded;
    QSet<QString> names;
    int copied = 0;
    for (auto matches = nameAttribute.globalMatch(file); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        QString name = match.captured(2) + QStringLiteral(" \u00E9");
        name += padding.repeated(Velkor::MaxNameLength - name.size());
        names.insert(name);
        padded += file.mid(copied, match.capturedStart(2) - copied) + name;
        copied = match.capturedEnd(2);
    }
    padded += file.mid(copied);
    QVERIFY(names.size() >= 20);

    buildWindow();
    QVERIFY(writeAll(path("long.xml"), padded.toUtf8()));
    QVERIFY(openFile(path("long.xml")));
    QVERIFY(names.contains(tabTexts().value(0)));
    QVERIFY(m_window->workspaceFile->save(false));
    // The names hold no character that XML writes otherwise.
    const QString saved = QString::fromUtf8(readAll(path("long.xml")));
    for (const QString &name : qAsConst(names))
        QVERIFY2(saved.contains(QLatin1Char('"') + name + QLatin1Char('"')), qPrintable(name));
}

void TestWorkspaceFile::referencesResolveWhereverTheirTargetStands()
{
    buildWindow();
    QVERIFY(writeAll(path("every.xml"), everyKindFile()));
    QVERIFY(openFile(path("every.xml")));

    auto *unit = qobject_cast<ControlUnitQX *>(theDataCenter->unitsOfType(ControlUnitAbstract::QX5).at(0));
    QVERIFY(unit);
    const Node *sector1 = unit->site()->siteNode()->child(0)->child(0);
    // The label stands on the second workspace, the line after the site.
    QCOMPARE(uuidsBelow(sector1), QStringList({"{7b9d1f3a-5c7e-4b9d-8f1a-3c5e7b9d1fcc}",
                                               "{5f7b9d1e-3a5c-4f7b-8d9e-1a3c5f7b9daa}",
                                               "{3f0c6a52-6d0e-4a8e-9a51-0b7f0a0c1d11}"}));
    QVERIFY(sector1->child(0)->enabled);
    QVERIFY(!sector1->child(1)->enabled);

    GraphicsScene *north = m_window->workspaceTabs->sceneOf(0);
    const Node *sectorNode = nullptr;
    for (QGraphicsItem *item : north->items()) {
        if (const GraphicsHelperClass *helper = GraphicsHelperClass::of(item);
            helper && helper->name() == QLatin1String("sector1"))
            sectorNode = helper->node();
    }
    QVERIFY(sectorNode);
    // A sensor of the unit read before, a label read after, a sound alarm.
    QCOMPARE(uuidsBelow(sectorNode), QStringList({"{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c01}",
                                                  "{4e6a8c0d-2f4b-4e6a-9c8d-0f2b4e6a8c99}",
                                                  "{8a1d2b7e-5c44-4f0a-8e2d-6f3c9b1a7e22}"}));
    // Both workspaces are in the element tree, each as one row under its root.
    const Node *root = workspaceTreeModel->rootNode();
    QCOMPARE(root->childCount(), 2);
    QCOMPARE(root->child(0), north->rootNode());
    QCOMPARE(root->child(0)->data(2).toString(), QStringLiteral("{1b3d5f7a-9c1e-4b3d-8f5a-7c9e1b3d5f66}"));
    QCOMPARE(energizerStatesModel->rootNode()->childCount(), 1);
    QCOMPARE(twsStatesModel->rootNode()->childCount(), 1);
    QCOMPARE(twncStatesModel->rootNode()->childCount(), 1);
}

// A reference to nothing, a second reference to a label a sector already holds, and
// references of a site and a sector to themselves are dropped, and the operator is
// told how many; the rest of the file is read as it stands.
void TestWorkspaceFile::droppedReferencesAreCounted()
{
    QByteArray file = everyKindFile();
    file.replace(R"(<Sector id="1" name="Sector2"/>)",
                 R"(<Sector id="1" name="Sector2">
                      <Action actRefObjType="2" StateEnable="1" actRefObj="{4e6a8c0d-2f4b-4e6a-9c8d-0f2b4e6a8c99}"/>
                      <Action actRefObjType="2" StateEnable="1" actRefObj="{00000000-1111-4222-8333-444444444444}"/>
                      <Action actRefObjType="3" StateEnable="1" actRefObj="{5e7a9c1b-3d5f-4a7b-9c1d-3e5f7a9b1c55}"/>
                    </Sector>)");
    file.replace(R"(<Action actRefObjType="7" StateEnable="0" actRefObj="{8a1d2b7e-5c44-4f0a-8e2d-6f3c9b1a7e22}"/>)",
                 R"(<Action actRefObjType="7" StateEnable="0" actRefObj="{8a1d2b7e-5c44-4f0a-8e2d-6f3c9b1a7e22}"/>
                    <Action actRefObjType="16" StateEnable="1" actRefObj="{8c0e2a4b-6d8f-4c0e-9a2b-4d6f8c0e2add}"/>)");
    buildWindow();
    QVERIFY(writeAll(path("dropping.xml"), file));

    Prompt::Script script;
    QVERIFY(openFile(path("dropping.xml")));
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().kind, Prompt::Kind::Warning);
    QVERIFY2(script.shown().first().text.startsWith(QLatin1String("4 reference(s)")),
             qPrintable(script.shown().first().text));
    // The site, read first, holds the label; the sector keeps its other members.
    auto *unit = qobject_cast<ControlUnitQX *>(theDataCenter->unitsOfType(ControlUnitAbstract::QX5).at(0));
    QVERIFY(unit);
    QCOMPARE(uuidsBelow(unit->site()->siteNode()->child(0)->child(1)),
             QStringList({"{4e6a8c0d-2f4b-4e6a-9c8d-0f2b4e6a8c99}"}));
}

// A reader takes what the station keeps and no more: the rest of the file is passed
// by, counted in one message, and left out of the next save, which is what the
// same file without it gives.
void TestWorkspaceFile::unusedElementsArePassedByAndToldOnce()
{
    buildWindow();
    QVERIFY(writeAll(path("crowded.xml"), fullFile(true)));
    QVERIFY(writeAll(path("full.xml"), fullFile(false)));

    Prompt::Script script;
    QVERIFY(openFile(path("crowded.xml")));
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().kind, Prompt::Kind::Warning);
    QVERIFY2(script.shown().first().text.startsWith(QLatin1String("19 element(s) of the file were ignored")),
             qPrintable(script.shown().first().text));
    const QByteArray crowded = withoutSensorUuids(m_window->workspaceFile->buildDocument());
    QVERIFY(openFile(path("full.xml")));
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(crowded, withoutSensorUuids(m_window->workspaceFile->buildDocument()));
    QVERIFY(crowded.contains("name1=\"N1 Ch1 S1\""));
    QVERIFY(crowded.contains("name=\"Device 63\""));
}

// A save stores the colour an item was given, never the alarm it shows: saved while
// the sector's sensor or the fence line's zone is in alarm, the workspace opens at
// rest with the item's own colour, and saves it again.
void TestWorkspaceFile::savedDuringAnAlarmOpensAtRest_data()
{
    QTest::addColumn<QString>("itemType");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("given");
    QTest::newRow("sector") << "TWSector" << "backgroundColor" << "rgba(0,255,0,255)";
    QTest::newRow("fence line") << "line" << "borderColor" << "rgba(0,0,160,255)";
}

void TestWorkspaceFile::savedDuringAnAlarmOpensAtRest()
{
    QFETCH(QString, itemType);
    QFETCH(QString, attribute);
    QFETCH(QString, given);
    const bool line = itemType == QLatin1String("line");
    const auto itemShown = [this, line]() -> QGraphicsItem * {
        for (QGraphicsItem *item : m_window->workspaceTabs->sceneOf(0)->items()) {
            if (line ? dynamic_cast<GraphicsLine *>(item) != nullptr : dynamic_cast<GraphicsCircle *>(item) != nullptr)
                return item;
        }
        return nullptr;
    };
    const auto shown = [line](QGraphicsItem *item) {
        return line ? static_cast<GraphicsLine *>(item)->lineColor()
                    : static_cast<GraphicsCircle *>(item)->backgroundColor();
    };
    const auto configured = [line](QGraphicsItem *item) {
        return colorToText(line ? static_cast<GraphicsLine *>(item)->configuredColor()
                                : static_cast<GraphicsCircle *>(item)->configuredBackground());
    };
    const auto savedColour = [this, &itemType, &attribute] {
        QDomDocument saved;
        if (!XmlGate::parse(readAll(path("every.xml")), saved))
            return QString();
        const QDomNodeList items = saved.elementsByTagName(QStringLiteral("Item"));
        for (int i = 0; i < items.size(); ++i) {
            const QDomElement item = items.at(i).toElement();
            if (item.attribute(QStringLiteral("itemType")) == itemType)
                return item.attribute(attribute);
        }
        return QString();
    };
    buildWindow();
    QVERIFY(writeAll(path("every.xml"), everyKindFile()));
    QVERIFY(openFile(path("every.xml")));
    QGraphicsItem *item = itemShown();
    QVERIFY(item);
    QColor alarm;
    if (line) {
        // The zone's alarm as the live status hands it to what hangs below the zone.
        Node *zone = GraphicsHelperClass::of(item)->node()->parent();
        QCOMPARE(zone->type, int(NodeType::Sector));
        QCOMPARE(zone->address(), 1);
        QVERIFY(zone->parent()->twin);
        alarm = AlarmVisualizer::alarmColor(Velkor::FenceAlarm_1);
        zone->parent()->twin->zone1Color = alarm;
        m_window->liveStatus->visualAlarm().activateVisualAalrm(zone, int(AlarmStatus::Critical));
    } else {
        auto *sector = static_cast<GraphicsCircle *>(item);
        Node *sensor = sector->node()->child(0);
        QCOMPARE(sensor->type, int(NodeType::TWSensor));
        sensor->twin->setData(GraphicsCircle::stateColumnOf(sensor), int(Velkor::SensorState::Alarm));
        sector->showSensorState();
        alarm = AlarmVisualizer::sensorStateInfo(int(Velkor::SensorState::Alarm)).color;
    }
    QVERIFY(colorToText(alarm) != given);
    QCOMPARE(shown(item), alarm);

    QVERIFY(m_window->workspaceFile->save(false));
    QCOMPARE(savedColour(), given);

    QVERIFY(openFile(path("every.xml")));
    item = itemShown();
    QVERIFY(item);
    QCOMPARE(configured(item), given);
    QVERIFY(shown(item) != alarm);
    QVERIFY(m_window->workspaceFile->save(false));
    QCOMPARE(savedColour(), given);
}

// Past a few thousand items the window shows how far the reading has come and
// repaints meanwhile: a timer due during the read finds the progress dialog up.
void TestWorkspaceFile::largeFileShowsItsProgress()
{
    buildWindow();
    QVERIFY(writeAll(path("large.xml"), largeLabelFile()));
    Prompt::Script script;
    bool progressShown = false;
    // Due at every break of the read.
    QTimer due;
    due.setInterval(0);
    connect(&due, &QTimer::timeout, this, [&progressShown] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            progressShown = progressShown || (qobject_cast<QProgressDialog *>(widget) && widget->isVisible());
    });
    due.start();

    QVERIFY(openFile(path("large.xml")));
    due.stop();
    QVERIFY(script.shown().isEmpty());
    QVERIFY(progressShown);
    QCOMPARE(m_window->workspaceTabs->sceneOf(0)->rootNode()->childCount(), LoadProgress::LargeCount);
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<QProgressDialog *>(widget));
}

// The open is one step and the links come up right after it: none starts while
// the file is read, as the link thread would connect and greet in the middle of
// the read.
void TestWorkspaceFile::linksComeUpOnceTheOpenIsDone()
{
    QVERIFY2(ControllerSimulator::isBuilt(), "controller simulator not built");
    ControllerSimulator sim({"--kind", "qx5", "--push-ms", "0", "--energizers", "1", "--iocards", "0"});
    QVERIFY(sim.port() > 0);
    buildWindow();
    QVERIFY(writeAll(path("site.xml"),
                     QStringLiteral("<Project Version=\"2.6.9\"><Workplaces><Workplace name=\"Fence\">"
                                    "<Item itemType=\"TalvikOrn\" IP=\"127.0.0.1\" Port=\"%1\" name=\"Site\" "
                                    "uuid=\"{6a8c0e2f-4b6d-4a8c-9e0f-2b4d6a8c0e11}\" x=\"0\" y=\"0\" width=\"180\" "
                                    "height=\"90\"/></Workplace></Workplaces></Project>")
                         .arg(sim.port())
                         .toUtf8()));

    QVERIFY(openFile(path("site.xml")));
    const std::vector<ControlUnitAbstract *> units = theDataCenter->unitsOfType(ControlUnitAbstract::QX5);
    QCOMPARE(int(units.size()), 1);
    Client *client = units.front()->client();
    QCOMPARE(client->status(), Client::NotConnected);

    QVERIFY(!sim.waitFor(QStringLiteral("hello ok")).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(client->isLinkUp(), WaitLimit::linkConnectMs);
}

// Many links start a batch per turn of the event loop, after the open, and every
// one of them starts.
void TestWorkspaceFile::linksStartForEverySiteAFewAtATime()
{
    // A port nothing listens on: each link that starts is refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    buildWindow();
    constexpr int sites = 2 * StagedLinkStart::LinksPerTurn + 3;
    QString items;
    for (int site = 0; site < sites; ++site)
        items += QStringLiteral("<Item itemType=\"TalvikOrn\" IP=\"127.0.0.1\" Port=\"%1\" name=\"Site%2\" "
                                "uuid=\"%3\" x=\"%4\" y=\"0\" width=\"180\" height=\"90\"/>")
                     .arg(port)
                     .arg(site)
                     .arg(QUuid::createUuid().toString())
                     .arg(site * 200);
    QVERIFY(writeAll(path("sites.xml"), QStringLiteral("<Project Version=\"2.6.9\"><Workplaces><Workplace "
                                                       "name=\"Fence\">%1</Workplace></Workplaces></Project>")
                                            .arg(items)
                                            .toUtf8()));

    QVERIFY(openFile(path("sites.xml")));
    const std::vector<ControlUnitAbstract *> units = theDataCenter->unitsOfType(ControlUnitAbstract::QX5);
    QCOMPARE(int(units.size()), sites);
    // A refused link falls back to "not connected" until its next attempt: what
    // counts is that each one reported a start, whenever the test looks.
    std::set<const Client *> started;
    QObject listening; // ends the connections below before `started` goes
    for (ControlUnitAbstract *unit : units) {
        const Client *client = unit->client();
        QCOMPARE(client->status(), Client::NotConnected);
        connect(client, &Client::commStatus, &listening, [&started, client](Client::ClientStatus status) {
            if (status != Client::NotConnected)
                started.insert(client);
        });
    }
    QTRY_COMPARE(int(started.size()), sites);
}

// An event posted to the window (a site's alarm) is handled while a large file is
// read, not once the whole of it is.
void TestWorkspaceFile::postedEventIsHandledWhileTheFileOpens()
{
    buildWindow();
    QVERIFY(writeAll(path("large.xml"), largeLabelFile()));
    Prompt::Script script;
    bool opening = false;
    bool handledWhileOpening = false;
    QMetaObject::invokeMethod(
        m_window.get(), [&] { handledWhileOpening = opening; }, Qt::QueuedConnection);
    opening = true;
    QVERIFY(openFile(path("large.xml")));
    opening = false;
    QVERIFY(handledWhileOpening);
    QCOMPARE(m_window->workspaceTabs->sceneOf(0)->rootNode()->childCount(), LoadProgress::LargeCount);
}

// The file is read, checked and parsed on a thread of its own: while it is, the
// window's thread turns its event loop and shows that it waits, and it places what
// was parsed once it is done.
void TestWorkspaceFile::fileIsParsedOffTheWindowsThreadWithProgressShown()
{
    // Qt owns every codec once made, and keeps it to the end.
    static auto *codec = new ThreadNotingCodec;
    buildWindow();
    QVERIFY(writeAll(path("noted.xml"), "<?xml version=\"1.0\" encoding=\"x-velkor-thread-noting\"?>"
                                            + projectWithTabs({"North", "South"})));
    QTimer watching;
    watching.setInterval(5);
    bool progressWhileParsing = false;
    connect(&watching, &QTimer::timeout, this, [&] {
        if (!progressWhileParsing && codec->elsewhere.loadAcquire() > 0 && shownProgress()) {
            progressWhileParsing = true;
            codec->letGo.release();
        }
    });
    watching.start();
    QVERIFY(openFile(path("noted.xml")));
    watching.stop();
    QVERIFY(progressWhileParsing);
    QCOMPARE(codec->heldInVain.loadAcquire(), 0);
    QVERIFY(codec->elsewhere.loadAcquire() > 0);
    QCOMPARE(codec->onWindowsThread.loadAcquire(), 0);
    QCOMPARE(tabTexts(), QStringList({"North", "South"}));
    QVERIFY(!shownProgress());
}

// A click on the window while the file is read is refused where it arrives, with the
// progress shown at once, and never handed to the window later; a click on another
// window is handled meanwhile, and the window takes clicks again once it is done.
void TestWorkspaceFile::clickOnTheWindowDuringTheLoadIsRefusedNotReplayed()
{
    buildWindow();
    QVERIFY(writeAll(path("large.xml"), largeLabelFile()));
    QGraphicsView *view = WorkspaceTabs::viewIn(m_window->ui->tabWidget, 0);
    QVERIFY(view);
    int reachedTheMap = 0;
    struct PressCounter : QObject
    {
        explicit PressCounter(int &count)
            : count(count)
        {
        }
        bool eventFilter(QObject *, QEvent *event) override
        {
            count += event->type() == QEvent::MouseButtonPress ? 1 : 0;
            return false;
        }
        int &count;
    } pressCounter(reachedTheMap);
    view->viewport()->installEventFilter(&pressCounter);
    QPushButton elsewhere(QStringLiteral("Another window"));
    elsewhere.show();
    int elsewhereClicked = 0;
    connect(&elsewhere, &QPushButton::clicked, this, [&elsewhereClicked] { ++elsewhereClicked; });

    bool opening = false;
    int clicks = 0;
    int refusedWithProgress = 0;
    QTimer clicking;
    clicking.setInterval(0);
    connect(&clicking, &QTimer::timeout, this, [&] {
        // A few clicks, each in a turn of the event loop during the load.
        if (!opening || clicks == 5)
            return;
        ++clicks;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        refusedWithProgress += shownProgress() ? 1 : 0;
        QTest::mouseClick(&elsewhere, Qt::LeftButton);
    });
    clicking.start();
    Prompt::Script script;
    opening = true;
    QVERIFY(openFile(path("large.xml")));
    opening = false;
    clicking.stop();
    QVERIFY(clicks > 0);
    QCOMPARE(refusedWithProgress, clicks);
    QCOMPARE(elsewhereClicked, clicks);
    QCoreApplication::processEvents();
    QCOMPARE(reachedTheMap, 0);
    QCOMPARE(m_window->workspaceTabs->sceneOf(0)->rootNode()->childCount(), LoadProgress::LargeCount);

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(reachedTheMap, 1);
}

// A file of megabytes is decoded and read a piece at a time: characters of every
// width cut at a piece's end, in each encoding, read as a whole read would.
void TestWorkspaceFile::largeTextReadsAsItsBytesSay_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("piece");
    QTest::newRow("UTF-8") << QStringLiteral("UTF-8") << QStringLiteral("\u00fc\u20ac\U0001F98Aa");
    QTest::newRow("UTF-16") << QStringLiteral("UTF-16") << QStringLiteral("\u00fc\u20ac\U0001F98Aa");
    QTest::newRow("ISO-8859-1") << QStringLiteral("ISO-8859-1") << QStringLiteral("\u00fc\u00e9ab");
}

void TestWorkspaceFile::largeTextReadsAsItsBytesSay()
{
    QFETCH(QString, encoding);
    QFETCH(QString, piece);
    buildWindow();
    // Each label stands behind a long comment of the same characters, so that the
    // places of the labels are found past pieces of the text cut anywhere.
    constexpr int labels = 12;
    QString items;
    for (int label = 0; label < labels; ++label)
        items += QStringLiteral("<!-- %1 --><Item itemType=\"Text\" name=\"L%2\" x=\"%3\" y=\"0\" width=\"20\" "
                                "height=\"10\" caption=\"%4%2\"/>")
                     .arg(piece.repeated(30000 + label), QString::number(label), QString::number(label * 30), piece);
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n<Project Version=\"2.6.9\">"
                                        "<Workplaces><Workplace name=\"Gro\u00df\">%2</Workplace></Workplaces>"
                                        "</Project>\n")
                             .arg(encoding, items);
    const QByteArray bytes = QTextCodec::codecForName(encoding.toLatin1())->fromUnicode(text);
    QVERIFY(bytes.size() > 1024 * 1024);
    QVERIFY(writeAll(path("large.xml"), bytes));
    Prompt::Script script;
    QVERIFY(openFile(path("large.xml")));
    QVERIFY(script.shown().isEmpty());

    QCOMPARE(tabTexts(), QStringList({QStringLiteral("Gro\u00df")}));
    const QDomNodeList read = m_window->workspaceFile->buildDocument().elementsByTagName(QStringLiteral("Item"));
    QCOMPARE(read.size(), labels);
    QSet<QString> captions;
    for (int item = 0; item < read.size(); ++item)
        captions << read.at(item).toElement().attribute(QStringLiteral("caption"));
    for (int label = 0; label < labels; ++label)
        QVERIFY2(captions.contains(piece + QString::number(label)), qPrintable(QString::number(label)));
}

// Units first, then the items topmost first; items of equal height keep their order.
void TestWorkspaceFile::documentFollowsTheFileOrder()
{
    buildWindow();
    QVERIFY(writeAll(path("every.xml"), everyKindFile()));
    QVERIFY(openFile(path("every.xml")));
    const QDomDocument document = m_window->workspaceFile->buildDocument();
    QStringList order;
    const QDomElement north = document.documentElement().firstChildElement("Workplaces").firstChildElement();
    for (QDomElement child = north.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        order << (child.tagName() == QLatin1String("Item") ? child.attribute("name") : child.tagName());
    QCOMPARE(order, QStringList({"TWSensors", "TWNC", "fence1", "North site", "sector1", "triangle1", "button1",
                                 "label1", "backgroundImage"}));
}

// The items of a workspace are made ready off the window's thread a piece at a time,
// bounded by their count and by their text: every item comes, once and in its place,
// across every boundary, be it reached by count, by a long caption, or not at all.
void TestWorkspaceFile::itemsOfManyPiecesKeepTheFileOrder_data()
{
    QTest::addColumn<int>("labels");
    QTest::addColumn<int>("longEvery");
    QTest::newRow("one label") << 1 << 0;
    QTest::newRow("many short labels") << 1000 << 0;
    QTest::newRow("long captions among them") << 300 << 7;
    QTest::newRow("every caption long") << 40 << 1;
}

void TestWorkspaceFile::itemsOfManyPiecesKeepTheFileOrder()
{
    QFETCH(int, labels);
    QFETCH(int, longEvery);
    buildWindow();
    // One height for all: they stack as the file lists them, topmost first.
    QStringList names;
    QString items;
    for (int label = 0; label < labels; ++label) {
        const QString name = QStringLiteral("L%1").arg(label);
        const bool isLong = longEvery > 0 && label % longEvery == 0;
        names << name;
        items += QStringLiteral("<Item itemType=\"Text\" name=\"%1\" x=\"%2\" y=\"0\" zvalue=\"5\" width=\"20\" "
                                "height=\"10\" caption=\"%3\"/>")
                     .arg(name, QString::number(label % 50 * 30), isLong ? QString(30000, QLatin1Char('c')) : name);
    }
    QVERIFY(writeAll(path("pieces.xml"), QStringLiteral("<Project Version=\"2.6.9\"><Workplaces><Workplace "
                                                         "name=\"Area\">%1</Workplace></Workplaces></Project>")
                                             .arg(items)
                                             .toUtf8()));
    Prompt::Script script;
    QVERIFY(openFile(path("pieces.xml")));
    QVERIFY(script.shown().isEmpty());

    QStringList order;
    const QDomDocument document = m_window->workspaceFile->buildDocument();
    const QDomNodeList read = document.elementsByTagName(QStringLiteral("Item"));
    for (int item = 0; item < read.size(); ++item)
        order << read.at(item).toElement().attribute(QStringLiteral("name"));
    QCOMPARE(order, names);
}

// Each element is read from the file's text on its own: whatever the encoding, and
// wherever the frame's elements stand, it reads as the whole document would. What
// no reader takes (an unknown element with what it holds, a second list of
// workspaces) is passed by and told once.
void TestWorkspaceFile::fileIsReadAsItsTextSays_data()
{
    QTest::addColumn<QByteArray>("content");
    const QString text = QStringLiteral(
        "%1<!-- <Workplaces><Workplace name=\"in a comment\"/></Workplaces> -->\n"
        "<Project Company=\"Velkor Ltd\" Product=\"Palisor\" Version=\"2.6.9\">\n"
        "  <ColorStatus alarmCaption=\"Zaun > S\u00fcd!\"/>\n"
        "  <Workplaces>\n"
        "    <Workplace name=\"S\u00fcd &amp; Nord\" uuid=\"{1b3d5f7a-9c1e-4b3d-8f5a-7c9e1b3d5f66}\">\n"
        "      <Unknown><Item itemType=\"Text\" name=\"nested\"/></Unknown>\n"
        "      <Item itemType=\"Text\" name=\"label1\" uuid=\"{7b9d1f3a-5c7e-4b9d-8f1a-3c5e7b9d1fcc}\" x=\"1\" "
        "y=\"2\" width=\"100\" height=\"30\" caption=\"Tor \u00fc &lt;1&gt; /&gt;\"><![CDATA[</Item>]]></Item>\n"
        "    </Workplace>\n"
        "  </Workplaces>\n"
        "  <Timer uuid=\"{d3c5f7a9-2b4d-4f6b-8c8e-1a3f5d7b9c44}\" name=\"Nacht \u00e9\" active=\"0\" cmd=\"Empty\" "
        "from=\"22:00\" to=\"06:00\"/>\n"
        "  <Workplaces><Workplace name=\"second list\"/></Workplaces>\n"
        "</Project>\n");
    QTest::newRow("UTF-8") << text.arg(QString()).toUtf8();
    QTest::newRow("UTF-8 with byte-order mark")
        << "\xEF\xBB\xBF" + text.arg(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")).toUtf8();
    QTest::newRow("ISO-8859-1 declared")
        << text.arg(QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n")).toLatin1();
    QTest::newRow("UTF-16 with byte-order mark")
        << QTextCodec::codecForName("UTF-16")->fromUnicode(
               text.arg(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n")));
}

void TestWorkspaceFile::fileIsReadAsItsTextSays()
{
    QFETCH(QByteArray, content);
    buildWindow();
    QVERIFY(writeAll(path("text.xml"), content));
    Prompt::Script script;
    QVERIFY(openFile(path("text.xml")));
    QCOMPARE(script.shown().size(), 1);
    QVERIFY2(script.shown().first().text.startsWith(QLatin1String("4 element(s) of the file were ignored")),
             qPrintable(script.shown().first().text));

    QCOMPARE(tabTexts(), QStringList({QStringLiteral("S\u00fcd & Nord")}));
    QCOMPARE(WorkspaceTabs::sceneIn(m_window->ui->tabWidget, 0)->alarmCaption(), QStringLiteral("Zaun > S\u00fcd!"));
    const QDomDocument document = m_window->workspaceFile->buildDocument();
    const QDomNodeList items = document.elementsByTagName(QStringLiteral("Item"));
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.at(0).toElement().attribute(QStringLiteral("caption")), QStringLiteral("Tor \u00fc <1> />"));
    const QDomNodeList timers = document.elementsByTagName(QStringLiteral("Timer"));
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers.at(0).toElement().attribute(QStringLiteral("name")), QStringLiteral("Nacht \u00e9"));
    QCOMPARE(timers.at(0).toElement().attribute(QStringLiteral("from")), QStringLiteral("22:00"));
}

void TestWorkspaceFile::unreadableFileKeepsTheWorkspaces_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("reason");
    const QByteArray whole = everyKindFile();
    QTest::newRow("missing") << QByteArray() << false << "does not exist";
    QTest::newRow("not XML") << QByteArray("Project, but no XML\n") << true << "not well-formed";
    QTest::newRow("truncated") << whole.left(whole.size() / 2) << true << "not well-formed";
    QTest::newRow("no workspace file") << QByteArray("<Report version=\"1\"/>") << true << "not \"Project\"";
    QTest::newRow("document type") << QByteArray("<!DOCTYPE Project [<!ENTITY a \"x\">]><Project>&a;</Project>")
                                   << true << "document type declaration";
    // Past the bounds on what a file may hold: each element would become objects far
    // heavier than its bytes.
    const auto inOneWorkspace = [](const QByteArray &element, int count) {
        return "<Project><Workplaces><Workplace name=\"Big\">" + element.repeated(count)
               + "</Workplace></Workplaces></Project>";
    };
    QTest::newRow("too many map items") << inOneWorkspace("<Item itemType=\"Text\"/>", WorkspaceFile::MaxItems + 1)
                                        << true << QStringLiteral("more than 50000 \"Item\" elements");
    QTest::newRow("too many sites") << inOneWorkspace("<Item itemType=\"TalvikOrn\"/>", WorkspaceFile::MaxUnits + 1)
                                    << true << QStringLiteral("more than 1000 sites");
    QTest::newRow("too many node controllers")
        << inOneWorkspace("<TWNC/>", WorkspaceFile::MaxNodeControllers + 1) << true
        << QStringLiteral("more than 50 \"TWNC\" elements");
    QTest::newRow("too many elements") << inOneWorkspace("<a/>", WorkspaceFile::MaxElements) << true
                                       << QStringLiteral("more than %1 elements").arg(WorkspaceFile::MaxElements);
    // A text longer than the station's editors take, counted in characters.
    QTest::newRow("overlong caption of emoji")
        << inOneWorkspace("<Item itemType=\"Text\" caption=\"" + QByteArray("\xF0\x9F\x94\xA5").repeated(WorkspaceFile::MaxTextLength + 1)
                              + "\"/>",
                          1)
        << true << QStringLiteral("holds a \"caption\" attribute of \"Item\" longer than 32767 characters");
    QTest::newRow("overlong label caption")
        << inOneWorkspace("<Item itemType=\"Text\" caption=\"" + QByteArray(WorkspaceFile::MaxTextLength + 1, 'N')
                              + "\"/>",
                          1)
        << true << QStringLiteral("holds a \"caption\" attribute of \"Item\" longer than 32767 characters");
    // A name longer than the station shows and prints, wherever the file holds one.
    const QByteArray overlong = QByteArray(Velkor::MaxNameLength + 1, 'N');
    const auto overlongName = [](const char *attribute, const char *element) {
        return QStringLiteral("holds a \"%1\" attribute of \"%2\" longer than %3 characters")
            .arg(QLatin1String(attribute), QLatin1String(element))
            .arg(Velkor::MaxNameLength);
    };
    QTest::newRow("overlong site name") << inOneWorkspace("<Item itemType=\"TalvikOrn\" name=\"" + overlong + "\"/>", 1)
                                        << true << overlongName("name", "Item");
    QTest::newRow("overlong energizer name")
        << inOneWorkspace("<Item itemType=\"TalvikOrn\"><Energizer id=\"1\" name=\"" + overlong + "\"/></Item>", 1)
        << true << overlongName("name", "Energizer");
    QTest::newRow("overlong workspace name")
        << "<Project><Workplaces><Workplace name=\"" + overlong + "\"/></Workplaces></Project>" << true
        << overlongName("name", "Workplace");
    QTest::newRow("overlong node-controller sensor name")
        << inOneWorkspace("<TWNC><TWN id=\"1\"><Sensor name1=\"S\" name2=\"" + overlong + "\"/></TWN></TWNC>", 1)
        << true << overlongName("name2", "Sensor");
    QTest::newRow("overlong button caption")
        << inOneWorkspace("<Item itemType=\"Button\" ButtonCaption=\"" + overlong + "\"/>", 1) << true
        << overlongName("ButtonCaption", "Item");
    QTest::newRow("overlong timer's device name")
        << "<Project><Timer name=\"t\" devName=\"" + overlong + "\"/></Project>" << true
        << overlongName("devName", "Timer");
    QTest::newRow("overlong sound alarm name")
        << "<Project><SoundAlarm name=\"" + overlong + "\"/></Project>" << true << overlongName("name", "SoundAlarm");
    QTest::newRow("too many timers")
        << "<Project>" + QByteArray("<Timer name=\"t\"/>").repeated(WorkspaceFile::MaxTimers + 1) + "</Project>"
        << true << QStringLiteral("more than 2000 \"Timer\" elements");
    QTest::newRow("too many workspaces")
        << "<Project><Workplaces>" + QByteArray("<Workplace/>").repeated(WorkspaceFile::MaxWorkspaces + 1)
               + "</Workplaces></Project>"
        << true << QStringLiteral("more than 100 \"Workplace\" elements");
}

void TestWorkspaceFile::unreadableFileKeepsTheWorkspaces()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QFETCH(QString, reason);
    buildWindow();
    QVERIFY(writeAll(path("every.xml"), everyKindFile()));
    QVERIFY(openFile(path("every.xml")));
    m_window->ui->actSave->setEnabled(true);
    // Whole: the devices go on reporting in the breaks a large file's check takes, and
    // what they paint is not what a save writes.
    const QByteArray before = m_window->workspaceFile->buildDocument().toByteArray(2);
    const QString title = m_window->windowTitle();
    if (exists)
        QVERIFY(writeAll(path("bad.xml"), content));

    Prompt::Script script;
    script.answer(QMessageBox::No);
    QVERIFY(!openFile(path("bad.xml")));
    QCOMPARE(script.shown().size(), 2);
    QCOMPARE(script.shown().at(1).kind, Prompt::Kind::Warning);
    QVERIFY(script.shown().at(1).text.contains(path("bad.xml")));
    QVERIFY2(script.shown().at(1).text.contains(reason), qPrintable(script.shown().at(1).text));

    QCOMPARE(m_window->workspaceFile->buildDocument().toByteArray(2), before);
    QCOMPARE(tabTexts(), QStringList({"North fence", "South"}));
    QCOMPARE(unitsOfType(ControlUnitAbstract::QX5), 1);
    QCOMPARE(m_window->workspaceFile->currentFileName(), path("every.xml"));
    QCOMPARE(m_window->windowTitle(), title);
    QVERIFY(m_window->ui->actSave->isEnabled());
    QCOMPARE(theConfiguration->recentFileList.value(0), path("every.xml"));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestWorkspaceFile test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_workspacefile.moc"
