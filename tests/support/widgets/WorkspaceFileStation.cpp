#include "WorkspaceFileStation.h"

#include "TestSupport.h"
#include "WaitLimits.h"

#include "base/admin/Accounts.h"
#include "base/comms/DataCenter.h"
#include "base/database/AppDatabase.h"
#include "base/model/MetaTypes.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/vocabulary/Velkor.h"
#include "gui/app/LoadProgress.h"
#include "gui/app/MainWindow.h"
#include "gui/app/Startup.h"
#include "gui/app/WorkspaceFile.h"
#include "gui/session/CurrentUser.h"
#include "gui/siteviews/SiteTrees.h"
#include "ui_MainWindow.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

namespace {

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

} // namespace

namespace WorkspaceFiles {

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

QByteArray projectWithTabs(const QStringList &names, const QString &version)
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

int count(const QDomDocument &document, const QString &tag, const QString &itemType)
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

} // namespace WorkspaceFiles

WorkspaceFileStation::WorkspaceFileStation() = default;
WorkspaceFileStation::~WorkspaceFileStation() = default;

void WorkspaceFileStation::startSuite()
{
    Startup::initResources();
    QCoreApplication::setApplicationName(QStringLiteral("Velkor Palisor"));
    QCoreApplication::setOrganizationName(QStringLiteral("Velkor Ltd"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.6.9"));
    MetaTypes::registerSiteTreeTypes();
    currentUserName = QStringLiteral("Installer");
    m_startDir = QDir::currentPath();
}

void WorkspaceFileStation::endSuite()
{
    currentUserName.clear();
    QDir::setCurrent(m_startDir);
}

// Each case runs in a fresh application directory, where "AutoSave.xml" lives, started
// from another fresh folder. The window is built by the case, after it has laid out
// the settings the start-up reads.
void WorkspaceFileStation::startCase()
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

void WorkspaceFileStation::endCase()
{
    m_testers.clear();
    m_window.reset();
    AppDatabase::close();
    QDir::setCurrent(m_startDir);
    QCOMPARE(QDir(m_startedFrom->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    m_startedFrom.reset();
    m_dir.reset();
}

void WorkspaceFileStation::buildWindow()
{
    m_window = std::make_unique<MainWindow>();
    // The start ends from the event loop: the rights and the modes are applied there.
    QVERIFY(QSignalSpy(m_window.get(), &MainWindow::startupCompleted).wait(WaitLimit::windowStartMs));
    // Fatal, not QtTest: the testers walk the whole tree on every change, and the
    // QtTest mode formats a message for each check that passes, which made a file
    // of many sites take a minute to open. A broken model still stops the test,
    // with the check that failed.
    const auto mode = QAbstractItemModelTester::FailureReportingMode::Fatal;
    for (QAbstractItemModel *model : std::initializer_list<QAbstractItemModel *>{
             workspaceTreeModel, energizerStatesModel, twsStatesModel, twncStatesModel})
        m_testers.push_back(std::make_unique<QAbstractItemModelTester>(model, mode));
    // The start's reopen runs from the event loop once the window is made.
    QSignalSpy finished(m_window->workspaceFile, &WorkspaceFile::openFinished);
    QCoreApplication::sendPostedEvents(m_window.get(), QEvent::MetaCall);
    if (m_window->workspaceFile->isOpening())
        QVERIFY(finished.wait(OpenWaitMs));
}

void WorkspaceFileStation::changeAndAutoSave()
{
    m_window->addWorkspace(QStringLiteral("Night shift"));
    m_window->ui->actDesignMode->setChecked(true);
    m_window->ui->actSave->setEnabled(true);
    m_window->autoSaveTick();
}

bool WorkspaceFileStation::openFile(const QString &fileName)
{
    QSignalSpy finished(m_window->workspaceFile, &WorkspaceFile::openFinished);
    if (!m_window->workspaceFile->open(fileName))
        return false;
    return (!finished.isEmpty() || finished.wait(OpenWaitMs)) && finished.first().first().toBool();
}

QStringList WorkspaceFileStation::tabTexts() const
{
    QStringList texts;
    for (int tab = 0; tab < m_window->ui->tabWidget->count(); ++tab)
        texts << m_window->ui->tabWidget->tabText(tab);
    return texts;
}

int WorkspaceFileStation::unitsOfType(int type) const
{
    return int(theDataCenter->unitsOfType(type).size());
}
