#pragma once

// What a station's start has done before its main window is made: the settings
// name the workspace it reopens, and the login page has shown; then the main window
// made as the start makes it, watched from its making on. Header-only, as every
// bench/*.cpp is a program of its own.

#include "ClickProbe.h"
#include "PostedEventProbe.h"

#include "gui/app/MainWindow.h"
#include "gui/stationwindows/Prompt.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

namespace StationStart {

// The settings of the station folder `dir` reopen `path` at start.
inline void reopenAtStart(const QTemporaryDir &dir, const QString &path)
{
    QSettings settings(dir.filePath(QStringLiteral("setting.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("LoadLastFile"), true);
    settings.setValue(QStringLiteral("recentFileList"), QStringList{path});
}

// What the login page has paid before the main window is made: the fonts found, the
// style and the platform's plugins loaded.
inline void showLoginPage()
{
    QDialog login;
    auto *layout = new QVBoxLayout(&login);
    layout->addWidget(new QLineEdit(&login));
    layout->addWidget(new QPushButton(QStringLiteral("OK"), &login));
    login.show();
    QCoreApplication::processEvents();
}

// Turns the event loop until `window` has ended its start-up, which it does from the
// event loop, as a running station has long before anything is measured on it.
inline void finishStartup(MainWindow &window)
{
    bool finished = false;
    const QMetaObject::Connection told =
        QObject::connect(&window, &MainWindow::startupCompleted, [&finished] { finished = true; });
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QObject::disconnect(told);
}

// The start of a station whose settings reopen `path`, in the prepared station
// folder `dir`: the login page shown, then, from the main window's making on, a
// probe of posted events running and clicks posted to the window, which is made
// and shown. Prompts are answered by script.
class ReopenedStart
{
public:
    ReopenedStart(ClickTimedApplication &app, const QTemporaryDir &dir, const QString &path)
    {
        reopenAtStart(dir, path);
        showLoginPage();
        m_probe = std::make_unique<PostedEventProbe>();
        app.startClicking();
        m_clock.start();
        m_window = std::make_unique<MainWindow>();
        m_window->show();
    }
    ReopenedStart(const ReopenedStart &) = delete;
    ReopenedStart &operator=(const ReopenedStart &) = delete;

    MainWindow &window() { return *m_window; }
    PostedEventProbe &probe() { return *m_probe; }
    // Runs from the window's making on.
    const QElapsedTimer &clock() const { return m_clock; }

private:
    Prompt::Script m_prompts;
    std::unique_ptr<PostedEventProbe> m_probe;
    QElapsedTimer m_clock;
    std::unique_ptr<MainWindow> m_window;
};

} // namespace StationStart
