#include "gui/admin/mDelegate.h"

QString mDelegate::displayText(const QVariant &value, const QLocale &) const
{
    // A text that is not a number reads as 0.
    switch (value.toInt()) {
    case 0:
        return tr("Not active");
    case 1:
        return tr("Active");
    default:
        return QString();
    }
}
