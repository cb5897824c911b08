#include "gui/app/WorkspaceFile.h"

#include "base/comms/ControlUnitAbstract.h"
#include "base/comms/DataCenter.h"
#include "base/comms/TimerUnit.h"
#include "base/files/AppPaths.h"
#include "base/files/XmlGate.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/settings/Configuration.h"
#include "base/vocabulary/Velkor.h"
#include "gui/app/WorkspaceMigration.h"
#include "gui/app/WorkspaceOpening.h"
#include "gui/app/WorkspaceTabs.h"
#include "gui/map/GraphicsScene.h"
#include "gui/session/RightsGate.h"
#include "gui/stationwindows/Prompt.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QUuid>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <utility>

const QString WorkspaceFile::AutoSaveName = QStringLiteral("AutoSave.xml");

QUuid WorkspaceFile::uuidOf(const Node *node)
{
    const QVariant value = node->data(UuidColumn);
    return value.userType() == QMetaType::QUuid ? value.toUuid() : QUuid::fromString(value.toString());
}

namespace {

const QString ItemTag = QStringLiteral("Item");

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

// Reads, checks and parses the file `fileName` on the thread it runs on, never the
// window's. A file of this version has its workspaces separated already; an older
// one is converted as a whole first, on the window's thread, as that may ask.
WorkspaceFileReading readWorkspaceFile(const QString &fileName, const QString &version)
{
    WorkspaceFileReading reading;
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
    // What is half read is no workspace to write.
    if (m_opening)
        return false;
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
    if (!hasUnsavedChanges() || m_autoSaving || m_opening)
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
    if (m_opening)
        return false;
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
    if (m_opening)
        return false;
    if (!QFileInfo::exists(fileName)) {
        Prompt::warning(m_parts.window, tr("Error"), tr("The file %1 does not exist.").arg(fileName));
        return false;
    }
    // The open workspaces stay as they are, and at work, until the file is known to
    // be one the station reads; links of theirs still to come up wait for that.
    m_linkStart.hold();
    startOpening();
    connect(m_opening, &WorkspaceOpening::refused, this, [this, fileName](const QString &reason) {
        m_linkStart.resume();
        Prompt::warning(m_parts.window, tr("Error"),
                        tr("The file %1 cannot be opened:\n%2\nThe open workspaces are kept.").arg(fileName, reason));
        endOpening(false);
    });
    connect(m_opening, &WorkspaceOpening::accepted, this,
            [this, fileName](WorkspaceFileText &text) { takeOpenedFile(fileName, text); });
    m_opening->readFrom([fileName, version = QCoreApplication::applicationVersion()] {
        return readWorkspaceFile(fileName, version);
    });
    return true;
}

void WorkspaceFile::takeOpenedFile(const QString &fileName, WorkspaceFileText &text)
{
    m_currentFileName = fileName;
    setCurrentFile(fileName);
    const QString version = QCoreApplication::applicationVersion();
    if (WorkspaceMigration::isOutdated(text.version(), version)) {
        // An older file is converted, and saved again, as a whole.
        QDomDocument document = text.whole();
        WorkspaceMigration::adaptXML_version(document, fileName, version, m_parts.window);
        text.reload(document, MaxUnits, nullptr);
    }
    updateTitle();
    emit writeUserActionLog(QStringLiteral("Application"), tr("Opening file %1").arg(fileName));
}

void WorkspaceFile::readDocument(const QDomDocument &document)
{
    WorkspaceFileText text;
    if (m_opening || !text.load(document.toByteArray(), MaxUnits, nullptr))
        return;
    startOpening();
    m_opening->build(std::move(text));
}

void WorkspaceFile::startOpening()
{
    m_opening = new WorkspaceOpening(m_parts, [this] { clearWorkspaces(); }, this);
    connect(m_opening, &WorkspaceOpening::workspacesRead, this, &WorkspaceFile::workspacesRead);
    connect(m_opening, &WorkspaceOpening::built, this, [this] {
        endOpening(true);
        // From a turn of the event loop after the open's last one: whoever heard
        // that it is done finds no link of its units started yet.
        QMetaObject::invokeMethod(
            &m_linkStart,
            [this] {
                if (!m_opening && m_parts.dataCenter)
                    m_linkStart.start(m_parts.dataCenter->units());
            },
            Qt::QueuedConnection);
    });
}

void WorkspaceFile::endOpening(bool opened)
{
    // Its step is still on the stack.
    m_opening->deleteLater();
    m_opening = nullptr;
    emit openFinished(opened);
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








bool WorkspaceFile::newFile()
{
    if (m_opening)
        return false;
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

bool WorkspaceFile::openLastWorkspace()
{
    if (!theConfiguration || !theConfiguration->loadLastFile)
        return false;
    const QString fileName = theConfiguration->recentFileList.value(0);
    // Only a user who may edit workspaces decides on unsaved edits: anyone else
    // starts on the last file, and the auto-save waits for one who may.
    if (QFileInfo::exists(autoSavePath()) && userHasRight(EditWorkspace, currentUserName)) {
        if (Prompt::question(m_parts.window, tr("Warning"), tr("Temporarly AutoSave.xml found.\nDo you want load it?"),
                             QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes) {
            return autoSaveIsAWorkspace() ? openGiven(autoSavePath()) : openAutoSave();
        }
        if (!autoSaveIsAWorkspace())
            keepAutoSaveAside();
    }
    return !fileName.isEmpty() && openGiven(fileName);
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
bool WorkspaceFile::openAutoSave()
{
    const QString autoSave = autoSavePath();
    if (!openGiven(autoSave))
        return false;
    auto untitled = std::make_shared<QMetaObject::Connection>();
    *untitled = connect(this, &WorkspaceFile::openFinished, this, [this, autoSave, untitled](bool opened) {
        disconnect(*untitled);
        if (!opened)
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
    });
    return true;
}
