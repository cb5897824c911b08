#include "gui/widgets/FaultLabel.h"

FaultLabel::FaultLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setStyleSheet(QStringLiteral("QLabel { color: white; background-color: #c00000; }"));
}
