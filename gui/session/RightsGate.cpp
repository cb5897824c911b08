/*
 * Decides whether a user may cause an effect: authorize checks the lock first, except for watch
 * rights, and then the user's own right. A refusal is audited, shown as a warning and returned as
 * false, while a grant leaves no trace here.
 */
#include "gui/session/RightsGate.h"

#include "gui/stationwindows/Prompt.h"

#include <QCoreApplication>

RightsGate::RightsGate(AuditSink audit, LockQuery locked)
    : m_audit(std::move(audit))
    , m_locked(std::move(locked))
{
}

// The audit line goes first: a refusal is on record even while its message is open.
void RightsGate::audit(const QString &message) const
{
    if (m_audit)
        m_audit(QStringLiteral("Rights"), message);
}

bool RightsGate::authorizeUnlocked(const QString &effect, QWidget *parent, const QString &userName) const
{
    // Without a lock query the station counts as unlocked.
    if (!m_locked || !m_locked())
        return true;
    audit(QCoreApplication::translate("Rights", "Refused to %1: %2 (the station is locked)").arg(userName, effect));
    Prompt::warning(parent, QCoreApplication::translate("Rights", "Warning"),
                    QCoreApplication::translate("Rights", "The station is locked: nobody may %1 until it is unlocked.")
                        .arg(effect));
    return false;
}

bool RightsGate::authorize(UserRight right, const QString &effect, QWidget *parent, const QString &userName) const
{
    // authorizeUnlocked has already reported its refusal, so the user sees one message, not two.
    if (!isWatchRight(right) && !authorizeUnlocked(effect, parent, userName))
        return false;
    if (holdsRight(right, userName))
        return true;
    // A number outside 0 to UserRightCount - 1 must not index userRightColumns; the audit line
    // then shows "?".
    const bool known = static_cast<int>(right) >= 0 && static_cast<int>(right) < UserRightCount;
    const QLatin1String column(known ? userRightColumns[right] : "?");
    audit(QCoreApplication::translate("Rights", "Refused to %1: %2 (needs %3)").arg(userName, effect, column));
    Prompt::warning(parent, QCoreApplication::translate("Rights", "Warning"),
                    QCoreApplication::translate("Rights", "You have no right to %1.").arg(effect));
    return false;
}
