#pragma once

#include <functional>

class AlarmVisualizer;
class DataCenter;
class QWidget;
class RightsGate;

// What the station above the base library answers when the base library asks
// upward. The registry and the alarm presentation know nothing of logins, dialogs
// or settings; their owner, the main window, hands them these answers right after
// making them. Every answer looks its objects up when asked (the logged-in user,
// the window to ask over, the settings, the registry), so none of them can outlive
// what it reads.
namespace StationCallbacks {

// The command right: `send_command` of the logged-in user (`currentUserName`),
// asked of `rights` at every command, so that a change in the user administration
// counts at once; `rights` outlives the router. The global-command question: the
// global-command page of a fresh CommonDlg. Both ask over the window `dialogParent`
// names when asked (the main window, which hands it in: these answers sit below it).
using DialogParent = std::function<QWidget *()>;
void wireRouter(DataCenter &router, const RightsGate &rights, DialogParent dialogParent);

// The alarm conditions of the settings (`theConfiguration`), and whether a state
// row's site runs in alarm-sensor mode as the registry (`theDataCenter`) knows it.
void wirePresentation(AlarmVisualizer &presentation);

} // namespace StationCallbacks
