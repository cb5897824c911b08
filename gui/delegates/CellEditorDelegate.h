// gui/delegates: the editors of table cells, the cell widgets of tables, and the bound
// on a name's characters that their line edits share with the dialogs.
#pragma once

#include <QItemDelegate>

// The base of the table-cell delegates: the editor fills its cell, and a finished
// edit is committed and its editor closed in one step.
class CellEditorDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    using QItemDelegate::QItemDelegate;

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

protected:
    void commitAndClose(QWidget *editor);
};
