/*
 * Tells which rights survive the lock and passes other rights questions to accountHoldsRight.
 */
#include "gui/session/CurrentUser.h"

QString currentUserName;

bool isWatchRight(UserRight right)
{
    return right == SendCommand || right == VoltageDiagrams || right == LockScreen;
}

bool holdsRight(UserRight right, const QString &userName)
{
    return accountHoldsRight(right, userName);
}
