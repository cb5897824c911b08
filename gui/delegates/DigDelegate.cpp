#include "gui/delegates/DigDelegate.h"

#include <QDoubleValidator>
#include <QIntValidator>
#include <QLineEdit>

DigDelegate::DigDelegate(QObject *parent, const QString &kind)
    : CellEditorDelegate(parent)
    , m_kind(kind)
{
    connect(this, &QAbstractItemDelegate::closeEditor, this, &DigDelegate::editorClose_);
}

void DigDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *lineEdit = qobject_cast<QLineEdit *>(editor);
    if (!lineEdit) {
        // Not a text cell: its standard editor already holds a value of the cell's type.
        QItemDelegate::setModelData(editor, model, index);
        return;
    }
    const QString text = lineEdit->text();
    if (isAcceptable(text))
        model->setData(index, text, Qt::EditRole);
}

void DigDelegate::editorClose_(QWidget *, QAbstractItemDelegate::EndEditHint)
{
    emit editorClose(this);
}

void DigDelegate::commitAndCloseEditor()
{
    commitAndClose(qobject_cast<QWidget *>(sender()));
}

// The validators only judge; they are not installed on the editor.
bool DigDelegate::isAcceptable(QString text) const
{
    int position = 0;
    if (m_kind == QLatin1String("DBL"))
        return QDoubleValidator().validate(text, position) == QValidator::Acceptable;
    if (m_kind == QLatin1String("INT"))
        return QIntValidator().validate(text, position) == QValidator::Acceptable;
    return true;
}
