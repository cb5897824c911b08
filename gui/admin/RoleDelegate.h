#pragma once

#include <QStyledItemDelegate>

// Shows the `role_id` column of the accounts list as the role's name ("Installer",
// "Administrator", "Operator"); a number that is no role shows nothing.
class RoleDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant &value, const QLocale &locale) const override;
};
