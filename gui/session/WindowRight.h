#pragma once

#include "base/admin/UserRights.h"

#include <QPointer>
#include <QString>

class QDialog;
class RightsGate;

// The right a privileged window works under, asked again of the gate each time
// the window applies a change (OK, Apply, Save, Delete, an edit that acts at once):
// the window stays open while the station is used, so a right taken away meanwhile,
// a deactivated account or another user at the station is refused there, not only
// when the window opened. Refused, the window closes as its Cancel would.
class WindowRight
{
public:
    // `effect` completes "You have no right to ..." ("set up sites").
    WindowRight(QDialog *window, const RightsGate &rights, UserRight right, const QString &effect);

    // True when the logged-in user still holds the right; otherwise the refusal is
    // shown and audited, the window closes and the caller applies nothing.
    bool holds() const;
    // The gate the window's other effects ask.
    const RightsGate &gate() const { return m_rights; }

private:
    QPointer<QDialog> m_window;
    const RightsGate &m_rights;
    UserRight m_right;
    QString m_effect;
};
