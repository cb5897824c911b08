#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QKeyEvent;
class QWidget;

// Shows a window that announces something (the alarm pop-up) without taking the
// keyboard from what the operator is working in. While a menu or a modal dialog is
// open, the window comes up beside it as a tool window that is not activated, so the
// menu stays open and the dialog keeps its keys; once they have closed and the
// keyboard is back on the station's main window, the announcing window takes it.
// Otherwise it comes up active, as any new window. Whatever the window system does,
// the window never takes a key while a modal dialog is open: the keys go on to the
// dialog, which gets the keyboard back.
class UnobtrusiveShow : public QObject
{
    Q_OBJECT

public:
    // `window` owns this object.
    explicit UnobtrusiveShow(QWidget *window);

    // Shows the window when it is hidden; nothing when it is shown already.
    void show();
    // Brings the shown window above the others again, without taking the keyboard.
    void raise();
    // Keeps the window above windows that stay on top themselves (a locked station's)
    // while `onTop`; a shown window is shown again with it, and raised either way.
    void setStaysOnTop(bool onTop);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The menu or modal dialog that has the operator's keys now, if any.
    QWidget *busyWith() const;
    void watch(QWidget *busy);
    void unwatch();
    // What was watched has closed or gone.
    void released();
    // Called once what was watched has gone: takes the keyboard, or waits on.
    void takeKeyboardWhenFree();
    bool windowOpenedSinceReleased() const;
    // The modal dialog open beside the shown window, if any.
    QWidget *modalOtherThanWindow() const;
    // Hands a key that reached the window on to the modal dialog; true when it did.
    bool passKeyToModal(QObject *receiver, QKeyEvent *event);
    void giveKeyboardBackToModal();

    QWidget *m_window;
    QPointer<QWidget> m_watched;
    // The windows shown when the watched one closed.
    QList<QPointer<QWidget>> m_windowsBefore;
};
