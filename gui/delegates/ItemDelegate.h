#pragma once

#include <QItemDelegate>

// The standard editors of QItemDelegate, and a signal that tells the owner each time
// one of them closed.
class ItemDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit ItemDelegate(QObject *parent = nullptr);

signals:
    void editorClose(QItemDelegate *item);

private slots:
    void editorClose_(QWidget *editor, QAbstractItemDelegate::EndEditHint hint);
    void commitAndCloseEditor();
};
