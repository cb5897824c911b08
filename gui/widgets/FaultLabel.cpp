#include "gui/widgets/FaultLabel.h"

FaultLabel::FaultLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setFault(true);
}

void FaultLabel::setFault(bool fault)
{
    setStyleSheet(fault ? QStringLiteral("QLabel { color: white; background-color: #c00000; }") : QString());
}
