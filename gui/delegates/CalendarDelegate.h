#pragma once

#include "gui/delegates/CellEditorDelegate.h"

// Edits date cells with a date field that may open a calendar. A cell without a
// date, or with one before 2008, opens at today's date.
class CalendarDelegate : public CellEditorDelegate
{
    Q_OBJECT

public:
    explicit CalendarDelegate(bool calendarPopup = true, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private slots:
    void commitAndCloseEditor();

private:
    const bool m_calendarPopup;
};
