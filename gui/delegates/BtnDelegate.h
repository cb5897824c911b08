#pragma once

#include "gui/delegates/CellEditorDelegate.h"

class QTableWidgetItem;

// Edits a cell with a text field and a narrow "..." button at its right end. The
// button only emits clicked(); the owner decides what it opens and writes the result
// into the item. A cell whose decoration is an icon or the number 1 shows the button
// alone.
class BtnDelegate : public CellEditorDelegate
{
    Q_OBJECT

public:
    explicit BtnDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

signals:
    void clicked();
    void editorClose(QItemDelegate *item);

private slots:
    void commitAndCloseEditor();
    void editorClose_(QWidget *editor, QAbstractItemDelegate::EndEditHint hint);
    void currentItemChanged_(QTableWidgetItem *current, QTableWidgetItem *previous);
};
