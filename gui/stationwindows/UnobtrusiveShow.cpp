#include "gui/stationwindows/UnobtrusiveShow.h"

#include "gui/stationwindows/FlagsInPlace.h"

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
    if (m_window->isMinimized()) {
        // Mapped afresh rather than restored: a window manager restores a minimised
        // window by activating it (openbox does), which would take the keyboard.
        m_window->hide();
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
        m_resting->setFocus();
        m_window->show();
    }
    if (!m_window->isActiveWindow())
        m_resting->setFocus();
    m_window->raise();
}

void UnobtrusiveShow::setStaysOnTop(bool onTop)
{
    Qt::WindowFlags flags = m_window->windowFlags();
    setFlagsInPlace(m_window, flags.setFlag(Qt::WindowStaysOnTopHint, onTop));
    bringUp();
}
