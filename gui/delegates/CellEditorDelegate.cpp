/*
 * Fits an editor to its cell and ends an edit through the view.
 */
#include "gui/delegates/CellEditorDelegate.h"

void CellEditorDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                              const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

void CellEditorDelegate::commitAndClose(QWidget *editor)
{
    // Committed first, while the editor still exists to be read.
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}
