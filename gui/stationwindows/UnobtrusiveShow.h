#pragma once

#include <QObject>

class QWidget;

// Shows a window that announces something (the alarm pop-up) above the others
// without taking the keyboard from wherever the operator is typing: a field of the
// main window, another window, an open menu or a modal dialog. It comes up as a tool
// window that is not activated (a tool window also leaves an open menu open), and
// whenever it comes up or is brought up again while the operator is elsewhere, its
// focus rests on a widget that no key answers with an action (a list, never a
// button): a key that reaches it all the same confirms nothing. The operator moves to
// it with a click or the window manager's switch between windows.
class UnobtrusiveShow : public QObject
{
    Q_OBJECT

public:
    // `window` owns this object; `resting` is the widget of it that holds its focus
    // while the operator is elsewhere.
    UnobtrusiveShow(QWidget *window, QWidget *resting);

    // Shows the window when it is hidden, brings it back when minimised, and raises
    // it above the others; never activates it.
    void show();
    // The same for a window shown already; nothing for a hidden one.
    void bringUp();
    // Keeps the window above windows that stay on top themselves (a locked station's)
    // while `onTop`, on the window as it is; brought up either way.
    void setStaysOnTop(bool onTop);

private:
    QWidget *m_window;
    QWidget *m_resting;
};
