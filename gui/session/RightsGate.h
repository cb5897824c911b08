// gui/session: who is signed in, what that user may do, and the privileged windows the
// lock closes.
#pragma once

#include "base/admin/UserRights.h"
#include "gui/session/CurrentUser.h"

#include <QString>

#include <functional>

class QWidget;

// Where every privileged effect asks whether it may take place, whatever its control
// shows: hiding or disabling a control only spares the user a refusal. The owner of
// the user-action log and of the lock (the main window) holds the one gate and hands
// it to whoever applies a privileged effect.
class RightsGate
{
public:
    // Where refusals are written (subject, message); without one, a refusal is only
    // shown.
    using AuditSink = std::function<void(const QString &subject, const QString &message)>;
    // Whether the station is locked now; without one, it counts as unlocked.
    using LockQuery = std::function<bool()>;

    explicit RightsGate(AuditSink audit = {}, LockQuery locked = {});

    // Whether `userName` (the logged-in user unless told otherwise) holds `right` for
    // the effect described by `effect` ("enter design mode", "save the workspace",
    // ...). The account's active flag and its role's rights are read from the
    // database at each call, so a deactivated account or a role that lost the right
    // is refused at once. A refusal tells the user "You have no right to <effect>."
    // through Prompt, writes a user-action line through the audit sink and answers
    // false; the caller then changes nothing. While the station is locked only the
    // watch's rights are asked (isWatchRight); every other effect is refused as
    // authorizeUnlocked refuses it.
    bool authorize(UserRight right, const QString &effect, QWidget *parent = nullptr,
                   const QString &userName = currentUserName) const;

    // Whether `effect` may take place now as far as the lock goes: a locked station is
    // a watch post, and whoever stands at it may do nothing else. While locked, the
    // user is told that the station is locked, a user-action line says what was
    // refused, and the answer is false. For the effects that need no right (closing
    // the station); those that need one ask authorize, which asks here.
    bool authorizeUnlocked(const QString &effect, QWidget *parent = nullptr,
                           const QString &userName = currentUserName) const;

private:
    void audit(const QString &message) const;

    AuditSink m_audit;
    LockQuery m_locked;
};
