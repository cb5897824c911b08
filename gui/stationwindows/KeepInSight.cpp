#include "gui/stationwindows/KeepInSight.h"

#include "base/diagnostics/Clock.h"
#include "gui/stationwindows/WindowStacking.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <utility>

KeepInSight::KeepInSight(QWidget *window, std::function<bool()> needed, std::function<void()> bringUp)
    : QObject(window)
    , m_window(window)
    , m_needed(std::move(needed))
    , m_bringUp(std::move(bringUp))
    , m_stacking(new WindowStacking(this))
{
    // With these hints most window managers offer no minimise or maximise: a
    // minimised pop-up shows nothing where no task bar lists it.
    m_window->setWindowFlags(m_window->windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                             | Qt::WindowCloseButtonHint);
    m_window->setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    qApp->installEventFilter(this);
    connect(m_stacking, &WindowStacking::restacked, this, &KeepInSight::restacked);
}

bool KeepInSight::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress)
        m_keyboardBack.clear();
    if (type != QEvent::WindowActivate && type != QEvent::MouseButtonPress && type != QEvent::WindowStateChange)
        return false;
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    QWidget *window = widget->window();
    if (type == QEvent::MouseButtonPress)
        m_keyboardBack.clear();
    if (type == QEvent::WindowActivate && widget == window && window != m_window && window->windowType() != Qt::Popup
        && window->windowType() != Qt::ToolTip)
        activated(window);
    if (!m_window->isVisible())
        return false;
    if (type == QEvent::WindowStateChange) {
        // However it was minimised, on its own or with its owner (a window manager
        // minimises a window's dialogs with it, and a dialog's owner with the
        // dialog), it comes back at once.
        if (widget->isWindow() && widget->isMinimized())
            minimised(widget, static_cast<QWindowStateChangeEvent *>(event)->oldState());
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

// The window manager minimises a group in one go: the windows minimised within a
// moment of the one kept in sight, before or after it, went with it.
void KeepInSight::minimised(QWidget *window, Qt::WindowStates before)
{
    constexpr qint64 momentMs = 1000;
    const qint64 now = Clock::monotonicMsecs();
    if (window != m_window) {
        if (now <= m_groupUntilMs)
            restore(window, before);
        else
            m_lately.append({window, now, before});
        const auto past = [now](const Minimised &each) { return !each.window || now - each.atMs > momentMs; };
        m_lately.erase(std::remove_if(m_lately.begin(), m_lately.end(), past), m_lately.end());
        return;
    }
    if (!m_needed())
        return;
    bringUpSoon();
    m_groupUntilMs = now + momentMs;
    for (const Minimised &each : std::exchange(m_lately, {})) {
        if (each.window && now - each.atMs <= momentMs)
            restore(each.window, each.before);
    }
    // The window manager hands the keyboard to another window as this one goes (the
    // owner, restored here or not), now or in a while: it goes back to the window it
    // was in, unless the operator has pressed a key or a button since.
    m_keyboardBack = m_worked;
    if (m_keyboardBack && QApplication::activeWindow() && QApplication::activeWindow() != m_keyboardBack)
        activated(QApplication::activeWindow());
}

void KeepInSight::activated(QWidget *window)
{
    if (!m_keyboardBack || window == m_keyboardBack) {
        m_keyboardBack.clear();
        m_worked = window;
        return;
    }
    QTimer::singleShot(0, m_keyboardBack, [back = m_keyboardBack] {
        if (back && back->isVisible() && !back->isMinimized() && !back->isActiveWindow())
            back->activateWindow();
    });
}

void KeepInSight::restore(QWidget *window, Qt::WindowStates before)
{
    if (window->isMinimized())
        window->setWindowState(before & ~Qt::WindowMinimized);
}

void KeepInSight::restacked()
{
    if (!m_window->isVisible() || !m_window->windowHandle() || !m_needed())
        return;
    const QVector<quintptr> order = m_stacking->stacking();
    const int at = order.indexOf(m_window->windowHandle()->winId());
    if (at < 0)
        return;
    QVector<quintptr> above;
    for (const QWidget *other : QApplication::topLevelWidgets()) {
        if (other == m_window || !other->isVisible() || !other->windowHandle() || other->windowType() == Qt::Popup
            || other->windowType() == Qt::ToolTip)
            continue;
        if (order.indexOf(other->windowHandle()->winId()) > at)
            above.append(other->windowHandle()->winId());
    }
    std::sort(above.begin(), above.end());
    if (above.isEmpty() || above == m_raisedOver) {
        m_raisedOver = above;
        return;
    }
    m_raisedOver = above;
    bringUpSoon();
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
