#pragma once

#include <QStringList>

class QWidget;

// Two windows that both stay on top (the lock's login and the alarm pop-up), as the
// window system stands them.
namespace WindowsApart {

// The object names of `window`'s buttons and fields that lie under `over`'s frame.
QStringList controlsUnder(const QWidget *window, const QWidget *over);
// Both ways: `a`'s controls under `b`, then `b`'s under `a`.
QStringList controlsCovered(const QWidget *a, const QWidget *b);
// Whether a window manager runs on the X display: without one no window is framed
// or placed by anyone but the station.
bool windowManagerRuns();
// Shown, and the window manager has told the frame it draws around it: where the
// window stands once it has placed it.
bool framed(QWidget *window);

} // namespace WindowsApart
