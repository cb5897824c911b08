/*
 * Turns a role number into its text; a value that is no number yields an empty string.
 */
#include "gui/admin/RoleDelegate.h"

#include "base/admin/UserRights.h"

QString RoleDelegate::displayText(const QVariant &value, const QLocale &) const
{
    bool isNumber = false;
    const int role = value.toInt(&isNumber);
    if (!isNumber || role < 0 || role >= RoleCount)
        return QString();
    return QString::fromLatin1(roleTexts[role]);
}
