#pragma once

#include "gui/delegates/CellEditorDelegate.h"

// Edits floating-point cells with a spin box of a fixed range, step and number of
// decimals; a value outside the range opens clamped to it.
class SpinDelegate : public CellEditorDelegate
{
    Q_OBJECT

public:
    SpinDelegate(double minimum, double maximum, double step, int decimals, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private slots:
    void commitAndCloseEditor();

private:
    const double m_minimum;
    const double m_maximum;
    const double m_step;
    const int m_decimals;
};
