#include "gui/widgets/FaultLabel.h"

#include <QHelpEvent>
#include <QToolTip>

FaultLabel::FaultLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Never wider than the status bar leaves it: a long report would set the window's
    // least width past the screen's, and the docks at its right off the screen.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFault(true);
}

void FaultLabel::setFault(bool fault)
{
    setStyleSheet(fault ? QStringLiteral("QLabel { color: white; background-color: #c00000; }") : QString());
}

bool FaultLabel::event(QEvent *event)
{
    // A report cut short by the room it has is read whole in its tip, above the
    // cause the tip gives.
    if (event->type() == QEvent::ToolTip && fontMetrics().horizontalAdvance(text()) > contentsRect().width()) {
        const QString whole = toolTip().isEmpty() ? text() : text() + QStringLiteral("\n\n") + toolTip();
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), whole, this);
        return true;
    }
    return QLabel::event(event);
}
