#pragma once

// What a station's start has done before its main window is made: the settings
// name the workspace it reopens, and the login page has shown. Header-only, as
// every bench/*.cpp is a program of its own.

#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVBoxLayout>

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

} // namespace StationStart
