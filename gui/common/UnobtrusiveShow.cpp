#include "gui/common/UnobtrusiveShow.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

UnobtrusiveShow::UnobtrusiveShow(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    // Showing an ordinary window closes every open menu; a tool window leaves
    // them open. It also stays above its owner.
    m_window->setWindowFlags((m_window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);
    // A window manager may give the window the X focus while a modal dialog is open
    // (openbox does, now and then, as the dialog maps beside it): the keys it then
    // receives are the dialog's.
    qApp->installEventFilter(this);
}

QWidget *UnobtrusiveShow::busyWith() const
{
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup;
    QWidget *modal = QApplication::activeModalWidget();
    return modal != m_window ? modal : nullptr;
}

void UnobtrusiveShow::show()
{
    if (m_window->isVisible())
        return;
    QWidget *busy = busyWith();
    m_window->setAttribute(Qt::WA_ShowWithoutActivating, busy != nullptr);
    m_window->show();
    if (!busy) {
        m_window->activateWindow();
        return;
    }
    // A window system may activate a new window whatever it is asked: a modal
    // dialog gets its keys back at once. A menu keeps its grab by itself.
    if (busy == QApplication::activeModalWidget())
        busy->activateWindow();
    watch(busy);
}

void UnobtrusiveShow::raise()
{
    if (!m_window->isVisible())
        return;
    m_window->raise();
}

void UnobtrusiveShow::setStaysOnTop(bool onTop)
{
    if (m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != onTop) {
        const bool shown = m_window->isVisible();
        // New flags hide the window.
        m_window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        if (shown)
            show();
    }
    raise();
}

void UnobtrusiveShow::watch(QWidget *busy)
{
    if (m_watched == busy)
        return;
    unwatch();
    m_watched = busy;
    connect(busy, &QObject::destroyed, this, &UnobtrusiveShow::released);
}

void UnobtrusiveShow::unwatch()
{
    if (!m_watched)
        return;
    disconnect(m_watched, &QObject::destroyed, this, &UnobtrusiveShow::released);
    m_watched = nullptr;
}

bool UnobtrusiveShow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return passKeyToModal(watched, static_cast<QKeyEvent *>(event));
    case QEvent::WindowActivate:
        if (watched == m_window)
            giveKeyboardBackToModal();
        return false;
    case QEvent::Hide:
        if (watched == m_watched)
            released();
        return false;
    default:
        return false;
    }
}

QWidget *UnobtrusiveShow::modalOtherThanWindow() const
{
    QWidget *modal = QApplication::activeModalWidget();
    return modal && modal != m_window && m_window->isVisible() ? modal : nullptr;
}

bool UnobtrusiveShow::passKeyToModal(QObject *receiver, QKeyEvent *event)
{
    if (!receiver->isWidgetType() || static_cast<QWidget *>(receiver)->window() != m_window)
        return false;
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

void UnobtrusiveShow::giveKeyboardBackToModal()
{
    if (QWidget *modal = modalOtherThanWindow())
        modal->activateWindow();
}

void UnobtrusiveShow::released()
{
    unwatch();
    m_windowsBefore.clear();
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            m_windowsBefore.append(window);
    }
    // What closed the menu (a chosen entry, a submenu) acts first.
    QTimer::singleShot(0, this, &UnobtrusiveShow::takeKeyboardWhenFree);
}

bool UnobtrusiveShow::windowOpenedSinceReleased() const
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [this](QWidget *window) {
        return window != m_window && window->isVisible() && !m_windowsBefore.contains(window);
    });
}

void UnobtrusiveShow::takeKeyboardWhenFree()
{
    if (!m_window->isVisible())
        return;
    if (QWidget *busy = busyWith()) {
        watch(busy);
        return;
    }
    // A window the chosen entry opened keeps the keys, also before the window system
    // has made it active; so does one the operator went to meanwhile.
    QWidget *active = QApplication::activeWindow();
    QWidget *owner = m_window->parentWidget() ? m_window->parentWidget()->window() : nullptr;
    if (windowOpenedSinceReleased() || (active && active != owner && active != m_window))
        return;
    m_window->activateWindow();
    // A window system that gave it the keys already, while the menu held them, has
    // nothing more to do: the widgets learn it here.
    if (QGuiApplication::focusWindow() == m_window->windowHandle() && active != m_window)
        QApplication::setActiveWindow(m_window);
}
