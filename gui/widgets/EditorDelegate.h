#pragma once

#include <QList>
#include <QPair>
#include <QStyledItemDelegate>

// Makes, fills and reads the value editors of the parameter tree's column 1 by the
// row's kind: a spin box for numbers, a colour selector, a text-with-button editor for
// fonts and buttons, a combo box of the registered choices, and the standard editor
// for text. Colour cells are painted as a colour patch.
class EditorDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit EditorDelegate(QObject *parent = nullptr);

    // (parameter name, choice text) in registration order; a parameter's choices are
    // the texts of the pairs with its name, in list order.
    QList<QPair<QString, QString>> choices;
    QStringList choicesOf(const QString &name) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

signals:
    void editorClose(QStyledItemDelegate *item);
    void btnClicked();
    void valueChanged(int paramType, QString paramName, QVariant value);

private slots:
    void commitAndCloseEditor();
};
