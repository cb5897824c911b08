/*
 * Opens the dialogs behind the menu. connectActions ties the form's actions to the methods below,
 * and each method builds its dialog on the stack or hands over to the workspace tabs or to the
 * shared diagram window. User administration and the voltage diagrams ask the rights gate here;
 * the settings and taut-wire dialogs are given the gate instead. Log entries of the user and
 * settings dialogs are relayed through this object's signal of the same name.
 */
#include "gui/app/MenuDialogs.h"

#include "base/admin/UserRights.h"
#include "base/logtables/VoltageLog.h"
#include "gui/admin/SettingDlg.h"
#include "gui/admin/UserAdminDlg.h"
#include "gui/app/AboutDlg.h"
#include "gui/app/WorkspaceTabs.h"
#include "gui/logs/VoltageDiagrammsDlg.h"
#include "gui/session/PrivilegedWindows.h"
#include "gui/session/RightsGate.h"
#include "gui/setup/SetupDlgTWNC.h"
#include "gui/setup/SetupDlgTWS.h"
#include "gui/siteviews/SiteTrees.h"
#include "ui_MainWindow.h"

MenuDialogs::MenuDialogs(const Parts &parts, QObject *parent)
    : QObject(parent)
    , m_parts(parts)
{
}

void MenuDialogs::connectActions(Ui::MainWindow &ui)
{
    connect(ui.actUserAdministration, &QAction::triggered, this, &MenuDialogs::showUserAdmin);
    connect(ui.actAbout, &QAction::triggered, this, &MenuDialogs::showAbout);
    connect(ui.actTalvikOrnSetup, &QAction::triggered, this, &MenuDialogs::showSiteSetup);
    connect(ui.actTWSensorsSetup, &QAction::triggered, this, &MenuDialogs::showTautWireSensorSetup);
    connect(ui.actTWNC_setup, &QAction::triggered, this, &MenuDialogs::showTautWireNodeSetup);
    connect(ui.actSetting, &QAction::triggered, this, &MenuDialogs::showSettings);
    // Both diagram entries share one method; the flag chooses the output summary over the battery
    // one.
    connect(ui.actBatteryDiagram, &QAction::triggered, this, [this] { showVoltageDiagram(false); });
    connect(ui.actOutputDiagram, &QAction::triggered, this, [this] { showVoltageDiagram(true); });
}

void MenuDialogs::showUserAdmin()
{
    // Asked before the dialog is built, so a refused user never sees it.
    if (!m_parts.rights->authorize(EditUsers, tr("administer users"), m_parts.dialogParent))
        return;
    UserAdminDlg dialog(*m_parts.rights, m_parts.dialogParent);
    connect(&dialog, &UserAdminDlg::writeUserActionLog, this, &MenuDialogs::writeUserActionLog);
    // Registered before exec(), which blocks until the dialog closes; registered afterwards, it
    // could not be closed by a lock while it is open.
    m_parts.privilegedWindows->add(&dialog, tr("user administration"));
    dialog.exec();
}

void MenuDialogs::showSiteSetup()
{
    // The dialog's edits apply at once to the live sites.
    if (m_parts.workspaces->runSiteSetupDialog(nullptr))
        emit sitesEdited();
}

void MenuDialogs::showTautWireSensorSetup()
{
    SetupDlgTWS dialog(*m_parts.rights, m_parts.dialogParent);
    m_parts.workspaces->runTautWireSetup(dialog, m_parts.twsPanel);
}

void MenuDialogs::showTautWireNodeSetup()
{
    SetupDlgTWNC dialog(*m_parts.rights, m_parts.dialogParent);
    m_parts.workspaces->runTautWireSetup(dialog, m_parts.twncPanel);
}

void MenuDialogs::showSettings()
{
    // The event loop of an open settings dialog can deliver this action again. m_settings is a
    // QPointer to a dialog on the stack, so it turns null by itself when that dialog is destroyed
    // and needs no reset.
    if (m_settings) {
        m_settings->raise();
        m_settings->activateWindow();
        return;
    }
    SettingDlg dialog(*m_parts.rights, m_parts.dialogParent);
    m_settings = &dialog;
    connect(&dialog, &SettingDlg::writeUserActionLog, this, &MenuDialogs::writeUserActionLog);
    m_parts.privilegedWindows->add(&dialog, tr("settings"));
    // A negative result ends here, so settingsChanged is emitted only for the other results.
    if (dialog.execSettings() < 0)
        return;
    emit settingsChanged();
}

void MenuDialogs::showAbout()
{
    AboutDlg dialog(m_parts.dialogParent);
    // The box stays open while the station runs: the lock is asked at each link.
    dialog.setLinksAllowed([this] { return !m_parts.isLocked(); });
    dialog.exec();
}

void MenuDialogs::showVoltageDiagram(bool outputs)
{
    // The entries' menu is disabled without the right; the entries themselves are not.
    if (!m_parts.rights->authorize(VoltageDiagrams, tr("show the voltage diagrams"), m_parts.dialogParent))
        return;
    const int kind = outputs ? VoltageLog::Outputs : VoltageLog::Battery;
    m_parts.voltageDiagrams->showDiagram(energizerStatesModel, kind);
}
