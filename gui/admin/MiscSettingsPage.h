#pragma once

namespace Ui {
class SettingDlg;
}
namespace VelkorPalisor {
class Configuration;
}

// The settings dialog's "Miscellaneous" tab: how many days each log keeps its rows
// and whether the station opens the last workspace at start-up. The values go
// straight between the settings object and the form; the tab keeps none of its own.
class MiscSettingsPage
{
public:
    // The user-action log keeps at least the days the midnight clean-up keeps it.
    explicit MiscSettingsPage(Ui::SettingDlg &ui);

    // A stored value outside a spin box's range shows at the nearest bound.
    void fill(const VelkorPalisor::Configuration &configuration);
    void store(VelkorPalisor::Configuration &configuration) const;

private:
    Ui::SettingDlg &ui;
};
