#pragma once

#include "base/comms/DataCenter.h"
#include "gui/app/UnitWiring.h"
#include "gui/app/WorkspaceFile.h"
#include "gui/app/WorkspaceTabs.h"
#include "gui/session/RightsGate.h"
#include "gui/siteviews/SiteTrees.h"

#include <QAction>
#include <QTabWidget>

// The workspace tabs, element trees and workspace file of a station without its
// window, for programs that read and write workspace files in batch (the demo
// workspace generator, the workspace benchmark). Units are not wired to receivers.
//
// Members stand in construction order: the trees outlive the scenes (children of the
// tab widget) whose items point into them, and the registry's units go first of all.
class WindowlessWorkspace
{
public:
    WindowlessWorkspace();
    ~WindowlessWorkspace();

    WorkspaceFile &file() { return m_file; }
    // An open of the file, and of a document, waited for to its end: a batch program
    // has no window to serve meanwhile. Whether the workspaces were read.
    bool open(const QString &fileName);
    bool read(const QDomDocument &document);
    // Enabled while the workspaces hold unsaved changes.
    QAction &saveAction() { return m_save; }

private:
    bool waitForOpen();

    SiteTrees m_trees;
    QTabWidget m_tabs;
    DataCenter m_dataCenter;
    UnitWiring m_wiring{nullptr};
    QAction m_save{nullptr};
    // No operator stands at a windowless station: no lock, and refusals are only
    // shown.
    const RightsGate m_rights;
    WorkspaceTabs m_workspaces;
    WorkspaceFile m_file;
};
