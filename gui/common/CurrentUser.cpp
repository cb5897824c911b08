/*
 * Decides whether a user may carry out an action, and audits and shows each refusal. authorize
 * tests the station lock first, except for the rights isWatchRight names, then asks the account.
 * The audit sink and lock query are process-wide callbacks; while unset, nothing is logged and the
 * station counts as unlocked.
 */
#include "gui/common/CurrentUser.h"

#include "gui/common/Prompt.h"

#include <QCoreApplication>

QString currentUserName;

namespace {

RightsAudit &rightsAudit()
{
    // Built on first use, so the setter works even during another file's static initialisation.
    static RightsAudit audit;
    return audit;
}

LockState &lockState()
{
    static LockState locked;
    return locked;
}

// The audit line goes first: a refusal is on record even while its message is open.
void audit(const QString &message)
{
    if (const RightsAudit &sink = rightsAudit())
        sink(QStringLiteral("Rights"), message);
}

} // namespace

void setRightsAudit(RightsAudit audit)
{
    rightsAudit() = std::move(audit);
}

void setLockState(LockState locked)
{
    lockState() = std::move(locked);
}

bool isWatchRight(UserRight right)
{
    return right == SendCommand || right == VoltageDiagrams || right == LockScreen;
}

bool authorizeUnlocked(const QString &effect, QWidget *parent, const QString &userName)
{
    const LockState &locked = lockState();
    // Queried afresh on each call, so a new lock affects the very next attempt.
    if (!locked || !locked())
        return true;
    // The multi-argument arg substitutes in one pass, so a "%2" inside a user name stays literal.
    audit(QCoreApplication::translate("Rights", "Refused to %1: %2 (the station is locked)").arg(userName, effect));
    Prompt::warning(parent, QCoreApplication::translate("Rights", "Warning"),
                    QCoreApplication::translate("Rights", "The station is locked: nobody may %1 until it is unlocked.")
                        .arg(effect));
    return false;
}

bool holdsRight(UserRight right, const QString &userName)
{
    return accountHoldsRight(right, userName);
}

bool authorize(UserRight right, const QString &effect, QWidget *parent, const QString &userName)
{
    // The lock refusal has already been audited and shown, so returning here avoids a second
    // message.
    if (!isWatchRight(right) && !authorizeUnlocked(effect, parent, userName))
        return false;
    if (holdsRight(right, userName))
        return true;
    // Guards the table index: a right equal to UserRightCount is logged as "needs ?".
    const bool known = static_cast<int>(right) >= 0 && static_cast<int>(right) < UserRightCount;
    const QLatin1String column(known ? userRightColumns[right] : "?");
    audit(QCoreApplication::translate("Rights", "Refused to %1: %2 (needs %3)").arg(userName, effect, column));
    Prompt::warning(parent, QCoreApplication::translate("Rights", "Warning"),
                    QCoreApplication::translate("Rights", "You have no right to %1.").arg(effect));
    return false;
}
