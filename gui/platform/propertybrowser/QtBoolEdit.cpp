/*
 * Wraps a check box in a row and passes its signals on, so a user's click arrives as toggled and
 * then clicked, whether it lands on the box or beside it.
 */
#include "gui/platform/propertybrowser/QtBoolEdit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QSignalBlocker>

QtBoolEdit::QtBoolEdit(QWidget *parent)
    : QWidget(parent)
    , m_checkBox(new QCheckBox(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->addWidget(m_checkBox);
    layout->addStretch();
    setFocusProxy(m_checkBox);
    connect(m_checkBox, &QCheckBox::toggled, this, &QtBoolEdit::toggled);
    connect(m_checkBox, &QCheckBox::clicked, this, &QtBoolEdit::clicked);
}

bool QtBoolEdit::isChecked() const
{
    return m_checkBox->isChecked();
}

void QtBoolEdit::setChecked(bool checked)
{
    // The check box is blocked rather than this widget, which stops the change at its source; the
    // box still repaints with the new state.
    const QSignalBlocker blocker(m_checkBox);
    m_checkBox->setChecked(checked);
}

void QtBoolEdit::setText(const QString &text)
{
    m_checkBox->setText(text);
}

void QtBoolEdit::mousePressEvent(QMouseEvent *event)
{
    // A press beside the check box counts as a click on it.
    if (event->button() == Qt::LeftButton) {
        m_checkBox->click();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}
