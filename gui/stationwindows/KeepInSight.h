#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Keeps a window that asks for the operator's attention (the alarm pop-up with lines
// to confirm) in sight while it is `needed`: it asks for no minimise or maximise
// button (openbox offers them all the same); a click into another window of the
// station, or that window becoming active (a click on it, the window manager's
// switch, a dialog that opens), brings it up above that window again, maximised or
// not, modal or not; and when it is minimised all the same (with its owner, say) it
// comes back at once.
class KeepInSight : public QObject
{
    Q_OBJECT

public:
    // `window` owns this object; `bringUp` brings it above the others, without
    // taking the keyboard.
    KeepInSight(QWidget *window, std::function<bool()> needed, std::function<void()> bringUp);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Brings the window up once the window system has raised the other one.
    void bringUpSoon();

    QWidget *m_window;
    std::function<bool()> m_needed;
    std::function<void()> m_bringUp;
    bool m_pending = false;
};
