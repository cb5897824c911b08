/*
 * Lays out icon, text and button in one row and passes the button's click on; the widget holds no
 * value of its own, only what setDisplay last showed.
 */
#include "gui/platform/propertybrowser/QtPickerEdit.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QToolButton>

QtPickerEdit::QtPickerEdit(QWidget *parent)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_text(new QLabel(this))
    , m_button(new QToolButton(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_icon);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_button);
    m_button->setText(QStringLiteral("..."));
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setFocusProxy(m_button);
    connect(m_button, &QToolButton::clicked, this, &QtPickerEdit::buttonClicked);
}

void QtPickerEdit::setDisplay(const QIcon &icon, const QString &text)
{
    m_icon->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(16, 16));
    // A hidden label takes no room in the layout, so a value without an icon starts at the left
    // margin.
    m_icon->setVisible(!icon.isNull());
    m_text->setText(text);
}

QString QtPickerEdit::text() const
{
    return m_text->text();
}
