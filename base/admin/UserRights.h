#pragma once

#include <QString>

// The rights an account's role may hold. The number is what callers pass to
// userHasRight; each right is one column of the `rights` table.
enum UserRight {
    EditWorkspace,      // edit_workspace
    ClearLog,           // clear_log
    EditUsers,          // edit_users
    SendCommand,        // send_command
    ConnectVisualAlarm, // connect_visual_alarm
    OrnSetup,           // orn_setup
    TimersSetup,        // timers_setup
    VoltageDiagrams,    // voltage_diagramms
    SensorsSetup,       // sensors_setup
    LockScreen          // lock_screen
};

constexpr int UserRightCount = LockScreen + 1;

// The column of `rights` that holds each right, indexed by UserRight.
inline constexpr const char *userRightColumns[UserRightCount] = {
    "edit_workspace", "clear_log",     "edit_users",        "send_command",  "connect_visual_alarm",
    "orn_setup",      "timers_setup",  "voltage_diagramms", "sensors_setup", "lock_screen",
};

// An account's role: `role_id` of `users` and `rights`, in the order the user page
// lists the roles.
enum RoleId {
    Installer,
    Administrator,
    Operator
};

constexpr int RoleCount = Operator + 1;

// Each role's name as the user page lists it, kept in `role_text`; indexed by RoleId.
inline constexpr const char *roleTexts[RoleCount] = {"Installer", "Administrator", "Operator"};

// Whether the account named `userName` holds `right` through its role. Reads the
// application database on the default connection at every call, so a change made
// in the user administration counts from the next call. An unknown name, a role
// without a `rights` row, any value other than 1 and a failing statement all
// answer false.
bool userHasRight(UserRight right, const QString &userName);

// Whether the account named `userName` is active and holds `right` through its role,
// read from the application database at every call in one statement: a session whose
// account was deactivated, or whose role lost the right, holds nothing from then on.
// What every check of a privileged effect asks; false on the same failures as above.
bool accountHoldsRight(UserRight right, const QString &userName);
