#pragma once

class UserActionLog;

namespace AuditRows {

// Waits, by the log's own signal, until every audit row added so far is committed
// on the writer's thread and a clean-up under way has answered; false when that
// takes longer than a database write may (or the database refuses the rows).
bool waitUntilStored(UserActionLog &log);

} // namespace AuditRows
