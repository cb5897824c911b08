/*
 * Waits in a local event loop, first for a running clean-up and then for pending rows, asking the
 * log for its state again after each signal.
 */
#include "AuditRows.h"

#include "WaitLimits.h"
#include "base/useractionlog/UserActionLog.h"

#include <QSignalSpy>

bool AuditRows::waitUntilStored(UserActionLog &log)
{
    QSignalSpy stored(&log, &UserActionLog::stored);
    QSignalSpy cleared(&log, &UserActionLog::cleared);
    while (log.isClearing()) {
        if (!cleared.wait(WaitLimit::databaseReadMs))
            return false;
    }
    // One signal need not cover all rows. The limit applies to each wait, not to the total.
    while (log.pendingCount() > 0) {
        if (!stored.wait(WaitLimit::databaseReadMs))
            return false;
    }
    return true;
}
