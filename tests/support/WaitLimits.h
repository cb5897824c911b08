#pragma once

// How long a test waits for what the station does in its own time, where Qt Test's
// default of 5 s is too short: each of these takes well under a second on a quiet
// machine, but several seconds on a loaded machine of two cores, where the reader
// thread, the controller simulator or the print preview's layout waits its turn
// for a core. A limit only turns a hang into a failure; a test that passes waits
// no longer for it.
namespace WaitLimit {

// A read of a database on its own thread: a page of the alarm log, a count of rows,
// rows stored and read back, an index built.
constexpr int databaseReadMs = 30000;
// Log rows that waited while their database was away, replayed into it once it is
// back: a burst of them is written in turns between other work.
constexpr int replayMs = 60000;
// A link to a controller simulator on 127.0.0.1 coming up: the simulator is a
// program of its own that has to start and listen first.
constexpr int linkConnectMs = 30000;
// The controller simulator's answer to a command or a push: data or a status that
// the link then decodes and hands to its rows.
constexpr int simulatorAnswerMs = 30000;
// A print preview laid out page by page, or a print, with the pages it holds.
constexpr int printMs = 60000;
// A window mapped, framed and placed by the window manager, with the station's
// answers to it (windows moving off one another).
constexpr int windowManagerMs = 30000;
// The main window's start-up, ended from the event loop once the posted work of
// its making (the logs' first reads, the panels' first fill) is done.
constexpr int windowStartMs = 30000;
// The desktop's secret store answering over its session bus: a program of its own
// that has to be started and unlocked first.
constexpr int secretStoreMs = 30000;

} // namespace WaitLimit
