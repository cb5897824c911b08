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
// changes nothing.
bool authorize(UserRight right, const QString &effect, QWidget *parent = nullptr,
               const QString &userName = currentUserName);

// The same question without a refusal: for what only shows the rights (hidden
// actions, hatched rows), never for an effect.
bool holdsRight(UserRight right, const QString &userName = currentUserName);

// Where refusals are written (subject, message): the owner of the user-action log
// sets it and clears it when it goes. Without one, a refusal is only shown.
using RightsAudit = std::function<void(const QString &subject, const QString &message)>;
void setRightsAudit(RightsAudit audit);
