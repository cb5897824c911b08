#include "gui/stationwindows/KeepInSight.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

KeepInSight::KeepInSight(QWidget *window, std::function<bool()> needed, std::function<void()> bringUp)
    : QObject(window)
    , m_window(window)
    , m_needed(std::move(needed))
    , m_bringUp(std::move(bringUp))
{
    // With these hints most window managers offer no minimise or maximise: a
    // minimised pop-up shows nothing where no task bar lists it.
    m_window->setWindowFlags(m_window->windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                             | Qt::WindowCloseButtonHint);
    m_window->setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    qApp->installEventFilter(this);
}

bool KeepInSight::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::WindowActivate && type != QEvent::MouseButtonPress && type != QEvent::WindowStateChange)
        return false;
    if (!watched->isWidgetType() || !m_window->isVisible())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    QWidget *window = widget->window();
    if (type == QEvent::WindowStateChange) {
        // However it was minimised, on its own or with its owner (a window manager
        // minimises a window's dialogs with it, and a dialog's owner with the
        // dialog), it comes back at once.
        if (widget == m_window && m_window->isMinimized())
            bringUpSoon();
        return false;
    }
    // Menus and tool tips stand above every window for their moment anyway.
    if (window == m_window || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip)
        return false;
    if (type == QEvent::WindowActivate && widget != window)
        return false;
    bringUpSoon();
    return false;
}

void KeepInSight::bringUpSoon()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        if (m_window->isVisible() && m_needed())
            m_bringUp();
    });
}
