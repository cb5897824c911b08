#pragma once

#include <QStyledItemDelegate>

// The standard editors of a column of names, their text held to the bound on names
// (Velkor::MaxNameLength): a name is never typed longer than the station shows and
// prints it.
class NameDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
};
