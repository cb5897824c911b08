/*
 * Records the flags in the widget, then passes them to its native window.
 */
#include "gui/stationwindows/FlagsInPlace.h"

#include <QWidget>
#include <QWindow>

void setFlagsInPlace(QWidget *window, Qt::WindowFlags flags)
{
    window->overrideWindowFlags(flags);
    // The override alone leaves the native window unchanged; the handle is null before creation.
    if (QWindow *handle = window->windowHandle())
        handle->setFlags(flags);
}
