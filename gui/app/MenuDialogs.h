#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class PrivilegedWindows;
class QWidget;
class RightsGate;
class SensorStatesPanel;
class SettingDlg;
class VoltageDiagrammsDlg;
class WorkspaceTabs;

namespace Ui {
class MainWindow;
}

// The dialogs the menu entries open: user administration, the settings, the set-up
// of the energizer sites and of the taut-wire units, the voltage diagrams and the
// about box. Each is refused, with a message, to a user who lacks its right,
// whatever reached the entry; the privileged ones close when the station locks.
class MenuDialogs : public QObject
{
    Q_OBJECT
public:
    struct Parts
    {
        QWidget *dialogParent = nullptr;
        WorkspaceTabs *workspaces = nullptr;
        SensorStatesPanel *twsPanel = nullptr;
        SensorStatesPanel *twncPanel = nullptr;
        VoltageDiagrammsDlg *voltageDiagrams = nullptr;
        PrivilegedWindows *privilegedWindows = nullptr;
        const RightsGate *rights = nullptr;
        // Asked at each of the about box's links.
        std::function<bool()> isLocked;
    };

    MenuDialogs(const Parts &parts, QObject *parent);

    // Connects the entries of the form that open the dialogs.
    void connectActions(Ui::MainWindow &ui);

signals:
    void writeUserActionLog(QString subject, QString message);
    // The settings dialog stored its changes.
    void settingsChanged();
    // A site set-up changed the live sites: the workspace holds an unsaved change.
    void sitesEdited();

private:
    // For a user who holds `edit_users`.
    void showUserAdmin();
    void showAbout();
    // The energizer-site set-up of any site, for a user who holds `orn_setup`.
    void showSiteSetup();
    // "Voltage diagrams": the output summary from `outputs`, else the battery one,
    // for a user who holds `voltage_diagramms`.
    void showVoltageDiagram(bool outputs);
    // The set-up of the taut-wire sensor units and of the node controllers, for a
    // user who holds `sensors_setup`.
    void showTautWireSensorSetup();
    void showTautWireNodeSetup();
    // For a user who holds `edit_workspace`; one dialog at a time, brought up
    // again when asked while it is open.
    void showSettings();

    const Parts m_parts;
    QPointer<SettingDlg> m_settings;
};
