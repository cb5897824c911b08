#include "ControllerSimulator.h"
#include "DialogSteps.h"
#include "TestSupport.h"

#include "base/admin/Accounts.h"
#include "base/admin/AppDatabase.h"
#include "base/comms/Client.h"
#include "base/comms/ControlUnitAbstract.h"
#include "base/comms/ControlUnitQX.h"
#include "base/comms/DataCenter.h"
#include "base/comms/EnergizerSite.h"
#include "base/comms/TimerUnit.h"
#include "base/model/AlarmStatus.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/MetaTypes.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/model/Utilities.h"
#include "base/services/Configuration.h"
#include "base/services/XmlGate.h"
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
#include "gui/common/CurrentUser.h"
#include "gui/common/Prompt.h"
#include "gui/common/SiteTrees.h"
#include "gui/map/GraphicsBox.h"
#include "gui/map/GraphicsCircle.h"
#include "gui/map/GraphicsHelperClass.h"
#include "gui/map/GraphicsLabel.h"
#include "gui/map/GraphicsLine.h"
#include "gui/map/GraphicsScene.h"
#include "gui/map/GraphicsTalvik.h"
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

namespace {

const char *const SaveChildVariable = "VELKOR_WORKSPACE_SAVE_CHILD";

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString pictureText()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}

// One workspace of as many labels as make a large file: its open takes breaks for
// the event loop and shows its progress.
QByteArray largeLabelFile()
{
    QByteArray labels;
    for (int i = 0; i < LoadProgress::LargeCount; ++i)
        labels += QStringLiteral("<Item itemType=\"Text\" name=\"l%1\" x=\"%2\" y=\"0\" width=\"20\" height=\"10\"/>")
                      .arg(i)
                      .arg(i * 30)
                      .toUtf8();
    return "<Project Version=\"2.6.9\"><Workplaces><Workplace name=\"Large\">" + labels
           + "</Workplace></Workplaces></Project>";
}

// Every kind of element a workspace file holds, on two workspaces. The site on the
// first refers to a label of the second and to a line read before it, the sector to
// a label read after it. Fence lines lie one level above the rest.
QByteArray everyKindFile()
{
    return QString::fromUtf8(R"xml(<Project Company="Velkor Ltd" Product="Palisor" Version="2.6.9">
  <ColorStatus alarmCaption="ALARM!"/>
  <SoundAlarm name="Energizer sound" okSound="" warningSound="w.wav" criticalSound="c.wav" guid="{3f0c6a52-6d0e-4a8e-9a51-0b7f0a0c1d11}"/>
  <SoundAlarm name="Gate sound" okSound="" warningSound="" criticalSound="g.wav" guid="{8a1d2b7e-5c44-4f0a-8e2d-6f3c9b1a7e22}"/>
  <Timer uuid="{d3c5f7a9-2b4d-4f6b-8c8e-1a3f5d7b9c44}" name="Relay 1 nights" active="1" siteUuid="{5e7a9c1b-3d5f-4a7b-9c1d-3e5f7a9b1c55}" devName="IOCard35" eqType="0x00" devNo="35" cmd="ActivateRelay1" from="22:00" to="06:00" dayMon="1" dayTue="1" dayWed="1" dayThu="1" dayFri="1" daySat="0" daySun="0"/>
  <Workplaces>
    <Workplace name="North fence" uuid="{1b3d5f7a-9c1e-4b3d-8f5a-7c9e1b3d5f66}">
      <TWSensors IP="127.0.0.1" Port="6179" AlarmSensorMode="0" name="TWS" enabled="1" uuid="{2c4e6a8b-0d2f-4c4e-9a6b-8d0f2c4e6a77}">
        <Sensor name="Sensor1" uuid="{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c01}" enabled="1"/>
        <Sensor name="Sensor2" uuid="{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c02}" enabled="0"/>
      </TWSensors>
      <TWNC IP="127.0.0.1" name="TWNC" Port="6180" AlarmSensorMode="1" enabled="1" uuid="{3d5f7b9c-1e3a-4d5f-8b7c-9e1a3d5f7b88}">
        <TWN name="TWNode 1" enabled="1" id="1">
          <Sensor name1="N1 Ch1 S1" name2="N1 Ch2 S1" uuid1="{0b1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c01}" uuid2="{0c1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c01}" enabled="1"/>
        </TWN>
      </TWNC>
      <Item name="fence1" uuid="{5f7b9d1e-3a5c-4f7b-8d9e-1a3c5f7b9daa}" zvalue="2" x="0" y="0" itemType="line" borderColor="rgba(0,0,160,255)" borderWidth="2">
        <Point x="10" y="10"/>
        <Point x="400" y="10"/>
      </Item>
      <Item itemType="TalvikOrn" IP="127.0.0.1" Port="6201" AlarmSensorMode="0" ReverseLogic="1" logo="Talvik" name="North site" uuid="{5e7a9c1b-3d5f-4a7b-9c1d-3e5f7a9b1c55}" zvalue="1" x="300" y="200" width="180" height="90">
        <MapElement id="36" latchingCode="0"><Relay codedValue="1024"/><Relay codedValue="0"/><Relay codedValue="0"/><Relay codedValue="0"/><Relay codedValue="0"/><Relay codedValue="0"/><Relay codedValue="0"/><Relay codedValue="0"/></MapElement>
        <Energizer id="1" name="Gate energizer" enable="1" DetectType="1">
          <Sector id="0" name="Sector1">
            <Action actRefObjType="2" StateEnable="1" actRefObj="{7b9d1f3a-5c7e-4b9d-8f1a-3c5e7b9d1fcc}"/>
            <Action actRefObjType="3" StateEnable="0" actRefObj="{5f7b9d1e-3a5c-4f7b-8d9e-1a3c5f7b9daa}"/>
            <Action actRefObjType="7" StateEnable="1" actRefObj="{3f0c6a52-6d0e-4a8e-9a51-0b7f0a0c1d11}"/>
          </Sector>
          <Sector id="1" name="Sector2"/>
          <Sector id="2" name="Gate"/>
          <MapElement id="35" latchingCode="4096"><Relay codedValue="1"/><Relay codedValue="0"/><Relay codedValue="0"/><Relay codedValue="0"/><Relay codedValue="0"/><Relay codedValue="0"/><Relay codedValue="0"/><Relay codedValue="0"/></MapElement>
        </Energizer>
        <Energizer id="2" name="Energ2" enable="0"/>
      </Item>
      <Item name="sector1" uuid="{8c0e2a4b-6d8f-4c0e-9a2b-4d6f8c0e2add}" zvalue="1" x="40" y="40" itemType="TWSector" width="40" height="40" backgroundColor="rgba(0,255,0,255)" borderColor="rgba(0,0,0,255)">
        <Action actRefObjType="16" StateEnable="1" actRefObj="{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c01}"/>
        <Action actRefObjType="2" StateEnable="1" actRefObj="{4e6a8c0d-2f4b-4e6a-9c8d-0f2b4e6a8c99}"/>
        <Action actRefObjType="7" StateEnable="0" actRefObj="{8a1d2b7e-5c44-4f0a-8e2d-6f3c9b1a7e22}"/>
      </Item>
      <Item name="triangle1" uuid="{9d1f3b5c-7e9a-4d1f-8b3c-5e7a9d1f3bee}" zvalue="1" x="600" y="300" itemType="Triangle" width="40" height="40" backgroundColor="rgba(255,0,0,255)" borderColor="rgba(0,0,0,255)"/>
      <Item name="button1" uuid="{6a8c0e2f-4b6d-4a8c-9e0f-2b4d6a8c0ebb}" zvalue="1" x="500" y="60" itemType="Button" width="120" height="50" backgroundColor="rgba(240,240,240,255)" borderColor="rgba(0,0,0,255)" fontItalic="0" fontBold="0" fontUnderline="0" fontSize="9" ButtonCaption="Zone 1" ButtonCheckable="1">
        <Action command="ActivateEnergZone1" siteUuid="{5e7a9c1b-3d5f-4a7b-9c1d-3e5f7a9b1c55}" objectID="1" eqType="0x00"/>
      </Item>
      <Item name="label1" uuid="{4e6a8c0d-2f4b-4e6a-9c8d-0f2b4e6a8c99}" zvalue="1" x="120" y="40" itemType="Text" alignment="132" borderVisible="1" width="120" height="30" caption="Gate A" fontItalic="0" fontBold="1" fontUnderline="0" fontSize="10" fontColor="rgba(0,0,0,255)" backgroundColor="rgba(255,255,255,255)" borderColor="rgba(0,0,0,255)"/>
      <Item name="backgroundImage" uuid="{aa1f3b5c-7e9a-4d1f-8b3c-5e7a9d1f3b01}" zvalue="0" x="-23" y="-23" itemType="image" width="4" height="4" imgFormat="PNG" picture="%1"/>
    </Workplace>
    <Workplace name="South" uuid="{2b3d5f7a-9c1e-4b3d-8f5a-7c9e1b3d5f67}">
      <Item name="labelSouth" uuid="{7b9d1f3a-5c7e-4b9d-8f1a-3c5e7b9d1fcc}" zvalue="1" x="10" y="10" itemType="Text" width="100" height="30" caption="South gate"/>
    </Workplace>
  </Workplaces>
</Project>
)xml")
        .arg(pictureText())
        .toUtf8();
}

QByteArray projectWithTabs(const QStringList &names, const QString &version = QStringLiteral("2.6.9"))
{
    QString workplaces;
    for (const QString &name : names)
        workplaces += QStringLiteral("<Workplace name=\"%1\"/>").arg(name);
    return QStringLiteral("<Project Company=\"Velkor Ltd\" Product=\"Palisor\" Version=\"%1\"><ColorStatus "
                          "alarmCaption=\"\"/><Workplaces>%2</Workplaces></Project>")
        .arg(version, workplaces)
        .toUtf8();
}

QStringList uuidsBelow(const Node *node)
{
    QStringList uuids;
    for (const Node *child : node->children)
        uuids << child->data(2).toString();
    return uuids;
}

int count(const QDomDocument &document, const QString &tag, const QString &itemType = QString())
{
    int found = 0;
    const QDomNodeList elements = document.elementsByTagName(tag);
    for (int i = 0; i < elements.size(); ++i) {
        if (itemType.isEmpty() || elements.at(i).toElement().attribute(QStringLiteral("itemType")) == itemType)
            ++found;
    }
    return found;
}

// The document with the uuids of sensors taken out: a unit makes fresh ones for
// the sensors its file does not name, at every open.
QByteArray withoutSensorUuids(QDomDocument document)
{
    const QDomNodeList sensors = document.elementsByTagName(QStringLiteral("Sensor"));
    for (int i = 0; i < sensors.size(); ++i) {
        QDomElement sensor = sensors.at(i).toElement();
        for (const char *name : {"uuid", "uuid1", "uuid2"})
            sensor.removeAttribute(QLatin1String(name));
    }
    return document.toByteArray(1);
}

// Every kind of element with all the sensors a taut-wire unit has and all the
// devices a site has; `crowded` adds what no reader takes (19 elements): a frame
// element with its child, sensors past the unit's 31 with their children, nodes
// whose id names none and a repeated node with its sensor, a device past the
// site's 63, a repeated sector with its action (which would be a second reference
// to its label), an item of no kind with its child, a button's second action.
QByteArray fullFile(bool crowded)
{
    QByteArray file = everyKindFile();
    QByteArray sensors;
    for (int sensor = 3; sensor <= 31 + (crowded ? 3 : 0); ++sensor)
        sensors += QStringLiteral("<Sensor name=\"Sensor%1\" enabled=\"1\">%2</Sensor>")
                       .arg(sensor)
                       .arg(sensor > 31 ? QStringLiteral("<Wire/>") : QString())
                       .toUtf8();
    file.replace("</TWSensors>", sensors + "</TWSensors>");
    QByteArray devices;
    for (int device = 3; device <= 63 + (crowded ? 1 : 0); ++device)
        devices += QStringLiteral("<Energizer id=\"%1\" name=\"Device %1\" enable=\"0\"/>").arg(device).toUtf8();
    file.replace(R"(<Energizer id="2" name="Energ2" enable="0"/>)",
                 R"(<Energizer id="2" name="Energ2" enable="0"/>)" + devices);
    if (!crowded)
        return file;
    file.replace(R"(<ColorStatus alarmCaption="ALARM!"/>)",
                 R"(<ColorStatus alarmCaption="ALARM!"/><Junk><More/></Junk>)");
    file.replace(R"(<TWN name="TWNode 1" enabled="1" id="1">)",
                 R"(<TWN name="zero" id="0"/><TWN name="far" id="64"/><TWN name="word" id="x"/>)"
                 R"(<TWN name="TWNode 1" enabled="1" id="1">)");
    file.replace("</TWN>", R"(</TWN><TWN name="again" enabled="0" id="1"><Sensor name1="x" name2="y"/></TWN>)");
    file.replace(R"(<Sector id="2" name="Gate"/>)",
                 R"(<Sector id="2" name="Gate"/><Sector id="0" name="Other"><Action actRefObjType="2" )"
                 R"(StateEnable="1" actRefObj="{7b9d1f3a-5c7e-4b9d-8f1a-3c5e7b9d1fcc}"/></Sector>)");
    file.insert(file.indexOf("</Workplace>"), R"(<Item itemType="Hologram" name="ghost"><Part/></Item>)");
    file.replace(R"(objectID="1" eqType="0x00"/>)",
                 R"(objectID="1" eqType="0x00"/><Action command="ClrAlms" objectID="2" eqType="0x00"/>)");
    return file;
}

// Child mode: saves a large workspace document over the target again and again
// until it is killed.
int runSaveChild(const QString &target)
{
    QDomDocument document;
    QDomElement project = document.createElement(QStringLiteral("Project"));
    document.appendChild(project);
    QDomElement workplace = document.createElement(QStringLiteral("Workplace"));
    project.appendChild(document.createElement(QStringLiteral("Workplaces"))).appendChild(workplace);
    for (int i = 0; i < 40000; ++i) {
        QDomElement item = document.createElement(QStringLiteral("Item"));
        item.setAttribute(QStringLiteral("itemType"), QStringLiteral("Text"));
        item.setAttribute(QStringLiteral("name"), QStringLiteral("label%1").arg(i));
        item.setAttribute(QStringLiteral("caption"), QString(60, QLatin1Char('x')));
        workplace.appendChild(item);
    }
    QTextStream(stdout) << "saving" << Qt::endl;
    for (;;)
        WorkspaceFile::writeDocument(document, target);
}

// The element below `root` with that caption, depth first; null without one.
Node *findElement(Node *root, const QString &caption)
{
    if (root->data(0).toString() == caption)
        return root;
    for (Node *child : qAsConst(root->children)) {
        if (Node *found = findElement(child, caption))
            return found;
    }
    return nullptr;
}

// Every device of a site with its enable flag, its sectors and the kinds of their
// actions: what a shifted row would rename or move.
QStringList siteShape(const Node *site)
{
    QStringList shape;
    for (const Node *device : site->children) {
        QString line = device->data(0).toString() + (device->enabled ? " on" : " off");
        for (const Node *sector : device->children) {
            line += QStringLiteral(" | ") + sector->data(0).toString() + ':';
            for (const Node *action : sector->children)
                line += QString::number(action->type) + ',';
        }
        shape << line;
    }
    return shape;
}

// Answers the action manager once it shows: selects the sound action `soundName` and
// accepts. Driven by the dialog's own show event, not by polling.
class ActionManagerAnswer : public QObject
{
public:
    explicit ActionManagerAnswer(const QString &soundName)
        : m_soundName(soundName)
    {
        qApp->installEventFilter(this);
    }
    ~ActionManagerAnswer() override { qApp->removeEventFilter(this); }
    bool seen() const { return m_seen; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<ActionManagerDlg *>(watched);
        if (dialog && event->type() == QEvent::Show && !m_seen) {
            m_seen = true;
            QMetaObject::invokeMethod(
                dialog,
                [this, dialog] {
                    for (int row = 0; row < dialog->rootItem->childCount(); ++row) {
                        QTreeWidgetItem *offered = dialog->rootItem->child(row);
                        if (offered->text(0) == QLatin1String("Sound action") && offered->text(1) == m_soundName)
                            offered->setSelected(true);
                    }
                    dialog->accept();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QString m_soundName;
    bool m_seen = false;
};

} // namespace

class TestWorkspaceFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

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
    void largeTextReadsAsItsBytesSay_data();
    void largeTextReadsAsItsBytesSay();
    void documentFollowsTheFileOrder();
    void fileIsReadAsItsTextSays_data();
    void fileIsReadAsItsTextSays();
    void failedSaveLeavesTheWorkspacesUnsaved_data();
    void failedSaveLeavesTheWorkspacesUnsaved();
    void failedRequestedSaveStopsWhatFollows_data();
    void failedRequestedSaveStopsWhatFollows();
    void killedSaveLeavesThePreviousFileWhole();
    void unreadableFileKeepsTheWorkspaces_data();
    void unreadableFileKeepsTheWorkspaces();
    void saveOfUntitledWorkspacesAsksForAName();
    void saveAsRefusesAFileOfTheStationWithTheChooserOpen();
    void untitledWorkspaceSavedAtClosingOpensAtTheNextStart();
    void failingAutoSaveWarnsOnce();
    void recentFilesNewestFirstAndCapped();
    void autoSaveOnlyInDesignModeWithChanges_data();
    void autoSaveOnlyInDesignModeWithChanges();
    void newFileLeavesOneEmptyWorkspace();
    void workspacesGoWithTheirRowsAtOnce();
    void openingNeedsTheEditRight();
    void actionManagerAttachesOnlyWhereActionsHang_data();
    void actionManagerAttachesOnlyWhereActionsHang();
    void lastWorkspaceAtStartUp_data();
    void lastWorkspaceAtStartUp();
    void exitAndTheAutoSave_data();
    void exitAndTheAutoSave();
    void openDialogListsWorkspaceFiles();
    void choosersStartBesideTheFileShown_data();
    void choosersStartBesideTheFileShown();
    void olderFileIsMigratedAndOpens();
    void demoWorkspaceHoldsTheSimulatedSites();
    void demoDoesWhatItShows();

private:
    void buildWindow();
    QString path(const QString &name) const { return m_dir->file(name); }
    bool openFile(const QString &fileName);
    // A workspace added in design mode and auto-saved, as the auto-save tick does it.
    void changeAndAutoSave();
    QStringList tabTexts() const;
    int unitsOfType(int type) const;
    // Every item of every workspace of the open file.
    QList<QGraphicsItem *> mapItems() const;
    // Parts of demoDoesWhatItShows, on the demo opened once.
    void demoButtonsDoWhatTheirCaptionsSay();
    void demoScriptedAlarmsAreOnTheMaps();
    void demoLabelsHoldTheirText();

    std::unique_ptr<TempAppDir> m_dir;
    // The folder the station is started from: no file of the station's lands there.
    std::unique_ptr<QTemporaryDir> m_startedFrom;
    std::unique_ptr<MainWindow> m_window;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> m_testers;
    QString m_startDir;
};

void TestWorkspaceFile::initTestCase()
{
    Startup::initResources();
    QCoreApplication::setApplicationName(QStringLiteral("Velkor Palisor"));
    QCoreApplication::setOrganizationName(QStringLiteral("Velkor Ltd"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.6.9"));
    MetaTypes::registerSiteTreeTypes();
    currentUserName = QStringLiteral("Installer");
    m_startDir = QDir::currentPath();
}

void TestWorkspaceFile::cleanupTestCase()
{
    currentUserName.clear();
    QDir::setCurrent(m_startDir);
}

// Each case runs in a fresh application directory, where "AutoSave.xml" lives, started
// from another fresh folder. The window is built by the case, after it has laid out
// the settings the start-up reads.
void TestWorkspaceFile::init()
{
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/DefaultParams.xml")));
    QVERIFY(m_dir->installDatabase());
    QVERIFY(m_dir->installLogDatabase());
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
    // The logged-in user may edit workspaces, which opening a file needs.
    QCOMPARE(Accounts::addAccount(currentUserName, QStringLiteral("night-pass"), Installer),
             Accounts::AddResult::Added);
    m_startedFrom = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir::setCurrent(m_startedFrom->path()));
}

void TestWorkspaceFile::cleanup()
{
    m_testers.clear();
    m_window.reset();
    AppDatabase::close();
    QDir::setCurrent(m_startDir);
    QCOMPARE(QDir(m_startedFrom->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    m_startedFrom.reset();
    m_dir.reset();
}

void TestWorkspaceFile::buildWindow()
{
    m_window = std::make_unique<MainWindow>();
    // Fatal, not QtTest: the testers walk the whole tree on every change, and the
    // QtTest mode formats a message for each check that passes, which made a file
    // of many sites take a minute to open. A broken model still stops the test,
    // with the check that failed.
    const auto mode = QAbstractItemModelTester::FailureReportingMode::Fatal;
    for (QAbstractItemModel *model : std::initializer_list<QAbstractItemModel *>{
             workspaceTreeModel, energizerStatesModel, twsStatesModel, twncStatesModel})
        m_testers.push_back(std::make_unique<QAbstractItemModelTester>(model, mode));
}

void TestWorkspaceFile::changeAndAutoSave()
{
    m_window->addWorkspace(QStringLiteral("Night shift"));
    m_window->ui->actDesignMode->setChecked(true);
    m_window->ui->actSave->setEnabled(true);
    m_window->autoSaveTick();
}

bool TestWorkspaceFile::openFile(const QString &fileName)
{
    return m_window->workspaceFile->open(fileName);
}

QStringList TestWorkspaceFile::tabTexts() const
{
    QStringList texts;
    for (int tab = 0; tab < m_window->ui->tabWidget->count(); ++tab)
        texts << m_window->ui->tabWidget->tabText(tab);
    return texts;
}

int TestWorkspaceFile::unitsOfType(int type) const
{
    return int(theDataCenter->unitsOfType(type).size());
}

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
    QTRY_VERIFY(client->isLinkUp());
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

void TestWorkspaceFile::failedSaveLeavesTheWorkspacesUnsaved_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("read-only folder") << "locked" << true;
    // Fails for every user, root included.
    QTest::newRow("folder that is a file") << "plain.txt" << false;
}

void TestWorkspaceFile::failedSaveLeavesTheWorkspacesUnsaved()
{
    QFETCH(QString, folder);
    QFETCH(bool, readOnly);
    if (readOnly && geteuid() == 0)
        QSKIP("Running as root, which writes into a read-only folder; the next row fails for root too.");
    buildWindow();
    QVERIFY(writeAll(path("start.xml"), projectWithTabs({"A"})));
    QVERIFY(openFile(path("start.xml")));
    if (readOnly) {
        QVERIFY(QDir(m_dir->path()).mkdir(folder));
        QVERIFY(QFile::setPermissions(path(folder), QFile::ReadOwner | QFile::ExeOwner));
    } else {
        QVERIFY(writeAll(path(folder), "not a folder"));
    }
    m_window->ui->actSave->setEnabled(true);
    const QString title = m_window->windowTitle();
    const QStringList recent = theConfiguration->recentFileList;

    Prompt::Script script;
    script.answer(path(folder) + QStringLiteral("/saved.xml"));
    QVERIFY(!m_window->saveFileAs());
    QCOMPARE(script.shown().size(), 2);
    QCOMPARE(script.shown().at(1).kind, Prompt::Kind::Warning);
    QCOMPARE(script.shown().at(1).title, QStringLiteral("File writting error"));
    QVERIFY(m_window->ui->actSave->isEnabled());
    QCOMPARE(m_window->windowTitle(), title);
    QCOMPARE(m_window->workspaceFile->currentFileName(), path("start.xml"));
    QCOMPARE(theConfiguration->recentFileList, recent);
    QVERIFY(!QFile::exists(path(folder) + QStringLiteral("/saved.xml")));
    if (readOnly)
        QFile::setPermissions(path(folder), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestWorkspaceFile::failedRequestedSaveStopsWhatFollows_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("open") << "open";
    QTest::newRow("new file") << "new";
}

// The changes are to be saved, but the current file can no longer be written (its
// folder became a file): the workspaces stay as they are instead of being replaced.
void TestWorkspaceFile::failedRequestedSaveStopsWhatFollows()
{
    QFETCH(QString, operation);
    buildWindow();
    QVERIFY(QDir(m_dir->path()).mkdir("sub"));
    QVERIFY(writeAll(path("sub/start.xml"), projectWithTabs({"A", "B"})));
    QVERIFY(writeAll(path("other.xml"), projectWithTabs({"Other"})));
    QVERIFY(openFile(path("sub/start.xml")));
    QVERIFY(QDir(m_dir->path()).rename("sub", "moved"));
    QVERIFY(writeAll(path("sub"), "not a folder"));
    m_window->ui->actSave->setEnabled(true);

    Prompt::Script script;
    script.answer(QMessageBox::Yes);
    if (operation == QLatin1String("open"))
        QVERIFY(!openFile(path("other.xml")));
    else
        QVERIFY(!m_window->workspaceFile->newFile());
    QCOMPARE(script.shown().size(), 2);
    QCOMPARE(script.shown().at(0).title, QStringLiteral("Saving"));
    QCOMPARE(script.shown().at(1).title, QStringLiteral("File writting error"));
    QCOMPARE(tabTexts(), QStringList({"A", "B"}));
    QVERIFY(m_window->ui->actSave->isEnabled());
    QCOMPARE(m_window->workspaceFile->currentFileName(), path("sub/start.xml"));
}

void TestWorkspaceFile::killedSaveLeavesThePreviousFileWhole()
{
    const QString target = path("site.xml");
    const QByteArray previous = projectWithTabs({"Kept"});
    QVERIFY(writeAll(target, previous));

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(SaveChildVariable), target);
    // The child is killed on purpose: what it leaks is of no interest.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForStarted());
    // The child says so right before it starts saving, again and again: killed now,
    // it is in the middle of a save. The save's own file has no name on disk.
    QVERIFY2(child.waitForReadyRead(60000), qPrintable(child.errorString()));
    child.kill();
    QVERIFY(child.waitForFinished());

    const QByteArray after = readAll(target);
    if (after != previous) {
        // The kill came after a save was complete: the file is that whole save.
        QDomDocument document;
        QVERIFY(XmlGate::parse(after, document));
        QCOMPARE(count(document, "Item"), 40000);
    }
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

// Save of untitled workspaces is Save as: the operator names the file; the auto-save
// file is never where the operator's work goes.
void TestWorkspaceFile::saveOfUntitledWorkspacesAsksForAName()
{
    buildWindow();
    QVERIFY(m_window->workspaceFile->currentFileName().isEmpty());
    m_window->ui->actSave->setEnabled(true);
    {
        Prompt::Script script;
        script.answer(QString());
        m_window->ui->actSave->trigger();
        QCOMPARE(script.shown().size(), 1);
        QCOMPARE(script.shown().first().kind, Prompt::Kind::SaveFile);
    }
    QVERIFY(m_window->workspaceFile->currentFileName().isEmpty());
    QVERIFY(m_window->ui->actSave->isEnabled());
    QVERIFY(!QFile::exists(path(WorkspaceFile::AutoSaveName)));

    // An auto-save, then the named save: the backup is needed no more.
    m_window->ui->actDesignMode->setChecked(true);
    m_window->autoSaveTick();
    QVERIFY(QFile::exists(path(WorkspaceFile::AutoSaveName)));
    {
        Prompt::Script script;
        script.answer(path("named.xml"));
        m_window->ui->actSave->trigger();
    }
    QCOMPARE(m_window->workspaceFile->currentFileName(), path("named.xml"));
    QVERIFY(QFile::exists(path("named.xml")));
    QVERIFY(!QFile::exists(path(WorkspaceFile::AutoSaveName)));
    QVERIFY(m_window->windowTitle().endsWith(QStringLiteral(" 2.6.9 [Installer] ") + path("named.xml")));
    QVERIFY(!m_window->ui->actSave->isEnabled());

    // Named with its folder, the auto-save file is still the file saved.
    m_window->ui->actSave->setEnabled(true);
    Prompt::Script script;
    script.answer(path(WorkspaceFile::AutoSaveName));
    QVERIFY(m_window->saveFileAs());
    QVERIFY(QFile::exists(path(WorkspaceFile::AutoSaveName)));
}

// Save as over a file of the station is refused in the chooser, before its "replace
// it?" question, and the chooser stays open for another name, which is saved.
void TestWorkspaceFile::saveAsRefusesAFileOfTheStationWithTheChooserOpen()
{
    buildWindow();
    const QString database = path(QStringLiteral("velkor.db"));
    QFile databaseFile(database);
    QVERIFY(databaseFile.open(QIODevice::ReadOnly));
    const QByteArray before = databaseFile.readAll();
    databaseFile.close();
    QStringList told;
    bool openAfterRefusal = false;
    DialogSteps::whenShown("QFileDialog", [&](QDialog &shown) {
        auto &files = static_cast<QFileDialog &>(shown);
        DialogSteps::whenShown("QMessageBox", [&](QDialog &box) {
            told << static_cast<QMessageBox &>(box).text();
            box.reject();
        });
        files.selectFile(database);
        QMetaObject::invokeMethod(&files, "accept");
        openAfterRefusal = files.isVisible();
        files.selectFile(path(QStringLiteral("other.xml")));
        QMetaObject::invokeMethod(&files, "accept");
    });
    QVERIFY(m_window->saveFileAs());

    QCOMPARE(told, QStringList{QStringLiteral("%1 is a file of the station: it is not replaced.\nChoose another name.")
                                   .arg(database)});
    QVERIFY(openAfterRefusal);
    QCOMPARE(m_window->workspaceFile->currentFileName(), path(QStringLiteral("other.xml")));
    QVERIFY(databaseFile.open(QIODevice::ReadOnly));
    QCOMPARE(databaseFile.readAll(), before);
}

// The operator's answer Save at closing names the untitled workspaces; the next start
// asks nothing, opens that file and deletes nothing.
void TestWorkspaceFile::untitledWorkspaceSavedAtClosingOpensAtTheNextStart()
{
    buildWindow();
    m_window->stationModes->setEventLoopExit([](int) {});
    changeAndAutoSave();
    QVERIFY(QFile::exists(path(WorkspaceFile::AutoSaveName)));
    {
        Prompt::Script script;
        script.answer(int(QMessageBox::Save));
        script.answer(path("shift.xml"));
        m_window->ui->actExit->trigger();
        QCOMPARE(script.shown().size(), 2);
        QCOMPARE(script.remainingAnswers(), 0);
    }
    QVERIFY(QFile::exists(path("shift.xml")));
    QVERIFY(!QFile::exists(path(WorkspaceFile::AutoSaveName)));
    m_testers.clear();
    m_window.reset();

    Prompt::Script script;
    buildWindow();
    QCOMPARE(script.shown().size(), 0);
    QCOMPARE(m_window->workspaceFile->currentFileName(), path("shift.xml"));
    QVERIFY(tabTexts().contains(QStringLiteral("Night shift")));
    QVERIFY(QFile::exists(path("shift.xml")));
}

// A tick while the warning of a failed auto-save is open, or while the failure lasts,
// adds no second warning; after a success the next failure is reported again.
void TestWorkspaceFile::failingAutoSaveWarnsOnce()
{
    buildWindow();
    m_window->ui->actDesignMode->setChecked(true);
    m_window->ui->actSave->setEnabled(true);
    QVERIFY(QDir().mkpath(path(WorkspaceFile::AutoSaveName) + QStringLiteral("/blocked")));
    Prompt::Script script;
    for (int tick = 0; tick < 3; ++tick)
        m_window->autoSaveTick();
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().kind, Prompt::Kind::Warning);
    QCOMPARE(script.shown().first().title, QStringLiteral("File writting error"));
    QVERIFY(m_window->ui->actSave->isEnabled());

    QVERIFY(QDir(path(WorkspaceFile::AutoSaveName)).removeRecursively());
    m_window->autoSaveTick();
    QVERIFY(QFileInfo(path(WorkspaceFile::AutoSaveName)).isFile());
    QCOMPARE(script.shown().size(), 1);
    QVERIFY(QFile::remove(path(WorkspaceFile::AutoSaveName)));
    QVERIFY(QDir().mkpath(path(WorkspaceFile::AutoSaveName) + QStringLiteral("/blocked")));
    m_window->autoSaveTick();
    m_window->autoSaveTick();
    QCOMPARE(script.shown().size(), 2);
}

void TestWorkspaceFile::recentFilesNewestFirstAndCapped()
{
    QCOMPARE(WorkspaceFile::withRecentFile({"b", "a", "b"}, "a"), QStringList({"a", "b", "b"}));
    buildWindow();
    QVERIFY(!m_window->ui->menuFile->actions().isEmpty());
    QStringList names;
    for (int file = 1; file <= 6; ++file) {
        names << path(QStringLiteral("f%1.xml").arg(file));
        QVERIFY(writeAll(names.last(), projectWithTabs({QStringLiteral("W%1").arg(file)})));
        QVERIFY(openFile(names.last()));
    }
    QCOMPARE(theConfiguration->recentFileList, QStringList({names[5], names[4], names[3], names[2], names[1]}));

    QList<QAction *> entries;
    for (QAction *action : m_window->ui->menuFile->actions()) {
        if (action->data().toString().endsWith(QLatin1String(".xml")))
            entries << action;
    }
    QCOMPARE(entries.size(), 5);
    QCOMPARE(entries.at(0)->text(), QStringLiteral("&1 f6.xml"));
    QCOMPARE(entries.at(4)->text(), QStringLiteral("&5 f2.xml"));

    // The third entry, opened, moves to the top; listed once.
    entries.at(2)->trigger();
    QCOMPARE(tabTexts(), QStringList({"W4"}));
    QCOMPARE(theConfiguration->recentFileList, QStringList({names[3], names[5], names[4], names[2], names[1]}));
    QCOMPARE(entries.at(0)->text(), QStringLiteral("&1 f4.xml"));
}

void TestWorkspaceFile::autoSaveOnlyInDesignModeWithChanges_data()
{
    QTest::addColumn<bool>("designMode");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("written");
    QTest::newRow("design mode, changes") << true << true << true;
    QTest::newRow("design mode, no changes") << true << false << false;
    QTest::newRow("run mode, changes") << false << true << false;
}

void TestWorkspaceFile::autoSaveOnlyInDesignModeWithChanges()
{
    QFETCH(bool, designMode);
    QFETCH(bool, changed);
    QFETCH(bool, written);
    buildWindow();
    QVERIFY(writeAll(path("named.xml"), projectWithTabs({"A"})));
    QVERIFY(openFile(path("named.xml")));
    const QStringList recent = theConfiguration->recentFileList;
    m_window->ui->actDesignMode->setChecked(designMode);
    m_window->ui->actSave->setEnabled(changed);

    m_window->autoSaveTick();
    QCOMPARE(QFile::exists(path(WorkspaceFile::AutoSaveName)), written);
    // The auto-save leaves the name, the recent list and the unsaved state alone.
    QCOMPARE(m_window->workspaceFile->currentFileName(), path("named.xml"));
    QCOMPARE(theConfiguration->recentFileList, recent);
    QCOMPARE(m_window->ui->actSave->isEnabled(), changed);
    QCOMPARE(readAll(path("named.xml")), projectWithTabs({"A"}));
}

void TestWorkspaceFile::newFileLeavesOneEmptyWorkspace()
{
    buildWindow();
    QVERIFY(writeAll(path("every.xml"), everyKindFile()));
    QVERIFY(openFile(path("every.xml")));
    QVERIFY(m_window->workspaceFile->newFile());

    QCOMPARE(tabTexts(), QStringList({"Untitled 1"}));
    QVERIFY(theDataCenter->units().empty());
    QVERIFY(m_window->workspaceTabs->sceneOf(0)->items().isEmpty());
    QCOMPARE(workspaceTreeModel->rootNode()->childCount(), 1);
    QCOMPARE(workspaceTreeModel->rootNode()->child(0)->childCount(), 0);
    QCOMPARE(energizerStatesModel->rootNode()->childCount(), 0);
    QCOMPARE(twsStatesModel->rootNode()->childCount(), 0);
    QCOMPARE(twncStatesModel->rootNode()->childCount(), 0);
    QStringList timers;
    for (const TimerEntry &entry : theTimerUnit->timers())
        timers << entry.name;
    QCOMPARE(timers, QStringList({"Timer1", "Timer2"}));
    QVERIFY(m_window->workspaceFile->currentFileName().isEmpty());
    QVERIFY(m_window->windowTitle().endsWith(QStringLiteral("2.6.9 [Installer] ")));
    QVERIFY(!m_window->ui->actSave->isEnabled());
}

// Every workspace goes with its units' rows as a whole: a tree is told of one
// workspace's or one tree's rows leaving, never of each unit's, which would cost
// every view of the tree all the places it keeps once per unit.
void TestWorkspaceFile::workspacesGoWithTheirRowsAtOnce()
{
    QString workplaces =
        QStringLiteral("<Workplace name=\"Front\"><Item itemType=\"Text\" name=\"note\"/></Workplace>");
    for (const QString &name : {QStringLiteral("East"), QStringLiteral("West")}) {
        workplaces += QStringLiteral("<Workplace name=\"%1\"><TWSensors IP=\"127.0.0.1\" Port=\"1\" enabled=\"1\"/>"
                                     "<TWNC IP=\"127.0.0.1\" Port=\"1\" enabled=\"1\"><TWN id=\"1\"/></TWNC>")
                          .arg(name);
        for (int site = 0; site < 3; ++site)
            workplaces += QStringLiteral("<Item itemType=\"TalvikOrn\" IP=\"127.0.0.1\" Port=\"1\" name=\"%1 %2\"/>")
                              .arg(name)
                              .arg(site);
        workplaces += QStringLiteral("</Workplace>");
    }
    buildWindow();
    const QString file = QStringLiteral("<Project Version=\"2.6.9\"><Workplaces>%1</Workplaces></Project>");
    QVERIFY(writeAll(path("units.xml"), file.arg(workplaces).toUtf8()));
    QVERIFY(openFile(path("units.xml")));
    QCOMPARE(unitsOfType(ControlUnitAbstract::QX5), 6);
    QCOMPARE(energizerStatesModel->rootNode()->childCount(), 6);
    QCOMPARE(twncStatesModel->rootNode()->childCount(), 2);
    std::vector<std::unique_ptr<QSignalSpy>> removals;
    for (QAbstractItemModel *model : std::initializer_list<QAbstractItemModel *>{
             workspaceTreeModel, energizerStatesModel, twsStatesModel, twncStatesModel})
        removals.push_back(std::make_unique<QSignalSpy>(model, &QAbstractItemModel::rowsRemoved));

    QVERIFY(m_window->workspaceFile->newFile());
    QVERIFY(theDataCenter->units().empty());
    // West and East as rows of their own, then the first workspace's note.
    QCOMPARE(removals.at(0)->count(), 3);
    for (size_t states = 1; states < removals.size(); ++states)
        QCOMPARE(removals.at(states)->count(), 0);
    QCOMPARE(energizerStatesModel->rootNode()->childCount(), 0);
    QCOMPARE(twncStatesModel->rootNode()->childCount(), 0);
}

void TestWorkspaceFile::openingNeedsTheEditRight()
{
    currentUserName = QStringLiteral("nobody");
    buildWindow();
    Prompt::Script script;
    m_window->openFile();
    currentUserName = QStringLiteral("Installer");
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().at(0).kind, Prompt::Kind::Warning);
}

void TestWorkspaceFile::actionManagerAttachesOnlyWhereActionsHang_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<bool>("attaches");
    QTest::newRow("site") << "North site" << false;
    QTest::newRow("energizer") << "Gate energizer" << false;
    QTest::newRow("workspace") << "North fence" << false;
    QTest::newRow("sector") << "Sector2" << true;
    QTest::newRow("sector with actions") << "Sector1" << true;
    QTest::newRow("gate") << "Gate" << true;
    QTest::newRow("taut-wire sector") << "sector1" << true;
}

// Through the Alarms menu's entry on the tree's current row, then saved and opened
// again: a row that carries no actions is refused and the file is as before; a
// sector or gate takes the action and nothing else of its site moves.
void TestWorkspaceFile::actionManagerAttachesOnlyWhereActionsHang()
{
    QFETCH(QString, element);
    QFETCH(bool, attaches);
    buildWindow();
    QVERIFY(writeAll(path("every.xml"), everyKindFile()));
    QVERIFY(openFile(path("every.xml")));
    QVERIFY(m_window->workspaceFile->save(false));
    const QByteArray before = readAll(path("every.xml"));
    const auto siteNode = [this] {
        return WorkspaceTabs::talvikItemsOf(m_window->workspaceTabs->sceneOf(0)).first()->node();
    };
    const QStringList shapeBefore = siteShape(siteNode());
    Node *target = findElement(workspaceTreeModel->rootNode()->child(0), element);
    QVERIFY(target);
    const int actionsBefore = target->childCount();
    QTreeView *tree = m_window->ui->treeView;
    auto *proxy = qobject_cast<QAbstractProxyModel *>(tree->model());
    tree->setCurrentIndex(proxy->mapFromSource(workspaceTreeModel->indexFromNode(target)));
    QCOMPARE(TreeModel::nodeOf(proxy->mapToSource(tree->currentIndex())), target);
    m_window->ui->actSave->setEnabled(false);

    {
        Prompt::Script script;
        ActionManagerAnswer answer(QStringLiteral("Gate sound"));
        m_window->ui->actActionManager->trigger();
        QCOMPARE(answer.seen(), attaches);
        QCOMPARE(script.shown().size(), attaches ? 0 : 1);
        if (!attaches)
            QCOMPARE(script.shown().first().kind, Prompt::Kind::Warning);
    }
    QCOMPARE(m_window->ui->actSave->isEnabled(), attaches);
    QCOMPARE(siteShape(siteNode()).size(), shapeBefore.size());

    QVERIFY(m_window->workspaceFile->save(false));
    if (!attaches)
        QCOMPARE(readAll(path("every.xml")), before);
    QVERIFY(openFile(path("every.xml")));
    target = findElement(workspaceTreeModel->rootNode()->child(0), element);
    QVERIFY(target);
    QCOMPARE(target->childCount(), actionsBefore + (attaches ? 1 : 0));
    if (attaches) {
        QCOMPARE(target->child(0)->type, int(NodeType::SoundAlarm));
        QCOMPARE(target->child(0)->data(2).toString(), QStringLiteral("{8a1d2b7e-5c44-4f0a-8e2d-6f3c9b1a7e22}"));
    }
    QStringList expectedShape = shapeBefore;
    if (attaches && target->parent() && target->parent()->parent() == siteNode()) {
        const int device = siteNode()->children.indexOf(target->parent());
        expectedShape[device].replace(element + ':', element + ':' + QString::number(NodeType::SoundAlarm) + ',');
    }
    QCOMPARE(siteShape(siteNode()), expectedShape);
}

void TestWorkspaceFile::lastWorkspaceAtStartUp_data()
{
    QTest::addColumn<bool>("loadLastFile");
    QTest::addColumn<bool>("autoSaved");
    QTest::addColumn<bool>("olderBackup");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("recent");
    QTest::addColumn<QStringList>("expectedTabs");
    QTest::addColumn<bool>("autoSaveKept");
    // What "AutoSave.xml.bak" holds afterwards, empty when there is none.
    QTest::addColumn<QString>("backupTab");

    const QStringList recent = {"last.xml", "before.xml"};
    const QStringList autoSaveFirst = {WorkspaceFile::AutoSaveName, "before.xml"};
    // Declined, the auto-save file is kept aside when it is no file the operator chose.
    QTest::newRow("last file") << true << false << false << int(Installer) << 0 << recent << QStringList{"Last"}
                               << false << "";
    QTest::newRow("auto-save loaded") << true << true << false << int(Installer) << int(QMessageBox::Yes) << recent
                                      << QStringList{"Auto"} << true << "";
    QTest::newRow("auto-save declined") << true << true << false << int(Installer) << int(QMessageBox::No) << recent
                                        << QStringList{"Last"} << false << "Auto";
    QTest::newRow("auto-save declined over an older backup")
        << true << true << true << int(Installer) << int(QMessageBox::No) << recent << QStringList{"Last"} << false
        << "Auto";
    QTest::newRow("auto-save declined, listed as recent")
        << true << true << false << int(Installer) << int(QMessageBox::No) << autoSaveFirst << QStringList{"Auto"}
        << true << "";
    QTest::newRow("operator is not asked") << true << true << true << int(Operator) << 0 << recent
                                           << QStringList{"Last"} << true << "Older";
    QTest::newRow("administrator declines") << true << true << false << int(Administrator) << int(QMessageBox::No)
                                            << recent << QStringList{"Last"} << false << "Auto";
    QTest::newRow("not wanted") << false << true << false << int(Installer) << 0 << recent
                                << QStringList{"Untitled 1"} << true << "";
    QTest::newRow("no recent file") << true << false << false << int(Installer) << 0 << QStringList()
                                    << QStringList{"Untitled 1"} << false << "";
}

// Only a user who may edit workspaces is asked about the auto-save at start; No
// keeps it aside, one generation, and nothing of it is ever deleted at start.
void TestWorkspaceFile::lastWorkspaceAtStartUp()
{
    QFETCH(bool, loadLastFile);
    QFETCH(bool, autoSaved);
    QFETCH(bool, olderBackup);
    QFETCH(int, role);
    QFETCH(int, answer);
    QFETCH(QStringList, recent);
    QFETCH(QStringList, expectedTabs);
    QFETCH(bool, autoSaveKept);
    QFETCH(QString, backupTab);
    QVERIFY(writeAll(path("last.xml"), projectWithTabs({"Last"})));
    QVERIFY(writeAll(path("before.xml"), projectWithTabs({"Before"})));
    const QString backup = path(WorkspaceFile::AutoSaveName + QStringLiteral(".bak"));
    if (autoSaved)
        QVERIFY(writeAll(path(WorkspaceFile::AutoSaveName), projectWithTabs({"Auto"})));
    if (olderBackup)
        QVERIFY(writeAll(backup, projectWithTabs({"Older"})));
    QStringList recentPaths;
    for (const QString &name : recent)
        recentPaths << path(name);
    {
        QSettings settings(path("setting.ini"), QSettings::IniFormat);
        settings.setValue("LoadLastFile", loadLastFile);
        settings.setValue("recentFileList", recentPaths);
    }
    const QString installer = currentUserName;
    if (role != Installer) {
        currentUserName = QStringLiteral("Shift");
        QCOMPARE(Accounts::addAccount(currentUserName, QStringLiteral("shift-pass"), RoleId(role)),
                 Accounts::AddResult::Added);
    }
    const auto restoreUser = qScopeGuard([&] { currentUserName = installer; });

    Prompt::Script script;
    if (answer)
        script.answer(answer);
    buildWindow();
    // Installers and administrators hold edit_workspace as installed; operators do not.
    const bool asked = loadLastFile && autoSaved && role != Operator;
    QCOMPARE(script.shown().size(), asked ? 1 : 0);
    if (asked)
        QCOMPARE(script.shown().at(0).text, QStringLiteral("Temporarly AutoSave.xml found.\nDo you want load it?"));
    QCOMPARE(tabTexts(), expectedTabs);
    QCOMPARE(QFile::exists(path(WorkspaceFile::AutoSaveName)), autoSaveKept);
    if (autoSaveKept)
        QCOMPARE(readAll(path(WorkspaceFile::AutoSaveName)), projectWithTabs({"Auto"}));
    QCOMPARE(QFile::exists(backup), !backupTab.isEmpty());
    if (!backupTab.isEmpty())
        QCOMPARE(readAll(backup), projectWithTabs({backupTab}));
    if (answer == QMessageBox::Yes) {
        // The backup comes back untitled and unsaved: Save will ask for a name.
        QVERIFY(m_window->workspaceFile->currentFileName().isEmpty());
        QVERIFY(m_window->ui->actSave->isEnabled());
        QVERIFY(!theConfiguration->recentFileList.contains(path(WorkspaceFile::AutoSaveName)));
    }
}

void TestWorkspaceFile::exitAndTheAutoSave_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("savedAsTheAutoSaveFile");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("autoSaveKept");
    QTest::newRow("discard") << int(QMessageBox::Discard) << false << true << false;
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << false << false << true;
    // A file the operator named so is the workspace itself, not its backup.
    QTest::newRow("discard, the workspace is that file") << int(QMessageBox::Discard) << true << true << true;
}

// Discard at Exit drops the changes and their auto-save with them: the next start
// offers nobody the work its author chose to drop.
void TestWorkspaceFile::exitAndTheAutoSave()
{
    QFETCH(int, answer);
    QFETCH(bool, savedAsTheAutoSaveFile);
    QFETCH(bool, closed);
    QFETCH(bool, autoSaveKept);
    buildWindow();
    bool exited = false;
    m_window->stationModes->setEventLoopExit([&exited](int) { exited = true; });
    if (savedAsTheAutoSaveFile) {
        Prompt::Script script;
        script.answer(path(WorkspaceFile::AutoSaveName));
        QVERIFY(m_window->saveFileAs());
    }
    changeAndAutoSave();
    QVERIFY(QFile::exists(path(WorkspaceFile::AutoSaveName)));

    Prompt::Script script;
    script.answer(answer);
    m_window->ui->actExit->trigger();
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().text, QStringLiteral("The workspace was changed.\nSave it now?"));
    QCOMPARE(exited, closed);
    QCOMPARE(QFile::exists(path(WorkspaceFile::AutoSaveName)), autoSaveKept);
    QVERIFY(!QFile::exists(path(WorkspaceFile::AutoSaveName + QStringLiteral(".bak"))));
}

// File / Open lists workspace files: not the station's own XML files beside them
// (report templates, default conditions, the auto-save), unless they lie elsewhere.
void TestWorkspaceFile::openDialogListsWorkspaceFiles()
{
    const QString archive = path(QStringLiteral("archive"));
    QVERIFY(QDir().mkpath(archive));
    for (const QString &name : {QStringLiteral("AlarmLogReport.xml"), QStringLiteral("AlarmStateReport.xml"),
                                WorkspaceFile::AutoSaveName, QStringLiteral("VelkorDemo.xml"),
                                QStringLiteral("north.xml"), QStringLiteral("archive/AlarmLogReport.xml"),
                                QStringLiteral("archive/DefaultParams.xml")})
        QVERIFY(writeAll(path(name), projectWithTabs({"A"})));
    QVERIFY(QFile::exists(path(QStringLiteral("DefaultParams.xml"))));

    const std::unique_ptr<QFileDialog> dialog(Prompt::openFileDialog(
        nullptr, QStringLiteral("Select File"), m_dir->path(), QStringLiteral("XML (*.xml)"),
        &WorkspaceFile::isOfferedToOpen));
    QVERIFY(dialog->testOption(QFileDialog::ReadOnly));
    QAbstractProxyModel *listing = dialog->proxyModel();
    auto *files = qobject_cast<QFileSystemModel *>(listing->sourceModel());
    QVERIFY(files);
    // The folders and XML files the dialog lists in `folder`.
    const auto listed = [&](const QString &folder) {
        QStringList names;
        const QModelIndex parent = listing->mapFromSource(files->index(folder));
        for (int row = 0; row < listing->rowCount(parent); ++row) {
            const QFileInfo file = files->fileInfo(listing->mapToSource(listing->index(row, 0, parent)));
            if (file.isDir() || file.suffix() == QLatin1String("xml"))
                names << file.fileName();
        }
        names.sort();
        return names;
    };
    QTRY_COMPARE(listed(m_dir->path()), QStringList({"VelkorDemo.xml", "archive", "north.xml"}));
    dialog->setDirectory(archive);
    QTRY_COMPARE(listed(archive), QStringList({"AlarmLogReport.xml", "DefaultParams.xml"}));
}

void TestWorkspaceFile::choosersStartBesideTheFileShown_data()
{
    QTest::addColumn<bool>("saveAs");
    QTest::addColumn<bool>("fileShown");
    QTest::newRow("Open, nothing shown") << false << false;
    QTest::newRow("Save as, nothing shown") << true << false;
    QTest::newRow("Open, a file shown") << false << true;
    QTest::newRow("Save as, a file shown") << true << true;
}

// Open and Save as start in the folder of the workspace file shown, or else in the
// station's folder: never in the folder the program was started from.
void TestWorkspaceFile::choosersStartBesideTheFileShown()
{
    QFETCH(bool, saveAs);
    QFETCH(bool, fileShown);
    buildWindow();
    QTemporaryDir elsewhere;
    QString expected = m_dir->path();
    if (fileShown) {
        const QString shown = elsewhere.filePath(QStringLiteral("north.xml"));
        QVERIFY(writeAll(shown, projectWithTabs({"North"})));
        QVERIFY(openFile(shown));
        expected = elsewhere.path();
    }
    Prompt::Script script;
    script.answer(QString());
    if (saveAs)
        QVERIFY(!m_window->workspaceFile->save(true));
    else
        QVERIFY(!m_window->workspaceFile->open(QString()));
    QCOMPARE(script.shown().size(), 1);
    QCOMPARE(script.shown().first().kind, saveAs ? Prompt::Kind::SaveFile : Prompt::Kind::OpenFile);
    QCOMPARE(script.shown().first().text, expected);
    QVERIFY(expected != QDir::currentPath());
}

void TestWorkspaceFile::olderFileIsMigratedAndOpens()
{
    buildWindow();
    QVERIFY(writeAll(path("old.xml"), projectWithTabs({"Old"}, QStringLiteral("2.5.0"))));
    Prompt::Script script;
    script.answer(QMessageBox::Yes);
    QVERIFY(openFile(path("old.xml")));
    QCOMPARE(tabTexts(), QStringList({"Old"}));
    QVERIFY(QFile::exists(path("old_old.xml")));
    QDomDocument converted;
    QVERIFY(XmlGate::parse(readAll(path("old.xml")), converted));
    QCOMPARE(converted.documentElement().attribute("Version"), QStringLiteral("2.6.9"));
}

// The run command's workspace: three energizer-controller sites and one unit of each
// taut-wire kind, each on the simulator port the run script starts.
void TestWorkspaceFile::demoWorkspaceHoldsTheSimulatedSites()
{
    buildWindow();
    QVERIFY(openFile(TestSupport::sourceDir() + QStringLiteral("/resources/demo/VelkorDemo.xml")));
    QStringList sites;
    for (ControlUnitAbstract *unit : theDataCenter->unitsOfType(ControlUnitAbstract::QX5)) {
        auto *energizers = static_cast<ControlUnitQX *>(unit);
        int energizerCount = 0;
        int cardCount = 0;
        for (const Node *device : energizers->site()->siteNode()->children) {
            if (device->enabled)
                ++(device->type == NodeType::Energizer ? energizerCount : cardCount);
        }
        sites << QStringLiteral("%1:%2 %3+%4").arg(unit->host()).arg(unit->port()).arg(energizerCount).arg(cardCount);
    }
    sites.sort();
    QCOMPARE(sites, QStringList({"127.0.0.1:6201 4+2", "127.0.0.1:6202 4+2", "127.0.0.1:6203 4+2"}));
    const auto address = [](int type) {
        const std::vector<ControlUnitAbstract *> units = theDataCenter->unitsOfType(type);
        return units.size() == 1 ? QStringLiteral("%1:%2").arg(units[0]->host()).arg(units[0]->port()) : QString();
    };
    QCOMPARE(address(ControlUnitAbstract::TWS), QStringLiteral("127.0.0.1:6211"));
    QCOMPARE(address(ControlUnitAbstract::TWNC), QStringLiteral("127.0.0.1:6212"));
}

QList<QGraphicsItem *> TestWorkspaceFile::mapItems() const
{
    QList<QGraphicsItem *> items;
    for (int tab = 0; tab < m_window->ui->tabWidget->count(); ++tab) {
        if (const GraphicsScene *scene = m_window->workspaceTabs->sceneOf(tab))
            items += scene->items();
    }
    return items;
}

void TestWorkspaceFile::demoDoesWhatItShows()
{
    buildWindow();
    QVERIFY(openFile(TestSupport::sourceDir() + QStringLiteral("/resources/demo/VelkorDemo.xml")));
    demoButtonsDoWhatTheirCaptionsSay();
    if (QTest::currentTestFailed())
        return;
    demoScriptedAlarmsAreOnTheMaps();
    if (QTest::currentTestFailed())
        return;
    demoLabelsHoldTheirText();
}

// The demo's buttons switch a zone: the caption names the site, the zone and
// "on/off", and a click sends the state the zone does not have yet.
void TestWorkspaceFile::demoButtonsDoWhatTheirCaptionsSay()
{
    m_window->ui->actDesignMode->setChecked(false);
    const QRegularExpression captionForm(QStringLiteral("^(\\w+) zone (\\d) on/off$"));
    int buttons = 0;
    for (QGraphicsItem *item : mapItems()) {
        auto *box = dynamic_cast<GraphicsBox *>(item);
        if (!box || !box->pushButton())
            continue;
        ++buttons;
        const QString caption = box->pushButton()->text();
        const QRegularExpressionMatch words = captionForm.match(caption);
        QVERIFY2(words.hasMatch(), qPrintable(caption));
        const int zone = words.captured(2).toInt();
        QCOMPARE(int(box->commandAction.command),
                 int(zone == 1 ? Velkor::ActivateEnergZone1 : Velkor::ActivateEnergZone2));
        Node *target = theDataCenter->findNode(box->commandAction.siteUuid, box->commandAction.devNo);
        QVERIFY2(target && target->type == NodeType::Energizer, qPrintable(caption));
        QVERIFY2(target->parent()->data(0).toString().contains(words.captured(1), Qt::CaseInsensitive),
                 qPrintable(caption));
        QVERIFY(box->pushButton()->isCheckable());

        QVariantList sent;
        auto *scene = qobject_cast<GraphicsScene *>(box->scene());
        const QMetaObject::Connection listening =
            connect(scene, &GraphicsScene::btnCmdClick, this, [&sent](CommandAction &action) { sent << action.value; });
        for (const bool zoneOn : {false, true}) {
            std::vector<unsigned char> &outputs = target->twin->outputState;
            outputs[4] = static_cast<unsigned char>(zoneOn ? outputs[4] | (1 << (zone - 1))
                                                           : outputs[4] & ~(1 << (zone - 1)));
            box->setBtnState(target);
            box->pushButton()->click();
        }
        disconnect(listening);
        QCOMPARE(sent, (QVariantList{true, false}));
    }
    QCOMPARE(buttons, 3);
}

// Each alarm the run command's script raises (scripts/run.sh, "start_simulator
// <name> <kind> <port> <address> <delay>") is on a device an item of the maps shows.
void TestWorkspaceFile::demoScriptedAlarmsAreOnTheMaps()
{
    QFile script(TestSupport::sourceDir() + QStringLiteral("/scripts/run.sh"));
    QVERIFY(script.open(QIODevice::ReadOnly | QIODevice::Text));
    const QRegularExpression start(QStringLiteral("^start_simulator \\S+ (\\w+) (\\d+) (\\d+) \\d+$"),
                                   QRegularExpression::MultilineOption);
    const auto shownOnAMap = [](const Node *element) {
        return element && element->graphicsItem && element->graphicsItem->scene();
    };
    int alarms = 0;
    for (auto it = start.globalMatch(QString::fromUtf8(script.readAll())); it.hasNext();) {
        const QRegularExpressionMatch line = it.next();
        const QString kind = line.captured(1);
        const int port = line.captured(2).toInt();
        const int address = line.captured(3).toInt();
        ++alarms;
        ControlUnitAbstract *unit = nullptr;
        for (ControlUnitAbstract *candidate : theDataCenter->units()) {
            if (candidate->port() == port)
                unit = candidate;
        }
        QVERIFY2(unit, qPrintable(line.captured(0)));
        bool shown = false;
        if (kind == QLatin1String("qx5")) {
            // A fence alarm of zone 1: a line under the energizer's first zone.
            const Node *energizer = unit->siteNode()->child(address - 1);
            QVERIFY(energizer && energizer->enabled);
            for (const Node *member : energizer->child(0)->children)
                shown = shown || shownOnAMap(member);
        } else {
            // A sensor (a node's first sensor on channel 1): its sector.
            const Node *row = unit->stateNode()->child(address - 1);
            const Node *element = kind == QLatin1String("tws") ? row->twin : row->child(0)->stateNodes.value(0);
            QVERIFY(element);
            shown = element->parent() && element->parent()->type == NodeType::TWSector
                    && shownOnAMap(element->parent());
        }
        QVERIFY2(shown, qPrintable(line.captured(0)));
    }
    QCOMPARE(alarms, 5);
}

void TestWorkspaceFile::demoLabelsHoldTheirText()
{
    int labels = 0;
    int titles = 0;
    for (QGraphicsItem *item : mapItems()) {
        const auto *label = dynamic_cast<GraphicsLabel *>(item);
        if (!label)
            continue;
        ++labels;
        const QFontMetrics metrics(label->font());
        const QRectF frame = label->frameRect();
        QVERIFY2(frame.height() >= metrics.height() && frame.width() >= metrics.horizontalAdvance(label->caption()),
                 qPrintable(label->caption()));
        // Drawn inside the item, where it is not clipped.
        QVERIFY(label->boundingRect().contains(frame));
        // A title stands for no element: it must not blink as an off-line one.
        if (label->node()->parent() == static_cast<GraphicsScene *>(label->scene())->rootNode()) {
            ++titles;
            QCOMPARE(label->visualAlarmState(), int(AlarmStatus::OK));
        }
    }
    QVERIFY(labels >= 7);
    QVERIFY(titles >= 1);
}

int main(int argc, char *argv[])
{
    const QString saveChildTarget = qEnvironmentVariable(SaveChildVariable);
    if (!saveChildTarget.isEmpty()) {
        QCoreApplication app(argc, argv);
        return runSaveChild(saveChildTarget);
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestWorkspaceFile test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_workspacefile.moc"
