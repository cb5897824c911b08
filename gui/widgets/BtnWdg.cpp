/*
 * Sets a label and a "..." button in one row and passes the button's click on as btnClicked.
 */
#include "gui/widgets/BtnWdg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

BtnWdg::BtnWdg(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(text, this))
{
    auto *button = new QToolButton(this);
    button->setText(QStringLiteral("..."));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_label);
    // This expanding spacer takes the spare width and so keeps the button at the right edge.
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding));
    layout->addWidget(button);
    connect(button, SIGNAL(clicked()), this, SIGNAL(btnClicked()));
}

void BtnWdg::setText(const QString &text)
{
    m_label->setText(text);
}
