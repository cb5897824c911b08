#include "gui/delegates/BtnDelegate.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

QLineEdit *lineEditOf(const QWidget *editor)
{
    return editor ? editor->findChild<QLineEdit *>() : nullptr;
}

} // namespace

BtnDelegate::BtnDelegate(QObject *parent)
    : CellEditorDelegate(parent)
{
}

QWidget *BtnDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *container = new QWidget(parent);
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *button = new QPushButton(QStringLiteral("..."), container);
    button->setMaximumWidth(20);
    auto *lineEdit = new QLineEdit(container);
    layout->addWidget(lineEdit);
    layout->addWidget(button);

    connect(button, &QPushButton::clicked, this, &BtnDelegate::clicked);
    // One connection however many editors were opened, so one close is announced once.
    connect(this, &QAbstractItemDelegate::closeEditor, this, &BtnDelegate::editorClose_, Qt::UniqueConnection);

    container->setFocusProxy(lineEdit);
    return container;
}

void BtnDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    QLineEdit *lineEdit = lineEditOf(editor);
    if (!lineEdit)
        return;
    lineEdit->setText(index.data(Qt::EditRole).toString());

    const QVariant decoration = index.data(Qt::DecorationRole);
    if (decoration.userType() == QMetaType::QIcon) {
        lineEdit->setReadOnly(true);
        lineEdit->hide();
    }
    if (decoration == QVariant(1))
        lineEdit->hide();
}

void BtnDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (QLineEdit *lineEdit = lineEditOf(editor))
        model->setData(index, lineEdit->text(), Qt::EditRole);
}

void BtnDelegate::commitAndCloseEditor()
{
    // The sender is the text field; the view knows the editor as its container.
    auto *lineEdit = qobject_cast<QLineEdit *>(sender());
    commitAndClose(lineEdit ? lineEdit->parentWidget() : nullptr);
}

void BtnDelegate::editorClose_(QWidget *editor, QAbstractItemDelegate::EndEditHint)
{
    // Deferred: closeEditor may be emitted from inside the editor's own event
    // handling (the delegate's event filter), where deleting it would pull the
    // object out from under the running handler.
    if (editor)
        editor->deleteLater();
    emit editorClose(this);
}

void BtnDelegate::currentItemChanged_(QTableWidgetItem *, QTableWidgetItem *)
{
    emit editorClose(this);
}
