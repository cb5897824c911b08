/*
 * Joins a line edit and a button into one widget that can serve as an editor in a property
 * browser. Typing and a file picked in the dialog both end in filePathChanged(), while
 * setPathText() shows a path silently. Keys and focus that reach the outer widget are passed on to
 * the line edit, which does the editing.
 */
#include "gui/properties/FileEdit.h"

#include "gui/stationwindows/Prompt.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

FileEdit::FileEdit(QWidget *parent)
    : QWidget(parent)
    , lineEdit(new QLineEdit(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    lineEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(lineEdit);
    auto *button = new QToolButton(this);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    button->setText(QStringLiteral("..."));
    layout->addWidget(button);

    setFocusProxy(lineEdit);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Only the user's typing is a change; setPathText is not.
    connect(lineEdit, &QLineEdit::textEdited, this, &FileEdit::filePathChanged);
    connect(button, &QToolButton::clicked, this, &FileEdit::buttonClicked);
}

void FileEdit::setPathText(const QString &text)
{
    // Setting a text moves the cursor to its end, so an equal text is left alone and the user can
    // go on typing in the middle of a path.
    if (lineEdit->text() != text)
        lineEdit->setText(text);
}

void FileEdit::setPathFilter(const QString &pathFilter)
{
    filter = pathFilter;
}

void FileEdit::setLineEditHidden(bool hidden)
{
    lineEdit->setHidden(hidden);
}

void FileEdit::buttonClicked()
{
    if (buttonOnly) {
        emit btnClicked();
        return;
    }
    // The dialog takes the focus, which closes an editor in a browser; so it hangs on
    // the window, not on this editor, and this editor may be gone when it returns.
    const QPointer<FileEdit> self(this);
    const QString path = Prompt::openFileName(window(), tr("Choose a file"), lineEdit->text(), filter);
    if (!self || path.isEmpty())
        return;
    lineEdit->setText(path);
    emit filePathChanged(path);
    // A slot of filePathChanged() may have deleted this editor, so it is checked once more before
    // the second signal.
    if (self)
        emit btnClicked();
}

void FileEdit::keyPressEvent(QKeyEvent *event)
{
    lineEdit->event(event);
}

void FileEdit::keyReleaseEvent(QKeyEvent *event)
{
    lineEdit->event(event);
}

void FileEdit::focusInEvent(QFocusEvent *event)
{
    // The line edit gets the event itself, as it does not receive it when the focus comes to the
    // outer widget; entering by Tab selects the whole path, so that typing replaces it.
    lineEdit->event(event);
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        lineEdit->selectAll();
    QWidget::focusInEvent(event);
}

void FileEdit::focusOutEvent(QFocusEvent *event)
{
    lineEdit->event(event);
    QWidget::focusOutEvent(event);
}
