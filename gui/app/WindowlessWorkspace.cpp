/*
 * Ties the workspace tabs and the workspace file to one shared set of trees, tab widget, data
 * centre and save action, and turns the file's event-driven opening into a blocking call: open()
 * and read() start it, then waitForOpen() runs a local event loop until openFinished brings the
 * result.
 */
#include "gui/app/WindowlessWorkspace.h"

#include <QEventLoop>

namespace {

WorkspaceTabs::Parts tabParts(SiteTrees &trees, QTabWidget &tabs, DataCenter &dataCenter, QAction &save,
                              const UnitWiring &wiring, const RightsGate &rights)
{
    WorkspaceTabs::Parts parts;
    parts.tabs = &tabs;
    parts.elements = trees.workspaceModel;
    parts.energizerStates = trees.energizerStates;
    parts.dataCenter = &dataCenter;
    parts.save = &save;
    parts.unitWiring = &wiring;
    parts.rights = &rights;
    return parts;
}

WorkspaceFile::Parts fileParts(WorkspaceTabs &workspaces, SiteTrees &trees, QTabWidget &tabs,
                               DataCenter &dataCenter, QAction &save, const UnitWiring &wiring,
                               const RightsGate &rights)
{
    WorkspaceFile::Parts parts;
    parts.workspaces = &workspaces;
    parts.tabs = &tabs;
    parts.dataCenter = &dataCenter;
    parts.elements = trees.workspaceModel;
    parts.energizerStates = trees.energizerStates;
    parts.twsStates = trees.twsStates;
    parts.twncStates = trees.twncStates;
    parts.unitWiring = &wiring;
    parts.save = &save;
    parts.rights = &rights;
    return parts;
}

} // namespace

WindowlessWorkspace::WindowlessWorkspace()
    : m_workspaces(tabParts(m_trees, m_tabs, m_dataCenter, m_save, m_wiring, m_rights))
    , m_file(fileParts(m_workspaces, m_trees, m_tabs, m_dataCenter, m_save, m_wiring, m_rights))
{
    // Clearing before a read keeps the tab at index 0, so one stands from the start.
    m_workspaces.addWorkspace(QString());
}

WindowlessWorkspace::~WindowlessWorkspace()
{
    // Control units point at map items and nodes: they go while both still stand.
    m_dataCenter.clear();
}

bool WindowlessWorkspace::open(const QString &fileName)
{
    // An empty name would bring up the file chooser.
    return m_file.open(fileName) && waitForOpen();
}

bool WindowlessWorkspace::read(const QDomDocument &document)
{
    // Returns nothing: a document that cannot be loaded starts no opening, which waitForOpen()
    // answers with false.
    m_file.readDocument(document);
    return waitForOpen();
}

bool WindowlessWorkspace::waitForOpen()
{
    // With no opening under way openFinished would not come, and the loop below would never end.
    if (!m_file.isOpening())
        return false;
    bool opened = false;
    QEventLoop loop;
    // With the loop as context the connection ends with it, so a later opening cannot write to
    // this call's locals.
    QObject::connect(&m_file, &WorkspaceFile::openFinished, &loop, [&loop, &opened](bool read) {
        opened = read;
        loop.quit();
    });
    loop.exec();
    return opened;
}
