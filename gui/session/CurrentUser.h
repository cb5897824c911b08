#pragma once

#include "base/admin/UserRights.h"

#include <QString>

// The name the start-up login accepted, written once before the main window is built.
extern QString currentUserName;

// The rights whose effects are the watch, which a locked station keeps: sending
// commands to the devices, the voltage diagrams and the lock itself.
bool isWatchRight(UserRight right);

// Whether `userName` holds `right`, without a refusal: for what only shows the rights
// (hidden actions, hatched rows), never for an effect, which asks RightsGate.
bool holdsRight(UserRight right, const QString &userName = currentUserName);
