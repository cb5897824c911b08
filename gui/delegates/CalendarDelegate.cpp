/*
 * Opens a date field over a cell, fills it from the model and writes the date back. When editing
 * finishes, commitAndCloseEditor emits the base class's signals, and the view answers the commit
 * by calling setModelData.
 */
#include "gui/delegates/CalendarDelegate.h"

#include "base/diagnostics/Clock.h"

#include <QDateEdit>

namespace {
// Dates before this year are placeholders of old tables, not real dates.
constexpr int firstMeaningfulYear = 2008;
}

CalendarDelegate::CalendarDelegate(bool calendarPopup, QObject *parent)
    : CellEditorDelegate(parent)
    , m_calendarPopup(calendarPopup)
{
}

QWidget *CalendarDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *editor = new QDateEdit(parent);
    editor->setCalendarPopup(m_calendarPopup);
    // The cast is needed because createEditor is const, while an event filter must be a non-const
    // object.
    editor->installEventFilter(const_cast<CalendarDelegate *>(this));
    connect(editor, &QDateEdit::editingFinished, this, &CalendarDelegate::commitAndCloseEditor);
    return editor;
}

void CalendarDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *dateEdit = qobject_cast<QDateEdit *>(editor);
    if (!dateEdit)
        return;
    // 31 December 2007 is replaced by today's date; 1 January 2008 is kept.
    const QDate date = index.data(Qt::EditRole).toDate();
    // An invalid date has year 0, so it opens at today's date too.
    dateEdit->setDate(date.year() >= firstMeaningfulYear ? date : Clock::today());
}

void CalendarDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *dateEdit = qobject_cast<QDateEdit *>(editor);
    if (!dateEdit)
        return;
    // Parses text typed but not yet taken over, so date() returns what the user sees.
    dateEdit->interpretText();
    model->setData(index, dateEdit->date(), Qt::EditRole);
}

void CalendarDelegate::commitAndCloseEditor()
{
    // The sender is the date field itself, which is the editor the view knows.
    commitAndClose(qobject_cast<QWidget *>(sender()));
}
