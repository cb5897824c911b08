#include "gui/common/UnobtrusiveShow.h"

#include <QWidget>

UnobtrusiveShow::UnobtrusiveShow(QWidget *window, QWidget *resting)
    : QObject(window)
    , m_window(window)
    , m_resting(resting)
{
    // Showing an ordinary window closes every open menu; a tool window leaves
    // them open. It also stays above its owner.
    m_window->setWindowFlags((m_window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);
    // Asks the window manager not to give it the keyboard when it maps.
    m_window->setAttribute(Qt::WA_ShowWithoutActivating);
}

void UnobtrusiveShow::show()
{
    if (!m_window->isVisible()) {
        // Set before it shows: the window has no focus from an earlier showing (the
        // OK pressed last time) that a Space or Return could press.
        m_resting->setFocus();
        m_window->show();
    }
    bringUp();
}

void UnobtrusiveShow::bringUp()
{
    if (!m_window->isVisible())
        return;
    const Qt::WindowStates state = m_window->windowState() & ~Qt::WindowActive;
    if (state.testFlag(Qt::WindowMinimized))
        m_window->setWindowState(state & ~Qt::WindowMinimized);
    if (!m_window->isActiveWindow())
        m_resting->setFocus();
    m_window->raise();
}

void UnobtrusiveShow::setStaysOnTop(bool onTop)
{
    if (m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != onTop) {
        const bool shown = m_window->isVisible();
        // New flags hide the window.
        m_window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        if (shown)
            m_window->show();
    }
    bringUp();
}
