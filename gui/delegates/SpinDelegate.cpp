/*
 * Opens a cell in a spin box, loads its number and writes it back as a double; finishing the edit
 * triggers commit and close.
 */
#include "gui/delegates/SpinDelegate.h"

#include <QDoubleSpinBox>

SpinDelegate::SpinDelegate(double minimum, double maximum, double step, int decimals, QObject *parent)
    : CellEditorDelegate(parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_step(step)
    , m_decimals(decimals)
{
}

QWidget *SpinDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *editor = new QDoubleSpinBox(parent);
    editor->setMinimum(m_minimum);
    editor->setMaximum(m_maximum);
    editor->setDecimals(m_decimals);
    editor->setSingleStep(m_step);
    // This method is const but an event filter must be a mutable QObject, hence the cast.
    editor->installEventFilter(const_cast<SpinDelegate *>(this));
    connect(editor, &QDoubleSpinBox::editingFinished, this, &SpinDelegate::commitAndCloseEditor);
    return editor;
}

void SpinDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // A cell with no number reads as 0, then is clamped: a range of 5 to 10 opens at 5.
    if (auto *spinBox = qobject_cast<QDoubleSpinBox *>(editor))
        spinBox->setValue(index.data(Qt::EditRole).toDouble());
}

void SpinDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *spinBox = qobject_cast<QDoubleSpinBox *>(editor);
    if (!spinBox)
        return;
    // Parses typed text that value() may not reflect yet; otherwise the previous number could be
    // stored.
    spinBox->interpretText();
    model->setData(index, spinBox->value(), Qt::EditRole);
}

void SpinDelegate::commitAndCloseEditor()
{
    commitAndClose(qobject_cast<QWidget *>(sender()));
}
