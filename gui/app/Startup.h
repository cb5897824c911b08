#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;
class SettingsFile;

// The program's start: identity, font, text log, application database, login, and
// only after an accepted login the main window and the event loop. main() only
// calls Startup::main; a test runs the same sequence through run() with its own
// login and window.
class Startup
{
public:
    // Answers whether a user logged in, and who. The default runs the log-in page of
    // a fresh CommonDlg.
    using Login = std::function<bool(QString &userName)>;
    // Builds the main window on the settings file resolved at the start; the default
    // builds the station's MainWindow.
    using MainWindowFactory = std::function<std::unique_ptr<QWidget>(const SettingsFile &)>;

    // The whole program: the application object from the process arguments, run(),
    // and the process exit code.
    static int main(int argc, char *argv[]);
    // Registers the library's embedded icons and images with the resource system.
    static void initResources();

    Startup();

    // The sequence on an existing application object. Answers 0 after a refused or
    // cancelled login, 1 when the station folder's lock is refused (another station
    // runs on it, or the cause the message names) or the database is missing or
    // unusable (a message says why and no login is offered), and otherwise the event
    // loop's result. The station folder stays locked against
    // a second station until run() returns.
    int run();

    Login login;
    MainWindowFactory createMainWindow;
};
