/*
 * Takes the editor the base class builds and bounds its text only when it is a line edit; anything
 * else is returned unchanged.
 */
#include "gui/delegates/NameDelegate.h"

#include "base/vocabulary/Velkor.h"
#include "gui/delegates/CharacterBound.h"

#include <QLineEdit>

QWidget *NameDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        CharacterBound::apply(line, Velkor::MaxNameLength);
    return editor;
}
