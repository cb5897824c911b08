/*
 * Ties a right check to its dialog: refused, the dialog is rejected, unless it was destroyed by
 * then, which the QPointer shows as null.
 */
#include "gui/session/WindowRight.h"

#include "gui/session/RightsGate.h"

#include <QDialog>

WindowRight::WindowRight(QDialog *window, const RightsGate &rights, UserRight right, const QString &effect)
    : m_window(window)
    , m_rights(rights)
    , m_right(right)
    , m_effect(effect)
{
}

bool WindowRight::holds() const
{
    if (m_rights.authorize(m_right, m_effect, m_window))
        return true;
    if (m_window)
        m_window->done(QDialog::Rejected);
    return false;
}
