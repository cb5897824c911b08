/*
 * Relays each closeEditor signal as editorClose with the delegate itself as argument.
 */
#include "gui/delegates/ItemDelegate.h"

#include <QDebug>

ItemDelegate::ItemDelegate(QObject *parent)
    : QItemDelegate(parent)
{
    connect(this, &QAbstractItemDelegate::closeEditor, this, &ItemDelegate::editorClose_);
}

void ItemDelegate::editorClose_(QWidget *, QAbstractItemDelegate::EndEditHint)
{
    emit editorClose(this);
    qDebug() << "close";
}

void ItemDelegate::commitAndCloseEditor()
{
    auto *editor = qobject_cast<QWidget *>(sender());
    // The commit comes first: on closeEditor the view disposes of the editor holding the value.
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    qDebug() << "commit";
}
