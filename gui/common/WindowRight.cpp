/*
 * Asks authorize afresh at each call and rejects the window on a refusal.
 */
#include "gui/common/WindowRight.h"

#include "gui/common/CurrentUser.h"

#include <QDialog>

WindowRight::WindowRight(QDialog *window, UserRight right, const QString &effect)
    : m_window(window)
    , m_right(right)
    , m_effect(effect)
{
}

bool WindowRight::holds() const
{
    if (authorize(m_right, m_effect, m_window))
        return true;
    // The refusal may run a dialog, during which the window can be destroyed; the pointer is then
    // null.
    if (m_window)
        m_window->done(QDialog::Rejected);
    return false;
}
