#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;

// Keeps the keys of an open modal dialog with that dialog when a window that the
// dialog does not block (the alarm pop-up) gets the keyboard without the operator
// asking for it: a window manager may hand such a window the keyboard as the dialog
// maps beside it (openbox does, now and then). Until the operator clicks into the
// window, every key that reaches it goes on to the dialog and the dialog gets the
// keyboard back; after a click the window takes its keys as any other, until it
// loses the keyboard again.
class ModalKeyGuard : public QObject
{
    Q_OBJECT

public:
    // `window` owns this object.
    explicit ModalKeyGuard(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The modal dialog open beside the shown window, if any.
    QWidget *modalOtherThanWindow() const;
    bool inWindow(QObject *receiver) const;
    // Hands a key that reached the window on to the modal dialog; true when it did.
    bool passKeyToModal(QKeyEvent *event);
    void giveKeyboardBackToModal();

    QWidget *m_window;
    // The operator clicked into the window since it last lost the keyboard.
    bool m_chosen = false;
};
