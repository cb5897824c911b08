#pragma once

#include <QStringList>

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
    // Every log keeps at least the days the midnight clean-up keeps it.
    explicit MiscSettingsPage(Ui::SettingDlg &ui);

    // A stored value outside a spin box's range shows at the nearest bound.
    void fill(const VelkorPalisor::Configuration &configuration);
    void store(VelkorPalisor::Configuration &configuration) const;

    // The logs ("the alarm log", ...) that the form keeps fewer days than the settings
    // do now: their rows would go sooner. A stored value above the range counts as the
    // bound the form shows for it.
    QStringList shortenedLogs(const VelkorPalisor::Configuration &configuration) const;
    // Shows again the stored days of every log the form keeps fewer days.
    void restoreShortenedLogs(const VelkorPalisor::Configuration &configuration);

private:
    Ui::SettingDlg &ui;
};
