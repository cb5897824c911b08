/*
 * Adds to the standard combo box a signal sent once the base class has closed the list.
 */
#include "gui/widgets/RSComboBox.h"

RSComboBox::RSComboBox(QWidget *parent)
    : QComboBox(parent)
{
}

void RSComboBox::hidePopup()
{
    QComboBox::hidePopup();
    emit popupHidden();
}
