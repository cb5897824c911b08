#pragma once

#include "gui/delegates/ComboboxItem.h"

#include "gui/delegates/CellEditorDelegate.h"
#include <QList>

// Edits a cell with a drop-down list of fixed entries. Picking an entry only
// announces editorClose(): the owner moves the view's current cell, which makes the
// view commit the chosen text and close the editor (announcing editorClose() again),
// and then translates the text with dataOf() or colorOf().
class ComboboxDelegate : public CellEditorDelegate
{
    Q_OBJECT

public:
    ComboboxDelegate(const QList<ComboboxItem> &items, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

    // Look-ups of the first entry with that text, case ignored; invalid when no entry
    // has it.
    QVariant dataOf(const QString &text) const;
    QColor colorOf(const QString &text) const;

signals:
    void editorClose();
    void popupHidden();
    void closed();

private slots:
    void commitAndCloseEditor();

private:
    const ComboboxItem *itemOf(const QString &text) const;

    const QList<ComboboxItem> m_items;
};
