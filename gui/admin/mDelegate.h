#pragma once

#include <QStyledItemDelegate>

// Shows the `active` column of the accounts list as words: 0 "Not active",
// 1 "Active", anything else nothing.
class mDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant &value, const QLocale &locale) const override;
};
