#pragma once

#include "base/admin/UserRights.h"

#include <QPointer>
#include <QString>

class QDialog;

// The right a privileged window works under, asked again through authorize each time
// the window applies a change (OK, Apply, Save, Delete, an edit that acts at once):
// the window stays open while the station is used, so a right taken away meanwhile,
// a deactivated account or another user at the station is refused there, not only
// when the window opened. Refused, the window closes as its Cancel would.
class WindowRight
{
public:
    // `effect` completes "You have no right to ..." ("set up sites").
    WindowRight(QDialog *window, UserRight right, const QString &effect);

    // True when the logged-in user still holds the right; otherwise the refusal is
    // shown and audited, the window closes and the caller applies nothing.
    bool holds() const;

private:
    QPointer<QDialog> m_window;
    UserRight m_right;
    QString m_effect;
};
