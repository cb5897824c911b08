#include "gui/common/CurrentUser.h"

#include "gui/common/Prompt.h"

#include <QCoreApplication>

QString currentUserName;

namespace {
RightsAudit &rightsAudit()
{
    static RightsAudit audit;
    return audit;
}
} // namespace

void setRightsAudit(RightsAudit audit)
{
    rightsAudit() = std::move(audit);
}

bool holdsRight(UserRight right, const QString &userName)
{
    return accountHoldsRight(right, userName);
}

bool authorize(UserRight right, const QString &effect, QWidget *parent, const QString &userName)
{
    if (holdsRight(right, userName))
        return true;
    // The audit line first: a refusal is on record even while the message is open.
    const bool known = static_cast<int>(right) >= 0 && static_cast<int>(right) < UserRightCount;
    const QLatin1String column(known ? userRightColumns[right] : "?");
    if (const RightsAudit &audit = rightsAudit()) {
        audit(QStringLiteral("Rights"),
              QCoreApplication::translate("Rights", "Refused to %1: %2 (needs %3)").arg(userName, effect, column));
    }
    Prompt::warning(parent, QCoreApplication::translate("Rights", "Warning"),
                    QCoreApplication::translate("Rights", "You have no right to %1.").arg(effect));
    return false;
}
