#pragma once

// What became of one command handed to a control unit; the command router audits
// it, so that the user-action log never claims a command went out when it did not.
enum class CommandOutcome {
    Sent,     // written or queued on the link, or carried out by the station itself
    NotReady, // the link has not delivered its first full poll since it connected
    LinkDown, // no working link to the controller
    NotTaken, // the target takes no such command
    NoTarget, // no device row of the unit was named
    Busy,     // a site-wide clear is already running and covers this one
};
