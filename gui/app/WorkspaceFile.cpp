#include "gui/app/WorkspaceFile.h"

#include "base/comms/ControlUnitQX.h"
#include "base/comms/ControlUnitTWNC.h"
#include "base/comms/ControlUnitTWS.h"
#include "base/comms/DataCenter.h"
#include "base/comms/EnergizerSite.h"
#include "base/comms/TimerUnit.h"
#include "base/files/AppPaths.h"
#include "base/files/XmlGate.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/settings/Configuration.h"
#include "base/vocabulary/Velkor.h"
#include "gui/app/LoadProgress.h"
#include "gui/app/UnitWiring.h"
#include "gui/app/WorkspaceElementFeed.h"
#include "gui/app/WorkspaceMigration.h"
#include "gui/app/WorkspaceTabs.h"
#include "gui/map/FenceLineIndex.h"
#include "gui/map/GraphicsBox.h"
#include "gui/map/GraphicsCircle.h"
#include "gui/map/GraphicsLabel.h"
#include "gui/map/GraphicsLine.h"
#include "gui/map/GraphicsScene.h"
#include "gui/map/GraphicsTalvik.h"
#include "gui/map/GraphicsTriangle.h"
#include "gui/session/RightsGate.h"
#include "gui/stationwindows/Prompt.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QUuid>
#include <QtConcurrent>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <utility>

const QString WorkspaceFile::AutoSaveName = QStringLiteral("AutoSave.xml");

namespace {

constexpr int UuidColumn = 2;

const QString ItemTag = QStringLiteral("Item");

QUuid uuidOf(const Node *node)
{
    const QVariant value = node->data(UuidColumn);
    return value.userType() == QMetaType::QUuid ? value.toUuid() : QUuid::fromString(value.toString());
}

// Every node below the roots by uuid, the first in tree order where two share one.
void indexByUuid(Node *node, QHash<QUuid, Node *> &index)
{
    for (Node *child : qAsConst(node->children)) {
        const QUuid uuid = uuidOf(child);
        if (!uuid.isNull() && !index.contains(uuid))
            index.insert(uuid, child);
        indexByUuid(child, index);
    }
}

// What the file's frame is read for: the alarm caption and the sound alarms.
const XmlExcerpt::Use &frameUse()
{
    static const XmlExcerpt::Use use = {{QStringLiteral("ColorStatus"), 1}, {QStringLiteral("SoundAlarm")}};
    return use;
}

const XmlGate::ElementLimits &elementLimits()
{
    static const XmlGate::ElementLimits limits = {
        {QString(), WorkspaceFile::MaxElements},
        {QStringLiteral("Workplace"), WorkspaceFile::MaxWorkspaces},
        {ItemTag, WorkspaceFile::MaxItems},
        {QStringLiteral("Timer"), WorkspaceFile::MaxTimers},
        {QStringLiteral("TWSensors"), WorkspaceFile::MaxUnits},
        {QStringLiteral("TWNC"), WorkspaceFile::MaxNodeControllers},
        {QStringLiteral("Energizer"), WorkspaceFile::MaxDevices},
    };
    return limits;
}

// Every text of the file within the general bound; a picture within the file's size;
// the attributes that hold a name (of a workspace, an item, a device, a sector, a
// taut-wire unit, node or sensor, a timer and the device it switches, a sound alarm,
// a button's caption) within the bound on names.
const XmlGate::TextLimit &textLimit()
{
    static const XmlGate::TextLimit limit{WorkspaceFile::MaxTextLength,
                                          QStringLiteral("picture"),
                                          {QStringLiteral("name"), QStringLiteral("name1"), QStringLiteral("name2"),
                                           QStringLiteral("devName"), QStringLiteral("ButtonCaption")},
                                          Velkor::MaxNameLength};
    return limit;
}

// Why the open `file` is no workspace file the station can read; empty when `text`
// holds it. A file past the size limit is refused unread.
QString readWorkspaceText(QFile &file, WorkspaceFileText &text)
{
    QByteArray bytes;
    QString reason;
    if (!XmlGate::readWithin(file, bytes, &reason))
        return reason;
    reason = XmlGate::refusal(bytes, elementLimits(), textLimit());
    if (reason.isEmpty())
        text.load(bytes, WorkspaceFile::MaxUnits, &reason);
    return reason;
}

// What the thread that reads a workspace file hands over.
struct FileReading
{
    WorkspaceFileText text;
    // Why the file cannot be opened; empty when `text` holds it.
    QString reason;
};

// Reads, checks and parses the file `fileName` on the thread it runs on, never the
// window's. A file of this version has its workspaces separated already; an older
// one is converted as a whole first, on the window's thread, as that may ask.
FileReading readWorkspaceFile(const QString &fileName, const QString &version)
{
    FileReading reading;
    QFile file(fileName);
    reading.reason = file.open(QIODevice::ReadOnly) ? readWorkspaceText(file, reading.text) : file.errorString();
    if (reading.reason.isEmpty() && !WorkspaceMigration::isOutdated(reading.text.version(), version))
        reading.text.separateWorkplaces();
    return reading;
}

} // namespace

WorkspaceFile::WorkspaceFile(const Parts &parts, QObject *parent)
    : QObject(parent)
    , m_parts(parts)
    , m_linkStart(parts.dataCenter)
{
}

bool WorkspaceFile::hasUnsavedChanges() const
{
    return m_parts.save && m_parts.save->isEnabled();
}

QDomDocument WorkspaceFile::buildDocument() const
{
    QDomDocument document;
    QDomElement project = document.createElement(QStringLiteral("Project"));
    project.setAttribute(QStringLiteral("Company"), QStringLiteral("Velkor Ltd"));
    project.setAttribute(QStringLiteral("Product"), QStringLiteral("Palisor"));
    project.setAttribute(QStringLiteral("Version"), QCoreApplication::applicationVersion());
    document.appendChild(project);

    QDomElement colorStatus = document.createElement(QStringLiteral("ColorStatus"));
    colorStatus.setAttribute(QStringLiteral("alarmCaption"), theConfiguration ? theConfiguration->alarmCaption : QString());
    project.appendChild(colorStatus);
    if (theConfiguration)
        theConfiguration->saveSoundAlarms(document, project);
    if (m_parts.timers)
        m_parts.timers->saveXml(document, project);

    QDomElement workplaces = document.createElement(QStringLiteral("Workplaces"));
    project.appendChild(workplaces);
    WorkspaceTabs *tabs = m_parts.workspaces;
    for (int tab = 0; tab < tabs->count(); ++tab) {
        GraphicsScene *scene = tabs->sceneOf(tab);
        if (!scene)
            continue;
        Node *root = scene->rootNode();
        QDomElement workplace = document.createElement(QStringLiteral("Workplace"));
        workplace.setAttribute(QStringLiteral("name"), m_parts.tabs->tabText(tab));
        workplace.setAttribute(QStringLiteral("uuid"), uuidOf(root).toString());
        workplaces.appendChild(workplace);
        if (m_parts.dataCenter) {
            for (int type : {ControlUnitAbstract::TWS, ControlUnitAbstract::TWNC}) {
                for (ControlUnitAbstract *unit : m_parts.dataCenter->unitsOfType(type)) {
                    if (unit->workspace() == root)
                        unit->saveXml(document, workplace);
                }
            }
        }
        for (QGraphicsItem *item : scene->items(Qt::DescendingOrder)) {
            const QDomElement element = GraphicsScene::saveItem(item, document);
            if (!element.isNull())
                workplace.appendChild(element);
        }
    }
    return document;
}

QString WorkspaceFile::writeDocument(const QDomDocument &document, const QString &fileName,
                                     SafeSaveFile::StationFolder stationFolder,
                                     const SafeSaveFile::Identity &chosenFolder)
{
    return documentFile(fileName, stationFolder, chosenFolder)->saveWhole(document.toByteArray(2));
}

std::unique_ptr<SafeSaveFile> WorkspaceFile::documentFile(const QString &fileName,
                                                          SafeSaveFile::StationFolder stationFolder,
                                                          const SafeSaveFile::Identity &chosenFolder)
{
    auto file = std::make_unique<SafeSaveFile>(fileName);
    file->guardStationFolder(stationFolder);
    file->expectFolder(chosenFolder);
    return file;
}

QStringList WorkspaceFile::withRecentFile(const QStringList &list, const QString &fileName)
{
    QStringList recent = list;
    recent.removeAll(fileName);
    recent.prepend(fileName);
    while (recent.size() > RecentFileCount)
        recent.removeLast();
    return recent;
}

void WorkspaceFile::setCurrentFile(const QString &fileName)
{
    if (m_parts.window)
        m_parts.window->setWindowFilePath(fileName);
    if (theConfiguration)
        theConfiguration->recentFileList = withRecentFile(theConfiguration->recentFileList, fileName);
    emit recentFilesChanged();
}

void WorkspaceFile::updateTitle()
{
    if (m_parts.window)
        m_parts.window->setWindowTitle(QCoreApplication::applicationName() + QLatin1Char(' ')
                                       + QCoreApplication::applicationVersion()
                                       + QStringLiteral(" [%1] ").arg(currentUserName) + m_currentFileName);
}

QString WorkspaceFile::autoSavePath()
{
    return AppPaths::file(AutoSaveName);
}

bool WorkspaceFile::isAutoSaveFile(const QString &fileName)
{
    return !fileName.isEmpty()
           && QFileInfo(fileName).absoluteFilePath() == QFileInfo(autoSavePath()).absoluteFilePath();
}

// Untitled workspaces are named by the operator: the auto-save file is a backup that
// the next start may delete, never the only copy of what the operator saved.
bool WorkspaceFile::save(bool askForName)
{
    // The auto-save runs only in design mode, which the right opened.
    if (!m_autoSaving && !m_parts.rights->authorize(EditWorkspace, tr("save the workspace"), m_parts.window))
        return false;
    const QDomDocument document = buildDocument();
    QString fileName = m_currentFileName;
    // The file the workspaces came from or were last saved to is saved again where it
    // is (the demo workspace lies in the station folder). A name chosen now keeps the
    // chooser's rule through the save: no file of the station folder is replaced.
    SafeSaveFile::StationFolder stationFolder = SafeSaveFile::StationFolderAllowed;
    SafeSaveFile::Identity chosenFolder;
    if (askForName || fileName.isEmpty()) {
        const QString chosen =
            Prompt::saveFileName(m_parts.window, tr("Save File"), chooserFolder(), tr("XML Files (*.xml)"));
        if (chosen.isEmpty())
            return false;
        fileName = chosen;
        stationFolder = SafeSaveFile::NoStationFileReplaced;
        chosenFolder = SafeSaveFile::folderOf(chosen);
    }
    const QString error = writeDocument(document, fileName, stationFolder, chosenFolder);
    if (!error.isEmpty()) {
        // The workspaces stay unsaved and keep the name they had.
        Prompt::warning(m_parts.window, tr("File writting error"), error);
        return false;
    }
    m_currentFileName = fileName;
    setCurrentFile(fileName);
    updateTitle();
    if (m_parts.save)
        m_parts.save->setEnabled(false);
    // Not when the name chosen is the auto-save file itself.
    if (!isAutoSaveFile(m_currentFileName))
        QFile::remove(autoSavePath());
    return true;
}

// The current name, the recent list and the unsaved state stay as they are. A
// failure is reported once until an auto-save succeeds again: the warning of the
// first failure may still be open when the next tick comes.
void WorkspaceFile::autoSaveTick()
{
    if (!hasUnsavedChanges() || m_autoSaving)
        return;
    m_autoSaving = true;
    const QString error = writeDocument(buildDocument(), autoSavePath(), SafeSaveFile::StationFolderAllowed);
    if (error.isEmpty()) {
        m_autoSaveFailing = false;
    } else if (!m_autoSaveFailing) {
        m_autoSaveFailing = true;
        Prompt::warning(m_parts.window, tr("File writting error"), error);
    }
    m_autoSaving = false;
}

// Yes saves under the current name; false when that save failed, so that what was
// asked for next does not go ahead as if the changes were kept.
bool WorkspaceFile::saveChangesFirst()
{
    if (!hasUnsavedChanges())
        return true;
    if (Prompt::question(m_parts.window, tr("Saving"), tr("The file was changed.\nSave the it?"),
                         QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return true;
    return save();
}

bool WorkspaceFile::open(const QString &fileName)
{
    if (!saveChangesFirst())
        return false;
    QString chosen = fileName;
    if (chosen.isEmpty()) {
        chosen = Prompt::openFileName(m_parts.window, tr("Select File"), chooserFolder(),
                                      QStringLiteral("XML (*.xml)"), &WorkspaceFile::isOfferedToOpen);
        if (chosen.isEmpty())
            return false;
    }
    return openGiven(chosen);
}

// Never the folder the program was started from, which may be anything.
QString WorkspaceFile::chooserFolder() const
{
    const QString shownIn = m_currentFileName.isEmpty() ? QString() : QFileInfo(m_currentFileName).absolutePath();
    return !shownIn.isEmpty() && QFileInfo(shownIn).isDir() ? shownIn : AppPaths::appDir();
}

// The station's folder holds XML files of its own beside the demo workspace: report
// templates, the default conditions and the auto-save, none of them a workspace to
// open. A file of those names elsewhere is the operator's.
bool WorkspaceFile::isOfferedToOpen(const QFileInfo &file)
{
    if (file.canonicalPath() != QFileInfo(AppPaths::appDir()).canonicalFilePath())
        return true;
    const QString name = file.fileName();
    return name != AutoSaveName && name != QLatin1String("DefaultParams.xml")
           && !name.endsWith(QLatin1String("Report.xml"));
}

bool WorkspaceFile::openGiven(const QString &fileName)
{
    if (!QFileInfo::exists(fileName)) {
        Prompt::warning(m_parts.window, tr("Error"), tr("The file %1 does not exist.").arg(fileName));
        return false;
    }
    // The open workspaces stay as they are, and at work, until the file is known to
    // be one the station reads; links of theirs still to come up wait for that, as
    // the event loop runs while the file is read.
    m_linkStart.hold();
    LoadProgress progress(m_parts.window, tr("Opening the workspaces..."));
    const QFuture<FileReading> reading =
        QtConcurrent::run(&readWorkspaceFile, fileName, QCoreApplication::applicationVersion());
    progress.waitFor(reading);
    WorkspaceFileText text = reading.result().text;
    const QString reason = reading.result().reason;
    if (!reason.isEmpty()) {
        m_linkStart.resume();
        Prompt::warning(m_parts.window, tr("Error"),
                        tr("The file %1 cannot be opened:\n%2\nThe open workspaces are kept.").arg(fileName, reason));
        return false;
    }

    m_currentFileName = fileName;
    setCurrentFile(fileName);
    const QString version = QCoreApplication::applicationVersion();
    if (WorkspaceMigration::isOutdated(text.version(), version)) {
        // An older file is converted, and saved again, as a whole.
        QDomDocument document = text.whole();
        WorkspaceMigration::adaptXML_version(document, fileName, version, m_parts.window);
        text.load(document.toByteArray(), MaxUnits, nullptr);
    }
    updateTitle();
    emit writeUserActionLog(QStringLiteral("Application"), tr("Opening file %1").arg(fileName));
    progress.mayBreak();
    readWorkspaces(std::move(text), progress);
    return true;
}

void WorkspaceFile::clearWorkspaces()
{
    m_linkStart.drop();
    WorkspaceTabs *tabs = m_parts.workspaces;
    // Every row goes: the state trees let theirs go at once, not a unit's at a time,
    // which would cost every view of a tree all the places it keeps, once per unit.
    // The tab at index 0 stays, emptied, with its connections.
    for (TreeModel *states : {m_parts.energizerStates, m_parts.twsStates, m_parts.twncStates}) {
        if (states)
            states->detachAll();
    }
    tabs->removeAllWorkspaces();
    // Units that belong to no tab any more.
    if (m_parts.dataCenter)
        m_parts.dataCenter->clear();
}

void WorkspaceFile::readDocument(const QDomDocument &document)
{
    WorkspaceFileText text;
    LoadProgress progress(m_parts.window, tr("Opening the workspaces..."));
    if (text.load(document.toByteArray(), MaxUnits, nullptr))
        readWorkspaces(std::move(text), progress);
}

void WorkspaceFile::readWorkspaces(WorkspaceFileText text, LoadProgress &progress)
{
    // The window repaints while a large file is read: an auto-save meanwhile would
    // write what is half read.
    if (m_parts.save)
        m_parts.save->setEnabled(false);
    progress.expect(text.itemCount() + text.unitCount());
    clearWorkspaces();
    progress.mayBreak();
    text.separateWorkplaces([&progress] { progress.mayBreak(); });
    Reading reading;
    reading.ignored = text.ignored();
    WorkspaceTabs *tabs = m_parts.workspaces;
    if (GraphicsScene *first = tabs->sceneOf(0))
        first->setAlarmCaption(text.alarmCaption());
    if (theConfiguration)
        theConfiguration->loadSoundAlarms(text.frame(frameUse(), &reading.ignored).documentElement());
    if (m_parts.timers) {
        QList<TimerEntry> entries;
        QStringList problems;
        for (const WorkspaceFileText::Span &span : text.timers()) {
            progress.mayBreak();
            entries << TimerEntry::fromElement(text.element(span, {}, &reading.ignored).documentElement(), &problems);
        }
        m_parts.timers->load(std::move(entries), problems);
    }

    // A workspace's text goes as soon as its objects are made: they need the room.
    for (int index = 0; index < text.workplaces().size(); ++index) {
        readWorkplace(text.workplaces().at(index), index, reading, progress);
        text.dropWorkplace(index);
    }
    const int dropped = resolveReferences(reading.pendingReferences, progress);

    for (int tab = 0; tab < tabs->count(); ++tab) {
        progress.mayBreak();
        tabs->putIntoElementTree(tabs->sceneOf(tab));
        WorkspaceTabs::settleUnboundLabels(tabs->sceneOf(tab));
    }
    for (ControlUnitAbstract *unit : qAsConst(reading.units)) {
        progress.mayBreak();
        unit->siteModel = m_parts.elements;
        if (m_parts.unitWiring)
            m_parts.unitWiring->wire(unit);
    }

    progress.mayBreak();
    // The panel of the states is filtered once, as the first tab becomes current.
    tabs->rebuildEnergizerStates(WorkspaceTabs::PanelFilter::WithTheTabChange);
    if (m_parts.save)
        m_parts.save->setEnabled(false);
    progress.mayBreak();
    m_parts.tabs->setCurrentIndex(0);
    emit workspacesRead([&progress] { progress.mayBreak(); });
    progress.mayBreak();
    tabs->followCurrentTab(0, [&progress] { progress.mayBreak(); });
    embedWidgetsOfShownMaps();
    if (m_parts.dataCenter)
        m_linkStart.start(m_parts.dataCenter->units());
    reportLeftOut(reading.ignored, dropped);
}

// A map that a view showed before it was read gets no show to embed its widgets at.
void WorkspaceFile::embedWidgetsOfShownMaps() const
{
    WorkspaceTabs *tabs = m_parts.workspaces;
    for (int tab = 0; tab < tabs->count(); ++tab) {
        GraphicsScene *scene = tabs->sceneOf(tab);
        if (scene && !scene->views().isEmpty())
            scene->embedWidgets();
    }
}

// What the open left out is gone from the next save as well: the operator hears of
// it now, not when an alarm action is missed.
void WorkspaceFile::reportLeftOut(int ignored, int dropped)
{
    QStringList notes;
    if (ignored > 0)
        notes << tr("%n element(s) of the file were ignored: the station does not use them (sensors or nodes "
                    "past those a unit has, repeated nodes and sectors, elements of no kind it reads).",
                    nullptr, ignored);
    if (dropped > 0)
        notes << tr("%n reference(s) of sites and sectors were dropped: their element is missing, is named "
                    "twice, or holds the site or sector itself.",
                    nullptr, dropped);
    if (!notes.isEmpty())
        Prompt::warning(m_parts.window, tr("Warning"), notes.join(QStringLiteral("\n")));
}

// Filled while its root is out of the element tree: nodes are linked directly and
// the tree is told once, when the workspace goes back in. Items are read bottom
// first, so that items of one height stack as the file lists them.
void WorkspaceFile::readWorkplace(const WorkspaceFileText::Workplace &workplace, int index, Reading &reading, LoadProgress &progress)
{
    WorkspaceTabs *tabs = m_parts.workspaces;
    const QString &name = workplace.name;
    if (index > 0)
        tabs->appendWorkspace(name);
    const int tab = tabs->count() - 1;
    m_parts.tabs->setTabText(tab, name);
    GraphicsScene *scene = tabs->sceneOf(tab);
    tabs->takeOutOfElementTree(scene);
    // A map shown meanwhile is drawn at each break: its buttons, each drawn through its
    // shadow, come once it is read (embedWidgetsOfShownMaps), and its rect stays put
    // until then.
    scene->deferWidgets();
    scene->settleSceneRect();
    // Nothing is selected or shown while the items arrive outside the element tree.
    const QSignalBlocker quiet(scene);
    Node *root = scene->rootNode();
    root->setData(0, name);
    const QUuid uuid = QUuid::fromString(workplace.uuid);
    root->setData(UuidColumn, (uuid.isNull() ? QUuid::createUuid() : uuid).toString());

    QList<QObject *> referencing;
    // Markers ride on the fence lines read before them, as if dropped there.
    FenceLineIndex lines;
    // Each element is a document only while its objects are made, and holds only
    // what its reader uses.
    WorkspaceElementFeed feed(workplace);
    WorkspaceElementFeed::Element element;
    while (feed.next(progress, element)) {
        progress.step();
        reading.ignored += element.ignored;
        const QDomElement read = element.document.documentElement();
        TautWireUnit *unit = nullptr;
        if (element.kind == WorkspaceElementFeed::Kind::NodeController) {
            auto *controller = new ControlUnitTWNC(root, nullptr);
            controller->stateModel = m_parts.twncStates;
            controller->buildTree();
            controller->loadXml(read, [&progress] { progress.mayBreak(); });
            unit = controller;
        } else if (element.kind == WorkspaceElementFeed::Kind::SensorUnit) {
            auto *sensors = new ControlUnitTWS(root, nullptr);
            sensors->stateModel = m_parts.twsStates;
            sensors->buildTree();
            sensors->loadXml(read);
            unit = sensors;
        } else if (!readItem(element, scene, reading, referencing, lines)) {
            ++reading.ignored;
        }
        if (unit) {
            if (m_parts.dataCenter)
                m_parts.dataCenter->addUnit(unit);
            reading.units << unit;
        }
    }
    reading.pendingReferences << referencing;
    progress.mayBreak();
    scene->deselectAll();
    progress.mayBreak();
    std::stable_sort(root->children.begin(), root->children.end(), nodeTypeLess);
}

bool WorkspaceFile::readItem(WorkspaceElementFeed::Element &read, GraphicsScene *scene, Reading &reading,
                             QList<QObject *> &referencing, FenceLineIndex &lines)
{
    const QDomElement element = read.document.documentElement();
    const QString &type = read.type;
    Node *root = scene->rootNode();
    const auto linkNode = [root](GraphicsHelperClass *helper) {
        if (helper->node() && !helper->node()->parent())
            helper->node()->setParent(root);
    };
    if (type == QLatin1String("image") || type == QLatin1String("Button")) {
        const bool picture = type == QLatin1String("image");
        auto *box = new GraphicsBox(picture ? GraphicsBox::BackgroundPicture : GraphicsBox::ActionButton);
        box->readXml(element, std::move(read.picture));
        scene->addMapItem(box, false, false);
        if (picture) {
            box->setZValue(0);
            scene->setBackgroundItem(box);
        } else {
            linkNode(box);
        }
    } else if (type == QLatin1String("Text") || type == QLatin1String("line")) {
        GraphicsHelperClass *helper = nullptr;
        QGraphicsItem *item = nullptr;
        if (type == QLatin1String("Text")) {
            auto *label = new GraphicsLabel;
            helper = label;
            item = label;
        } else {
            auto *line = new GraphicsLine;
            helper = line;
            item = line;
        }
        helper->readXml(element);
        if (type == QLatin1String("line"))
            static_cast<GraphicsLine *>(item)->readPoints(read.text);
        scene->addMapItem(item, false, false);
        linkNode(helper);
        if (type == QLatin1String("line"))
            lines.add(item);
    } else if (type == QLatin1String("TWSector")) {
        auto *sector = new GraphicsCircle;
        scene->addMapItem(sector, false, false);
        linkNode(sector);
        sector->readXmlLeavingMembers(element);
        sector->settleOn(lines.topmostUnder(*sector));
        referencing.prepend(sector);
    } else if (type == QLatin1String("Triangle")) {
        auto *triangle = new GraphicsTriangle;
        scene->addMapItem(triangle, false, false);
        linkNode(triangle);
        triangle->readXml(element);
        triangle->settleOn(lines.topmostUnder(*triangle));
    } else if (type == QLatin1String("TalvikOrn")) {
        auto *site = new GraphicsTalvik;
        site->readXmlLeavingActions(element);
        scene->addMapItem(site, false, false);
        linkNode(site);
        auto *unit = new ControlUnitQX(site->site(), root, nullptr);
        unit->stateModel = m_parts.energizerStates;
        unit->joinModels();
        if (m_parts.dataCenter)
            m_parts.dataCenter->addUnit(unit);
        reading.units << unit;
        referencing.prepend(site);
    } else {
        return false;
    }
    return true;
}

// Sites and sectors name their actions and members by uuid; any element of any
// workspace of the file may be one, wherever the file has it. An element hangs in
// one place only: a second reference to it is dropped, the first one kept.
int WorkspaceFile::resolveReferences(const QList<QObject *> &pendingReferences, LoadProgress &progress) const
{
    QHash<QUuid, Node *> index;
    WorkspaceTabs *tabs = m_parts.workspaces;
    for (int tab = 0; tab < tabs->count(); ++tab) {
        progress.mayBreak();
        if (GraphicsScene *scene = tabs->sceneOf(tab))
            indexByUuid(scene->rootNode(), index);
    }
    QSet<Node *> placed;
    const auto find = [&index, &placed](const QString &uuidText) -> Node * {
        Node *node = index.value(QUuid::fromString(uuidText));
        if (!node || placed.contains(node))
            return nullptr;
        placed.insert(node);
        return node;
    };
    int dropped = 0;
    for (QObject *item : pendingReferences) {
        progress.mayBreak();
        if (auto *site = qobject_cast<GraphicsTalvik *>(item))
            dropped += site->resolveActions(find);
        else if (auto *sector = qobject_cast<GraphicsCircle *>(item))
            dropped += sector->resolveMembers(find);
    }
    return dropped;
}

bool WorkspaceFile::newFile()
{
    if (!m_parts.rights->authorize(EditWorkspace, tr("start a new workspace"), m_parts.window))
        return false;
    if (!saveChangesFirst())
        return false;
    if (m_parts.save)
        m_parts.save->setEnabled(false);
    clearWorkspaces();
    if (m_parts.timers)
        m_parts.timers->createDefaultTimers();
    WorkspaceTabs *tabs = m_parts.workspaces;
    tabs->rebuildEnergizerStates();
    tabs->currentTabChanged(0);
    if (m_parts.save)
        m_parts.save->setEnabled(false);
    m_currentFileName.clear();
    updateTitle();
    return true;
}

void WorkspaceFile::openLastWorkspace()
{
    if (!theConfiguration || !theConfiguration->loadLastFile)
        return;
    const QString fileName = theConfiguration->recentFileList.value(0);
    // Only a user who may edit workspaces decides on unsaved edits: anyone else
    // starts on the last file, and the auto-save waits for one who may.
    if (QFileInfo::exists(autoSavePath()) && userHasRight(EditWorkspace, currentUserName)) {
        if (Prompt::question(m_parts.window, tr("Warning"), tr("Temporarly AutoSave.xml found.\nDo you want load it?"),
                             QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes) {
            if (autoSaveIsAWorkspace())
                openGiven(autoSavePath());
            else
                openAutoSave();
            return;
        }
        if (!autoSaveIsAWorkspace())
            keepAutoSaveAside();
    }
    if (!fileName.isEmpty())
        openGiven(fileName);
}

// A file the operator saved or opened under the auto-save's name is no backup: it
// opens as itself and is never set aside or removed.
bool WorkspaceFile::autoSaveIsAWorkspace() const
{
    const QStringList &recent = theConfiguration ? theConfiguration->recentFileList : QStringList();
    return isAutoSaveFile(m_currentFileName)
           || std::any_of(recent.cbegin(), recent.cend(), [](const QString &entry) { return isAutoSaveFile(entry); });
}

// Declined edits may still be the only copy of someone's work: they move
// to the backup name, replacing the backup of an earlier decline, and are never deleted.
void WorkspaceFile::keepAutoSaveAside()
{
    const QString autoSave = autoSavePath();
    const QString backup = autoSave + QStringLiteral(".bak");
    QFile::remove(backup);
    if (!QFile::rename(autoSave, backup))
        Prompt::warning(m_parts.window, tr("Warning"),
                        tr("%1 cannot be kept aside as %2; it stays where it is.")
                            .arg(QDir::toNativeSeparators(autoSave), QFileInfo(backup).fileName()));
}

void WorkspaceFile::discardAutoSave()
{
    if (!autoSaveIsAWorkspace())
        QFile::remove(autoSavePath());
}

// The backup's workspaces come back untitled and unsaved: the next Save asks for a
// name, and the backup stays until then.
void WorkspaceFile::openAutoSave()
{
    const QString autoSave = autoSavePath();
    if (!openGiven(autoSave))
        return;
    m_currentFileName.clear();
    if (theConfiguration)
        theConfiguration->recentFileList.removeAll(autoSave);
    emit recentFilesChanged();
    if (m_parts.window)
        m_parts.window->setWindowFilePath(QString());
    updateTitle();
    if (m_parts.save)
        m_parts.save->setEnabled(true);
}
