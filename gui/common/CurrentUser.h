#pragma once

#include "base/admin/UserRights.h"

#include <QString>

#include <functional>

class QWidget;

// The name the start-up login accepted, written once before the main window is built.
extern QString currentUserName;

// Whether `userName` (the logged-in user unless told otherwise) holds `right` for the
// effect described by `effect` ("enter design mode", "save the workspace", ...).
// Every privileged effect asks here where it takes effect, whatever its control
// shows: hiding or disabling a control only spares the user a refusal. The account's
// active flag and its role's rights are read from the database at each call, so a
// deactivated account or a role that lost the right is refused at once. A refusal
// tells the user "You have no right to <effect>." through Prompt, writes a
// user-action line through the audit sink and answers false; the caller then
// changes nothing. While the station is locked only the watch's rights are asked
// (isWatchRight); every other effect is refused as authorizeUnlocked refuses it.
bool authorize(UserRight right, const QString &effect, QWidget *parent = nullptr,
               const QString &userName = currentUserName);

// Whether `effect` may take place now as far as the lock goes: a locked station is a
// watch post, and whoever stands at it may do nothing else. While locked, the user is
// told that the station is locked, a user-action line says what was refused, and the
// answer is false. For the effects that need no right (closing the station); those
// that need one ask authorize, which asks here.
bool authorizeUnlocked(const QString &effect, QWidget *parent = nullptr, const QString &userName = currentUserName);

// The rights whose effects are the watch, which a locked station keeps: sending
// commands to the devices, the voltage diagrams and the lock itself.
bool isWatchRight(UserRight right);

// The same question without a refusal: for what only shows the rights (hidden
// actions, hatched rows), never for an effect.
bool holdsRight(UserRight right, const QString &userName = currentUserName);

// Where refusals are written (subject, message): the owner of the user-action log
// sets it and clears it when it goes. Without one, a refusal is only shown.
using RightsAudit = std::function<void(const QString &subject, const QString &message)>;
void setRightsAudit(RightsAudit audit);

// Whether the station is locked now: the owner of the lock sets it and clears it when
// it goes. Without one, the station counts as unlocked.
using LockState = std::function<bool()>;
void setLockState(LockState locked);
