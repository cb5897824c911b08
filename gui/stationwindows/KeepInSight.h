#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <functional>

class QWidget;
class WindowStacking;

// Keeps a window that asks for the operator's attention (the alarm pop-up with lines
// to confirm) in sight while it is `needed`: it asks for no minimise or maximise
// button (openbox offers them all the same); a click into another window of the
// station, or that window becoming active (a click on it, the window manager's
// switch, a dialog that opens), brings it up above that window again, maximised or
// not, modal or not; so does any restacking that leaves another window of the
// station above it, whoever raised that window (the window manager, on a click on
// the title bar of the window already active, say); and when it is minimised all
// the same (with its owner, say) it comes back at once. A window manager that minimises a window's whole group with it
// (openbox takes the owner and its other dialogs along) has the group's minimise
// undone too: minimising the pop-up never leaves another window of the station
// minimised, nor the keyboard anywhere but in the window worked in.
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
    // A window of the station was minimised, from `before`: when it went with the
    // window kept in sight, it comes back as it was.
    void minimised(QWidget *window, Qt::WindowStates before);
    void restore(QWidget *window, Qt::WindowStates before);
    // Another window of the station became the active one.
    void activated(QWidget *window);
    // The window manager restacked its windows: brings the window up when another
    // window of the station now stands above it.
    void restacked();

    QWidget *m_window;
    std::function<bool()> m_needed;
    std::function<void()> m_bringUp;
    bool m_pending = false;
    WindowStacking *m_stacking;
    // The station's windows above the window when it was last brought up after a
    // restacking: a window it cannot go above (one of its own, or one kept above
    // every other) is not answered again and again.
    QVector<quintptr> m_raisedOver;
    // The station's windows minimised lately, with when (monotonic ms) and their state
    // before; and until when a window minimised goes with the one kept in sight.
    struct Minimised
    {
        QPointer<QWidget> window;
        qint64 atMs;
        Qt::WindowStates before;
    };
    QVector<Minimised> m_lately;
    qint64 m_groupUntilMs = 0;
    // The window of the station the operator worked in last; and the one the keyboard
    // goes back to when the window manager hands it elsewhere, the window kept in
    // sight being minimised.
    QPointer<QWidget> m_worked;
    QPointer<QWidget> m_keyboardBack;
};
