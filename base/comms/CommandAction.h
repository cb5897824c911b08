#pragma once

#include "base/vocabulary/Velkor.h"

#include <QUuid>
#include <QVariant>

class Node;

// One command request on its way to the command router. The router resolves `node`
// from `siteUuid` and `devNo` when it is null and writes the node it found back, so
// requests are passed by non-const reference.
struct CommandAction
{
    // The target site (its unit's site uuid) or, for a workspace-wide command, the
    // workspace's uuid; null when the caller names the node directly.
    QUuid siteUuid;
    // Equipment type code, carried with the request but not read by the router.
    quint8 eqType = 0;
    // The device's address within the site; 0 for the site (or workspace) itself.
    qint32 devNo = 0;
    // The target in the element tree; not owned.
    Node *node = nullptr;
    Velkor::CommandSend command = Velkor::Empty;
    // As a rule a bool (on, high, active); for GlobalEnerg the 4-bit zone mask;
    // invalid when the command takes no argument.
    QVariant value;
};
