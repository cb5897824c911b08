#pragma once

#include "gui/delegates/CellEditorDelegate.h"
#include <QString>

// Edits text cells that must hold a number. Kind "DBL" writes back only a complete
// floating-point number, "INT" only a complete integer (both in the default
// locale); any other kind writes any text. The user may type anything: a text that
// is not acceptable leaves the cell's old value.
class DigDelegate : public CellEditorDelegate
{
    Q_OBJECT

public:
    DigDelegate(QObject *parent, const QString &kind);

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

signals:
    void editorClose(QItemDelegate *item);

private slots:
    void editorClose_(QWidget *editor, QAbstractItemDelegate::EndEditHint hint);
    void commitAndCloseEditor();

private:
    bool isAcceptable(QString text) const;

    const QString m_kind;
};
