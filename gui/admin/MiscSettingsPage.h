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
    // The spin boxes take every number of days the midnight clean-up honours: at least
    // the days it keeps a log whatever the settings say, at most what a setting holds.
    explicit MiscSettingsPage(Ui::SettingDlg &ui);

    // A stored value outside a spin box's range (below the least days kept) shows at
    // the nearest bound.
    void fill(const VelkorPalisor::Configuration &configuration);
    // Stores the days of the logs whose box the user changed; an untouched box keeps
    // the stored value, also one the box cannot show.
    void store(VelkorPalisor::Configuration &configuration) const;

    // The logs ("the alarm log", ...) that the form keeps fewer days than the settings
    // do now, judged against the stored value: their rows would go sooner.
    QStringList shortenedLogs(const VelkorPalisor::Configuration &configuration) const;
    // Shows again the stored days of every log the form keeps fewer days.
    void restoreShortenedLogs(const VelkorPalisor::Configuration &configuration);

private:
    static constexpr int LogCount = 3;

    // Whether the user changed the box of the log at `index` since fill.
    bool isChanged(int index) const;
    bool isShortened(int index, const VelkorPalisor::Configuration &configuration) const;

    Ui::SettingDlg &ui;
    // What each box showed after fill, in the order of the logs.
    int m_shownDays[LogCount] = {};
};
