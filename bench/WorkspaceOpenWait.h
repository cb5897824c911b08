#pragma once

// Turns the event loop, as the station's own would, until an open of a workspace
// file is done: an open runs as steps the event loop takes one at a time.
// Header-only, as every bench/*.cpp is a program of its own.

#include "gui/app/WorkspaceFile.h"

#include <QCoreApplication>
#include <QString>

#include <functional>

// Starts an open with `start` and turns the event loop until `file` tells it is
// done; whether the workspaces were read. An open that never starts is not waited for.
inline bool openToTheEnd(WorkspaceFile &file, const std::function<bool()> &start)
{
    bool finished = false;
    bool opened = false;
    const QMetaObject::Connection told =
        QObject::connect(&file, &WorkspaceFile::openFinished, [&finished, &opened](bool read) {
            finished = true;
            opened = read;
        });
    if (start()) {
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    QObject::disconnect(told);
    return opened;
}

inline bool openToTheEnd(WorkspaceFile &file, const QString &path)
{
    return openToTheEnd(file, [&file, &path] { return file.open(path); });
}
