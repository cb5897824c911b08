#include "gui/stationwindows/ModalKeyGuard.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

ModalKeyGuard::ModalKeyGuard(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    qApp->installEventFilter(this);
}

bool ModalKeyGuard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return !m_chosen && inWindow(watched) && passKeyToModal(static_cast<QKeyEvent *>(event));
    case QEvent::MouseButtonPress:
        if (inWindow(watched) && !m_chosen) {
            m_chosen = true;
            // The window manager may have handed the keyboard back to the dialog as
            // the click reached the window.
            if (modalOtherThanWindow())
                m_window->activateWindow();
        }
        return false;
    case QEvent::WindowActivate:
        if (watched == m_window && !m_chosen)
            giveKeyboardBackToModal();
        return false;
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
        if (watched == m_window)
            m_chosen = false;
        return false;
    default:
        return false;
    }
}

bool ModalKeyGuard::inWindow(QObject *receiver) const
{
    return receiver->isWidgetType() && static_cast<QWidget *>(receiver)->window() == m_window;
}

QWidget *ModalKeyGuard::modalOtherThanWindow() const
{
    QWidget *modal = QApplication::activeModalWidget();
    return modal && modal != m_window && m_window->isVisible() ? modal : nullptr;
}

bool ModalKeyGuard::passKeyToModal(QKeyEvent *event)
{
    QWidget *modal = modalOtherThanWindow();
    if (!modal)
        return false;
    // Taken here, no shortcut of the window acts on the key (its OK button's).
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    // The dialog's widgets see the keys as when it is active: Return in its password
    // field confirms it.
    if (QApplication::activeWindow() != modal)
        QApplication::setActiveWindow(modal);
    QWidget *target = modal->focusWidget() ? modal->focusWidget() : modal;
    QKeyEvent passed(*event);
    QCoreApplication::sendEvent(target, &passed);
    return true;
}

void ModalKeyGuard::giveKeyboardBackToModal()
{
    if (QWidget *modal = modalOtherThanWindow())
        modal->activateWindow();
}
